/*
 * Checks how the editor builds itself from stored settings and from the processor's display state,
 * and how that state travels back. Construction tests write settings, open an editor and check the
 * clamped theme, text scale, panels and size. Restore tests push ValueTrees through
 * restoreDisplayState or the processor's setStateInformation and compare what capture() returns.
 * Store tests check that host saves carry the editor's controls and preset name, and that a
 * freshly loaded state is not overwritten before its change message reaches the editor.
 */
#include "EditorFixture.h"

#include "core/DisplayStateKeys.h"
#include "core/NearlyEqual.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace K = DisplayStateKeys;

namespace
{
    // Builds a display-typed tree holding only the given properties. Keys are passed as pointers
    // to the Identifiers, and changes are made without undo.
    juce::ValueTree tree (std::initializer_list<std::pair<const juce::Identifier*, juce::var>> values)
    {
        juce::ValueTree t (K::display);
        for (const auto& [key, value] : values)
            t.setProperty (*key, value, nullptr);
        return t;
    }

    // Every numeric key away from its default.
    juce::ValueTree nonDefaultState()
    {
        return tree ({ { &K::channelMode, 2 }, { &K::viewMode, 1 }, { &K::vScale, 3 }, { &K::timeDivision, 5 },
                       { &K::timeOffset, 1.5 }, { &K::wtfFftIndex, 2 }, { &K::wtfScrollSpeed, 0 }, { &K::wtfColorScheme, 3 },
                       { &K::fftOrder, 11 }, { &K::overlapFactor, 16 }, { &K::curveDecay, 0.5 }, { &K::slope, 3.0 },
                       { &K::smoothing, 2 }, { &K::refFilePath, "" }, { &K::refLoopStart, 5.0 }, { &K::refLoopEnd, 30.0 },
                       { &K::refTrimDb, 4.0 }, { &K::refSource, 1 } });
    }

    // Serialises the display state through a separate processor, so the fixture's processor stays
    // untouched. It stamps the preset name and returns the bytes a host would store.
    juce::MemoryBlock stateWithDisplay (const juce::ValueTree& display, const juce::String& presetName)
    {
        TessaronAudioProcessor other;
        auto d = display.createCopy();
        d.setProperty (K::presetName, presetName, nullptr);
        other.setDisplayState (d);
        juce::MemoryBlock block;
        other.getStateInformation (block);
        return block;
    }
}

//==============================================================================
using EditorConstruction = EditorFixture;

// Out-of-range settings are clamped. Theme 7 becomes index 2, text scale 1.5 becomes 1.3, panel
// width 500 becomes 320, and only one side panel is shown, the metering one.
TEST_F (EditorConstruction, SettingsChooseThemeScaleSizeAndOneSidePanel)
{
    writeSettings ({ { "uiTheme", 7 }, { "textScale", 1.5 }, { "meteringVisible", true }, { "lufsVisible", true },
                     { "meteringPanelW", 500 }, { "editorWidth", 3000 }, { "editorHeight", 100 }, { "uiScale", 1.5 } });
    auto& e = open();

    EXPECT_EQ (Theme::index, 2);
    EXPECT_FLOAT_EQ (Theme::textScale, 1.3f);
    EXPECT_TRUE (e.isMeteringVisible());
    EXPECT_FALSE (e.isLufsVisible());
    EXPECT_TRUE (e.footer.stereoButton.getToggleState());
    EXPECT_FALSE (e.footer.lufsButton.getToggleState());
    EXPECT_EQ (e.getMeteringPanelWidth(), 320);

    // The content size clamps from 3000 × 100 to 2200 × 600, and the UI scale of 1.5 gives 3300 ×
    // 900.
    EXPECT_EQ (e.getWidth(), 3300);
    EXPECT_EQ (e.getHeight(), 900);
    EXPECT_EQ (e.getContentRoot().getBounds(), juce::Rectangle<int> (0, 0, 2200, 600));
    EXPECT_FLOAT_EQ (e.getContentRoot().getTransform().mat00, 1.5f);
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the content limits 1100–2200 by 600–1200, each multiplied by 1.5.
    EXPECT_EQ (constrainer->getMinimumWidth(), 1650);
    EXPECT_EQ (constrainer->getMinimumHeight(), 900);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3300);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1800);
    EXPECT_TRUE (e.stereoPanel.isVisible());
    EXPECT_FALSE (e.lufsPanel.isVisible());
}

// Further settings rows: LUFS mode and target, goniometer mode, a light theme, and clamps from
// below.
TEST_F (EditorConstruction, OtherSettingsRows)
{
    writeSettings ({ { "uiTheme", 1 }, { "textScale", 0.8 }, { "lufsVisible", true }, { "meteringPanelW", 10 },
                     { "lufsRelative", true }, { "lufsTarget", -9.0 }, { "goniometerMode", 1 } });
    auto& e = open();
    EXPECT_TRUE (e.lufsPanel.isRelativeMode());
    EXPECT_TRUE (e.lufsPanel.relativeButton.getToggleState());
    EXPECT_FALSE (e.lufsPanel.absoluteButton.getToggleState());
    EXPECT_FLOAT_EQ (e.lufsPanel.getTarget(), -9.0f);
    EXPECT_EQ (e.stereoPanel.getGoniometerMode(), 1);
    EXPECT_EQ (Theme::index, 1);
    // A text scale of 0.8 is raised to 1.0, and a panel width of 10 to 160.
    EXPECT_FLOAT_EQ (Theme::textScale, 1.0f);
    EXPECT_FALSE (e.isMeteringVisible());
    EXPECT_TRUE (e.isLufsVisible());
    EXPECT_TRUE (e.lufsPanel.isVisible());
    EXPECT_EQ (e.getMeteringPanelWidth(), 160);
    EXPECT_EQ (e.getWidth(), 1100);
    EXPECT_EQ (e.getHeight(), 600);
}

// Unreadable settings and a damaged display state must give defaults rather than failing or
// producing non-finite values.
TEST_F (EditorConstruction, GarbageSettingsAndADamagedDisplayGiveTheDefaults)
{
    writeSettings ({ { "uiTheme", "dark!" }, { "textScale", "huge" }, { "editorWidth", "wide" }, { "editorHeight", "-" },
                     { "uiScale", "nan" }, { "meteringPanelW", "x" }, { "displayBrightness", "bright" } });
    // Unreadable display values go straight into the processor before the editor opens, so the
    // editor must sanitise them when it is constructed.
    processor->setDisplayState (tree ({ { &K::fftOrder, "garbage" }, { &K::viewMode, "nan" }, { &K::curveDecay, "1e400" },
                                        { &K::primaryVisible, "maybe" }, { &K::refTrimDb, "inf" } }));
    auto& e = open();

    EXPECT_EQ (e.getWidth(), 1100);
    EXPECT_EQ (e.getHeight(), 600);
    EXPECT_FLOAT_EQ (e.getUiScale(), 1.0f);
    EXPECT_FLOAT_EQ (Theme::textScale, 1.0f);
    EXPECT_EQ (e.getMeteringPanelWidth(), 160);

    const auto state = capture();
    // Defaults the test expects: FFT order 13, view mode 0, curve decay 0.95 and the primary trace
    // visible.
    EXPECT_EQ ((int) state[K::fftOrder], 13);
    EXPECT_EQ ((int) state[K::viewMode], 0);
    EXPECT_TRUE (nearlyEqual ((float) (double) state[K::curveDecay], 0.95f));
    EXPECT_TRUE ((bool) state[K::primaryVisible]);
    // The trim of "inf" must not reach the reference player as a non-finite gain.
    EXPECT_TRUE (std::isfinite (processor->referencePlayer.trimDb.load()));
}

TEST_F (EditorConstruction, ARestoredHiddenGhostReachesTheWaterfall)
{
    // A hidden ghost restored before open() must reach both the footer button and the waterfall.
    processor->setDisplayState (tree ({ { &K::ghostVisible, false } }));
    auto& e = open();
    EXPECT_FALSE (e.footer.ghostButton.getToggleState());
    EXPECT_FALSE (e.waterfall.getShowGhost());
}

// However the processor came by its state, every view that follows the channel mode
// analyses the restored one from the editor's first frame.
TEST_F (EditorConstruction, ARestoredChannelModeReachesEveryView)
{
    enum class Source { hostState, preset, restart };
    const std::pair<Source, const char*> sources[] { { Source::hostState, "the host's state" },
                                                     { Source::preset, "a preset loaded in an earlier editor" },
                                                     { Source::restart, "a state saved before a restart" } };

    for (const auto& [source, sourceName] : sources)
        for (const int mode : { 1, 2, 3 })
        {
            SCOPED_TRACE (juce::String (sourceName) + ", mode " + juce::String (mode));
            // A fresh processor each pass keeps one pass's state from leaking into the next.
            processor = std::make_unique<TessaronAudioProcessor>();

            if (source == Source::hostState)
            {
                const auto block = stateWithDisplay (tree ({ { &K::channelMode, mode } }), "Session");
                processor->setStateInformation (block.getData(), (int) block.getSize());
            }
            else if (source == Source::preset)
            {
                auto& first = open();
                const auto file = first.presetManager.getPresetFolder().getChildFile ("Mode.xml");
                ASSERT_TRUE (file.getParentDirectory().createDirectory());
                // A minimal preset file carrying only the channel mode.
                ASSERT_TRUE (file.replaceWithText ("<Preset><Display channelMode=\"" + juce::String (mode) + "\"/></Preset>"));
                // Any load result except notRead is accepted.
                ASSERT_NE (first.presetManager.loadPresetFile ({ "Mode", file.getFullPathName() }),
                           PresetManager::LoadResult::notRead);
                editor.reset();
            }
            else
            {
                auto& first = open();
                // Sets the pill and then runs its handler, as a menu choice does.
                first.footer.channelPill.setSelectedIndex (mode);
                first.footer.channelPill.onChange (mode);    // the user's menu choice
                juce::MemoryBlock block;
                processor->getStateInformation (block);
                editor.reset();
                // A new processor fed the saved bytes stands for a restart.
                processor = std::make_unique<TessaronAudioProcessor>();
                processor->setStateInformation (block.getData(), (int) block.getSize());
            }

            auto& e = open();
            EXPECT_EQ (e.footer.channelPill.getSelectedIndex(), mode);
            EXPECT_EQ (e.spectrum.getChannelMode(), mode);
            EXPECT_EQ (e.oscilloscope.getChannelMode(), mode);
            EXPECT_EQ (e.waterfall.getChannelMode(), mode);
            // The processor's DSP must follow the restored mode too, not only the views.
            EXPECT_EQ (processor->dsp.getChannelMode(), mode);
            editor.reset();
        }
}

// Left and right in opposite phase: nothing in the middle, a full-scale left channel. A
// restored Left/Right waterfall draws the left channel; one left at Mid/Side draws nothing.
TEST_F (EditorConstruction, ARestoredLeftRightWaterfallDrawsTheLeftChannel)
{
    processor->setDisplayState (tree ({ { &K::channelMode, 1 }, { &K::viewMode, 2 } }));
    processor->prepareToPlay (48000.0, 512);
    auto& e = open();
    // Stops the waterfall's own timer so it advances only through the explicit callback, once per
    // block.
    e.waterfall.stopTimer();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            // The phase uses the absolute sample index block * 512 + i, so the 1 kHz sine runs on
            // without a break between blocks. The right channel is the negated left.
            const auto s = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) (block * 512 + i) / 48000.0f);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, -s);
        }
        // 200 blocks × 512 = 102400 samples, about 2.1 s at 48 kHz.
        processor->processBlock (buffer, midi);
        e.waterfall.timerCallback();
    }

    const auto& row = e.waterfall.getRow();
    ASSERT_FALSE (row.empty());
    // A peak above -30 dB in the newest row shows the tone is drawn.
    EXPECT_GT (*std::max_element (row.begin(), row.end()), -30.0f) << "the newest row is silent";
    uitest::savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-restored-left-right-waterfall");
}

// Destroying the editor stores its size and panel choice, turns off reference listening and
// unregisters the editor from the processor.
TEST_F (EditorConstruction, ClosingWritesGeometryAndSilencesTheReference)
{
    auto& e = open();
    e.setReferenceListen (true);
    EXPECT_TRUE (processor->listenToReference.load());
    // Turns the LUFS panel on the way a click would, which the stored flags below show replaces
    // the metering panel.
    e.footer.lufsButton.setToggleState (true, juce::dontSendNotification);
    e.footer.lufsButton.onClick();
    e.setSize (1300, 700);
    editor.reset();

    EXPECT_FALSE (processor->listenToReference.load());
    EXPECT_EQ ((int) readSetting ("editorWidth"), 1300);
    EXPECT_EQ ((int) readSetting ("editorHeight"), 700);
    EXPECT_EQ ((int) readSetting ("meteringPanelW"), 180);
    EXPECT_FALSE ((bool) readSetting ("meteringVisible"));
    EXPECT_TRUE ((bool) readSetting ("lufsVisible"));
    // The processor no longer reports an active editor.
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}

//==============================================================================
using DisplayStateRestore = EditorFixture;

// Each case applies one tree to a fresh editor and processor and checks one captured key. For
// example, a loop from -5 to 100 ends at 60, a loop from 10 to 10.5 is widened to end at 11, and
// order 20 is clamped to 16.
TEST_F (DisplayStateRestore, RowsClampAndMap)
{
    struct Case
    {
        const char* name;
        juce::ValueTree applied;
        const juce::Identifier* key;
        juce::var expected;
    };

    const Case cases[] {
        { "viewMode 7 is the spectrum", tree ({ { &K::viewMode, 7 } }), &K::viewMode, 0 },
        { "viewMode 2", tree ({ { &K::viewMode, 2 } }), &K::viewMode, 2 },
        { "vScale 9 is 5x", tree ({ { &K::vScale, 9 } }), &K::vScale, 4 },
        { "wtfFftIndex -1 is 2k", tree ({ { &K::wtfFftIndex, -1 } }), &K::wtfFftIndex, 0 },
        { "fftOrder 20 is 16", tree ({ { &K::fftOrder, 20 } }), &K::fftOrder, 16 },
        { "overlap 3 is 4", tree ({ { &K::overlapFactor, 3 } }), &K::overlapFactor, 4 },
        { "text 3 reads as 3", tree ({ { &K::timeDivision, "3" } }), &K::timeDivision, 3 },
        { "refSource 2 is the sidechain", tree ({ { &K::refSource, 2 } }), &K::refSource, 0 },
        { "a path without refSource picks the file", tree ({ { &K::refFilePath, "/tmp/a.wav" } }), &K::refSource, 1 },
        { "an empty path without refSource picks the sidechain", tree ({ { &K::refFilePath, "" } }), &K::refSource, 0 },
        { "loop below zero", tree ({ { &K::refLoopStart, -5.0 }, { &K::refLoopEnd, 100.0 } }), &K::refLoopEnd, 60.0 },
        { "loop shorter than a second", tree ({ { &K::refLoopStart, 10.0 }, { &K::refLoopEnd, 10.5 } }), &K::refLoopEnd, 11.0 },
        { "a loop start alone is ignored", tree ({ { &K::refLoopStart, 7.0 } }), &K::refLoopStart, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open();
        // Uses the fixture's editor member, which open() has just set.
        editor->restoreDisplayState (c.applied);
        EXPECT_EQ (capture()[*c.key].toString(), c.expected.toString());
        editor.reset();
        // A fresh processor so the next case starts from defaults.
        processor = std::make_unique<TessaronAudioProcessor>();
    }
}

// Decay and slope values that match no pill entry reach the spectrum unchanged while the pills
// show an index. Decay 0.9 shows index 2, slope -3 shows 0, order 9 shows 1 and smoothing 3 shows
// 3.
TEST_F (DisplayStateRestore, DecayAndSlopeOutsideTheListsReachTheSpectrumRaw)
{
    auto& e = open();
    e.restoreDisplayState (tree ({ { &K::curveDecay, 0.9 }, { &K::slope, -3.0 }, { &K::fftOrder, 9 }, { &K::smoothing, 3 } }));
    EXPECT_FLOAT_EQ (e.spectrum.getCurveDecay(), 0.9f);
    EXPECT_EQ (e.hintBar.decayPill.getSelectedIndex(), 2);
    EXPECT_FLOAT_EQ (e.spectrum.getSlopeDb(), -3.0f);
    EXPECT_EQ (e.hintBar.slopePill.getSelectedIndex(), 0);
    EXPECT_EQ (e.hintBar.fftPill.getSelectedIndex(), 1);
    EXPECT_EQ (e.hintBar.smoothingPill.getSelectedIndex(), 3);
}

// An empty display tree and an invalid tree must both leave every captured value unchanged.
TEST_F (DisplayStateRestore, AnEmptyTreeChangesNothing)
{
    auto& e = open();
    e.restoreDisplayState (nonDefaultState());
    const auto before = capture();
    e.restoreDisplayState (juce::ValueTree (K::display));
    e.restoreDisplayState (juce::ValueTree());
    EXPECT_TRUE (capture().isEquivalentTo (before));
    // View mode 1 comes from nonDefaultState and must survive.
    EXPECT_EQ (e.getViewMode(), 1);
}

// Capturing, changing and restoring the captured tree must reproduce it exactly, including the
// views that are shown.
TEST_F (DisplayStateRestore, CaptureApplyCaptureIsEquivalent)
{
    auto& e = open();
    e.restoreDisplayState (nonDefaultState());
    const auto first = capture();
    // The captured state holds 27 properties, more than nonDefaultState sets.
    EXPECT_EQ (first.getNumProperties(), 27);

    e.restoreDisplayState (K::createDefaultState());
    EXPECT_FALSE (capture().isEquivalentTo (first));

    e.restoreDisplayState (first);
    EXPECT_TRUE (capture().isEquivalentTo (first)) << capture().toXmlString() << first.toXmlString();
    EXPECT_EQ (e.getViewMode(), 1);
    // View mode 1 shows the oscilloscope and hides the spectrum.
    EXPECT_TRUE (e.oscilloscope.isVisible());
    EXPECT_FALSE (e.spectrum.isVisible());
}

// Each of the 17 numeric keys gets each of 6 bad values, 102 cases in all, and each must fall back
// to its own default.
TEST_F (DisplayStateRestore, NonFiniteNumbersGiveTheDefaults)
{
    const juce::Identifier* numericKeys[] { &K::channelMode, &K::viewMode, &K::vScale, &K::timeDivision, &K::timeOffset,
                                            &K::wtfFftIndex, &K::wtfScrollSpeed, &K::wtfColorScheme, &K::fftOrder,
                                            &K::overlapFactor, &K::curveDecay, &K::slope, &K::smoothing, &K::refLoopStart,
                                            &K::refLoopEnd, &K::refTrimDb, &K::refSource };
    // Text and real non-finite values are both tried; "1e400" overflows a double.
    const juce::var badValues[] { "nan", "inf", "-inf", "1e400", std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity() };
    const auto defaults = K::createDefaultState();

    auto& e = open();
    for (const auto* key : numericKeys)
        for (const auto& bad : badValues)
        {
            SCOPED_TRACE (key->toString() + " = " + bad.toString());
            // Starts from non-default values, so a key that kept its old value fails the check
            // instead of matching the default by chance.
            e.restoreDisplayState (nonDefaultState());

            // Only one key is damaged, in an otherwise default tree.
            auto damaged = K::createDefaultState();
            damaged.setProperty (*key, bad, nullptr);
            e.restoreDisplayState (damaged);

            const auto state = capture();
            EXPECT_TRUE (nearlyEqual ((float) (double) state[*key], (float) (double) defaults[*key]))
                << state[*key].toString() << " instead of " << defaults[*key].toString();
            EXPECT_TRUE (std::isfinite (processor->referencePlayer.trimDb.load()));
            EXPECT_TRUE (std::isfinite (e.oscilloscope.getTimeOffset()));
        }
}

//==============================================================================
using DisplayStateStore = EditorFixture;

// The state a host saves holds the editor's current controls and the preset name.
TEST_F (DisplayStateStore, TheHostsSaveTakesTheControlsAndThePresetName)
{
    auto& e = open();
    // In these tests pill index 1 gives order 9, 2 gives 10 and 4 gives 12.
    e.hintBar.fftPill.onChange (2);    // a user choice: order 10
    juce::MemoryBlock block;
    processor->getStateInformation (block);

    TessaronAudioProcessor other;
    other.setStateInformation (block.getData(), (int) block.getSize());
    const auto saved = other.getDisplayState();
    EXPECT_EQ ((int) saved[K::fftOrder], 10);
    // With no preset loaded, the saved name is "Init".
    EXPECT_EQ (saved[K::presetName].toString(), "Init");
}

// A state the host has just loaded must not be overwritten by the editor's own controls, whether
// by its tick or by its destruction, before the change message arrives.
TEST_F (DisplayStateStore, ALoadedStateSurvivesTheTimerAndTheCloseBeforeItsMessage)
{
    auto& e = open();
    e.hintBar.fftPill.onChange (1);    // the user changes a control
    e.timerCallback();
    // The editor's tick writes its controls into the processor's display state.
    EXPECT_EQ ((int) processor->getDisplayState()[K::fftOrder], 9);

    auto loaded = nonDefaultState();
    const auto block = stateWithDisplay (loaded, "Loaded");
    processor->setStateInformation (block.getData(), (int) block.getSize());
    const auto afterLoad = processor->getDisplayState().createCopy();
    EXPECT_EQ ((int) afterLoad[K::fftOrder], 11);

    // The loaded state is pending, so the tick must not copy the editor's controls over it.
    e.timerCallback();     // no message pumped yet
    EXPECT_TRUE (processor->getDisplayState().isEquivalentTo (afterLoad));

    editor.reset();        // closed before the change message arrives
    EXPECT_TRUE (processor->getDisplayState().isEquivalentTo (afterLoad)) << processor->getDisplayState().toXmlString();
    // Delivers the queued change message after the editor is gone.
    uitest::pumpMessages (50);
}

// The queued change message applies the loaded state and preset name to the editor, and afterwards
// the editor's own changes are stored again.
TEST_F (DisplayStateStore, TheChangeMessageHandsTheLoadedStateToTheEditor)
{
    auto& e = open();
    const auto block = stateWithDisplay (nonDefaultState(), "Loaded");
    processor->setStateInformation (block.getData(), (int) block.getSize());
    // The editor takes the loaded state only when the message arrives, so the test waits for the
    // FFT order to change.
    uitest::waitFor ([&] { return e.spectrum.getFftOrder() == 11; });

    EXPECT_EQ (e.spectrum.getFftOrder(), 11);
    EXPECT_EQ (e.getViewMode(), 1);
    EXPECT_EQ (e.presetManager.currentPresetName, "Loaded");

    e.hintBar.fftPill.onChange (4);    // from now on the editor writes again
    e.timerCallback();
    EXPECT_EQ ((int) processor->getDisplayState()[K::fftOrder], 12);
    // The preset name from the loaded state is kept when the editor writes again.
    EXPECT_EQ (processor->getDisplayState()[K::presetName].toString(), "Loaded");
}
