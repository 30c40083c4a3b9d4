#include "editor/HintBar.h"
#include "editor/KeyCycles.h"
#include "editor/PillTables.h"
#include "editor/UIController.h"

#include "support/TempHome.h"
#include "ui/DropdownPill.h"
#include "ui/ScopedSettings.h"
#include "ui/SettingsAccessors.h"
#include "views/ISpectrumControls.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace
{
    constexpr auto shift = juce::ModifierKeys::shiftModifier;

    struct FakeSpectrum : ISpectrumControls
    {
        bool frozen = false;
        void setPrimaryVisible (bool) override {}
        void setSecondaryVisible (bool) override {}
        void setGhostVisible (bool) override {}
        void setFrozen (bool f) override { frozen = f; }
        bool isFrozen() const override { return frozen; }
        void setChannelMode (int) override {}
        void setGhostAvailable (bool) override {}
        void setPeakHold (bool) override {}
        bool isPeakHold() const override { return false; }
        void notifyAudition (bool, float, float, bool) override {}
    };

    /** Every slot bound to a recorder of its number; slot 3 reports `listening`, slot 0
        reports `available`. */
    struct Recorder
    {
        std::vector<int> calls;
        std::vector<bool> arguments;
        bool listening = false;
        bool available = false;

        UIController::Callbacks callbacks()
        {
            UIController::Callbacks c;
            auto plain = [this] (int slot) { return [this, slot] { calls.push_back (slot); }; };
            auto flag = [this] (int slot) { return [this, slot] (bool on) { calls.push_back (slot); arguments.push_back (on); }; };

            c.isReferenceAvailable = [this] { return available; };
            c.setListeningOnly = flag (1);
            c.referenceAvailabilityChanged = flag (2);
            c.getPillState = [this] { calls.push_back (3); UIController::PillState s; s.listening = listening; return s; };
            c.setViewsFrozen = flag (4);
            c.clickPrimary = plain (5);
            c.clickSecondary = plain (6);
            c.togglePrimaryOutput = plain (7);
            c.toggleSecondaryOutput = plain (8);
            c.listen = [this] (bool on) { calls.push_back (9); arguments.push_back (on); listening = on; };
            c.toggleGhost = plain (10);
            c.togglePeakHold = plain (11);
            c.toggleFullscreen = plain (12);
            c.cycleChannelMode = plain (13);
            c.cycleSlope = plain (14);
            c.cycleDecay = plain (15);
            c.cycleOverlap = plain (16);
            c.cycleFftSize = plain (17);
            c.setStereoPanel = flag (18);
            c.performance = plain (19);
            c.cycleViewMode = plain (20);
            c.toggleSpectralColour = plain (21);
            c.toggleSplitView = plain (22);
            c.snapshot = plain (23);
            c.toggleReferencePanel = plain (24);
            return c;
        }
    };

    struct UIControllerTest : ::testing::Test
    {
        UIController controller;
        Recorder recorder;
        std::set<int> keysDown;

        void SetUp() override
        {
            controller.setCallbacks (recorder.callbacks());
            controller.setKeyPoller ([this] (int code) { return keysDown.count (code) > 0; });
        }

        void TearDown() override
        {
            juce::ModifierKeys::currentModifiers = {};
        }

        /** The slots one key press calls, and whether it was consumed. */
        std::pair<bool, std::vector<int>> press (int code, int modifiers = 0)
        {
            recorder.calls.clear();
            recorder.arguments.clear();
            const auto consumed = controller.handleKeyPress (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0));
            return { consumed, recorder.calls };
        }
    };

    using Slots = std::vector<int>;
}

TEST (KeyActionTest, NamesAndDefaultsMatchTheTable)
{
    const auto codes = defaultKeyCodes();
    const char* expected = "12RGZH\tSDOFW\0PVCXEB";

    for (int id = 0; id < numKeyActions; ++id)
        EXPECT_EQ (codes[static_cast<size_t> (id)], static_cast<int> (expected[id])) << id;

    EXPECT_EQ (keyActionName (0), "Primary");
    EXPECT_EQ (keyActionName (6), "Cycle Mode");
    EXPECT_EQ (keyActionName (15), "Spectral Color");
    EXPECT_EQ (keyActionName (18), "Reference Panel");
    EXPECT_EQ (keyActionName (12), "");
    EXPECT_EQ (keyActionName (-1), "");
    EXPECT_EQ (keyActionName (19), "");
}

TEST_F (UIControllerTest, EachDefaultKeyCallsItsSlot)
{
    const std::pair<int, Slots> cases[] = {
        { '1', { 5 } }, { '2', { 6 } }, { 'R', { 3, 9 } }, { 'G', { 10 } }, { 'H', { 11 } },
        { 9, { 13 } }, { 'S', { 14 } }, { 'D', { 15 } }, { 'O', { 16 } }, { 'F', { 17 } },
        { 'W', { 12 } }, { 'P', { 19 } }, { 'V', { 20 } }, { 'C', { 21 } }, { 'X', { 22 } },
        { 'E', { 23 } }, { 'B', { 24 } },
    };

    for (const auto& [code, slots] : cases)
    {
        EXPECT_EQ (press (code), std::make_pair (true, slots)) << code;
        // X11 delivers letters in lower case.
        if (code >= 'A' && code <= 'Z')
        {
            EXPECT_EQ (press (code + 32), std::make_pair (true, slots)) << code;
        }
    }

    EXPECT_EQ (press ('Q'), std::make_pair (false, Slots {}));
    EXPECT_EQ (press ('9'), std::make_pair (false, Slots {}));
    EXPECT_EQ (press (juce::KeyPress::escapeKey), std::make_pair (false, Slots {}));
}

TEST_F (UIControllerTest, ShiftRulesForPrimaryAndSecondary)
{
    // Shift+1 as X11 delivers it on a US layout: '!' while '1' is held.
    keysDown = { '1' };
    EXPECT_EQ (press ('!', shift), std::make_pair (true, Slots { 7 }));
    keysDown = { '2' };
    EXPECT_EQ (press ('@', shift), std::make_pair (true, Slots { 8 }));
    // Another layout's symbol for Shift+2 works just the same.
    EXPECT_EQ (press ('"', shift), std::make_pair (true, Slots { 8 }));

    // Delivered as the digit with Shift (other systems).
    keysDown.clear();
    EXPECT_EQ (press ('1', shift), std::make_pair (true, Slots { 7 }));
    EXPECT_EQ (press ('2', shift), std::make_pair (true, Slots { 8 }));

    EXPECT_EQ (press ('1'), std::make_pair (true, Slots { 5 }));
    EXPECT_EQ (press ('2'), std::make_pair (true, Slots { 6 }));

    // A symbol with Shift while neither digit is held, or without Shift, selects nothing.
    EXPECT_EQ (press ('!', shift), std::make_pair (false, Slots {}));
    keysDown = { '1' };
    EXPECT_EQ (press ('!'), std::make_pair (false, Slots {}));

    // Shift changes nothing for the other actions; letters with Shift arrive upper case.
    EXPECT_EQ (press ('S', shift), std::make_pair (true, Slots { 14 }));
    EXPECT_EQ (press ('s', shift), std::make_pair (true, Slots { 14 }));
    EXPECT_EQ (press ('E', shift), std::make_pair (true, Slots { 23 }));

    // The held-key rule follows a remapped primary key, and no key means no match.
    controller.keyCodes[0] = 'Y';
    keysDown = { 'Y' };
    EXPECT_EQ (press ('!', shift), std::make_pair (true, Slots { 7 }));
    controller.keyCodes[0] = 0;
    controller.keyCodes[1] = 0;
    keysDown = { 0 };
    EXPECT_EQ (press ('!', shift), std::make_pair (false, Slots {}));
}

TEST_F (UIControllerTest, CtrlAndAltCombinationsAreLeftToTheHost)
{
    EXPECT_EQ (press ('s', juce::ModifierKeys::ctrlModifier), std::make_pair (false, Slots {}));
    EXPECT_EQ (press ('s', juce::ModifierKeys::altModifier), std::make_pair (false, Slots {}));
    EXPECT_EQ (press ('1', juce::ModifierKeys::ctrlModifier | shift), std::make_pair (false, Slots {}));
}

TEST_F (UIControllerTest, DispatchOrderUnassignedIdAndLowerIdWins)
{
    // Id 12 never matches, whatever its code.
    controller.keyCodes[12] = 'K';
    EXPECT_EQ (press ('K'), std::make_pair (false, Slots {}));

    // Two actions on one key: the lower id wins, in either arrangement.
    controller.keyCodes[14] = 'G';
    EXPECT_EQ (press ('G'), std::make_pair (true, Slots { 10 }));
    controller.keyCodes[3] = 'M';
    controller.keyCodes[18] = 'M';
    EXPECT_EQ (press ('M'), std::make_pair (true, Slots { 10 }));
    controller.keyCodes[17] = 'M';
    controller.keyCodes[3] = 'G';
    EXPECT_EQ (press ('M'), std::make_pair (true, Slots { 23 }));

    // An action set to no key never matches a code of 0.
    controller.keyCodes[18] = 0;
    EXPECT_EQ (press (0), std::make_pair (false, Slots {}));

    // Codes written unfolded by the preferences still match either case.
    controller.keyCodes[16] = 'j';
    EXPECT_EQ (press ('J'), std::make_pair (true, Slots { 22 }));
    EXPECT_EQ (press ('j'), std::make_pair (true, Slots { 22 }));
}

TEST_F (UIControllerTest, MatchedKeysAreConsumedWithoutTheirPreconditions)
{
    // Z without the spectrum: consumed, nothing called.
    EXPECT_EQ (press ('Z'), std::make_pair (true, Slots {}));

    FakeSpectrum spectrum;
    controller.setSpectrumControls (&spectrum);
    EXPECT_EQ (press ('z'), std::make_pair (true, Slots { 4 }));
    EXPECT_EQ (recorder.arguments, std::vector<bool> { true });
    spectrum.frozen = true;
    press ('Z');
    EXPECT_EQ (recorder.arguments, std::vector<bool> { false });

    // R toggles listening whether or not a reference is there.
    recorder.available = false;
    EXPECT_EQ (press ('R'), std::make_pair (true, Slots { 3, 9 }));
    EXPECT_EQ (recorder.arguments, std::vector<bool> { true });
    EXPECT_EQ (press ('r'), std::make_pair (true, Slots { 3, 9 }));
    EXPECT_EQ (recorder.arguments, std::vector<bool> { false });

    // Empty slots: every matched key is still consumed.
    controller.setCallbacks ({});
    for (int code : { int ('1'), int ('2'), int ('R'), int ('Z'), int ('G'), int ('P'), int ('B'), 9 })
        EXPECT_EQ (press (code), std::make_pair (true, Slots {})) << code;
}

TEST_F (UIControllerTest, CaptureIsServedFirstAndEmptiedBeforeItRuns)
{
    std::vector<int> captured;
    bool slotWasEmpty = false;

    controller.keyCapture = [&] (const juce::KeyPress& key)
    {
        slotWasEmpty = ! controller.keyCapture;
        captured.push_back (key.getKeyCode());
        return true;
    };

    // Served even for Ctrl combinations and keys that are bound; letters reach it folded.
    EXPECT_EQ (press ('e', juce::ModifierKeys::ctrlModifier), std::make_pair (true, Slots {}));
    EXPECT_TRUE (slotWasEmpty);
    EXPECT_EQ (captured, std::vector<int> { 'E' });

    // One-shot: the next key dispatches normally.
    EXPECT_EQ (press ('e'), std::make_pair (true, Slots { 23 }));

    // Its result is the key's: a capture may refuse, and may re-arm itself.
    controller.keyCapture = [&] (const juce::KeyPress&)
    {
        controller.keyCapture = [] (const juce::KeyPress&) { return true; };
        return false;
    };
    EXPECT_EQ (press ('G'), std::make_pair (false, Slots {}));
    EXPECT_TRUE (static_cast<bool> (controller.keyCapture));
    EXPECT_EQ (press ('G'), std::make_pair (true, Slots {}));
}

TEST_F (UIControllerTest, StoredRemapMatchesEitherCase)
{
    tessaron::test::TempHome home;
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("keyRemap_17", static_cast<int> ('q'));
        settings->saveIfNeeded();
    }

    loadKeyRemaps (controller.keyCodes);
    EXPECT_EQ (controller.keyCodes[17], 'Q');
    EXPECT_EQ (press ('q'), std::make_pair (true, Slots { 23 }));
    EXPECT_EQ (press ('Q'), std::make_pair (true, Slots { 23 }));
    EXPECT_EQ (press ('e'), std::make_pair (false, Slots {}));
}

namespace
{
    /** Plays a script of modifier reports and other input into the controller and returns
        the slots called. Words: C+ C- S+ S- A+ A- M+ M- press or release Ctrl, Shift, Alt or
        the left mouse button as the framework's record holds them, and report the change;
        "=" reports the same modifiers again; K is another key, a click or a wheel turn; a
        leading '!' makes that report arrive while the keyboard is not the editor's (a
        dialog, menu, text field or other window). */
    Slots play (UIController& controller, Recorder& recorder, const juce::String& script)
    {
        recorder.calls.clear();
        int flags = 0;

        for (auto word : juce::StringArray::fromTokens (script, " ", ""))
        {
            const auto ours = ! word.startsWithChar ('!');
            word = word.trimCharactersAtStart ("!");

            if (word == "K")
            {
                controller.handleOtherInput();
                continue;
            }

            if (word != "=")
            {
                const auto flag = word[0] == 'C' ? juce::ModifierKeys::ctrlModifier
                                : word[0] == 'S' ? juce::ModifierKeys::shiftModifier
                                : word[0] == 'A' ? juce::ModifierKeys::altModifier
                                                 : juce::ModifierKeys::leftButtonModifier;
                flags = word[1] == '+' ? (flags | flag) : (flags & ~flag);
            }

            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
            EXPECT_FALSE (controller.handleModifierChange (ours)) << word;
        }

        return recorder.calls;
    }
}

TEST_F (UIControllerTest, OnlyALoneCtrlTapTogglesListeningAtItsRelease)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        { "C+",                0, "nothing at the press" },
        { "C+ C-",             1, "a lone tap" },
        { "C+ = = C-",         1, "one press reported more than once" },
        { "C+ C- C+ C-",       2, "two taps" },
        { "C-",                0, "a release whose press was not seen" },
        { "C+ K C-",           0, "Ctrl with a key, a click or a wheel turn" },
        { "C+ K C- C+ C-",     1, "the tap after a use of Ctrl" },
        { "K C+ C- K",         1, "input before the press and after the release" },
        { "S+ C+ C- S-",       0, "Shift held from before" },
        { "C+ S+ S- C-",       0, "Shift pressed and let go while Ctrl is held" },
        { "C+ A+ C- A-",       0, "Alt still held at the release" },
        { "M+ C+ C-",          1, "a mouse button the framework's record holds down" },
        { "!C+ C-",            0, "pressed while a dialog, menu or text field has the keys" },
        { "C+ !C-",            0, "released while a dialog, menu or text field has the keys" },
        { "!C+ !C- C+ C-",     1, "the next tap once the keys are back" },
    };

    recorder.available = true;

    for (const auto& [script, toggles, what] : cases)
    {
        UIController fresh;
        fresh.setCallbacks (recorder.callbacks());
        Slots expected;
        for (int t = 0; t < toggles; ++t)
            expected.insert (expected.end(), { 3, 9 });

        EXPECT_EQ (play (fresh, recorder, script), expected) << what << ": " << script;
    }

    // Each tap flips what is heard.
    recorder.listening = false;
    play (controller, recorder, "C+ C-");
    EXPECT_TRUE (recorder.listening);
    play (controller, recorder, "C+ C-");
    EXPECT_FALSE (recorder.listening);
}

TEST_F (UIControllerTest, CtrlTapNeedsAReferenceAtItsReleaseAndTheListenSlots)
{
    recorder.available = false;
    EXPECT_EQ (play (controller, recorder, "C+ C-"), Slots {});

    // Availability counts at the release, where the tap acts.
    play (controller, recorder, "C+");
    recorder.available = true;
    EXPECT_EQ (play (controller, recorder, "C-"), (Slots { 3, 9 }));

    auto withoutListen = recorder.callbacks();
    withoutListen.listen = nullptr;
    controller.setCallbacks (std::move (withoutListen));
    EXPECT_EQ (play (controller, recorder, "C+ C-"), Slots {});

    auto withoutAvailability = recorder.callbacks();
    withoutAvailability.isReferenceAvailable = nullptr;
    controller.setCallbacks (std::move (withoutAvailability));
    EXPECT_EQ (play (controller, recorder, "C+ C-"), Slots {});
}

TEST_F (UIControllerTest, FirstAvailabilityPollAlwaysReports)
{
    auto poll = [this]
    {
        recorder.calls.clear();
        recorder.arguments.clear();
        controller.syncReferenceAvailability();
        return std::make_pair (recorder.calls, recorder.arguments);
    };

    using Report = std::pair<Slots, std::vector<bool>>;
    EXPECT_EQ (poll(), (Report { { 2 }, { false } }));
    EXPECT_EQ (poll(), (Report {}));
    recorder.available = true;
    EXPECT_EQ (poll(), (Report { { 2 }, { true } }));
    EXPECT_EQ (poll(), (Report {}));
    recorder.available = false;
    EXPECT_EQ (poll(), (Report { { 2 }, { false } }));

    // No slot 0: nothing, and the first real poll still reports.
    UIController fresh;
    auto callbacks = recorder.callbacks();
    callbacks.isReferenceAvailable = nullptr;
    fresh.setCallbacks (std::move (callbacks));
    recorder.calls.clear();
    fresh.syncReferenceAvailability();
    EXPECT_TRUE (recorder.calls.empty());
}

TEST (KeyCyclesTest, CyclesWrap)
{
    DropdownPill channelPill (channelModeItems, 0xff808080);
    int fired = 0;
    channelPill.onChange = [&] (int) { ++fired; };

    // Tab never selects "L+R" and moves on from it to "L/R".
    std::vector<juce::String> seen;
    channelPill.setSelectedIndex (3);
    for (int i = 0; i < 4; ++i)
        seen.push_back (channelModeItems[stepPill (channelPill, channelModeCycleLength)]);

    EXPECT_EQ (seen, (std::vector<juce::String> { "L/R", "TRN", "M/S", "L/R" }));
    EXPECT_EQ (fired, 0);

    // The hint bar's pills step from their shown index and wrap at the end of their table.
    HintBar bar;
    bar.fftPill.setSelectedIndex (8);
    EXPECT_EQ (stepPill (bar.fftPill, fftOrders), 8);
    EXPECT_EQ (fftSizeItems[bar.fftPill.getSelectedIndex()], "256");
    EXPECT_EQ (stepPill (bar.fftPill, fftOrders), 9);

    bar.overlapPill.setSelectedIndex (5);
    EXPECT_EQ (stepPill (bar.overlapPill, overlapFactors), 2);
    bar.decayPill.setSelectedIndex (2);
    EXPECT_EQ (stepPill (bar.decayPill, curveDecays), 0.99f);
    EXPECT_EQ (stepPill (bar.decayPill, curveDecays), 0.0f);
    bar.slopePill.setSelectedIndex (4);
    EXPECT_EQ (stepPill (bar.slopePill, slopesDb), 0.0f);
    EXPECT_EQ (bar.slopePill.getSelectedIndex(), 0);

    EXPECT_EQ (nextCycleIndex (4, 5), 0);
    EXPECT_EQ (nextCycleIndex (-1, 5), 0);
    EXPECT_EQ (nextCycleIndex (2, 0), 0);
}
