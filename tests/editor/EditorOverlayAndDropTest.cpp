/*
 * Drives a real editor from EditorFixture through file drag-and-drop and through the overlay
 * lifecycle. For drops, the first supported entry opens the reference strip and loads. For
 * overlays, opening places a panel over a backdrop, a second open of the same kind toggles it
 * shut, and opening another kind cancels the one already shown. Closing hides a panel at once and
 * deletes it from a later message, so the tests count destructor calls and pump the message loop
 * to see when deletion actually happens. Queued closes must neither remove a newer panel nor act
 * after the editor is destroyed.
 */
#include "EditorFixture.h"

#include "editor/EditorLayout.h"

namespace
{
    // Writes 0.1 s of a 0.25-amplitude stereo sine as 16-bit 48 kHz WAV. If no writer can be made,
    // the stream is freed and the file may stay empty.
    juce::File writeWav (const juce::File& folder, const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
        if (writer != nullptr)
        {
            // Once the writer exists it owns and deletes the stream, so the unique_ptr must let go
            // to avoid a double delete.
            stream.release();
            juce::AudioBuffer<float> buffer (2, 4800);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.25f * std::sin (0.13f * (float) i));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }
        return file;
    }

    // A bare component whose destructor bumps a shared counter, letting tests tell a hidden
    // overlay from a deleted one.
    struct Probe : juce::Component
    {
        explicit Probe (int& counter) : deletions (counter) {}
        ~Probe() override { ++deletions; }
        int& deletions;
    };
}

//==============================================================================
using FileDrop = EditorFixture;

TEST_F (FileDrop, TheFirstSupportedEntryOpensTheStripAndLoads)
{
    const auto folder = home.home();
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    const auto wav = writeWav (folder, "take1.wav");
    // Only the WAV is a supported entry; the text file and the folder come first to check that
    // they are skipped rather than stopping the search.
    const juce::StringArray paths { text.getFullPathName(), folder.getFullPathName(), wav.getFullPathName() };

    auto& e = open();
    ASSERT_FALSE (e.isReferencePanelVisible());
    EXPECT_TRUE (e.isInterestedInFileDrag (paths));

    e.fileDragEnter (paths, 10, 10);
    EXPECT_TRUE (e.dropOverlay.isVisible());
    EXPECT_EQ (e.dropOverlay.getBounds(), e.getContentRoot().getLocalBounds());
    bool self = true, children = true;
    // The overlay covers the whole content root yet passes all clicks through, so it cannot block
    // the editor underneath.
    e.dropOverlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    uitest::savePng (uitest::render (e), "editor-drop");

    // Set beforehand so the test can check that a drop clears it.
    e.referencePanel.restoredFileLoad = true;
    e.filesDropped (paths, 10, 10);
    EXPECT_FALSE (e.dropOverlay.isVisible());
    EXPECT_TRUE (e.isReferencePanelVisible());
    EXPECT_TRUE (e.footer.referencePanelVisible);
    EXPECT_TRUE (e.footer.referenceButton.getToggleState());
    EXPECT_TRUE (e.referencePanel.isVisible());
    EXPECT_EQ (e.referencePanel.getHeight(), EditorLayout::referenceHeight);
    EXPECT_FALSE (e.referencePanel.restoredFileLoad);
    EXPECT_EQ (e.referencePanel.getFilePath(), wav.getFullPathName());
}

TEST_F (FileDrop, NothingSupportedChangesNothing)
{
    const auto text = home.home().getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    // A nonexistent path with an audio extension still counts as unsupported, so the drop leaves
    // the strip closed and nothing loaded.
    const juce::StringArray paths { text.getFullPathName(), home.home().getFullPathName(), "/no/such/file.wav" };

    auto& e = open();
    EXPECT_FALSE (e.isInterestedInFileDrag (paths));
    e.fileDragEnter (paths, 0, 0);
    e.filesDropped (paths, 0, 0);
    EXPECT_FALSE (e.dropOverlay.isVisible());
    EXPECT_FALSE (e.isReferencePanelVisible());
    EXPECT_TRUE (e.referencePanel.getFilePath().isEmpty());
}

//==============================================================================
using Overlays = EditorFixture;
using Overlay = TessaronAudioProcessorEditor::Overlay;

TEST_F (Overlays, ShowPlaceCloseAndDeleteLater)
{
    auto& e = open();
    int deletions = 0;
    e.openOverlay (Overlay::about, [&] { return std::make_unique<Probe> (deletions); }, [&] { e.closeOverlay (Overlay::about); });

    auto* about = e.getOverlay (Overlay::about);
    ASSERT_NE (about, nullptr);
    ASSERT_NE (e.getBackdrop(), nullptr);
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (370, 150, 360, 300));
    EXPECT_EQ (e.getBackdrop()->getBounds(), e.getContentRoot().getLocalBounds());
    // A higher child index puts the panel above the backdrop, so only clicks outside the panel
    // reach the backdrop.
    EXPECT_GT (e.getContentRoot().getIndexOfChildComponent (about), e.getContentRoot().getIndexOfChildComponent (e.getBackdrop()));

    // A click outside lands on the backdrop, which closes the overlay: hidden now, gone later.
    e.getBackdrop()->onClick();
    EXPECT_FALSE (about->isVisible());
    // Closing only hides the panel; deletion waits for the message loop, after which both pointers
    // read null.
    EXPECT_EQ (deletions, 0);
    uitest::waitFor ([&] { return deletions == 1; });
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (e.getOverlay (Overlay::about), nullptr);
    EXPECT_EQ (e.getBackdrop(), nullptr);
}

TEST_F (Overlays, OpeningTogglesAndClosesTheOthers)
{
    auto& e = open();
    int deletions = 0, preferencesCancelled = 0;
    const auto makeProbe = [&] { return std::make_unique<Probe> (deletions); };

    e.openOverlay (Overlay::preferences, makeProbe, [&] { ++preferencesCancelled; e.closeOverlay (Overlay::preferences); });
    EXPECT_EQ (e.getOverlay (Overlay::preferences)->getBounds(), juce::Rectangle<int> (472, 36, 620, 550));

    e.openOverlay (Overlay::about, makeProbe, [&] { e.closeOverlay (Overlay::about); });
    // Opening about runs the preferences cancel callback once, which is how the other overlay gets
    // closed.
    EXPECT_EQ (preferencesCancelled, 1);
    EXPECT_TRUE (e.getOverlay (Overlay::about)->isVisible());

    e.openOverlay (Overlay::about, makeProbe, [&] { e.closeOverlay (Overlay::about); });   // second press closes
    EXPECT_FALSE (e.getOverlay (Overlay::about)->isVisible());
    uitest::waitFor ([&] { return deletions == 2; });
    EXPECT_EQ (e.getOverlay (Overlay::about), nullptr);
    EXPECT_EQ (e.getOverlay (Overlay::preferences), nullptr);
}

TEST_F (Overlays, ReopeningBeforeTheCloseMessageKeepsTheNewPanel)
{
    auto& e = open();
    int deletions = 0;
    const auto makeProbe = [&] { return std::make_unique<Probe> (deletions); };
    const auto close = [&] { e.closeOverlay (Overlay::calibration); };

    e.openOverlay (Overlay::calibration, makeProbe, close);
    close();
    e.openOverlay (Overlay::calibration, makeProbe, close);
    auto* second = e.getOverlay (Overlay::calibration);
    auto* secondBackdrop = e.getBackdrop();
    // Replacing a panel that is closed but not yet deleted deletes it at once. The close message
    // still queued must then leave the new panel and backdrop in place, which pumping confirms.
    EXPECT_EQ (deletions, 1);    // the first panel went when the second replaced it

    uitest::pumpMessages (100);
    EXPECT_EQ (e.getOverlay (Overlay::calibration), second);
    EXPECT_EQ (e.getBackdrop(), secondBackdrop);
    EXPECT_TRUE (second->isVisible());
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (472, 36, 620, 450));
}

TEST_F (Overlays, CloseMessagesAfterTheEditorIsGoneDoNothing)
{
    int deletions = 0;
    auto& e = open();
    // No cancel callback is given, and both a close and an async close are queued before the
    // editor goes.
    e.openOverlay (Overlay::about, [&] { return std::make_unique<Probe> (deletions); }, {});
    e.closeOverlay (Overlay::about);
    e.closeOverlayAsync();
    editor.reset();
    // Destroying the editor deletes the hidden panel synchronously, and the queued messages must
    // not delete it a second time.
    EXPECT_EQ (deletions, 1);     // the editor deleted what was still open
    uitest::pumpMessages (100);
    EXPECT_EQ (deletions, 1);
}

//==============================================================================
TEST (ReferenceLabel, BaseNameOfTheLastPathElement)
{
    struct Case { const char* path; const char* name; };
    // Only the last extension is stripped and dots in folder names are ignored. A name that starts
    // with a dot and an empty path both come back unchanged.
    const Case cases[] {
        { "/home/u/Music/mix.final.wav", "mix.final" },
        { "/home/u/my.dir/README", "README" },
        { "take1.wav", "take1" },
        { "", "" },
        { "/home/u/.hidden", ".hidden" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TessaronAudioProcessorEditor::referenceDisplayName (c.path), juce::String (c.name)) << c.path;
}
