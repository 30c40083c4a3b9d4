/*
 * Tests how SpectralCentroidAnalyzer turns the samples around a centre index into a spectral
 * centroid and a hue. hueForCentroid maps a frequency to a hue. centroidHue analyses a buffer and
 * keeps the centroid, which centroidHz then reports, so centroidHz reads the result of the latest
 * centroidHue call. The second test writes seven cases to a temporary folder and hands them to a
 * Python script that recomputes the hues in float64.
 */
#include "views/oscilloscope/SpectralCentroidAnalyzer.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
    // Sums one sine per (frequency, amplitude) pair, each starting at phase zero, over n samples
    // at the given rate.
    std::vector<float> tones (int n, double rate, std::initializer_list<std::pair<double, float>> parts)
    {
        std::vector<float> values ((size_t) n, 0.0f);
        for (const auto& [hz, amplitude] : parts)
            for (int i = 0; i < n; ++i)
                values[(size_t) i] += amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        return values;
    }
}

TEST (SpectralCentroidAnalyzer, HueEnds)
{
    // The hue is clamped at both ends: 20 Hz and below give 0, and 20 kHz and above give 0.83.
    EXPECT_FLOAT_EQ (SpectralCentroidAnalyzer::hueForCentroid (20.0f), 0.0f);
    EXPECT_FLOAT_EQ (SpectralCentroidAnalyzer::hueForCentroid (5.0f), 0.0f);
    EXPECT_FLOAT_EQ (SpectralCentroidAnalyzer::hueForCentroid (20000.0f), 0.83f);
    EXPECT_FLOAT_EQ (SpectralCentroidAnalyzer::hueForCentroid (90000.0f), 0.83f);
    // The mapping is logarithmic. sqrt(20 · 20000) ≈ 632.456 Hz lies halfway between the ends in
    // log frequency and lands on 0.83 / 2 = 0.415.
    EXPECT_NEAR (SpectralCentroidAnalyzer::hueForCentroid (632.456f), 0.415f, 1.0e-5f);  // geometric middle

    SpectralCentroidAnalyzer analyzer;
    const std::vector<float> silence (4096, 0.0f);
    // Silence has no centroid to measure, so the hue reads 0 and the stored centroid reads the 20
    // Hz bottom.
    EXPECT_FLOAT_EQ (analyzer.centroidHue (silence.data(), 4096, 2048, 48000.0), 0.0f);
    EXPECT_FLOAT_EQ (analyzer.centroidHz (48000.0), 20.0f);

    // A pure tone's centroid sits near the tone (the window's skirts pull it slightly).
    const auto sine = tones (4096, 48000.0, { { 3000.0, 0.5f } });
    analyzer.centroidHue (sine.data(), 4096, 2048, 48000.0);
    EXPECT_NEAR (analyzer.centroidHz (48000.0), 3000.0f, 60.0f);
}

TEST (SpectralCentroidAnalyzer, MatchesAFloat64Reference)
{
    const juce::File python ("/usr/bin/python3");
    const auto script = tessaron::test::testSourceDir().getChildFile ("views/tools/check_centroid_hue.py");
    ASSERT_TRUE (python.existsAsFile());
    ASSERT_TRUE (script.existsAsFile()) << script.getFullPathName();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-centroid", "");
    ASSERT_TRUE (folder.createDirectory());

    // Seed 42 makes the noise case identical on every run.
    juce::Random random (42);
    std::vector<float> noise (6000);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    struct Case { const char* name; std::vector<float> values; int centre; double rate; };
    // The cases mix several rates, odd lengths, a two-tone spectrum, noise and constant DC. They
    // also place centres near either end of the buffer, at 10 of 700 and at 2999 of 3000.
    const Case cases[] {
        { "tone1k", tones (4096, 48000.0, { { 1000.0, 0.5f } }), 2048, 48000.0 },
        { "tone5k-44k", tones (4096, 44100.0, { { 5000.0, 0.8f } }), 1500, 44100.0 },
        { "twotones", tones (5000, 96000.0, { { 80.0, 0.7f }, { 12000.0, 0.1f } }), 2600, 96000.0 },
        { "noise", noise, 3000, 48000.0 },
        { "edge", tones (700, 48000.0, { { 440.0, 0.3f } }), 10, 48000.0 },
        { "decimated", tones (3000, 24000.0, { { 2500.0, 0.5f } }), 2999, 24000.0 },
        { "dc", std::vector<float> (4096, 0.25f), 2048, 48000.0 },
    };

    SpectralCentroidAnalyzer analyzer;
    for (const auto& c : cases)
    {
        const auto hue = analyzer.centroidHue (c.values.data(), (int) c.values.size(), c.centre, c.rate);
        auto dir = folder.getChildFile (c.name);
        ASSERT_TRUE (dir.createDirectory());

        // The juce::var holds the reference-counted DynamicObject, so it owns the object created
        // with new.
        auto* info = new juce::DynamicObject();
        info->setProperty ("count", (int) c.values.size());
        info->setProperty ("centre", c.centre);
        info->setProperty ("sampleRate", c.rate);
        info->setProperty ("hue", hue);
        ASSERT_TRUE (dir.getChildFile ("case.json").replaceWithText (juce::JSON::toString (juce::var (info))));
        // Samples are written as raw native-endian float32, while case.json carries the count,
        // centre, rate and the hue to be checked.
        ASSERT_TRUE (dir.getChildFile ("values.f32").replaceWithData (c.values.data(), c.values.size() * sizeof (float)));
    }

    juce::ChildProcess checker;
    ASSERT_TRUE (checker.start (juce::StringArray { python.getFullPathName(), script.getFullPathName(), folder.getFullPathName() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = checker.readAllProcessOutput();
    // readAllProcessOutput collects the script's report, and the wait then gives the script up to
    // 60 seconds to exit.
    ASSERT_TRUE (checker.waitForProcessToFinish (60000));

    EXPECT_EQ (checker.getExitCode(), 0u) << output;
    // The count in the message must match the seven cases written above.
    EXPECT_TRUE (output.contains ("7 cases agree")) << output;

    // When the script fails, the folder is kept so the cases can be inspected.
    if (checker.getExitCode() == 0)
        folder.deleteRecursively();
    else
        ADD_FAILURE() << "cases kept in " << folder.getFullPathName();
}
