// The built plug-in's editor in the project's bare host, on a display of its own under a
// window manager that focuses a window's frame on a click, driven by real keys and clicks
// sent to the X server: what is typed into a number box of the settings window is the box's,
// also when a busy host takes in the keys and a click together.

#include "SettingsWindowSpots.h"
#include "services/UpdateChecker.h"
#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"
#include "support/ExecArguments.h"
#include "support/PrivateDisplay.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using tessaron::test::PrivateDisplay;

    /** The bare host showing the editor, told through its standard input what to report. */
    class HostWithEditor
    {
    public:
        HostWithEditor (const PrivateDisplay& display, const juce::File& log)
            : output (log)
        {
            int fds[2];
            if (::pipe (fds) != 0)
                return;

            const ExecArguments argv (juce::StringArray { tessaron::test::bareVst3Host().getFullPathName(), "keys",
                                                          tessaron::test::vst3Bundle().getFullPathName() });
            const ExecArguments environment (tessaron::test::environmentOn (display.name));
            const auto logPath = log.getFullPathName().toStdString();

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, fds[0], 0);
            posix_spawn_file_actions_addclose (&actions, fds[1]);
            posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
            if (::posix_spawn (&child, argv.first(), &actions, nullptr, argv.get(), environment.get()) != 0)
                child = 0;
            posix_spawn_file_actions_destroy (&actions);

            ::close (fds[0]);
            input = fds[1];
        }

        ~HostWithEditor()
        {
            release();
            if (input >= 0)
                ::close (input);    // the host closes the view and ends
            if (child > 0)
                tessaron::test::endChild (child);
        }

        bool isRunning() const { return child > 0 && ::waitpid (child, nullptr, WNOHANG) == 0; }

        /** Stops the host, as a busy machine keeps it from running: what the X server sends it
            meanwhile waits, and is taken in together once it is released. */
        bool hold()
        {
            int status = 0;
            held = child > 0 && ::kill (child, SIGSTOP) == 0
                && ::waitpid (child, &status, WUNTRACED) == child && WIFSTOPPED (status);
            return held;
        }

        void release()
        {
            if (std::exchange (held, false))
                ::kill (child, SIGCONT);
        }

        /** The channel mode in the state the host gets from the plug-in now; -1 for none. */
        int channelMode()
        {
            const auto key = "channelMode " + juce::String (++asked) + " = ";
            const juce::String line ("state\n");
            if (::write (input, line.toRawUTF8(), (size_t) line.length()) != line.length())
                return -1;

            juce::String reported;
            tessaron::test::waitFor ([&]
            {
                const auto text = output.loadFileAsString();
                reported = text.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("\n", false, false);
                return text.contains (key) && text.fromFirstOccurrenceOf (key, false, false).contains ("\n");
            });
            return reported.isEmpty() ? -1 : reported.getIntValue();
        }

        juce::String log() const { return output.loadFileAsString(); }

    private:
        juce::File output;
        pid_t child = 0;
        int input = -1;
        int asked = 0;
        bool held = false;
    };

    const juce::String hostWindowName ("Tessaron bare host");

    class BareHostTextFieldKeys : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (display.isUp()) << "Xvfb did not start";
            ASSERT_TRUE (display.startWindowManager()) << "openbox did not start";
            ASSERT_TRUE (display.send ({ "xdotool", "version" })) << "xdotool is missing (scripts/common.sh installs it)";

            {
                ScopedSettings settings;
                ASSERT_TRUE (settings);
                settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
            }

            spots = SettingsWindowSpots::ofTheSmallestEditor();
            ASSERT_TRUE (spots.picture.isValid()) << "no settings window";
        }

        /** Starts the host and waits for its window; false when it never shows. */
        bool startHost()
        {
            host = std::make_unique<HostWithEditor> (display, logFile.getFile());
            return tessaron::test::waitFor ([&]
            {
                // The view's own window, once the window manager has framed the host's.
                const auto info = display.query ({ "xwininfo", "-tree", "-name", hostWindowName });
                windowId = info.fromFirstOccurrenceOf ("Window id: ", false, false).upToFirstOccurrenceOf (" ", false, false);
                const auto child = info.fromFirstOccurrenceOf ("1 child:", false, false);
                const auto place = child.fromFirstOccurrenceOf ("1100x600+0+0  +", false, false).upToFirstOccurrenceOf ("\n", false, false);
                origin = { place.upToFirstOccurrenceOf ("+", false, false).getIntValue(),
                           place.fromFirstOccurrenceOf ("+", false, false).getIntValue() };
                return windowId.startsWith ("0x") && place.isNotEmpty() && origin.y > 0;
            });
        }

        bool send (const juce::StringArray& arguments)
        {
            juce::StringArray command { "xdotool" };
            command.addArray (arguments);
            return display.send (command);
        }

        void click (juce::Point<int> spot)
        {
            EXPECT_TRUE (send ({ "mousemove", "--window", windowId, juce::String (spot.x), juce::String (spot.y),
                                 "sleep", "0.1", "click", "1" }));
        }

        /** Clicks a number box and waits until the screen shows it editing, its text selected:
            the window manager holds a click until it has focused the window, and keys sent
            meanwhile would overtake it. */
        bool startEditing (juce::Point<int> box)
        {
            EXPECT_TRUE (send ({ "mousemove", "--window", windowId, juce::String (box.x), juce::String (box.y) }));
            const auto patch = juce::Rectangle<int> (32, 12).withCentre (box + origin);
            const auto before = uitest::screenPicture (patch, "bare-host-text-field-box", display.name);
            EXPECT_TRUE (send ({ "click", "1" }));
            return before.isValid() && tessaron::test::waitFor ([&]
            {
                const auto now = uitest::screenPicture (patch, "bare-host-text-field-box", display.name);
                return now.isValid() && ! uitest::samePixels (before, now);
            });
        }

        // One picture for each look: what the window shows is decided by how much of it
        // differs, which a paint half done or a view behind it still moving does not change.
        double shareUnlikeSettings()
        {
            return spots.shareUnlike (uitest::screenPicture (spots.window + origin, "bare-host-text-field-settings", display.name));
        }

        // The typed value moves a slider and its box: a little of the window differs from the
        // picture made at the opening values.
        bool settingsShow()  { return juce::isPositiveAndBelow (shareUnlikeSettings(), 0.05); }
        bool settingsGone()  { return shareUnlikeSettings() > 0.5; }

        static double stored (const juce::String& key, double otherwise)
        {
            ScopedSettings settings;
            return settings ? settings->getDoubleValue (key, otherwise) : otherwise;
        }

        /** One try: Max dB typed and taken by Tab, back by Shift+Tab, kept by Return, saved;
            then Min dB typed and left by Escape, and the settings window closed by Escape. A
            held host takes in the keys after the typing, and the click on Save, together. */
        ::testing::AssertionResult oneTry (int value, bool held)
        {
            click (spots.settings);
            if (! tessaron::test::waitFor ([&] { return settingsShow(); }))
                return ::testing::AssertionFailure() << "no settings window";

            if (! startEditing (spots.maxDb))
                return ::testing::AssertionFailure() << "Max dB did not edit";
            send ({ "key", "ctrl+a" });
            send ({ "type", "--", juce::String (value) });
            if (held && ! host->hold())
                return ::testing::AssertionFailure() << "the host could not be held";
            send ({ "key", "Tab" });
            send ({ "key", "shift+Tab" });
            send ({ "key", "Return" });
            click (spots.save);
            host->release();
            if (! tessaron::test::waitFor ([&] { return settingsGone(); }))
                return ::testing::AssertionFailure() << "Save left the settings window open";
            if (const auto saved = stored ("maxDb", 0.0); saved != value)
                return ::testing::AssertionFailure() << "Max dB saved as " << saved << ", typed " << value;
            if (const auto mode = host->channelMode(); mode != 0)
                return ::testing::AssertionFailure() << "the channel mode became " << mode;

            const auto minDb = stored ("minDb", 0.0);
            click (spots.settings);
            if (! tessaron::test::waitFor ([&] { return settingsShow(); }))
                return ::testing::AssertionFailure() << "no settings window the second time";
            if (! startEditing (spots.minDb))
                return ::testing::AssertionFailure() << "Min dB did not edit";
            send ({ "key", "ctrl+a" });
            send ({ "type", "--", "-33" });
            if (held && ! host->hold())
                return ::testing::AssertionFailure() << "the host could not be held";
            send ({ "key", "Escape" });
            send ({ "key", "Escape" });
            host->release();
            if (! tessaron::test::waitFor ([&] { return settingsGone(); }))
                return ::testing::AssertionFailure() << "the second Escape left the settings window open";
            if (const auto mode = host->channelMode(); mode != 0)
                return ::testing::AssertionFailure() << "the channel mode became " << mode;
            if (const auto kept = stored ("minDb", 0.0); kept != minDb)
                return ::testing::AssertionFailure() << "Min dB became " << kept;

            return ::testing::AssertionSuccess();
        }

        tessaron::test::TempHome home;
        PrivateDisplay display { 1920, 1080 };
        SettingsWindowSpots spots;
        const juce::TemporaryFile logFile;
        std::unique_ptr<HostWithEditor> host;
        juce::String windowId;
        juce::Point<int> origin;
    };
}

// Twenty tries in four processes, each host new: a fault of the focus shows in most tries.
// Every other try holds the host while the keys go in, as a busy machine does.
TEST_F (BareHostTextFieldKeys, WhatIsTypedIntoANumberBoxIsTheBoxsAndEscapeTwiceClosesTheWindow)
{
    int tries = 0;
    for (int process = 0; process < 4; ++process)
    {
        ASSERT_TRUE (startHost()) << "the host's window never showed\n" << host->log();

        for (int i = 0; i < 5; ++i, ++tries)
        {
            const auto typed = 11 - tries;    // within Max dB's range, other than what is stored
            const auto result = oneTry (typed, tries % 2 == 1);
            // A try that failed leaves the window as it may: the next would only repeat it.
            ASSERT_TRUE (result) << "try " << tries + 1 << " of 20\n" << host->log();
        }

        ASSERT_TRUE (host->isRunning()) << host->log();
        host.reset();
        ASSERT_TRUE (tessaron::test::waitFor ([&] { return ! display.query ({ "xwininfo", "-name", hostWindowName }).contains ("Window id:"); }));
    }
    EXPECT_EQ (tries, 20);
}
