#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"

#include "editor/HeaderBar.h"
#include "editor/SnapshotAction.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    // Writes the first block to the file, then refuses everything.
    class FailingAfterFirstBlock final : public juce::OutputStream
    {
    public:
        explicit FailingAfterFirstBlock (const juce::File& file) : target (file) {}

        void flush() override { target.flush(); }
        bool setPosition (juce::int64 pos) override { return target.setPosition (pos); }
        juce::int64 getPosition() override { return target.getPosition(); }

        bool write (const void* data, size_t numBytes) override
        {
            // The first write call succeeds whatever its size; every later call returns false, so
            // any file that takes more than one write fails partway through.
            if (written > 0)
                return false;
            written += numBytes;
            return target.write (data, numBytes);
        }

    private:
        juce::FileOutputStream target;
        size_t written = 0;
    };

    /** An editor stand-in: a scaled content root holding a header and a coloured body. */
    struct StandInEditor : juce::Component
    {
        // The content root stays at 1100 by 600 and is only transformed; the outer size is
        // rounded, so a scale of 1.5 gives 1650 by 900.
        explicit StandInEditor (float scale)
        {
            addAndMakeVisible (contentRoot);
            contentRoot.addAndMakeVisible (header);
            contentRoot.addAndMakeVisible (body);
            contentRoot.setBounds (0, 0, 1100, 600);
            contentRoot.setTransform (juce::AffineTransform::scale (scale));
            header.setBounds (12, 0, 1076, 40);
            body.setBounds (12, 40, 1076, 536);
            setSize (juce::roundToInt (1100 * scale), juce::roundToInt (600 * scale));
        }

        struct Body : juce::Component
        {
            void paint (juce::Graphics& g) override
            {
                g.fillAll (juce::Colour (Theme::panelBackground));
                g.setColour (juce::Colour (Theme::accentGreen));
                // A diagonal line across the body gives the picture visible content besides the
                // fill.
                g.drawLine (0.0f, (float) getHeight(), (float) getWidth(), 0.0f, 3.0f);
            }
        };

        juce::Component contentRoot;
        HeaderBar header { [] {}, [] {} };
        Body body;
    };

    struct SnapshotTest : ::testing::Test
    {
        SnapshotTest()
        {
            // Theme 0 is chosen so the colours checked below are the same in every run.
            setTheme (0);
            action.hintManager = &hints;
            // The clock is fixed so snapshot file names are predictable; juce::Time counts months
            // from zero, so the month in the name is one more than the argument here.
            action.writer.clock = [] { return juce::Time (2026, 11, 13, 14, 5, 9, 0, true); };
            // Commands are recorded instead of run, so no folder window opens during tests.
            action.launcher.start = [this] (const juce::StringArray& command) { launched.add (command.joinIntoString (" ")); return true; };
        }

        // The Pictures folder does not exist until a test creates it, which lets the fallback to
        // other folders be tested.
        juce::File pictures() const { return home.home().getChildFile ("Pictures"); }

        uitest::ThemeGuard guard;
        tessaron::test::TempHome home;
        HintManager hints;
        SnapshotAction action;
        juce::StringArray launched;
        StandInEditor editor { 1.0f };
        const SnapshotCaption caption = makeSnapshotCaption (0, 0, 13, 4.5f, -90.0f, 3.0f);
    };

    int pngColourType (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        // In a PNG, byte 25 is the IHDR colour-type field, after the 8-byte signature, the chunk
        // length and type, width, height and bit depth; 2 means truecolour without alpha. Files
        // shorter than that give -1.
        return data.getSize() > 25 ? (int) static_cast<const juce::uint8*> (data.getData())[25] : -1;
    }
}

TEST (SnapshotCaption, TextsOfEachView)
{
    const auto spectrum = makeSnapshotCaption (0, 0, 13, 4.5f, -90.0f, 3.0f);
    EXPECT_EQ (spectrum.version, "1.3.2");
    EXPECT_EQ (spectrum.viewName, "Spectrum");
    EXPECT_EQ (spectrum.modeName, "Mid/Side");
    // An FFT order of 13 gives 1 << 13 = 8192.
    EXPECT_EQ (spectrum.details, "FFT 8192  |  Slope 4.5 dB/oct  |  -90..3 dB");

    // Order 11 gives 2048, and the dB range bounds round half to even: -2.5 becomes -2 and 3.5
    // becomes 4.
    EXPECT_EQ (makeSnapshotCaption (0, 1, 11, 0.0f, -2.5f, 3.5f).details, "FFT 2048  |  Slope 0.0 dB/oct  |  -2..4 dB")
        << "halves round to even";

    // The two-argument form leaves details empty.
    const auto waterfall = makeSnapshotCaption (2, 3);
    EXPECT_EQ (waterfall.viewName, "Waterfall");
    EXPECT_EQ (waterfall.modeName, "Mono (L+R)");
    EXPECT_EQ (waterfall.details, "");

    EXPECT_EQ (makeSnapshotCaption (1, 2).modeName, "Tonal/Transient");
    // Mode 7 gives the same name as mode 0, and an unknown view such as 5 gives an empty view
    // name.
    EXPECT_EQ (makeSnapshotCaption (1, 7).modeName, "Mid/Side");
    EXPECT_EQ (makeSnapshotCaption (5, 0).viewName, "");
}

TEST_F (SnapshotTest, FolderFallsBackFromPicturesToDesktopToHome)
{
    // With neither Pictures nor Desktop present, the folder falls back to the home folder, and the
    // text shows the home folder's own name.
    EXPECT_EQ (action.writer.getSnapshotFolder(), home.home().getChildFile ("Tessaron").getFullPathName());
    EXPECT_EQ (action.writer.snapshotFolderText(), home.home().getFileName() + "/Tessaron");

    home.home().getChildFile ("Desktop").createDirectory();
    EXPECT_EQ (action.writer.snapshotFolderText(), "Desktop/Tessaron");

    pictures().createDirectory();
    EXPECT_EQ (action.writer.getSnapshotFolder(), pictures().getChildFile ("Tessaron").getFullPathName());
    EXPECT_EQ (action.writer.snapshotFolderText(), "Pictures/Tessaron");

    action.writer.candidateFolders = [] { return juce::Array<juce::File> { juce::File ("/nonexistent/a") }; };
    // When no candidate folder can be used, both the path and the text are empty.
    EXPECT_EQ (action.writer.getSnapshotFolder(), "");
    EXPECT_EQ (action.writer.snapshotFolderText(), "");
}

TEST_F (SnapshotTest, SavesANamedRgbPictureOfTwiceTheContentPlusTheCaption)
{
    pictures().createDirectory();
    // The last argument is false, meaning no overlay is open.
    const auto path = action.take (editor.contentRoot, caption, false);

    const auto expected = pictures().getChildFile ("Tessaron/Tessaron-20261213-140509.png");
    EXPECT_EQ (path, expected.getFullPathName());
    EXPECT_EQ (pngColourType (expected), 2) << "RGB without alpha";

    const auto image = juce::ImageFileFormat::loadFrom (expected);
    ASSERT_TRUE (image.isValid());
    // The width is 2 × 1100; the height is 2 × 600 plus a 60 px caption strip.
    EXPECT_EQ (image.getWidth(), 2200);
    EXPECT_EQ (image.getHeight(), 1260);
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);

    // After a save the launcher opens the folder, not the file.
    EXPECT_EQ (launched, juce::StringArray ({ "xdg-open " + expected.getParentDirectory().getFullPathName() }));
    EXPECT_EQ (hints.getTop().gesture, "KEY E");
    EXPECT_EQ (hints.getTop().text, "Saved to Pictures/Tessaron");

    uitest::savePng (image, "snapshot-spectrum");
}

TEST_F (SnapshotTest, AtUiScaleOneAndAHalfThePictureKeepsTheUnscaledSize)
{
    StandInEditor scaled (1.5f);
    // 1100 × 1.5 = 1650 for the outer component, while the picture stays at the unscaled size
    // below.
    ASSERT_EQ (scaled.getWidth(), 1650);
    const auto path = action.take (scaled.contentRoot, caption, false);
    const auto image = juce::ImageFileFormat::loadFrom (juce::File (path));
    EXPECT_EQ (image.getWidth(), 2200);
    EXPECT_EQ (image.getHeight(), 1260);
}

TEST_F (SnapshotTest, SecondSnapshotInTheSameSecondGetsABracketedName)
{
    const auto first = action.take (editor.contentRoot, caption, false);
    const auto second = action.take (editor.contentRoot, caption, false);

    EXPECT_EQ (juce::File (first).getFileName(), "Tessaron-20261213-140509.png");
    EXPECT_EQ (juce::File (second).getFileNameWithoutExtension().upToFirstOccurrenceOf ("(", false, false).trim(),
               "Tessaron-20261213-140509");
    // A name already taken in the same second gets "(2)" added.
    EXPECT_TRUE (juce::File (second).getFileName().endsWith ("(2).png")) << second;
    EXPECT_TRUE (juce::File (first).existsAsFile());
    EXPECT_TRUE (juce::File (second).existsAsFile());
}

TEST_F (SnapshotTest, SuccessHintClearsAfterTwoAndAHalfSeconds)
{
    hints.defaultContent = { "HOVER", "To see tooltips" };
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (action.take (editor.contentRoot, caption, false).isNotEmpty());
    EXPECT_EQ (hints.getTop().text, "Saved to " + home.home().getFileName() + "/Tessaron");

    // It goes, and not before its time (the timer's thread may round a tick early).
    EXPECT_TRUE (uitest::waitFor ([this] { return hints.getTop().text == "To see tooltips"; }));
    // 2400 ms rather than 2500 ms allows for the timer firing one tick early.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 2400u);
}

TEST_F (SnapshotTest, AnEarlierSnapshotsExpiryLeavesTheNewerHint)
{
    hints.defaultContent = { "HOVER", "To see tooltips" };
    // The first snapshot's hint expires after 50 ms and the second one's after a minute.
    action.successHintMs = 50;
    ASSERT_TRUE (action.take (editor.contentRoot, caption, false).isNotEmpty());
    action.successHintMs = 60000;
    ASSERT_TRUE (action.take (editor.contentRoot, caption, false).isNotEmpty());

    // Started after the first expiry, with the same delay: it cannot fire before it.
    auto firstExpiryDue = std::make_shared<bool> (false);
    juce::Timer::callAfterDelay (50, [firstExpiryDue] { *firstExpiryDue = true; });
    ASSERT_TRUE (uitest::waitFor ([&] { return *firstExpiryDue; }));
    // The earlier expiry has passed and the newer hint is still shown.
    EXPECT_EQ (hints.getTop().text, "Saved to " + home.home().getFileName() + "/Tessaron");
}

TEST_F (SnapshotTest, WithAnOverlayOpenNothingIsWritten)
{
    // With an overlay open, no folder is created, no file is written and nothing is launched.
    EXPECT_EQ (action.take (editor.contentRoot, caption, true), "");
    EXPECT_EQ (hints.getTop().gesture, "KEY E");
    EXPECT_EQ (hints.getTop().text, "Close the panel first");
    EXPECT_FALSE (home.home().getChildFile ("Tessaron").exists());
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (SnapshotTest, StreamFailingAfterTheFirstBlockLeavesNoFile)
{
    action.writer.openStream = [] (const juce::File& file) { return std::make_unique<FailingAfterFirstBlock> (file); };

    EXPECT_EQ (action.take (editor.contentRoot, caption, false), "");
    EXPECT_EQ (hints.getTop().text, "Snapshot failed to save");
    // With no Pictures or Desktop folder this is the folder in use; the partial file is removed
    // and no entry is left behind.
    EXPECT_EQ (home.home().getChildFile ("Tessaron").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (SnapshotTest, OtherFailuresEndInTheSameHint)
{
    juce::Component empty;
    // A component with zero size has nothing to render, so the take fails.
    EXPECT_EQ (action.take (empty, caption, false), "");
    EXPECT_EQ (hints.getTop().text, "Snapshot failed to save");

    action.writer.candidateFolders = [] { return juce::Array<juce::File>(); };
    EXPECT_EQ (action.take (editor.contentRoot, caption, false), "");
    EXPECT_EQ (hints.getTop().text, "Snapshot failed to save");

    action.writer.candidateFolders = [this] { return juce::Array<juce::File> { home.home() }; };
    // A null stream means the file cannot be opened.
    action.writer.openStream = [] (const juce::File&) { return std::unique_ptr<juce::OutputStream>(); };
    EXPECT_EQ (action.take (editor.contentRoot, caption, false), "");
    EXPECT_EQ (hints.getTop().text, "Snapshot failed to save");
}

TEST_F (SnapshotTest, NarrowContentLeavesTheRightHandCaptionOut)
{
    juce::Component narrow;
    narrow.setSize (150, 50);
    const auto image = renderSnapshot (narrow, caption);
    ASSERT_TRUE (image.isValid());
    // The 150 by 50 content doubles to 300 by 100, with the 60 px caption strip making the height
    // 160.
    EXPECT_EQ (image.getWidth(), 300);
    EXPECT_EQ (image.getHeight(), 160);

    auto versionOnly = caption;
    versionOnly.viewName = versionOnly.modeName = versionOnly.details = {};
    const auto reference = renderSnapshot (narrow, versionOnly);

    // Rows 100 to 159 are the caption strip; matching a version-only caption pixel for pixel shows
    // that the right-hand texts were left out.
    for (int y = 100; y < 160; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << "," << y;
}

#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"
#include "views/waterfall/WaterfallView.h"

namespace
{
    /** A content root laid out like the editor's: header, the view, footer room, hint room. */
    template <typename View>
    juce::Image snapshotOfView (int viewMode)
    {
        juce::Component contentRoot;
        contentRoot.setBounds (0, 0, 1100, 600);
        HeaderBar header { [] {}, [] {} };
        View view;
        contentRoot.addAndMakeVisible (header);
        contentRoot.addAndMakeVisible (view);
        header.setBounds (12, 0, 1076, 40);
        // The view gets 484 px of the 600, leaving room below for the footer and the hint.
        view.setBounds (12, 40, 1076, 484);
        if constexpr (std::is_same_v<View, SpectrumAnalyzer>)
        {
            const auto caption = makeSnapshotCaption (viewMode, 1, view, view);
            // The caption built from the live analyzer must match the one built from its own
            // getters.
            EXPECT_EQ (caption.details, makeSnapshotCaption (0, 1, view.getFftOrder(), view.getSlopeDb(),
                                                             view.getMinDb(), view.getMaxDb()).details);
            EXPECT_TRUE (caption.details.startsWith ("FFT " + juce::String (1 << view.getFftOrder())));
            return renderSnapshot (contentRoot, caption);
        }
        else
        {
            return renderSnapshot (contentRoot, makeSnapshotCaption (viewMode, 1));
        }
    }
}

TEST_F (SnapshotTest, PicturesOfTheViews)
{
    const auto spectrum = snapshotOfView<SpectrumAnalyzer> (0);
    EXPECT_EQ (spectrum.getBounds(), juce::Rectangle<int> (0, 0, 2200, 1260));
    uitest::savePng (spectrum, "snapshot-spectrum-view");

    const auto oscilloscope = snapshotOfView<OscilloscopeView> (1);
    EXPECT_EQ (oscilloscope.getBounds(), juce::Rectangle<int> (0, 0, 2200, 1260));
    uitest::savePng (oscilloscope, "snapshot-oscilloscope");

    const auto waterfall = snapshotOfView<WaterfallView> (2);
    EXPECT_EQ (waterfall.getBounds(), juce::Rectangle<int> (0, 0, 2200, 1260));
    uitest::savePng (waterfall, "snapshot-waterfall");
}

TEST_F (SnapshotTest, TransparentPartsOfTheContentShowTheWindowBackground)
{
    juce::Component transparent;
    transparent.setSize (100, 50);
    const auto image = renderSnapshot (transparent, {});
    // The content covers 200 by 100 px of the picture, and every one of those pixels must be the
    // window background.
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (Theme::windowBackground), 0, { 0, 0, 200, 100 }), 200 * 100);
}
