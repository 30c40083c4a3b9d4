/*
 * Unit tests pin down the arithmetic behind the waterfall display: how the row clock turns sample
 * counts into scrolled rows, how each colour scheme fills its 256-entry table, how the ring image
 * stores normalised levels and paints them with the newest row on top, and how the column map
 * turns FFT bins into screen columns. The row clock cases step samples through advance and check
 * the rows and the leftover samples after each step. The image and map tests share one jet table
 * and one background colour, plus a helper axis that spans 20 Hz to Nyquist at -100 to 0 dB.
 */
#include "views/SpectrumEngine.h"
#include "views/waterfall/WaterfallColourScheme.h"
#include "views/waterfall/WaterfallColumnMap.h"
#include "views/waterfall/WaterfallImage.h"
#include "views/waterfall/WaterfallRowClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Builds an opaque colour from ints so that expected table entries read as plain RGB triples.
    juce::Colour rgb (int r, int g, int b) { return juce::Colour::fromRGB ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }
}

TEST (WaterfallRowClock, CountsRowsPerTickAndKeepsTheRemainder)
{
    WaterfallRowClock clock;
    // 120 rows per second at 48 kHz gives a hop of 48000 / 120 = 400 samples per row.
    clock.setScrollSpeed (120, 48000.0, 4096);
    EXPECT_EQ (clock.getHopSize(), 400);

    struct Step { int samples, rows, remainder; };
    // Trace: 768 gives one row with 368 left; 368 + 768 = 1136 gives two rows (800) with 336 left;
    // an empty step changes nothing; 336 + 64 = 400 is exactly one row with nothing left.
    for (const auto& step : { Step { 768, 1, 368 }, Step { 768, 2, 336 }, Step { 0, 0, 336 }, Step { 64, 1, 0 } })
    {
        EXPECT_EQ (clock.advance (step.samples), step.rows);
        EXPECT_EQ (clock.getSampleAccumulator(), step.remainder);
    }

    // At the 1000 rows/s ceiling the hop is 48000 / 1000 = 48, so one 768-sample step is due 768 /
    // 48 = 16 rows, and the clock itself reports all 16.
    clock.setScrollSpeed (1000, 48000.0, 4096);
    EXPECT_EQ (clock.getHopSize(), 48);
    EXPECT_EQ (clock.advance (768), 16);
}

TEST (WaterfallRowClock, ClampsSpeedAndHop)
{
    struct Case { int rows; double rate; int fftSize; int expectedRows, expectedHop; };
    // Speeds clamp to 1..1000 rows/s, and the hop (rate / rows, rounded) clamps to 1..fftSize:
    // 96000 / 30 = 3200 exceeds 2048, and 1000 Hz at 1000 rows/s gives a hop of one sample.
    for (const auto& c : { Case { 0, 48000.0, 4096, 1, 4096 },        // 1 row/s wants 48000, one frame at most
                           Case { -5, 48000.0, 4096, 1, 4096 },
                           Case { 5000, 48000.0, 4096, 1000, 48 },
                           Case { 30, 96000.0, 2048, 30, 2048 },      // scrolls at 46.9 rows/s
                           Case { 120, 44100.0, 4096, 120, 368 },     // 367.5 rounds away from zero
                           Case { 1000, 1000.0, 2048, 1000, 1 } })
    {
        WaterfallRowClock clock;
        clock.setScrollSpeed (c.rows, c.rate, c.fftSize);
        EXPECT_EQ (clock.getRowsPerSecond(), c.expectedRows) << c.rows;
        EXPECT_EQ (clock.getHopSize(), c.expectedHop) << c.rows << " rows at " << c.rate;
    }
}

TEST (WaterfallRowClock, WaitsForAWholeFrameAfterARestartAndKeepsRowsAcrossARateChange)
{
    WaterfallRowClock clock;
    // A restart arms a countdown of one full frame, 2048 samples here, during which no rows come
    // due.
    clock.restart (48000.0, 2048);
    EXPECT_EQ (clock.getStartupCountdown(), 2048);
    EXPECT_EQ (clock.advance (768), 0);
    EXPECT_EQ (clock.advance (768), 0);
    // 2048 - 2 × 768 = 512 samples are still to wait.
    EXPECT_EQ (clock.getStartupCountdown(), 512);
    EXPECT_EQ (clock.advance (768), 1);    // the countdown ends inside this tick; all 768 count
    EXPECT_EQ (clock.getStartupCountdown(), 0);
    // The whole 768 entered the accumulator, giving one row of 400 with 368 left, so the hop at 48
    // kHz is 400 before any speed is set.
    EXPECT_EQ (clock.getSampleAccumulator(), 368);

    // Changing the rate recomputes the hop for the same speed (96000 / 120 = 800) but keeps the
    // partial count, so no samples are lost.
    clock.setSampleRate (96000.0, 2048);
    EXPECT_EQ (clock.getHopSize(), 800);
    EXPECT_EQ (clock.getSampleAccumulator(), 368);
}

//==============================================================================
TEST (WaterfallColourScheme, TablesFollowTheirStops)
{
    // Tables hold 256 packed ARGB entries indexed by level; jet starts at black and ends at white.
    const auto jet = makeWaterfallColourTable (WaterfallColourScheme::jet);
    EXPECT_EQ (juce::Colour (jet[64]), rgb (0, 96, 180));
    EXPECT_EQ (juce::Colour (jet[0]), rgb (0, 0, 0));
    EXPECT_EQ (juce::Colour (jet[255]), rgb (255, 255, 255));

    struct Ends { WaterfallColourScheme scheme; juce::Colour first, last; };
    for (const auto& e : { Ends { WaterfallColourScheme::fire, rgb (0, 0, 4), rgb (252, 255, 164) },
                           Ends { WaterfallColourScheme::viridis, rgb (68, 1, 84), rgb (253, 231, 37) },
                           Ends { WaterfallColourScheme::mono, rgb (0, 0, 0), rgb (255, 255, 255) } })
    {
        const auto table = makeWaterfallColourTable (e.scheme);
        EXPECT_EQ (juce::Colour (table[0]), e.first);
        EXPECT_EQ (juce::Colour (table[255]), e.last);
        // Every entry must be fully opaque, so that painting a row never blends with what lay
        // beneath it.
        for (auto argb : table)
            EXPECT_EQ (argb >> 24, 0xffu);
    }

    const auto mono = makeWaterfallColourTable (WaterfallColourScheme::mono);
    // Mono is a straight grey ramp, so entry 128 is grey 128.
    EXPECT_EQ (juce::Colour (mono[128]), rgb (128, 128, 128));
    // Out-of-range indices clamp: below the range gives jet, above it gives mono.
    EXPECT_EQ (waterfallColourSchemeFromIndex (-1), WaterfallColourScheme::jet);
    EXPECT_EQ (waterfallColourSchemeFromIndex (7), WaterfallColourScheme::mono);
}

//==============================================================================
namespace
{
    // One jet table and one background colour, shared by the image tests below.
    const auto table = makeWaterfallColourTable (WaterfallColourScheme::jet);
    const auto background = juce::Colour (0xff101418);

    // Reads from the ring's own image, whose rows are ring slots rather than screen order.
    juce::Colour pixelAt (const WaterfallImage& ring, int x, int y)
    {
        return ring.getImage().getPixelAt (x, y);
    }
}

TEST (WaterfallImage, MapsLevelsToTableEntries)
{
    WaterfallImage ring;
    // A 4 × 2 ring has four columns per row and two rows before it wraps.
    ring.setArea ({ 0, 0, 4, 2 }, background);

    struct Case { float brightness; std::vector<float> row; std::vector<int> entries; };
    // Levels are normalised over -100..0 dB, multiplied by brightness and clamped to 0..1 before
    // an entry is picked. At brightness 1, -50 dB is 0.5 and picks entry 128. At brightness 2, -75
    // dB becomes 0.25 × 2 = 0.5, and -50 dB reaches 255.
    for (const auto& c : { Case { 1.0f, { -120.0f, -100.0f, -50.0f, 0.0f }, { 0, 0, 128, 255 } },
                           Case { 2.0f, { -100.0f, -75.0f, -50.0f, 10.0f }, { 0, 128, 255, 255 } } })
    {
        ring.pushRow (c.row, -100.0f, 0.0f, c.brightness, table);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (pixelAt (ring, i, ring.getNewestRow()), juce::Colour (table[(size_t) c.entries[(size_t) i]]))
                << "column " << i << " brightness " << c.brightness;
    }

    // A row of another width changes nothing.
    const auto newest = ring.getNewestRow();
    ring.pushRow ({ 0.0f, 0.0f }, -100.0f, 0.0f, 1.0f, table);
    EXPECT_EQ (ring.getNewestRow(), newest);
}

TEST (WaterfallImage, RingDrawsTheNewestRowOnTop)
{
    WaterfallImage ring;
    // The area sits at (10, 20) and is two columns by 100 rows; the ring starts with its newest
    // slot at 0.
    ring.setArea ({ 10, 20, 2, 100 }, background);
    EXPECT_EQ (ring.getNewestRow(), 0);

    for (const auto db : { -100.0f, -50.0f, 0.0f })
        ring.pushRow ({ db, db }, -100.0f, 0.0f, 1.0f, table);

    // Each push moves the newest slot up by one and wraps, so 0 becomes 99, then 98, then 97.
    EXPECT_EQ (ring.getNewestRow(), 97);
    // Levels hold one normalised value per slot and column. Slot 97 took 0 dB as 1.0, slot 99 took
    // -100 dB as 0.0, and slot 0 still holds -1, the never-written marker.
    EXPECT_FLOAT_EQ (ring.getLevels()[97 * 2], 1.0f);
    EXPECT_FLOAT_EQ (ring.getLevels()[99 * 2], 0.0f);
    EXPECT_FLOAT_EQ (ring.getLevels()[0], -1.0f);

    // A cleared RGB canvas starts black, so pixels outside the area stay black after drawing.
    juce::Image canvas (juce::Image::RGB, 20, 130, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        ring.draw (g);
    }

    // Drawing unrolls the ring so that the newest slot lands on the area's top line and older
    // slots follow downward; unwritten slots show the background.
    EXPECT_EQ (canvas.getPixelAt (10, 20), juce::Colour (table[255]));  // newest
    EXPECT_EQ (canvas.getPixelAt (11, 21), juce::Colour (table[128]));
    EXPECT_EQ (canvas.getPixelAt (10, 22), juce::Colour (table[0]));    // oldest of the three
    EXPECT_EQ (canvas.getPixelAt (10, 23), background);
    EXPECT_EQ (canvas.getPixelAt (11, 119), background);
    EXPECT_EQ (canvas.getPixelAt (10, 120), juce::Colour (0xff000000)); // nothing below the area
}

TEST (WaterfallImage, RecolourEqualsAFreshRenderAndClearEmpties)
{
    const auto fire = makeWaterfallColourTable (WaterfallColourScheme::fire);
    WaterfallImage recoloured, fresh;
    recoloured.setArea ({ 0, 0, 8, 6 }, background);
    fresh.setArea ({ 0, 0, 8, 6 }, background);

    // Each of the four rows is a ramp of 13 dB steps shifted by the row number, so most cells
    // differ.
    for (int r = 0; r < 4; ++r)
    {
        std::vector<float> row;
        for (int i = 0; i < 8; ++i)
            row.push_back (-100.0f + 13.0f * (float) (i + r));
        recoloured.pushRow (row, -100.0f, 0.0f, 1.0f, table);
        fresh.pushRow (row, -100.0f, 0.0f, 1.0f, fire);
    }

    // Recolouring repaints from the stored levels, which is why it can match a ring rendered with
    // the fire table from the start.
    recoloured.recolour (fire, background);

    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ (pixelAt (recoloured, x, y), pixelAt (fresh, x, y)) << x << ", " << y;

    EXPECT_EQ (pixelAt (recoloured, 0, 0), background); // rows 0 and 1 were never written

    // Clearing returns the ring to its just-sized state: newest slot 0, every level -1 and every
    // pixel background.
    recoloured.clear (background);
    EXPECT_EQ (recoloured.getNewestRow(), 0);
    EXPECT_TRUE (std::all_of (recoloured.getLevels().begin(), recoloured.getLevels().end(), [] (float v) { return v == -1.0f; }));
    EXPECT_EQ (pixelAt (recoloured, 3, 5), background);
}

TEST (WaterfallImage, AreaKeepsThePictureWhenOnlyMovedAndReleasesItWhenEmpty)
{
    WaterfallImage ring;
    ring.setArea ({ 0, 0, 4, 4 }, background);
    ring.pushRow ({ 0.0f, 0.0f, 0.0f, 0.0f }, -100.0f, 0.0f, 1.0f, table);

    // The same size at a new position keeps the stored rows and the newest slot.
    ring.setArea ({ 30, 40, 4, 4 }, background);
    EXPECT_EQ (ring.getNewestRow(), 3);
    EXPECT_EQ (ring.getArea(), juce::Rectangle<int> (30, 40, 4, 4));
    // Slot 3 starts at index 3 × 4 = 12 and holds 0 dB as 1.0.
    EXPECT_FLOAT_EQ (ring.getLevels()[12], 1.0f);

    // One column wider resets everything: 5 × 4 = 20 levels, all -1, with the newest slot at 0.
    ring.setArea ({ 30, 40, 5, 4 }, background);
    EXPECT_EQ (ring.getNewestRow(), 0);
    EXPECT_EQ (ring.getLevels().size(), 20u);
    EXPECT_FLOAT_EQ (ring.getLevels()[15], -1.0f);

    // A zero-width area frees both the image and the level store.
    ring.setArea ({ 30, 40, 0, 4 }, background);
    EXPECT_FALSE (ring.getImage().isValid());
    EXPECT_TRUE (ring.getLevels().empty());
    ring.pushRow ({}, -100.0f, 0.0f, 1.0f, table); // nothing to draw into, nothing breaks
}

//==============================================================================
namespace
{
    FrequencyAxis axisFor (double rate)
    {
        FrequencyAxis axis;
        // The axis runs from 20 Hz up to Nyquist, so at 48 kHz it spans log2 (24000 / 20) ≈ 10.23
        // octaves.
        axis.minFreq = 20.0f;
        axis.maxFreq = (float) rate * 0.5f;
        axis.octaves = std::log2 (axis.maxFreq / axis.minFreq);
        axis.minDb = -100.0f;
        axis.maxDb = 0.0f;
        return axis;
    }
}

TEST (WaterfallColumnMap, WideColumnsTakeTheirStrongestBinNarrowOnesInterpolate)
{
    constexpr int width = 938;
    constexpr double rate = 48000.0;
    constexpr int fftSize = 4096;
    const auto axis = axisFor (rate);
    // 48000 / 4096 = 11.71875 Hz per bin.
    const auto binHz = (float) rate / (float) fftSize;

    WaterfallColumnMap map;
    map.build (width, axis, rate, fftSize);
    ASSERT_EQ (map.getWidth(), width);

    // Low columns are far narrower than a bin: they interpolate between the bins around their centre.
    std::vector<float> ramp ((size_t) fftSize / 2 + 1);
    // Each bin's value is its own index, so an interpolated read returns the fractional bin
    // position directly.
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k;

    std::vector<float> row ((size_t) width, 0.0f);
    map.map (ramp, row);
    // Column 0 sits at 20 Hz, which is 20 / 11.71875 ≈ 1.71 bins.
    EXPECT_NEAR (row[0], 20.0f / binHz, 1.0e-3f);
    // Column x is centred at 20 × 2^(x / width × octaves) Hz.
    const auto f100 = 20.0f * std::exp2 (100.0f / width * axis.octaves);
    EXPECT_NEAR (row[100], f100 / binHz, 1.0e-3f);

    // Every bin from where columns grow wider than a bin up to the top of the last column's
    // span lands in exactly one column, in order.
    const auto& columns = map.getColumns();
    int expectedNext = -1;
    for (const auto& c : columns)
    {
        // Columns with an empty bin range are the interpolating ones and own no bins.
        if (c.lastBin < c.firstBin)
            continue;

        if (expectedNext >= 0)
        {
            // Neighbouring owned ranges must leave no gap and no overlap.
            EXPECT_EQ (c.firstBin, expectedNext);
        }
        expectedNext = c.lastBin + 1;
    }
    // This is the upper edge of the last column, half a column past its centre; one past its last
    // owned bin must equal this edge in bins, rounded up.
    const auto top = 20.0f * std::exp2 (((float) width - 0.5f) / width * axis.octaves);
    EXPECT_EQ (expectedNext, (int) std::ceil (top / binHz));

    // A lone peak reaches the column that covers it, whichever bin it is on.
    for (int bin = 860; bin < 880; ++bin)
    {
        // Bins 860..879 lie near 10 kHz, where columns own several bins each; each lone 0 dB bin
        // must survive into some column.
        std::vector<float> spectrum ((size_t) fftSize / 2 + 1, -100.0f);
        spectrum[(size_t) bin] = 0.0f;
        map.map (spectrum, row);
        EXPECT_EQ (*std::max_element (row.begin(), row.end()), 0.0f) << "bin " << bin;
    }
}

TEST (WaterfallColumnMap, ToneBetweenColumnsKeepsItsLevel)
{
    // A full-scale tone stepped across one column span near 10 kHz: the brightest column
    // stays within 1 dB of 0 dB (sampling one bin per column read tens of dB low between
    // column centres).
    constexpr int width = 938;
    constexpr double rate = 48000.0;
    constexpr int order = 12;
    constexpr int fftSize = 1 << order;
    const auto axis = axisFor (rate);

    SpectrumEngine engine;
    engine.setup (order, -100.0f);
    engine.setSampleRate (rate);
    engine.decay = 0.0f;
    engine.floorDb = -100.0f;

    WaterfallColumnMap map;
    map.build (width, axis, rate, fftSize);

    // The column nearest 10 kHz: log2 (10000 / 20) / 10.23 × 938 ≈ 822.2, so 822. Low and high are
    // its edges, half a column to either side.
    const auto column = (int) std::lround (std::log2 (10000.0f / axis.minFreq) / axis.octaves * width);
    const auto low = axis.minFreq * std::exp2 (((float) column - 0.5f) / width * axis.octaves);
    const auto high = axis.minFreq * std::exp2 (((float) column + 0.5f) / width * axis.octaves);
    // About 0.0109 octaves per column is roughly 76 Hz near 10 kHz, or some 6.5 bins of 11.72 Hz.
    ASSERT_GT ((high - low) / (rate / fftSize), 6.0); // several bins per column

    std::vector<float> left ((size_t) fftSize), right ((size_t) fftSize);
    std::vector<float> a ((size_t) fftSize / 2 + 1, -100.0f), b = a, row ((size_t) width);

    constexpr int steps = 24;
    // 25 frequencies run from the lower edge to the upper one inclusive, each analysed as a fresh
    // full frame.
    for (int s = 0; s <= steps; ++s)
    {
        const auto f = low + (high - low) * (float) s / steps;
        for (int i = 0; i < fftSize; ++i)
            left[(size_t) i] = right[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * f * i / rate);

        engine.process (left, right, 0, a, b);
        map.map (a, row);

        const auto peak = std::max_element (row.begin(), row.end());
        EXPECT_NEAR (*peak, 0.0f, 1.0f) << f << " Hz";
        // The peak may fall on a neighbouring column at the span's edges, but no further away.
        EXPECT_LE (std::abs ((int) (peak - row.begin()) - column), 1) << f << " Hz";
    }
}
