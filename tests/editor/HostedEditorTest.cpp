// The built plug-in, loaded through the framework's VST3 hosting, shows its own editor.

#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Runs the built VST3 bundle through the framework's own VST3 hosting, just as a host would, and
// checks that the editor appears at 1100 by 600 in a desktop window.
TEST (HostedEditor, TheBuiltPluginShowsItsEditorInAWindow)
{
    // Without a display no editor window can open, so the test is skipped rather than failed.
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    tessaron::test::TempHome home;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, tessaron::test::vst3Bundle().getFullPathName());
    // The bundle must expose exactly one plug-in type, because types[0] is used below.
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    // The same 48000 Hz and 512-sample block are used here and in prepareToPlay.
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (plugin->hasEditor());

    {
        // The unique_ptr owns the editor and the window shows it without owning it, so only the
        // unique_ptr deletes it.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1100);
        EXPECT_EQ (editor->getHeight(), 600);

        juce::DocumentWindow window ("Tessaron host", juce::Colours::black, 0);
        // Passing true sizes the window to its content, which is why the content's size is checked
        // against 1100 by 600 afterwards.
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        // The pause lets the window reach the desktop and lay out before it is checked.
        uitest::pumpMessages (1500);

        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_EQ (window.getContentComponent()->getWidth(), 1100);
        EXPECT_EQ (window.getContentComponent()->getHeight(), 600);
        // The plug-in draws into its own native window.
        uitest::grabScreen (window.getScreenBounds(), "editor-vst3-hosted");

        // The content is detached while the editor is still alive, and the block closes before
        // releaseResources so no editor outlives the prepared plug-in.
        window.clearContentComponent();
    }

    plugin->releaseResources();
}
