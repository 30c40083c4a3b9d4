// The standalone program starts on an X display, stays up and shows its window, which keeps
// its size from one start to the next, opens on screen and stays there at a new UI scale.

#include "core/ExternalXml.h"
#include "core/TessaronAudioProcessor.h"
#include "editor/HeaderBar.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "preferences/PreferencePanel.h"
#include "SettingsWindowSpots.h"
#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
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

        const juce::File program = tessaron::test::standaloneProgram();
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

    // Watch for two seconds that it stays up, and (where the X tools exist) for its window; the
    // bound on the window only ends a wait for one that never comes, on a machine of any load.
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

        if (elapsed >= 2000 && (windowSeen || ! canSeeWindows || elapsed >= 120000))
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

    // Up and running: its window shows once it has opened its audio device. The bound only
    // ends a wait for a program that never gets there.
    const auto xwininfo = findOnPath ("xwininfo");
    const auto xprop = findOnPath ("xprop");
    ASSERT_TRUE (xwininfo.existsAsFile() && xprop.existsAsFile()) << "x11-utils is missing (scripts/common.sh installs it)";
    int status = 0;
    bool shown = false;
    for (const auto start = juce::Time::getMillisecondCounter();
         ! shown && ::waitpid (child, &status, WNOHANG) == 0 && juce::Time::getMillisecondCounter() - start < 120000;)
    {
        shown = childShowsTessaronWindow (xwininfo, xprop);
        if (! shown)
            juce::Thread::sleep (200);
    }
    if (! shown)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        FAIL() << "the program never showed its window";
    }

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

namespace
{
    using tessaron::test::endChild;
    using tessaron::test::PrivateDisplay;
    using tessaron::test::spawnOn;
    using tessaron::test::waitFor;

    /** The program's window as X sees it: its own area and the frame a window manager put round it. */
    struct WindowState
    {
        juce::String id;
        juce::Rectangle<int> area;
        juce::BorderSize<int> frame;

        juce::Rectangle<int> outer() const { return frame.addedTo (area); }
    };

    std::ostream& operator<< (std::ostream& out, const WindowState& window)
    {
        return out << window.area.toString() << " in a frame of " << window.outer().toString();
    }

    int valueAfter (const juce::String& text, const juce::String& label)
    {
        return text.fromFirstOccurrenceOf (label, false, false).trim().getIntValue();
    }

    /** The viewable top-level window of the given process with the given title, if there is one. */
    std::optional<WindowState> windowOf (const PrivateDisplay& display, pid_t pid, const juce::String& title = "Tessaron")
    {
        for (const auto& line : juce::StringArray::fromLines (display.query ({ "xwininfo", "-root", "-tree" })))
        {
            if (! line.contains (title.quoted()))
                continue;

            const auto id = line.trimStart().upToFirstOccurrenceOf (" ", false, false);
            const auto info = display.query ({ "xwininfo", "-id", id });
            const auto owner = display.query ({ "xprop", "-id", id, "_NET_WM_PID" });

            if (! info.contains ("IsViewable") || owner.fromLastOccurrenceOf ("=", false, false).trim().getIntValue() != (int) pid)
                continue;

            WindowState window;
            window.id = id;
            window.area = { valueAfter (info, "Absolute upper-left X:"), valueAfter (info, "Absolute upper-left Y:"),
                            valueAfter (info, "Width:"), valueAfter (info, "Height:") };

            // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
            const auto extents = juce::StringArray::fromTokens (display.query ({ "xprop", "-id", id, "_NET_FRAME_EXTENTS" })
                                                                    .fromFirstOccurrenceOf ("=", false, false), ",", "");
            if (extents.size() == 4)
                window.frame = { extents[2].getIntValue(), extents[0].getIntValue(), extents[3].getIntValue(), extents[1].getIntValue() };

            return window;
        }

        return std::nullopt;
    }

    /** "editorWidth x editorHeight" as the program stored them. */
    std::string storedEditorSize()
    {
        ScopedSettings settings;
        return settings ? (settings->getValue ("editorWidth") + " x " + settings->getValue ("editorHeight")).toStdString()
                        : std::string();
    }

    /** Starts the built program on the display, waits until its window is as the check wants
        it, runs whileUp with the program and that window, then quits it by SIGTERM; fails the
        test (with what was seen) otherwise. */
    void startAndQuit (const PrivateDisplay& display, const std::function<bool (const WindowState&)>& check,
                       const std::function<void (pid_t, const WindowState&)>& whileUp = {})
    {
        const auto child = spawnOn (display.name, { tessaron::test::standaloneProgram().getFullPathName() });
        ASSERT_GT (child, 0);

        std::optional<WindowState> seen;
        bool ended = false;
        const bool asWanted = waitFor ([&]
        {
            ended = ::waitpid (child, nullptr, WNOHANG) != 0;
            seen = windowOf (display, child);
            return ended || (seen.has_value() && check (*seen));
        });

        EXPECT_FALSE (ended) << "the program ended by itself";
        EXPECT_TRUE (asWanted && ! ended) << "last window seen: " << (seen ? *seen : WindowState {});

        if (asWanted && ! ended && whileUp)
            whileUp (child, *seen);

        EXPECT_TRUE (ended || endChild (child)) << "no clean quit on SIGTERM";
    }
}

/** One check on a display of its own: without a window manager, or with a small one. */
class StandaloneWindowTest : public ::testing::TestWithParam<bool>
{
protected:
    /** Under a window manager, the window counts as placed once the manager has framed it. */
    bool isFramed (const WindowState& window) const
    {
        return ! GetParam() || window.frame.getTop() > 0;
    }

    /** The program's own window at the smallest editor size, the input notice above it: the
        framework's first window, which the program replaces, is larger. */
    bool isOpen (const WindowState& window) const
    {
        return isFramed (window) && window.area.getWidth() == 1100 && window.area.getHeight() == 630;
    }

    /** The framework's own settings file of the standalone window. */
    juce::File windowSettings() const { return home.configHome().getChildFile ("Tessaron.settings"); }

    /** The plug-in state the program stored in its window's settings on its way out. */
    std::unique_ptr<juce::XmlElement> storedPluginState() const
    {
        const auto xml = juce::parseXML (windowSettings());
        const auto* stored = xml != nullptr ? xml->getChildByAttribute ("name", "filterState") : nullptr;
        juce::MemoryBlock state;
        if (stored == nullptr || ! state.fromBase64Encoding (stored->getStringAttribute ("val")))
            return {};
        return ExternalXml::fromBinaryState (state.getData(), (int) state.getSize());
    }

    int storedWindowValue (const juce::String& key) const
    {
        const auto xml = juce::parseXML (windowSettings());
        const auto* value = xml != nullptr ? xml->getChildByAttribute ("name", key) : nullptr;
        return value != nullptr ? value->getIntAttribute ("val", -1) : -1;
    }

    void SetUp() override
    {
        ASSERT_TRUE (display.isUp()) << "Xvfb did not start";
        if (GetParam())
        {
            ASSERT_TRUE (display.startWindowManager()) << "openbox did not start";
        }
    }

    /** What the display shows in an area, kept among the test pictures under the name. */
    juce::Image picture (juce::Rectangle<int> area, const juce::String& name) const
    {
        return uitest::screenPicture (area, name, display.name);
    }

    /** The editor's own area in the window, below the input notice, at the smallest size. */
    static juce::Rectangle<int> editorArea (const WindowState& window)
    {
        return { window.area.getX(), window.area.getBottom() - 600, 1100, 600 };
    }

    /** A picture of the editor, once the spot (a header button the pointer never rests on)
        is drawn: the window may show before its first paint. Invalid when it never is. */
    juce::Image editorOnceDrawn (const WindowState& window, juce::Rectangle<int> spot, const juce::String& name) const
    {
        juce::Image shot;
        const auto drawn = waitFor ([&]
        {
            shot = picture (editorArea (window), name);
            const auto corner = shot.isValid() ? shot.getPixelAt (spot.getX(), spot.getY()) : juce::Colour();
            return shot.isValid() && uitest::countPixels (shot, corner, 0, spot) < spot.getWidth() * spot.getHeight();
        });
        return drawn ? shot : juce::Image();
    }

    /** Preset menu, "Save Preset...", the name typed and Return: true once the preset file is there. */
    ::testing::AssertionResult savePresetAs (pid_t program, const WindowState& window, const juce::String& typed);

    tessaron::test::TempHome home;
    PrivateDisplay display { 1920, 1080 };
};

INSTANTIATE_TEST_SUITE_P (WindowManager, StandaloneWindowTest, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& param) { return param.param ? "Openbox" : "None"; });

TEST_P (StandaloneWindowTest, KeepsItsSizeFromOneStartToTheNext)
{
    // Under the editor the framework shows its 30-pixel notice that the input is muted.
    for (int start = 1; start <= 3; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start));
        startAndQuit (display, [] (const WindowState& window) { return window.area.getWidth() == 1100 && window.area.getHeight() == 630; });
        EXPECT_EQ (storedEditorSize(), "1100 x 600");
    }
}

TEST_P (StandaloneWindowTest, TooLargeAStoredSizeOpensOnScreen)
{
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("editorWidth", 3000);
        settings->setValue ("editorHeight", 100);
        settings->setValue ("uiScale", 1.5);
    }

    // 3000 x 100 clamps to 2200 x 600, 3300 x 900 at that scale: wider than the screen.
    const juce::Rectangle<int> screen { 0, 0, 1920, 1080 };
    startAndQuit (display, [&] (const WindowState& window) { return screen.contains (window.outer()); });
}

TEST_P (StandaloneWindowTest, OpensWhereItWasLeftAtEveryStart)
{
    // Where the user left the window: its own area, as the framework stores it.
    ASSERT_TRUE (windowSettings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                   "  <VALUE name=\"windowX\" val=\"409\"/>\n"
                                                   "  <VALUE name=\"windowY\" val=\"211\"/>\n</PROPERTIES>\n"));
    const juce::Rectangle<int> left { 409, 211, 1100, 630 };

    for (int start = 1; start <= 5; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start));
        startAndQuit (display, [&] (const WindowState& window) { return isFramed (window) && window.area == left; });
        EXPECT_EQ (storedWindowValue ("windowX"), left.getX());
        EXPECT_EQ (storedWindowValue ("windowY"), left.getY());
        EXPECT_EQ (storedEditorSize(), "1100 x 600");
    }
}

TEST_P (StandaloneWindowTest, KeepsTheEditorsMinimumSize)
{
    startAndQuit (display, [&] (const WindowState& window) { return isOpen (window); },
                  [&] (pid_t program, const WindowState& window)
    {
        // The native window tells a window manager its minimum: the editor's, with the notice
        // above it. (Without one, nothing reads the hints, and the framework leaves its last
        // placing request in their place until the window next changes.)
        if (GetParam())
        {
            juce::String hints;
            EXPECT_TRUE (waitFor ([&]
            {
                hints = display.query ({ "xprop", "-id", window.id, "WM_NORMAL_HINTS" });
                return hints.contains ("minimum size: 1100 by 630");
            })) << hints;
        }

        // Asked for 300 x 200, then moved: once the move shows, the resize was dealt with too.
        // The program's answer to the resize may come after the move and put the window back
        // where it was, so the move is asked for again while the window is seen there.
        ASSERT_TRUE (display.send ({ "xdotool", "windowsize", window.id, "300", "200" }));

        std::optional<WindowState> now;
        EXPECT_TRUE (waitFor ([&]
        {
            now = windowOf (display, program);
            if (now.has_value() && now->area.getX() == window.area.getX())
                display.send ({ "xdotool", "windowmove", window.id, juce::String (window.area.getX() + 40),
                                juce::String (window.area.getY()) });

            return now.has_value() && now->area.getX() != window.area.getX()
                && now->area.getWidth() >= 1100 && now->area.getHeight() >= 600;
        })) << "last window seen: " << (now ? *now : WindowState {});
    });
}

namespace
{
    /** Runs `look` on an editor made here at the smallest size, laid out as the program's. */
    void inSmallestEditor (const std::function<void (TessaronAudioProcessorEditor&)>& look)
    {
        TessaronAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
        if (auto* editor = dynamic_cast<TessaronAudioProcessorEditor*> (made.get()))
        {
            editor->setSize (1100, 600);
            look (*editor);
        }
    }

    /** Where the preset pill sits in an editor of the smallest size, as the program lays it out. */
    juce::Point<int> presetPillCentre()
    {
        juce::Point<int> centre;
        inSmallestEditor ([&] (TessaronAudioProcessorEditor& editor)
        {
            auto& pill = editor.header->getPresetButton();
            centre = editor.getLocalArea (&pill, pill.getLocalBounds()).getCentre();
        });
        return centre;
    }

    /** The popup menu the program shows, as X sees it. */
    std::optional<juce::Rectangle<int>> menuOf (const PrivateDisplay& display, pid_t pid)
    {
        const auto menu = windowOf (display, pid, "menu");
        return menu.has_value() ? std::optional<juce::Rectangle<int>> (menu->area) : std::nullopt;
    }

    /** Whether a window manager has given the window the keyboard focus: a menu opened before
        the focus arrives closes at once, as a menu of a program in the background does. */
    bool isActive (const PrivateDisplay& display, const WindowState& window)
    {
        const auto active = display.query ({ "xprop", "-root", "_NET_ACTIVE_WINDOW" }).fromLastOccurrenceOf ("#", false, false);
        return active.trim().getHexValue64() == window.id.getHexValue64();
    }

    /** A pointer that rests on the spot before it clicks, as a hand does: a menu picks the item
        under a pointer it has seen there. */
    bool clickAt (const PrivateDisplay& display, juce::Point<int> spot)
    {
        const auto x = juce::String (spot.x), y = juce::String (spot.y);
        return display.send ({ "xdotool", "mousemove", juce::String (spot.x - 3), juce::String (spot.y - 2), "sleep", "0.3",
                               "mousemove", x, y, "sleep", "0.3",
                               "mousedown", "1", "sleep", "0.15", "mouseup", "1" });
    }
}

::testing::AssertionResult StandaloneWindowTest::savePresetAs (pid_t program, const WindowState& window, const juce::String& typed)
{
    // Under a window manager a program's menus work once it is the active window.
    if (GetParam() && ! waitFor ([&] { return isActive (display, window); }))
        return ::testing::AssertionFailure() << "the window never had the focus";

    // Preset menu, "Save Preset..." (the item above the last), then the keyboard only.
    const auto notice = window.area.getHeight() - 600;
    clickAt (display, window.area.getPosition() + presetPillCentre().translated (0, notice));
    std::optional<juce::Rectangle<int>> menu;
    if (! waitFor ([&] { return (menu = menuOf (display, program)).has_value(); }))
        return ::testing::AssertionFailure() << "no preset menu";

    clickAt (display, { menu->getCentreX(), menu->getBottom() - 35 });
    if (! waitFor ([&] { return windowOf (display, program, "Save Preset").has_value(); }))
        return ::testing::AssertionFailure() << "no Save Preset dialog";

    if (! display.send ({ "xdotool", "type", "--delay", "20", typed }) || ! display.send ({ "xdotool", "key", "Return" }))
        return ::testing::AssertionFailure() << "no keys sent";

    const auto presets = home.configHome().getChildFile ("OrvelAudio/Tessaron/Presets");
    const auto file = presets.getChildFile (typed + ".xml");
    if (! waitFor ([&] { return file.existsAsFile(); }))
        return ::testing::AssertionFailure() << "no " << file.getFileName() << " among "
                                             << presets.findChildFiles (juce::File::findFiles, false).size() << " preset files";

    return ::testing::AssertionSuccess();
}

TEST_P (StandaloneWindowTest, SavesThePresetNameTypedWithoutAClick)
{
    startAndQuit (display, [&] (const WindowState& window) { return isOpen (window); },
                  [&] (pid_t program, const WindowState& window)
    {
        ASSERT_TRUE (savePresetAs (program, window, "Mastering A"));

        // The dialog opens with the current name selected: what is typed replaces it.
        ASSERT_TRUE (waitFor ([&] { return ! windowOf (display, program, "Save Preset").has_value(); }));
        EXPECT_TRUE (savePresetAs (program, window, "B"));
    });
}

TEST_P (StandaloneWindowTest, AScaleTooLargeForTheDisplayOpensOnScreenAndStaysStored)
{
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("uiScale", 2.0);
    }

    // At 2 the smallest window is 2200 x 1230: the largest scale that fits, 1.5, opens instead.
    const juce::Rectangle<int> screen { 0, 0, 1920, 1080 };
    startAndQuit (display, [&] (const WindowState& window) { return isFramed (window) && screen.contains (window.outer()); });

    ScopedSettings settings;
    ASSERT_TRUE (settings);
    EXPECT_EQ (settings->getDoubleValue ("uiScale"), 2.0);
}

TEST_P (StandaloneWindowTest, ShortcutsWorkFromTheStartWithoutAClick)
{
    // The input notice above the editor has a button of its own; the keys still go to the
    // editor at once: V moves on from the spectrum to the oscilloscope.
    const auto pill = presetPillCentre();

    startAndQuit (display, [&] (const WindowState& window) { return isOpen (window); },
                  [&] (pid_t program, const WindowState& window)
    {
        if (GetParam())
        {
            ASSERT_TRUE (waitFor ([&] { return isActive (display, window); })) << "the window never had the focus";
        }

        ASSERT_TRUE (display.send ({ "xdotool", "key", "v" }));

        // The program takes X's events in turn: once the preset menu a later click opens is
        // up, the key before it was dealt with.
        clickAt (display, window.area.getPosition() + pill.translated (0, window.area.getHeight() - 600));
        ASSERT_TRUE (waitFor ([&] { return menuOf (display, program).has_value(); })) << "no preset menu";
        display.send ({ "xdotool", "key", "Escape" });
    });

    // The view the program stored in its state on the way out.
    const auto plugin = storedPluginState();
    const auto* view = plugin != nullptr ? plugin->getChildByName ("Display") : nullptr;
    ASSERT_NE (view, nullptr) << "no state stored";
    EXPECT_EQ (view->getIntAttribute ("viewMode", -1), 1);
}

namespace
{
    /** Where a hand clicks before the key, in an editor of the smallest size as the program
        lays it out in the spectrum view; and the footer's HOLD pill and the header's gear,
        whose pixels tell whether Hold is on and whether the editor is still out of full screen. */
    struct HoldKeySpots
    {
        struct Target
        {
            juce::String name;
            juce::Point<int> spot;
            bool opensMenu = false;
            bool togglesHold = false;
        };

        std::vector<Target> footer;
        juce::Point<int> view, header, settings, save, help;
        juce::Rectangle<int> hold, gear, about;
    };

    /** HOLD's lock lights up in the accent colour. */
    bool holdShowsOn (const juce::Image& editorShot, juce::Rectangle<int> hold)
    {
        return uitest::countPixels (editorShot, juce::Colour (Theme::interactiveBlue), 24, hold) > 10;
    }

    HoldKeySpots holdKeySpots()
    {
        HoldKeySpots spots;
        inSmallestEditor ([&spots] (TessaronAudioProcessorEditor& editor)
        {
            const auto area = [&editor] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };
            auto& footer = editor.footer;
            auto& header = *editor.header;

            for (const auto& [name, pill, opensMenu] : std::initializer_list<std::tuple<const char*, juce::Component*, bool>> {
                     { "view pill", &footer.viewPill, true }, { "channel pill", &footer.channelPill, true },
                     { "PRIMARY", &footer.primaryButton, false }, { "SECONDARY", &footer.secondaryButton, false },
                     { "REFERENCE", &footer.referenceButton, false }, { "GHOST", &footer.ghostButton, false },
                     { "FREEZE", &footer.freezeButton, false }, { "HOLD", &footer.holdButton, false },
                     { "LUFS", &footer.lufsButton, false }, { "STEREO", &footer.stereoButton, false } })
                spots.footer.push_back ({ name, area (*pill).getCentre(), opensMenu, pill == &footer.holdButton });

            spots.view = area (editor.spectrum).getCentre();
            // The header's middle: the logo takes clicks on its mark alone, the buttons lie further right.
            spots.header = area (header).getCentre();
            spots.settings = area (header.getSettingsButton()).getCentre();
            spots.hold = area (footer.holdButton);
            spots.gear = area (header.getSettingsButton());
            spots.help = area (header.getHelpButton()).getCentre();

            editor.toggleAboutPanel();
            if (auto* about = editor.getOverlay (TessaronAudioProcessorEditor::Overlay::about))
                spots.about = area (*about);

            editor.togglePreferences();
            if (auto* panel = editor.getPreferencePanel())
                spots.save = area (panel->saveButton).getCentre();
        });
        return spots;
    }
}

/** A key given to Hold (Return, then Space) toggles Hold and does nothing else, wherever a
    click left the keyboard focus: a button there would take Return as its own click. */
TEST_P (StandaloneWindowTest, AKeyGivenToHoldTogglesItWhereverAClickLeftTheFocus)
{
    const auto spots = holdKeySpots();
    ASSERT_FALSE (spots.save.isOrigin()) << "no settings window in the editor made here";

    struct Step
    {
        HoldKeySpots::Target target;
        juce::StringArray before {}, after {};    // keys that change the view round the click
        juce::Point<int> first {};                // a click before the target's, where one is needed
    };

    const auto at = [] (const char* name, juce::Point<int> spot) { return HoldKeySpots::Target { name, spot, false, false }; };
    std::vector<Step> steps {
        { at ("spectrum", spots.view), {}, {}, {} },
        { at ("oscilloscope", spots.view), { "v" }, { "v", "v" }, {} },
        { at ("waterfall", spots.view), { "v", "v" }, { "v" }, {} },
        { at ("header", spots.header), {}, {}, {} },
    };
    for (const auto& pill : spots.footer)
        steps.push_back ({ pill, {}, {}, {} });
    steps.push_back ({ at ("Save in Settings", spots.save), {}, {}, spots.settings });

    for (const auto& [keyName, keyCode] : { std::pair<juce::String, int> { "Return", 13 }, { "space", 32 } })
    {
        SCOPED_TRACE (keyName.toStdString());
        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            settings->setValue ("keyRemap_5", keyCode);
        }
        // The state the last start left goes: each starts with Hold off, in the spectrum view.
        windowSettings().deleteFile();

        startAndQuit (display, [&] (const WindowState& window) { return isOpen (window); },
                      [&] (pid_t program, const WindowState& window)
        {
            if (GetParam())
            {
                ASSERT_TRUE (waitFor ([&] { return isActive (display, window); })) << "the window never had the focus";
            }

            // Pictures of the editor alone, so spots in it need no offset.
            const auto editor = editorArea (window).getPosition();
            const auto picture = [&] (const juce::String& name) { return this->picture (editorArea (window), name); };
            const auto holdIsOn = [&] (const juce::Image& shot) { return holdShowsOn (shot, spots.hold); };
            // The gear as it was at the start (the pointer never rests on it): full screen puts
            // the view in its place.
            const auto headerShown = [&] (const juce::Image& shot, const juce::Image& start)
            {
                for (int y = spots.gear.getY(); y < spots.gear.getBottom(); ++y)
                    for (int x = spots.gear.getX(); x < spots.gear.getRight(); ++x)
                        if (shot.getPixelAt (x, y) != start.getPixelAt (x, y))
                            return false;
                return true;
            };
            const auto wm = juce::String (GetParam() ? "-openbox" : "-bare");

            const auto opened = editorOnceDrawn (window, spots.gear, "standalone-hold-key-opened" + wm);
            ASSERT_TRUE (opened.isValid()) << "no header on the screen";
            ASSERT_FALSE (holdIsOn (opened));

            bool hold = false;
            for (const auto& step : steps)
            {
                SCOPED_TRACE (step.target.name.toStdString());
                for (const auto& key : step.before)
                    display.send ({ "xdotool", "key", key });
                if (! step.first.isOrigin())
                    clickAt (display, editor + step.first);
                clickAt (display, editor + step.target.spot);

                if (step.target.opensMenu)
                {
                    ASSERT_TRUE (waitFor ([&] { return menuOf (display, program).has_value(); })) << "no menu";
                    display.send ({ "xdotool", "key", "Escape" });
                    ASSERT_TRUE (waitFor ([&] { return ! menuOf (display, program).has_value(); })) << "the menu stayed";
                }

                display.send ({ "xdotool", "key", keyName });
                for (const auto& key : step.after)
                    display.send ({ "xdotool", "key", key });

                hold = hold != ! step.target.togglesHold;
                const auto name = "standalone-hold-key-" + keyName + "-" + step.target.name.replace (" ", "-") + wm;
                juce::Image shot;
                EXPECT_TRUE (waitFor ([&] { shot = picture (name); return holdIsOn (shot) == hold; }))
                    << "Hold is " << (hold ? "off" : "on") << " where it should be " << (hold ? "on" : "off");
                EXPECT_TRUE (headerShown (shot, opened)) << "the header is gone: full screen";
                EXPECT_FALSE (menuOf (display, program).has_value()) << "a menu opened";

                // What follows would start from a state nobody planned.
                if (::testing::Test::HasFailure())
                    return;
            }

            // The name dialog still takes Return as its own.
            if (keyCode == 13)
            {
                EXPECT_TRUE (savePresetAs (program, window, "After Hold"));
            }
        });
    }
}

/** The About panel opened from the help menu closes on Return, whether Return is free or
    given to Hold, and Hold stays as it was; the key of Hold that is neither Return nor Escape
    still toggles it under the open panel. The menu hands the focus back to the help pill,
    which would take Return as its own click. */
TEST_P (StandaloneWindowTest, TheAboutPanelFromTheHelpMenuClosesOnReturnAndHoldStaysAsItWas)
{
    const auto spots = holdKeySpots();
    ASSERT_FALSE (spots.about.isEmpty()) << "no about panel in the editor made here";

    for (const bool returnIsHold : { false, true })
    {
        SCOPED_TRACE (returnIsHold ? "Return given to Hold" : "H given to Hold");
        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            settings->setValue ("keyRemap_5", returnIsHold ? 13 : (int) 'H');
        }
        windowSettings().deleteFile();

        startAndQuit (display, [&] (const WindowState& window) { return isOpen (window); },
                      [&] (pid_t program, const WindowState& window)
        {
            if (GetParam())
            {
                ASSERT_TRUE (waitFor ([&] { return isActive (display, window); })) << "the window never had the focus";
            }

            const auto name = juce::String ("standalone-about-") + (returnIsHold ? "return-hold" : "h-hold") + (GetParam() ? "-openbox" : "-bare");
            const auto editor = editorArea (window).getPosition();
            ASSERT_TRUE (editorOnceDrawn (window, spots.gear, name + "-start").isValid()) << "no header on the screen";

            // The panel's top edge is a bar of the accent colour.
            const auto bar = spots.about.withHeight (2);
            const auto shows = [&] (const juce::String& step, bool aboutOpen, bool holdOn)
            {
                juce::Image shot;
                return waitFor ([&]
                {
                    shot = picture (editorArea (window), name + "-" + step);
                    return (uitest::countPixels (shot, juce::Colour (Theme::accentGreen), 24, bar) > bar.getWidth()) == aboutOpen
                        && holdShowsOn (shot, spots.hold) == holdOn;
                });
            };

            clickAt (display, editor + spots.help);
            std::optional<juce::Rectangle<int>> menu;
            ASSERT_TRUE (waitFor ([&] { return (menu = menuOf (display, program)).has_value(); })) << "no help menu";
            clickAt (display, { menu->getCentreX(), menu->getY() + 12 });    // "About Tessaron", the first item
            ASSERT_TRUE (shows ("opened", true, false)) << "no about panel, or Hold on";

            if (! returnIsHold)
            {
                display.send ({ "xdotool", "key", "h" });
                ASSERT_TRUE (shows ("h", true, true)) << "H did not toggle Hold under the panel, or the panel closed";
            }

            display.send ({ "xdotool", "key", "Return" });
            EXPECT_TRUE (shows ("return", false, ! returnIsHold)) << "the panel stayed, or Hold changed";
            EXPECT_FALSE (menuOf (display, program).has_value()) << "the help menu opened again";

            // With the panel gone, Return is Hold's again.
            if (returnIsHold)
            {
                display.send ({ "xdotool", "key", "Return" });
                EXPECT_TRUE (shows ("return-again", false, true)) << "Return does not reach Hold";
            }
        });
    }
}

namespace
{
    /** The band strip above the spectrum and the plot's middle, in an editor of the smallest
        size; the header's gear tells when the editor is drawn. */
    struct StripSpots
    {
        juce::Rectangle<int> strip, gear;
        juce::Point<int> plot;
    };

    StripSpots stripSpots()
    {
        StripSpots spots;
        inSmallestEditor ([&spots] (TessaronAudioProcessorEditor& editor)
        {
            auto& view = editor.spectrum;
            const auto origin = editor.getLocalPoint (&view, juce::Point<int>());
            const auto plot = view.getPlotArea();
            spots.strip = juce::Rectangle<int> ((int) plot.getX(), 3, (int) plot.getWidth() + 1, 16) + origin;
            spots.plot = plot.getCentre().roundToInt() + origin;
            spots.gear = editor.getLocalArea (&editor.header->getSettingsButton(), editor.header->getSettingsButton().getLocalBounds());
        });
        return spots;
    }

    /** The columns of a picture of the band strip that its separators fill from top to
        bottom: the band edges as the program draws them, which follow its sample rate. */
    std::vector<int> stripSeparators (const juce::Image& strip)
    {
        std::vector<int> columns;
        const auto background = strip.getPixelAt (0, 0);
        for (int x = 0; x < strip.getWidth(); ++x)
        {
            const auto top = strip.getPixelAt (x, 0);
            bool filled = top != background;
            for (int y = 1; filled && y < strip.getHeight(); ++y)
                filled = strip.getPixelAt (x, y) == top;
            if (filled)
                columns.push_back (x);
        }
        return columns;
    }
}

/** A band audition of each band, a kept one and a drag along the strip: with the pointer
    off the window afterwards, the strip shows what it showed before. The input is muted, so
    no trace moves. */
TEST_P (StandaloneWindowTest, EachBandAuditionLeavesTheStripAsItWas)
{
    const auto spots = stripSpots();

    startAndQuit (display, [&] (const WindowState& window) { return isOpen (window); },
                  [&] (pid_t, const WindowState& window)
    {
        if (GetParam())
        {
            ASSERT_TRUE (waitFor ([&] { return isActive (display, window); })) << "the window never had the focus";
        }

        const auto wm = juce::String (GetParam() ? "-openbox" : "-bare");
        const auto editor = editorArea (window).getPosition();
        ASSERT_TRUE (editorOnceDrawn (window, spots.gear, "standalone-strip-start" + wm).isValid()) << "no header on the screen";

        const auto strip = spots.strip + editor;
        const auto off = [&] { return display.send ({ "xdotool", "mousemove", "2", "2" }); };
        const auto shot = [&] (const juce::String& step) { return picture (strip, "standalone-strip-" + step + wm); };

        // Two pictures alike: whatever the start draws is done.
        off();
        juce::Image before;
        ASSERT_TRUE (waitFor ([&]
        {
            const auto last = before;
            before = shot ("before");
            return last.isValid() && uitest::samePixels (last, before);
        }));

        // Six separators between the seven bands, and one after "Air" when the range goes on.
        auto edges = stripSeparators (before);
        ASSERT_TRUE (edges.size() == 6 || edges.size() == 7) << edges.size() << " separators";
        edges.insert (edges.begin(), 0);
        if (edges.size() == 7)
            edges.push_back (strip.getWidth() - 1);
        const auto bandSpot = [&] (size_t band) { return strip.getPosition() + juce::Point<int> ((edges[band] + edges[band + 1]) / 2, 8); };

        const auto asBefore = [&] (const juce::String& step)
        {
            EXPECT_TRUE (waitFor ([&] { return uitest::samePixels (shot (step), before); })) << "the strip kept marks";
        };
        const auto press = [&] (juce::Point<int> at)
        {
            display.send ({ "xdotool", "mousemove", juce::String (at.x - 3), juce::String (at.y), "sleep", "0.2",
                            "mousemove", juce::String (at.x), juce::String (at.y), "sleep", "0.2", "mousedown", "1", "sleep", "0.5" });
        };
        // Both edges of an inner band in the accent colour.
        const auto marks = [&] (size_t band)
        {
            const auto picture = shot ("marks");
            const auto blue = [&] (int x) { return uitest::countPixels (picture, juce::Colour (Theme::interactiveBlue), 24, { x, 0, 1, strip.getHeight() }) == strip.getHeight(); };
            return blue (edges[band]) && blue (edges[band + 1]);
        };

        for (size_t band = 0; band < 7; ++band)
        {
            SCOPED_TRACE ("band " + std::to_string (band));
            press (bandSpot (band));
            display.send ({ "xdotool", "mouseup", "1" });
            off();
            asBefore ("band-" + juce::String ((int) band));
            if (::testing::Test::HasFailure())
                return;
        }

        // Kept with Ctrl: the marks stay with the pointer gone, until a click in the plot.
        display.send ({ "xdotool", "keydown", "ctrl" });
        press (bandSpot (1));
        display.send ({ "xdotool", "mouseup", "1", "keyup", "ctrl" });
        off();
        EXPECT_TRUE (waitFor ([&] { return marks (1); })) << "no marks of the kept band";
        clickAt (display, spots.plot + editor);
        off();
        asBefore ("kept");

        // Dragged from "Low" to "Hi-Mid": the marks follow, and go at the release.
        press (bandSpot (1));
        for (size_t band = 2; band <= 4; ++band)
        {
            const auto at = bandSpot (band);
            display.send ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "sleep", "0.2" });
        }
        EXPECT_TRUE (waitFor ([&] { return marks (4); })) << "the marks did not follow the drag";
        display.send ({ "xdotool", "mouseup", "1" });
        off();
        asBefore ("dragged");
    });
}

namespace
{
    /** Where the controls that change the UI scale sit, in content-root pixels, as the program
        lays them out: found in an editor made here, its settings window open at the Display tab. */
    class UiScaleControls
    {
    public:
        struct Spots { juce::Point<int> settings, displayTab, uiScaleBox; };

        /** The spots in a content root of the given size. */
        std::optional<Spots> in (juce::Point<int> content)
        {
            if (editor == nullptr)
            {
                editor.reset (dynamic_cast<TessaronAudioProcessorEditor*> (processor.createEditor()));
                if (editor == nullptr)
                    return std::nullopt;

                editor->setUiScale (1.0f);
                uitest::clickAndWait (editor->header->getSettingsButton());
                if (auto* window = editor->getPreferencePanel())
                    uitest::clickAndWait (*window->tabButtons[3]);
            }

            auto* window = editor->getPreferencePanel();
            if (window == nullptr || window->getCurrentTab() != 3)
                return std::nullopt;

            editor->setSize (content.x, content.y);
            const auto centre = [this] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre(); };
            return Spots { centre (editor->header->getSettingsButton()), centre (*window->tabButtons[3]),
                           centre (window->lookTab.uiScaleBox) };
        }

    private:
        TessaronAudioProcessor processor;
        std::unique_ptr<TessaronAudioProcessorEditor> editor;
    };
}

/** The UI scale changed through the program's own settings window, with real clicks, on a
    display of its own: without a window manager, or with openbox. */
class StandaloneUiScaleTest : public ::testing::TestWithParam<bool>
{
protected:
    /** An editor size the Display tab's "UI Scale" leads to, by window manager: openbox's
        frame takes room the bare display leaves to the editor. */
    struct Step
    {
        float scale;
        juce::Point<int> framed, bare;
    };

    void start (int width, int height, double storedScale)
    {
        screen = { 0, 0, width, height };
        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            settings->setValue ("uiScale", storedScale);
            settings->setValue ("editorWidth", 1300);
            settings->setValue ("editorHeight", 730);
        }

        display = std::make_unique<PrivateDisplay> (width, height);
        ASSERT_TRUE (display->isUp()) << "Xvfb did not start";
        if (GetParam())
        {
            ASSERT_TRUE (display->startWindowManager()) << "openbox did not start";
        }
    }

    /** Settings (once), Display (once), "UI Scale" and the item of the step's scale, each a
        click on the program's window; true once the window holds an editor of the step's size
        and lies whole on the screen. */
    ::testing::AssertionResult choose (pid_t program, WindowState& window, float scaleNow, juce::Point<int> editorNow,
                                       const Step& step)
    {
        const auto content = (editorNow.toFloat() / scaleNow).roundToInt();
        const auto spots = controls.in (content);
        if (! spots.has_value())
            return ::testing::AssertionFailure() << "no settings window in the editor made here";

        const auto editorOrigin = window.area.getBottomLeft().translated (0, -editorNow.y);
        const auto onScreen = [&] (juce::Point<int> spot) { return editorOrigin + (spot.toFloat() * scaleNow).roundToInt(); };

        if (! settingsOpen)
        {
            // Under a window manager a program's menus work once it is the active window.
            if (GetParam() && ! waitFor ([&] { return isActive (*display, window); }))
                return ::testing::AssertionFailure() << "the window never had the focus";

            clickAt (*display, onScreen (spots->settings));
            clickAt (*display, onScreen (spots->displayTab));
            settingsOpen = true;
        }

        clickAt (*display, onScreen (spots->uiScaleBox));
        std::optional<juce::Rectangle<int>> list;
        if (! waitFor ([&] { return (list = menuOf (*display, program)).has_value(); }))
            return ::testing::AssertionFailure() << "no list of UI scales";

        // Six items of one height: 50, 75, 100, 125, 150 and 200 %.
        const std::array<float, 6> offered { 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
        const auto item = (int) (std::find (offered.begin(), offered.end(), step.scale) - offered.begin());
        clickAt (*display, { list->getCentreX(), list->getY() + (2 * item + 1) * list->getHeight() / 12 });

        const auto wanted = GetParam() ? step.framed : step.bare;
        std::optional<WindowState> now;
        const auto notice = window.area.getHeight() - editorNow.y;
        const bool done = waitFor ([&]
        {
            now = windowOf (*display, program);
            return now.has_value() && now->area.getWidth() == wanted.x && now->area.getHeight() == wanted.y + notice
                && screen.contains (now->outer());
        });

        if (now.has_value())
            window = *now;

        if (! done)
            return ::testing::AssertionFailure() << "at " << step.scale << " wanted an editor of " << wanted.toString()
                                                 << " whole on screen; last window seen: " << (now ? *now : WindowState {});
        return ::testing::AssertionSuccess();
    }

    /** The window dragged smaller than anything allowed: openbox's frame by its bottom-right
        grip, the bare window by the editor's resize corner. True once it holds an editor of
        the given size. */
    ::testing::AssertionResult shrinkByHand (pid_t program, WindowState& window, juce::Point<int> editorNow,
                                             juce::Point<int> minimum)
    {
        const auto from = GetParam() ? window.outer().getBottomRight() - juce::Point<int> (2, 2)
                                     : window.area.getBottomRight() - juce::Point<int> (4, 4);
        const auto to = window.area.getPosition() + juce::Point<int> (200, 150);
        const auto middle = (from + to) / 2;
        const auto x = [] (juce::Point<int> p) { return juce::String (p.x); };
        const auto y = [] (juce::Point<int> p) { return juce::String (p.y); };
        display->send ({ "xdotool", "mousemove", x (from), y (from), "sleep", "0.3", "mousedown", "1", "sleep", "0.2",
                         "mousemove", x (middle), y (middle), "sleep", "0.2", "mousemove", x (to), y (to), "sleep", "0.3",
                         "mouseup", "1" });

        const auto notice = window.area.getHeight() - editorNow.y;
        std::optional<WindowState> now;
        if (waitFor ([&]
            {
                now = windowOf (*display, program);
                return now.has_value() && now->area.getWidth() == minimum.x && now->area.getHeight() == minimum.y + notice;
            }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "wanted an editor of " << minimum.toString()
                                             << "; last window seen: " << (now ? *now : WindowState {});
    }

    /** Runs the steps from the editor the program opens with, then the drag to the last
        scale's minimum; pictures of the screen after the given step and at the end. */
    void run (juce::Point<int> opening, float openingScale, const std::vector<Step>& steps, juce::Point<int> minimum,
              size_t photographed, const juce::String& name)
    {
        const auto wm = juce::String (GetParam() ? "-openbox" : "-bare");
        startAndQuit (*display, [&] (const WindowState& window)
        {
            return (! GetParam() || window.frame.getTop() > 0) && window.area.getWidth() == opening.x;
        },
        [&] (pid_t program, const WindowState& opened)
        {
            auto window = opened;
            auto editor = opening;
            auto scale = openingScale;

            for (size_t i = 0; i < steps.size(); ++i)
            {
                ASSERT_TRUE (choose (program, window, scale, editor, steps[i])) << "step " << i + 1;
                editor = GetParam() ? steps[i].framed : steps[i].bare;
                scale = steps[i].scale;
                if (i == photographed)
                    uitest::grabScreen (screen, name + "-step" + juce::String (i + 1) + wm, display->name);
            }

            EXPECT_TRUE (shrinkByHand (program, window, editor, minimum));
            uitest::grabScreen (screen, name + "-shrunk" + wm, display->name);
        });
    }

    tessaron::test::TempHome home;
    UiScaleControls controls;
    std::unique_ptr<PrivateDisplay> display;
    juce::Rectangle<int> screen;
    bool settingsOpen = false;
};

INSTANTIATE_TEST_SUITE_P (WindowManager, StandaloneUiScaleTest, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& param) { return param.param ? "Openbox" : "None"; });

TEST_P (StandaloneUiScaleTest, EachScaleTakesTheRescaledSizeWithinTheDisplay)
{
    // 1300 x 730 at 100 %. The room on 1920 x 1080 is the screen less the 30-pixel notice and,
    // under openbox, its frame of 1 + 1 by 20 + 5: 1918 x 1025, or 1920 x 1050 bare.
    start (1920, 1080, 1.0);
    const std::vector<Step> steps {
        { 0.75f, { 975, 548 }, { 975, 548 } },         // 1300 x 730 at 75 %, above that scale's minimum
        { 1.5f, { 1918, 1025 }, { 1920, 1050 } },      // 1950 x 1096 does not fit: the room
        { 1.0f, { 1279, 683 }, { 1280, 700 } },        // the room at 150 % less a third, not the 150 % minimum
        { 1.25f, { 1599, 854 }, { 1600, 875 } },
        { 1.0f, { 1279, 683 }, { 1280, 700 } },        // not the 125 % minimum
    };
    run ({ 1300, 730 }, 1.0f, steps, { 1100, 600 }, 1, "standalone-ui-scale-1920");
}

TEST_P (StandaloneUiScaleTest, ASmallDisplayHoldsTheLargerScaleWithinItsRoom)
{
    // 1300 x 730 opens at 75 % as 975 x 548; at 100 % it would be 1300 x 731. The room on
    // 1280 x 720: 1278 x 665 in openbox's frame, 1280 x 690 bare.
    start (1280, 720, 0.75);
    run ({ 975, 548 }, 0.75f, { { 1.0f, { 1278, 665 }, { 1280, 690 } } }, { 1100, 600 }, 0, "standalone-ui-scale-1280");
}

/** Shortcuts on, as by default: a number typed into a box of the settings window is the box's.
    Tab takes it and edits the next box, Shift+Tab goes back, Return keeps it; Escape leaves a
    box as it was and a second Escape closes the window. The channel mode, whose key is Tab,
    stays as it was. */
TEST_P (StandaloneWindowTest, KeysTypedIntoANumberBoxAreTheBoxs)
{
    const auto spots = SettingsWindowSpots::ofTheSmallestEditor();
    ASSERT_TRUE (spots.picture.isValid()) << "no settings window";

    startAndQuit (display, [&] (const WindowState& window) { return isOpen (window); },
                  [&] (pid_t, const WindowState& window)
    {
        if (GetParam())
        {
            ASSERT_TRUE (waitFor ([&] { return isActive (display, window); })) << "the window never had the focus";
        }

        const auto editor = editorArea (window).getPosition();
        const auto shareUnlikeSettings = [&] { return spots.shareUnlike (picture (spots.window + editor, juce::String ("standalone-number-box-settings") + (GetParam() ? "-openbox" : "-bare"))); };
        const auto keys = [&] (const juce::StringArray& arguments)
        {
            juce::StringArray command { "xdotool" };
            command.addArray (arguments);
            EXPECT_TRUE (display.send (command)) << command.joinIntoString (" ");
        };
        const auto stored = [] (const juce::String& key)
        {
            ScopedSettings settings;
            return settings ? settings->getDoubleValue (key, 0.0) : 0.0;
        };

        // Typed a value differing a little from the window's picture: a slider moves.
        clickAt (display, editor + spots.settings);
        ASSERT_TRUE (waitFor ([&] { return juce::isPositiveAndBelow (shareUnlikeSettings(), 0.05); })) << "no settings window";
        clickAt (display, editor + spots.maxDb);
        keys ({ "key", "ctrl+a" });
        keys ({ "type", "6" });
        keys ({ "key", "Tab" });
        keys ({ "key", "shift+Tab" });
        keys ({ "key", "Return" });
        clickAt (display, editor + spots.save);
        EXPECT_TRUE (waitFor ([&] { return stored ("maxDb") == 6.0; })) << "Max dB saved as " << stored ("maxDb");
        ASSERT_TRUE (waitFor ([&] { return shareUnlikeSettings() > 0.5; })) << "Save left the window open";

        const auto minDb = stored ("minDb");
        clickAt (display, editor + spots.settings);
        ASSERT_TRUE (waitFor ([&] { return juce::isPositiveAndBelow (shareUnlikeSettings(), 0.05); })) << "no settings window";
        clickAt (display, editor + spots.minDb);
        keys ({ "key", "ctrl+a" });
        keys ({ "type", "--", "-33" });
        keys ({ "key", "Escape" });
        keys ({ "key", "Escape" });
        EXPECT_TRUE (waitFor ([&] { return shareUnlikeSettings() > 0.5; })) << "the second Escape left the window open";
        EXPECT_EQ (stored ("minDb"), minDb);
    });

    // The channel mode the program stored in its state on the way out.
    const auto plugin = storedPluginState();
    const auto* view = plugin != nullptr ? plugin->getChildByName ("Display") : nullptr;
    ASSERT_NE (view, nullptr) << "no state stored";
    EXPECT_EQ (view->getIntAttribute ("channelMode", -1), 0) << "Tab reached the shortcuts";
}
