/*
 * Checks the spectrum view's drawing aids: parsing and storing the curve draw order, piano-key
 * geometry and note names, placement of the hover readout box, the curve render scale, which
 * layers a paint draws, the effect of brightness, plot layout, the low-frequency glow, grid line
 * lists, label spacing in split view, and that line mode paints nothing outside the curves.
 * storeOrder and storedOrder give direct access to the "curveDrawOrder" setting inside a temporary
 * home, so the tests can plant any text and read back what was saved.
 */
#include "SpectrumTestRig.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "ui/Theme.h"
#include "views/spectrum/CurveDrawOrder.h"
#include "views/spectrum/GridLines.h"
#include "views/spectrum/HoverReadout.h"
#include "views/spectrum/PianoKeys.h"

#include <gtest/gtest.h>

using tessaron::test::SpectrumRig;

namespace
{
    // Writes raw text, so the loader meets malformed entries exactly as a settings file would hold
    // them.
    void storeOrder (const juce::String& text)
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("curveDrawOrder", text);
    }

    juce::String storedOrder()
    {
        ScopedSettings settings;
        return settings ? settings->getValue ("curveDrawOrder") : juce::String();
    }
}

TEST (CurveDrawOrder, LoadsOnlyAFullStoredOrder)
{
    tessaron::test::TempHome home;
    struct Case { const char* stored; std::vector<int> expected; };
    // An order loads only with exactly five entries, each from 0 to 4, and duplicates are allowed.
    // A wrong count, an empty entry or -1 falls back to 1,2,0,3,4. Entries are read leniently, so
    // " 4", "+4" and "4x" all give 4.
    const Case cases[] {
        { "", { 1, 2, 0, 3, 4 } },
        { "2,1,0,3,4", { 2, 1, 0, 3, 4 } },
        { "1,2,0,3", { 1, 2, 0, 3, 4 } },
        { "1,2,0,3,4,9", { 1, 2, 0, 3, 4 } },
        { "1,2,,3,4", { 1, 2, 0, 3, 4 } },
        { " 4, +4,4x,4,4", { 4, 4, 4, 4, 4 } },
        { "4,3,2,1,-1", { 1, 2, 0, 3, 4 } },
    };

    for (const auto& c : cases)
    {
        storeOrder (c.stored);
        CurveDrawOrder order;
        bool changed = false;
        order.onChanged = [&] { changed = true; };
        order.loadStored();
        EXPECT_EQ (order.layers, c.expected) << c.stored;
        // Loading a stored order never counts as a change.
        EXPECT_FALSE (changed);
    }
}

TEST (CurveDrawOrder, ChangesAreStoredAndReported)
{
    tessaron::test::TempHome home;
    CurveDrawOrder order;
    int changes = 0;
    order.onChanged = [&] { ++changes; };

    // An order of the wrong length is ignored: nothing is stored and nothing is reported.
    order.setOrder ({ 4, 3 });
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (storedOrder(), "");

    order.setOrder ({ 0, 1, 2, 3, 4 });
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (storedOrder(), "0,1,2,3,4");

    // Resetting to the default also stores it and reports once.
    order.resetToDefault();
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (storedOrder(), "1,2,0,3,4");

    // An empty list is saved as empty text.
    saveCurveDrawOrder ({});
    EXPECT_EQ (storedOrder(), "");
}

TEST (PianoKeys, NotesKeysAndNames)
{
    // Cents are rounded: 445 Hz is 19.6 cents above A4 and reads +20, while 435 Hz is -19.8 and
    // reads -20. 8 Hz lies below C-1 and gets no name.
    EXPECT_EQ (noteNameFor (440.0f), "A4");
    EXPECT_EQ (noteNameFor (445.0f), juce::String (juce::CharPointer_UTF8 ("A4 +20\xc2\xa2")));
    EXPECT_EQ (noteNameFor (261.63f), "C4");
    EXPECT_EQ (noteNameFor (435.0f), juce::String (juce::CharPointer_UTF8 ("A4 -20\xc2\xa2")));
    EXPECT_EQ (noteNameFor (8.0f), "");
    EXPECT_EQ (noteNameFor (8.18f), juce::String (juce::CharPointer_UTF8 ("C-1 +1\xc2\xa2")));

    // Key spans relative to their octave's C.
    const double spans[][2] { { -0.5, 1 }, { 1, 3 }, { 3, 4.5 }, { 4.5, 6 }, { 6, 8 }, { 8, 10 }, { 10, 11.5 } };
    const int whites[] { 0, 2, 4, 5, 7, 9, 11 };
    for (size_t i = 0; i < 7; ++i)
    {
        const auto edges = PianoKeys::keyEdges (60 + whites[i]);
        EXPECT_DOUBLE_EQ (edges.getStart(), 60 + spans[i][0]);
        EXPECT_DOUBLE_EQ (edges.getEnd(), 60 + spans[i][1]);
    }
    EXPECT_TRUE (PianoKeys::isBlackKey (61));
    EXPECT_FALSE (PianoKeys::isBlackKey (-12));
    // Black keys are 0.68 semitone wide. Note 60 gives 261.6256 Hz, following MIDI tuning with
    // note 69 at 440 Hz.
    EXPECT_NEAR (PianoKeys::keyEdges (61).getLength(), 0.68, 1.0e-9);
    EXPECT_NEAR (PianoKeys::noteToFrequency (60.0), 261.6256, 1.0e-3);
}

TEST (HoverReadout, BoxSitsBesideTheCursorInsideThePlot)
{
    const juce::Rectangle<float> plot (40, 24, 1538, 850);
    struct Case { float x, y; juce::Point<float> box; };
    // The 146 × 100 box goes 12 px right of the cursor, with its bottom 8 px above it: (500, 500)
    // gives (512, 392). At x 1500 it would end at 1658, past the plot's right edge at 1578, so it
    // flips left to 1342. At y 60 its top would be -48, so it is pushed down to 24.
    const Case cases[] {
        { 500, 500, { 512, 500 - 100 - 8 } },   // right of and above the cursor
        { 1500, 500, { 1500 - 146 - 12, 392 } }, // flipped left near the right edge
        { 500, 60, { 512, 24 } },               // pushed down to the plot's top
        { 45, 860, { 57, 752 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HoverReadout::placeBox (c.x, c.y, 146, 100, plot), c.box) << c.x << "," << c.y;
}

TEST (SpectrumLayers, RenderScale)
{
    struct Case { bool highDpi; float physical, display, expected; };
    // Without high DPI the scale is 1 at display scale 2, but 0.5 when the physical scale is 0.5.
    // With high DPI, equal scales pass through, physical 3 with display 2.5 gives 2.5, and
    // physical 2 with display 1 gives 1.5.
    const Case cases[] { { false, 2.0f, 2.0f, 1.0f }, { true, 2.0f, 2.0f, 2.0f }, { true, 2.0f, 1.0f, 1.5f },
                         { true, 1.0f, 1.0f, 1.0f }, { true, 3.0f, 2.5f, 2.5f }, { false, 0.5f, 1.0f, 0.5f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SpectrumAnalyzer::curveRenderScale (c.highDpi, c.physical, c.display), c.expected);
}

TEST (SpectrumLayers, TheWalkDrawsWhatTheOrderNames)
{
    tessaron::test::TempHome home;
    // A stored order that names layer 4 five times.
    storeOrder ("4,4,4,4,4");
    SpectrumRig rig;
    auto& view = rig.view;
    ASSERT_EQ (view.drawOrder.layers, std::vector<int> ({ 4, 4, 4, 4, 4 }));
    for (int t = 0; t < 14; ++t)
        rig.tick (768, SpectrumRig::sine (1000.0, 48000.0, 0.5f));

    const auto image = uitest::render (view);
    // The walk draws layer 4 once per entry and layer 1 never, so no pixel near the primary colour
    // appears in the plot.
    EXPECT_EQ (view.getLayerDrawCount (4), 5);
    EXPECT_EQ (view.getLayerDrawCount (1), 0);
    EXPECT_EQ (uitest::countPixels (image, view.getPrimaryColour(), 20, view.getPlotArea().toNearestInt()), 0);

    // Resetting the order marks the curves dirty. The next render draws layer 1 once and layer 4
    // once more.
    view.drawOrder.resetToDefault();
    EXPECT_TRUE (view.curvesDirty);
    uitest::render (view);
    EXPECT_EQ (view.getLayerDrawCount (1), 1);
    EXPECT_EQ (view.getLayerDrawCount (4), 6);
}

TEST (SpectrumLayers, BrightnessScalesTheLiveTracesOnly)
{
    tessaron::test::TempHome home;
    SpectrumRig rig;
    auto& view = rig.view;
    view.setSecondaryVisible (false);
    // Only channel 0 carries signal and the secondary trace is hidden, so the counted pixels come
    // from the primary trace.
    for (int t = 0; t < 14; ++t)
        rig.tick (768, [] (long long i, int c) { return c == 0 ? 0.5f * (float) std::sin (0.13 * (double) i) : 0.0f; });

    const auto plot = view.getPlotArea().toNearestInt();
    // Counts the plot pixels that lie farther than 40 levels from the window background.
    const auto tracePixels = [&] (float brightness, int fill)
    {
        view.setBrightness (brightness);
        view.setFillMode (fill);
        const auto image = uitest::render (view);
        return plot.getWidth() * plot.getHeight() - uitest::countPixels (image, juce::Colour (Theme::windowBackground), 40, plot);
    };

    for (int fill = 0; fill < 3; ++fill)
    {
        const auto dark = tracePixels (0.0f, fill);
        const auto normal = tracePixels (1.0f, fill);
        const auto bright = tracePixels (2.0f, fill);
        EXPECT_LT (dark, normal) << "fill " << fill;
        EXPECT_LE (normal, bright) << "fill " << fill;
    }

    // Brightness 0 leaves only grid and labels: the same picture as with the trace hidden.
    view.setFillMode (2);
    view.setBrightness (0.0f);
    const auto dark = uitest::render (view);
    view.setBrightness (1.0f);
    view.setPrimaryVisible (false);
    const auto hidden = uitest::render (view);
    int differing = 0;
    for (int y = plot.getY(); y < plot.getBottom(); ++y)
        for (int x = plot.getX(); x < plot.getRight(); ++x)
            differing += dark.getPixelAt (x, y) != hidden.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (SpectrumLayers, PaintOrderAndPlotLayout)
{
    tessaron::test::TempHome home;
    SpectrumRig small (48000.0, 100, 60);
    // At 100 × 60 the plot keeps 40 px on the left, 22 on the right, 24 above and 26 below. The
    // piano keyboard takes 16 more rows, leaving a height of -6.
    EXPECT_EQ (small.view.getPlotArea(), juce::Rectangle<float> (40, 24, 38, 10));
    small.view.setPianoKeyboard (true);
    EXPECT_FLOAT_EQ (small.view.getPlotArea().getHeight(), -6.0f);
    uitest::render (small.view); // an empty clip draws nothing and must not fail

    SpectrumRig rig;
    auto& view = rig.view;
    EXPECT_EQ (view.fullscreenButton.getBounds(), juce::Rectangle<int> (1550, 28, 24, 24));
    bool toggled = false;
    view.onFullscreenToggled = [&] (bool on) { toggled = on; };
    // triggerClick delivers the click asynchronously, so the test waits for the callback.
    view.fullscreenButton.triggerClick();
    uitest::waitFor ([&] { return toggled; });
    EXPECT_TRUE (toggled);

    // A view with no size keeps its curves dirty.
    SpectrumAnalyzer empty;
    uitest::render (empty);
    EXPECT_TRUE (empty.curvesDirty);
    EXPECT_FALSE (empty.getCurveImage().isValid());
}

TEST (SpectrumLayers, LowFrequencyGlowGrowsFromTheLeftEdge)
{
    tessaron::test::TempHome home;
    SpectrumRig rig;
    auto& view = rig.view;
    for (int t = 0; t < 8; ++t)
        rig.tick (2048, SpectrumRig::sine (10.0, 48000.0));
    ASSERT_GT (view.getSubsonicLevel(), 0.5f);

    const auto image = uitest::render (view);
    const auto plot = view.getPlotArea();
    // Three pixels from the left edge, red must exceed blue by more than 20; at 30% of the width
    // it must not.
    const auto inGlow = image.getPixelAt ((int) plot.getX() + 3, (int) plot.getY() + 40);
    EXPECT_GT (inGlow.getRed(), inGlow.getBlue() + 20);
    const auto beyond = image.getPixelAt ((int) (plot.getX() + plot.getWidth() * 0.3f), (int) plot.getY() + 40);
    EXPECT_LT (beyond.getRed(), beyond.getBlue() + 20);
}

TEST (SpectrumGrid, LineLists)
{
    FrequencyAxis linear;
    linear.scale = 1;
    linear.maxFreq = 48000.0f;
    // Minor lines run every 250 Hz from 250 to 20000 (80 lines), then every 1000 Hz from 21000 to
    // 48000 (28 lines). There are 17 major lines, the last one labelled "48k".
    const auto minorLinear = GridLines::minorFrequencies (linear);
    ASSERT_EQ (minorLinear.size(), 80u + 28u);
    EXPECT_FLOAT_EQ (minorLinear[1] - minorLinear[0], 250.0f);
    EXPECT_FLOAT_EQ (minorLinear[79], 20000.0f);
    EXPECT_FLOAT_EQ (minorLinear[80], 21000.0f);
    EXPECT_FLOAT_EQ (minorLinear.back(), 48000.0f);
    const auto majorLinear = GridLines::majorFrequencyTicks (linear);
    EXPECT_STREQ (linearFrequencyLabels.texts[majorLinear.back()], "48k");
    EXPECT_EQ (majorLinear.size(), 17u);

    // The default axis spans 20 to 20000 Hz, so no line falls below 20 Hz.
    FrequencyAxis log; // 20 .. 20000 Hz
    const auto minorLog = GridLines::minorFrequencies (log);
    EXPECT_FLOAT_EQ (minorLog.front(), 20.0f);
    EXPECT_EQ (std::count (minorLog.begin(), minorLog.end(), 10.0f), 0);
    EXPECT_FLOAT_EQ (minorLog.back(), 20000.0f);
    const auto majorLog = GridLines::majorFrequencyTicks (log);
    EXPECT_STREQ (logFrequencyLabels.texts[majorLog.front()], "20");
    EXPECT_STREQ (logFrequencyLabels.texts[majorLog.back()], "20k");

    // Minor level lines sit at the fives between the 10 dB majors. The major ticks index
    // levelLabels.values and add -6 and -3 near the top.
    EXPECT_EQ (GridLines::minorLevels (-30.0f, 3.0f), std::vector<float> ({ -25.0f, -15.0f, -5.0f }));
    std::vector<float> major;
    for (const auto i : GridLines::majorLevelTicks (-30.0f, 3.0f))
        major.push_back (levelLabels.values[i]);
    EXPECT_EQ (major, std::vector<float> ({ -30.0f, -20.0f, -10.0f, -6.0f, -3.0f, 0.0f, 3.0f }));
}

TEST (PianoKeys, StripRange)
{
    // 20 Hz to 20 kHz spans notes 14 to 127; lower frequencies clamp at note 0.
    const auto range = PianoKeys::noteRange (20.0f, 20000.0f);
    EXPECT_EQ (range.getStart(), 14);
    EXPECT_EQ (range.getEnd(), 127);
    EXPECT_EQ (PianoKeys::noteRange (1.0f, 2.0f).getStart(), 0);
}

TEST (SpectrumGrid, EachLevelLabelStaysReadable)
{
    // Split at 1100 x 600: the halves' labels meet at the seam, and +3 / 0 / -3 / -6 lie
    // 9 pixels apart. Every run of label rows must be one text line high.
    tessaron::test::TempHome home;
    SpectrumRig rig (48000.0, 1100, 600);
    auto& view = rig.view;
    view.setSplitSpectrum (true);
    const auto image = uitest::render (view);
    uitest::savePng (image, "spectrum-split-labels");

    const auto plot = view.getPlotArea();
    const auto background = juce::Colour (Theme::windowBackground);
    std::vector<juce::Range<int>> runs;
    // Rows from 8 above to 8 below the plot count as text when any pixel left of the plot lies
    // farther than 40 levels from the background. Adjacent text rows are merged into runs.
    for (int y = (int) plot.getY() - 8; y < (int) plot.getBottom() + 8; ++y)
    {
        bool text = false;
        for (int x = 0; x < (int) plot.getX() - 2 && ! text; ++x)
            text = ! uitest::near (image.getPixelAt (x, y), background, 40);

        if (! text)
            continue;
        if (! runs.empty() && runs.back().getEnd() == y)
            runs.back().setEnd (y + 1);
        else
            runs.push_back ({ y, y + 1 });
    }

    for (size_t i = 0; i < runs.size(); ++i)
    {
        // Each run must be at most 12 rows tall (one text line), with at least 3 empty rows
        // between runs.
        EXPECT_LE (runs[i].getLength(), 12) << "label rows " << runs[i].getStart() << ".." << runs[i].getEnd();
        if (i > 0)
        {
            EXPECT_GE (runs[i].getStart() - runs[i - 1].getEnd(), 3) << "labels touch at row " << runs[i].getStart();
        }
    }

    // The seam shows the upper half's floor label alone, as the unsplit plot shows its floor.
    view.setSplitSpectrum (false);
    const auto whole = uitest::render (view);
    const auto seamY = (int) (plot.getY() + plot.getHeight() / 2.0f);
    const auto floorY = (int) plot.getBottom();
    int differing = 0;
    // The 14 rows around the seam must match, within 8 levels, the 14 rows around the unsplit
    // plot's floor.
    for (int dy = -7; dy < 7; ++dy)
        for (int x = 0; x < (int) plot.getX() - 2; ++x)
            differing += uitest::near (image.getPixelAt (x, seamY + dy), whole.getPixelAt (x, floorY + dy), 8) ? 0 : 1;
    EXPECT_EQ (differing, 0);

    // The seam keeps one label, and each half still shows its top and its floor.
    const auto seam = seamY;
    const auto labelAt = [&] (int y)
    {
        return std::any_of (runs.begin(), runs.end(), [y] (auto r) { return r.getStart() - 6 <= y && y < r.getEnd() + 6; });
    };
    EXPECT_TRUE (labelAt (seam));
    EXPECT_TRUE (labelAt ((int) plot.getY()));
    EXPECT_TRUE (labelAt ((int) plot.getBottom()));
    EXPECT_GE (runs.size(), 16u);
}

TEST (SpectrumLayers, LineModeStrokesTheCurveOnly)
{
    tessaron::test::TempHome home;
    for (const auto split : { false, true })
    {
        SpectrumRig rig (48000.0, 1100, 600);
        auto& view = rig.view;
        view.setSplitSpectrum (split);
        juce::Random random (5);
        for (int t = 0; t < 16; ++t)
            rig.tick (768, [&random] (long long, int) { return 0.8f * (random.nextFloat() - 0.5f); });
        // The last bin must stay above -60 dB, so the curve's end lies far from the floor.
        ASSERT_GT (view.getTargetPrimary().back(), -60.0f);

        const auto traces = uitest::render (view);
        view.setPrimaryVisible (false);
        view.setSecondaryVisible (false);
        const auto bare = uitest::render (view);

        // Strays would lie on the plot's last column below the curves' ends and on the floor
        // of each band; white noise keeps every curve far above both.
        const auto plot = view.getPlotArea().toNearestInt();
        // In split view each band is half the plot's height.
        const auto bandHeight = split ? plot.getHeight() / 2 : plot.getHeight();
        std::vector<juce::Point<int>> spots;
        // Spots are the lower quarter of each band in the plot's last column, plus each band's
        // floor row.
        for (int y = plot.getY() + bandHeight * 3 / 4; y < plot.getY() + bandHeight; ++y)
            spots.push_back ({ plot.getRight() - 1, y });
        for (int y = plot.getBottom() - bandHeight * 1 / 4; y < plot.getBottom(); ++y)
            spots.push_back ({ plot.getRight() - 1, y });
        for (int x = plot.getX(); x < plot.getRight(); ++x)
        {
            spots.push_back ({ x, plot.getBottom() - 1 });
            if (split)
                spots.push_back ({ x, plot.getY() + bandHeight - 1 });
        }

        int stray = 0;
        for (const auto p : spots)
            stray += uitest::near (traces.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y), 8) ? 0 : 1;
        // Every spot must match the picture with both traces hidden, within 8 levels.
        EXPECT_EQ (stray, 0) << (split ? "split" : "whole");
    }
}
