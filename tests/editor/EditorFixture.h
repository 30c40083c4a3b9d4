#pragma once

#include "core/TessaronAudioProcessor.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

/** A processor in a temporary home, and its editor opened the way a host opens it. */
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    TessaronAudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<TessaronAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    /** Opens the editor in a window of its own on the display and lets it settle. */
    TessaronAudioProcessorEditor& openOnDisplay()
    {
        auto& e = open();
        e.addToDesktop (0);
        e.setVisible (true);
        uitest::pumpMessages (300);
        return e;
    }

    static void writeSettings (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        for (const auto& [key, value] : values)
            settings->setValue (key, value);
    }

    static juce::var readSetting (const char* key)
    {
        ScopedSettings settings;
        return settings ? juce::var (settings->getValue (key)) : juce::var();
    }

    juce::ValueTree capture() const { return editor->presetManager.getDisplayState(); }

    tessaron::test::TempHome home;
    uitest::ThemeGuard themeGuard;
    std::unique_ptr<TessaronAudioProcessor> processor = std::make_unique<TessaronAudioProcessor>();
    std::unique_ptr<TessaronAudioProcessorEditor> editor;
};

namespace editortest
{
    /** A press and release at the centre of a component, delivered through its window. */
    inline void clickThroughPeer (juce::Component& target)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto centre = peer->globalToLocal (target.getScreenBounds().toFloat().getCentre());
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 40);
        uitest::pumpMessages (50);
    }

    inline int drawnWaterfallLevels (const WaterfallView& view)
    {
        int drawn = 0;
        for (auto level : view.getMainImage().getLevels())
            drawn += level >= 0.0f ? 1 : 0;
        return drawn;
    }

    /** Feeds a loud sine until the waterfall has drawn at least one row. The view's own timer
        stays stopped from then on and the test ticks it, so no row is drawn behind the test's
        back and the rows drawn do not depend on how fast the machine is. */
    inline void feedUntilDrawn (TessaronAudioProcessor& processor, WaterfallView& view)
    {
        view.stopTimer();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 400 && drawnWaterfallLevels (view) == 0; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.2f * (float) (block * 512 + i)));
            processor.processBlock (buffer, midi);
            view.timerCallback();
        }
    }
}
