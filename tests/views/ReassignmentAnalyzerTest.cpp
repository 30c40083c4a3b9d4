/*
 * Checks the reassigned spectrum that ReassignmentAnalyzer builds from one frame. analyseFrame
 * fills per-bin magnitudes and reassigned frequencies, and renderRow maps a frame taken from a
 * left and right history onto a pixel row of a FrequencyAxis. Each test calls setup first with
 * order, rate and floor in dB, except the last, which also probes the state before any setup. Rows
 * hold dB values, and a column left at the floor counts as dark, so brightColumns lists just the
 * columns a signal reached.
 */
#include "views/ReassignmentAnalyzer.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    using TestAudio::testRate;
    constexpr int frameOrder = 12;
    // Order 12 gives 4096-sample frames, and frameBinHz is the spacing of their bins, so a tone at
    // bin * frameBinHz lands exactly on that fractional bin.
    constexpr int frameSize = 1 << frameOrder;
    constexpr double frameBinHz = testRate / frameSize;

    std::vector<float> tone (double hz, float amplitude)
    {
        std::vector<float> samples ((size_t) frameSize);
        // Every call yields the same frameSize samples with a fixed 0.4 rad phase, so each test
        // sees an identical frame for a given frequency and amplitude.
        for (int i = 0; i < frameSize; ++i)
            samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / testRate + 0.4);
        return samples;
    }

    std::vector<int> brightColumns (const std::vector<float>& row, float floorDb)
    {
        std::vector<int> columns;
        // The comparison is strict, so a column exactly at floorDb counts as dark.
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c] > floorDb)
                columns.push_back ((int) c);
        return columns;
    }
}

TEST (ReassignmentAnalyzer, TonesBetweenBinsReassignToTheirTrueFrequency)
{
    ReassignmentAnalyzer analyzer;
    analyzer.setup (frameOrder, testRate, -100.0f);

    // The offsets cover a bin centre, a quarter, a half and an uneven 0.73 of a bin, for example a
    // tone at 170.73 bins.
    for (const auto offset : { 0.0, 0.25, 0.5, 0.73 })
    {
        const auto bin = 170.0 + offset;
        const auto frame = tone (bin * frameBinHz, 0.8f);
        analyzer.analyseFrame (frame.data());

        // Every bin within 40 dB of the peak points at the tone, to within a hundredth of a bin
        // (further out on the main lobe the finite window biases the estimate).
        const auto& magnitude = analyzer.getBinMagnitude();
        const auto peak = *std::max_element (magnitude.begin(), magnitude.end());
        // Bins 166 to 175 surround the tone on both sides. The ratio 1.0e-2 in linear magnitude is
        // the 40 dB of the comment above, and dividing by frameBinHz turns the reassigned Hz back
        // into fractional bins.
        for (int k = 166; k <= 175; ++k)
        {
            if (magnitude[(size_t) k] < peak * 1.0e-2f)
                continue;
            EXPECT_NEAR (analyzer.getBinFrequency()[(size_t) k] / frameBinHz, bin, 0.01) << "bin " << k << " tone " << bin;
        }
    }
}

TEST (ReassignmentAnalyzer, SteadyToneDrawsOneColumn)
{
    ReassignmentAnalyzer analyzer;
    analyzer.setup (frameOrder, testRate, -100.0f);
    FrequencyAxis axis;
    constexpr int width = 800;

    const auto hz = 170.5 * frameBinHz; // half-way between two bins
    // The axis maps frequency to a fractional x. The tone must fall near a column centre so that
    // rounding x names the single column it should light.
    const auto x = axis.frequencyToX ((float) hz, (float) width);
    ASSERT_LT (std::abs (x - std::round (x)), 0.4f); // well inside one column

    const auto left = tone (hz, 1.0f);
    std::vector<float> row;
    // Mode 0 analyses the mid, which for equal channels is the tone at amplitude 1.0, so its peak
    // reads near 0 dB less the scalloping loss checked below.
    analyzer.renderRow (left, left, 0, 0, width, axis, row);

    ASSERT_EQ ((int) row.size(), width);
    // Only the column at lround(x) may rise above the floor, so the energy of both neighbouring
    // bins must land in that one column.
    EXPECT_EQ (brightColumns (row, -100.0f), std::vector<int> { (int) std::lround (x) });
    // Half-way between bins the strongest bin reads the window's scalloping loss, about -0.83 dB.
    EXPECT_NEAR (row[(size_t) std::lround (x)], -0.83f, 0.05f);
}

TEST (ReassignmentAnalyzer, RowStaysAtTheFloorForSilenceOrToneOutsideTheAxis)
{
    ReassignmentAnalyzer analyzer;
    analyzer.setup (frameOrder, testRate, -100.0f);
    FrequencyAxis axis;
    // The octave count is derived from minFreq and maxFreq, so it is recomputed after lowering
    // maxFreq to keep the axis consistent.
    axis.maxFreq = 2000.0f;
    axis.octaves = std::log2 (axis.maxFreq / axis.minFreq);
    std::vector<float> row;

    const std::vector<float> silence ((size_t) frameSize, 0.0f);
    analyzer.renderRow (silence, silence, 0, 0, 300, axis, row);
    // Silence must stay exactly at the floor, not at some value just above it.
    EXPECT_EQ (row, std::vector<float> (300, -100.0f));

    // 5000 Hz lies above this axis's 2000 Hz top, so none of its energy may reach any column.
    const auto high = tone (5000.0, 1.0f);
    analyzer.renderRow (high, high, 0, 0, 300, axis, row);
    EXPECT_EQ (row, std::vector<float> (300, -100.0f));

    // A width of zero yields an empty row, not a row of floor values.
    analyzer.renderRow (high, high, 0, 0, 0, axis, row);
    EXPECT_TRUE (row.empty());
}

TEST (ReassignmentAnalyzer, ModeOneAnalysesTheLeftChannelOtherModesTheMid)
{
    ReassignmentAnalyzer analyzer;
    analyzer.setup (frameOrder, testRate, -100.0f);
    const FrequencyAxis axis;

    const auto left = tone (1000.0, 0.5f);
    auto right = left;
    // Because right is the negated left, the mid cancels while the left channel alone still holds
    // the tone.
    for (auto& s : right)
        s = -s; // the mid is silent

    // Stored rotated: the oldest sample at index 1234.
    std::vector<float> rotatedLeft ((size_t) frameSize), rotatedRight ((size_t) frameSize);
    // Start index 1234 tells renderRow where the oldest sample sits. Reading on from there and
    // wrapping at frameSize gives back the unrotated tone.
    for (int i = 0; i < frameSize; ++i)
    {
        rotatedLeft[(size_t) ((1234 + i) % frameSize)] = left[(size_t) i];
        rotatedRight[(size_t) ((1234 + i) % frameSize)] = right[(size_t) i];
    }

    std::vector<float> row;
    // Modes 0, 2 and 3 all take the mid, which is silent here, so no column may be bright.
    for (const auto mode : { 0, 2, 3 })
    {
        analyzer.renderRow (rotatedLeft, rotatedRight, 1234, mode, 500, axis, row);
        EXPECT_TRUE (brightColumns (row, -100.0f).empty()) << mode;
    }

    analyzer.renderRow (rotatedLeft, rotatedRight, 1234, 1, 500, axis, row);
    const auto columns = brightColumns (row, -100.0f);
    ASSERT_EQ (columns.size(), 1u);
    // The tolerance of 0.51 covers rounding the fractional x to the nearest column.
    EXPECT_NEAR ((float) columns[0], axis.frequencyToX (1000.0f, 500.0f), 0.51f);
}

TEST (ReassignmentAnalyzer, SetupLimitsTheOrder)
{
    ReassignmentAnalyzer analyzer;
    // Before setup the size reads 0, yet renderRow still returns a row of the requested width
    // filled with -100 dB.
    EXPECT_EQ (analyzer.getFftSize(), 0);

    std::vector<float> row;
    const std::vector<float> empty;
    analyzer.renderRow (empty, empty, 0, 0, 10, FrequencyAxis {}, row);
    EXPECT_EQ (row, std::vector<float> (10, -100.0f));

    // Orders are clamped to 8..16. Order 30 becomes 16, that is 65536 samples and 65536 / 2 + 1 =
    // 32769 bins. Order 3 becomes 8, that is 256 samples and 129 bins.
    analyzer.setup (30, 44100.0, -90.0f);
    EXPECT_EQ (analyzer.getOrder(), 16);
    EXPECT_EQ (analyzer.getNumBins(), 32769);
    analyzer.setup (3, 44100.0, -90.0f);
    EXPECT_EQ (analyzer.getOrder(), 8);
    EXPECT_EQ ((int) analyzer.getBinFrequency().size(), 129);
}
