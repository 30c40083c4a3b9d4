#pragma once

#include "core/TessaronAudioProcessor.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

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
