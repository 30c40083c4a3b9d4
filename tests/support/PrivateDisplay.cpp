/*
 * Runs an Xvfb server of a test's own, runs X tools and a window manager against it, and stops
 * them again. The constructor spawns the server with a pipe as its descriptor 3 and reads the
 * display number written there. It then polls with xdpyinfo, and name stays set only if a client
 * is answered, so isUp means a usable display. query passes the display as an argument, while send
 * and the window manager get it through DISPLAY. The destructor ends the window manager before its
 * server.
 */
#include "support/PrivateDisplay.h"

#include "support/ExecArguments.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaron::test
{
    bool waitFor (const std::function<bool()>& condition, juce::uint32 limitMs)
    {
        // Unsigned subtraction keeps the elapsed time right even when the millisecond counter
        // wraps between start and now.
        const auto start = juce::Time::getMillisecondCounter();
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() - start > limitMs)
                return false;
            juce::Thread::sleep (50);
        }
        return true;
    }

    std::vector<std::string> environmentOn (const juce::String& display)
    {
        // DISPLAY goes first and any inherited DISPLAY entry is dropped, so the child sees exactly
        // one; an empty display gives DISPLAY set to nothing.
        std::vector<std::string> environment { ("DISPLAY=" + display).toStdString() };
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp (*entry, "DISPLAY=", 8) != 0)
                environment.emplace_back (*entry);
        return environment;
    }

    pid_t spawnOn (const juce::String& display, const juce::StringArray& command, int descriptor3)
    {
        const ExecArguments environmentWords (environmentOn (display));
        const ExecArguments arguments (command);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Standard output and error go to /dev/null, so nothing a tool prints reaches the test's
        // own output.
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        // A descriptor made by dup2 does not carry close-on-exec, so the O_CLOEXEC pipe end still
        // reaches the program as descriptor 3.
        if (descriptor3 >= 0)
            posix_spawn_file_actions_adddup2 (&actions, descriptor3, 3);

        pid_t child = 0;
        const auto result = ::posix_spawnp (&child, arguments.first(), &actions, nullptr,
                                            arguments.get(), environmentWords.get());
        posix_spawn_file_actions_destroy (&actions);
        return result == 0 ? child : 0;
    }

    bool endChild (pid_t child, juce::uint32 limitMs)
    {
        if (child <= 0)
            return false;

        ::kill (child, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        // waitpid with WNOHANG returns 0 while the child still runs, so any other result ends the
        // wait.
        waitFor ([&] { return (ended = ::waitpid (child, &status, WNOHANG)) != 0; }, limitMs);

        if (ended == 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            return false;
        }

        // Only a normal exit with status 0 counts; dying from the SIGTERM gives false.
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    //==============================================================================
    PrivateDisplay::PrivateDisplay (int width, int height)
    {
        int pipe[2];
        if (::pipe2 (pipe, O_CLOEXEC) != 0)
            return;

        // The server writes its display number to descriptor 3 once it takes connections.
        server = spawnOn ({}, { "Xvfb", "-displayfd", "3", "-nolisten", "tcp",
                                "-screen", "0", juce::String (width) + "x" + juce::String (height) + "x24" }, pipe[1]);
        ::close (pipe[1]);

        // Because the parent closed its write end, a server that dies before writing makes read
        // return 0 and ends the loop instead of waiting out the poll limit.
        std::string number;
        pollfd readable { pipe[0], POLLIN, 0 };
        // Reads until a newline arrives, poll times out after patienceMs, or read fails; for
        // example "1\n" makes the name ":1".
        while (server > 0 && number.find ('\n') == std::string::npos && ::poll (&readable, 1, (int) patienceMs) > 0)
        {
            char buffer[16];
            const auto got = ::read (pipe[0], buffer, sizeof (buffer));
            if (got <= 0)
                break;
            number.append (buffer, (size_t) got);
        }
        ::close (pipe[0]);

        if (number.find ('\n') == std::string::npos)
            return;

        // Up once a client gets an answer: on a busy machine a first client could still be
        // turned away just after the server said it was there.
        name = ":" + juce::String (number).trim();
        if (! waitFor ([this] { return query ({ "xdpyinfo" }).contains ("name of display:"); }))
            name = {};
    }

    PrivateDisplay::~PrivateDisplay()
    {
        endChild (windowManager);
        endChild (server);
    }

    juce::String PrivateDisplay::query (juce::StringArray command) const
    {
        // The option goes right after the program: { "xdpyinfo" } becomes { "xdpyinfo",
        // "-display", ":1" }. A tool that cannot start yields an empty string.
        command.insert (1, "-display");
        command.insert (2, name);
        juce::ChildProcess process;
        return process.start (command) ? process.readAllProcessOutput() : juce::String();
    }

    bool PrivateDisplay::send (const juce::StringArray& command) const
    {
        const auto tool = spawnOn (name, command);
        int status = 0;
        return tool > 0 && ::waitpid (tool, &status, 0) == tool && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    bool PrivateDisplay::startWindowManager()
    {
        // openbox gives up for good when its first connection fails: it is started again then.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            windowManager = spawnOn (name, { "openbox", "--sm-disable" });
            bool ended = false;
            const auto announced = windowManager > 0 && waitFor ([this, &ended]
            {
                // A nonzero result means the manager has ended and been reaped, so waiting for its
                // announcement is pointless.
                ended = ::waitpid (windowManager, nullptr, WNOHANG) != 0;
                return ended || query ({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).contains ("window id");
            });

            if (announced && ! ended)
                return true;

            // Timed out while still running: the process is kept for the destructor to end rather
            // than starting a second manager.
            if (! ended)
                break;

            // Already reaped, so the destructor must not signal this process id.
            windowManager = 0;
        }

        return false;
    }
}
