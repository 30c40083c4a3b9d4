/*
 * Turns SIGTERM and SIGHUP into a quit request on the message thread: the handler writes one byte
 * into a non-blocking pipe, and the event loop's callback for the read end drains it and asks the
 * application to quit.
 */
#include "core/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace QuitSignals
{
    namespace
    {
        int wakePipe[2] { -1, -1 };

        // Only what is safe in a signal handler: one byte into the pipe the message loop watches.
        void onSignal (int)
        {
            // write may change errno, which the interrupted code could be reading.
            const int saved = errno;
            const char byte = 'q';
            [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
            errno = saved;
        }

        void onWake (int fd)
        {
            char drain[16];
            while (::read (fd, drain, sizeof (drain)) > 0) {}

            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }
    }

    void install()
    {
        // A second call, or a failed pipe, installs nothing.
        if (wakePipe[0] >= 0 || ::pipe2 (wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (wakePipe[0], onWake);

        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGTERM, &action, nullptr);
        ::sigaction (SIGHUP, &action, nullptr);
    }
}
