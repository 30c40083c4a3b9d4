// The built plug-in, loaded through the framework's VST3 hosting, shows its own editor.

#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // The plug-in draws into its own native window, which a component snapshot cannot see:
    // the picture comes from the X server.
    void grabScreen (juce::Rectangle<int> area, const juce::String& name)
    {
        const char* display = std::getenv ("DISPLAY");
        if (display == nullptr)
            return;

        const auto target = uitest::outputFolder().getChildFile (name + ".png");
        juce::ChildProcess grab;
        if (grab.start (juce::StringArray { "ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab",
                                            "-video_size", juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()),
                                            "-i", juce::String (display) + "+" + juce::String (area.getX()) + "," + juce::String (area.getY()),
                                            "-frames:v", "1", target.getFullPathName() }))
            grab.waitForProcessToFinish (20000);
    }
}

TEST (HostedEditor, TheBuiltPluginShowsItsEditorInAWindow)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    tessaron::test::TempHome home;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, tessaron::test::vst3Bundle().getFullPathName());
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (plugin->hasEditor());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1100);
        EXPECT_EQ (editor->getHeight(), 600);

        juce::DocumentWindow window ("Tessaron host", juce::Colours::black, 0);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        uitest::pumpMessages (1500);

        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_EQ (window.getContentComponent()->getWidth(), 1100);
        EXPECT_EQ (window.getContentComponent()->getHeight(), 600);
        grabScreen (window.getScreenBounds(), "editor-vst3-hosted");

        window.clearContentComponent();
    }

    plugin->releaseResources();
}
