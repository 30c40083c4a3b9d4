// The standalone program starts on an X display, stays up and shows its window.

#include "support/TempHome.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::File findOnPath (const juce::String& program)
    {
        const char* path = std::getenv ("PATH");
        for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
        {
            const auto candidate = juce::File::createFileWithoutCheckingPath (folder).getChildFile (program);
            if (folder.startsWithChar ('/') && candidate.existsAsFile())
                return candidate;
        }

        return {};
    }

    juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command) ? process.readAllProcessOutput() : juce::String();
    }

    int parentOf (int pid)
    {
        // /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold spaces, so read after the last ')'.
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        return fields.size() > 1 ? fields[1].getIntValue() : 0;
    }

    /** True when a viewable top-level window titled "Tessaron" belongs to a child of this test process. */
    bool childShowsTessaronWindow (const juce::File& xwininfo, const juce::File& xprop)
    {
        const auto tree = juce::StringArray::fromLines (run ({ xwininfo.getFullPathName(), "-root", "-tree" }));

        for (const auto& line : tree)
        {
            if (! line.contains ("\"Tessaron\""))
                continue;

            const auto windowId = line.trimStart().upToFirstOccurrenceOf (" ", false, false);
            if (! windowId.startsWith ("0x"))
                continue;

            if (! run ({ xwininfo.getFullPathName(), "-id", windowId }).contains ("IsViewable"))
                continue;

            // "_NET_WM_PID(CARDINAL) = 1234"
            const auto pidText = run ({ xprop.getFullPathName(), "-id", windowId, "_NET_WM_PID" });
            const int pid = pidText.fromLastOccurrenceOf ("=", false, false).trim().getIntValue();

            if (pid > 0 && parentOf (pid) == (int) ::getpid())
                return true;
        }

        return false;
    }

    /** The built program, on an X display. */
    class Standalone : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const char* display = std::getenv ("DISPLAY");
            if (display == nullptr || *display == 0)
                GTEST_SKIP() << "no X display";

            ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();
        }

        const juce::File program { TESSARON_STANDALONE_PATH };
    };
}

TEST_F (Standalone, StartsOnADisplayAndShowsItsWindow)
{
    // The program's settings and audio-device state go to a fresh home, inherited by the child.
    tessaron::test::TempHome home;

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { program.getFullPathName() }, 0));

    const auto xwininfo = findOnPath ("xwininfo");
    const auto xprop = findOnPath ("xprop");
    const bool canSeeWindows = xwininfo.existsAsFile() && xprop.existsAsFile();

    bool windowSeen = false;
    const auto start = juce::Time::getMillisecondCounter();

    // Watch for two seconds that it stays up, and (where the X tools exist) for its window;
    // give a slow machine up to ten seconds to map the window.
    for (;;)
    {
        const auto elapsed = juce::Time::getMillisecondCounter() - start;

        if (! app.isRunning())
        {
            ADD_FAILURE() << "the program ended after " << elapsed << " ms with exit code " << app.getExitCode();
            return;
        }

        if (canSeeWindows && ! windowSeen)
            windowSeen = childShowsTessaronWindow (xwininfo, xprop);

        if (elapsed >= 2000 && (windowSeen || ! canSeeWindows || elapsed >= 10000))
            break;

        juce::Thread::sleep (200);
    }

    EXPECT_TRUE (app.isRunning());

    if (canSeeWindows)
    {
        EXPECT_TRUE (windowSeen) << "no viewable \"Tessaron\" window of the started program";
    }
    else
    {
        std::cout << "xwininfo/xprop not installed: window check skipped\n";
    }

    EXPECT_TRUE (app.kill());
    EXPECT_TRUE (app.waitForProcessToFinish (5000));
}

TEST_F (Standalone, QuitsAndSavesItsStateOnSigterm)
{
    tessaron::test::TempHome home;
    const auto windowSettings = home.configHome().getChildFile ("Tessaron.settings");

    const auto path = program.getFullPathName().toStdString();
    char* const arguments[] = { const_cast<char*> (path.c_str()), nullptr };
    pid_t child = 0;
    ASSERT_EQ (::posix_spawn (&child, path.c_str(), nullptr, nullptr, arguments, environ), 0);

    // Up and running: give it time to open its window and audio device.
    juce::Thread::sleep (3000);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, WNOHANG), 0) << "the program ended early";

    // Whatever it wrote while starting goes, so only what it writes on the way out is seen.
    windowSettings.deleteFile();
    ASSERT_EQ (::kill (child, SIGTERM), 0);

    // The bound only keeps a hung program from stalling the run; how fast it quits is not
    // judged here, since a loaded test machine can take any time.
    const auto sent = juce::Time::getMillisecondCounter();
    pid_t ended = 0;
    while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounter() - sent < 20000)
        juce::Thread::sleep (10);

    if (ended == 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        FAIL() << "still running 20 s after SIGTERM";
    }

    EXPECT_TRUE (WIFEXITED (status)) << "ended by a signal, not by quitting";
    const auto xml = juce::parseXML (windowSettings);
    ASSERT_NE (xml, nullptr) << "no settings written on the way out";
    EXPECT_NE (xml->getChildByAttribute ("name", "filterState"), nullptr);
}
