/*
 * Drives SpectrumEngine the way a view would, over a circular history, and saves its inputs,
 * settings and every output row for an external reference to check. writeCase builds a stereo
 * signal and configures the engine (setup, rate, channel mode, decay, tilt table, smoothing). It
 * then feeds the engine framesPerCase overlapping frames and writes left, right and both output
 * traces along with a JSON description. The test writes 32 such cases, runs the Python checker on
 * the folder, and requires it to report that all of them agree.
 */
#include "views/SpectrumEngine.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// The engine's output for seeded signals, every channel mode, with tilt, ballistics and
// smoothing on and off, is written to a temporary folder; a float64 recomputation with
// numpy and scipy (tools/check_spectrum_engine.py) must agree within 0.01 dB for every bin
// within 80 dB of the curve's peak.
namespace
{
    // With six frames per case, every output after the first depends on the ballistics of earlier
    // frames.
    constexpr int framesPerCase = 6;

    struct Settings
    {
        int order;
        double sampleRate;
        float slope, decay, floorDb;
        // slope is in dB per octave, decay is the ballistics factor, and floorDb is passed to
        // setup. smoothing is the engine's smoothing mode, where 0 means none.
        int smoothing;
    };

    std::vector<float> makeSignal (const juce::String& kind, int channel, int length, int order, double rate, juce::Random& random)
    {
        // Frequencies are given in bins of the case's FFT size, so bin 95.5 sits exactly between
        // two bins at any rate.
        const auto binHz = rate / (double) (1 << order);
        const auto sine = [&] (double bin, double amplitude, double phase)
        {
            std::vector<float> s ((size_t) length);
            for (int i = 0; i < length; ++i)
                s[(size_t) i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * bin * binHz * i / rate + phase));
            return s;
        };

        // Any kind not handled below leaves the signal silent.
        std::vector<float> s ((size_t) length, 0.0f);

        // The centred and halfbin tones use a different amplitude and phase on channel 1, so left,
        // right, mid and side all differ. Noise draws from the shared generator: left is drawn
        // first and right second, so the two channels differ, yet both are fixed by the seed.
        if (kind == "centred")
            s = sine (183.0, channel == 0 ? 1.0 : 0.6, 0.3 * channel);
        else if (kind == "halfbin")
            s = sine (95.5, channel == 0 ? 0.5 : 0.45, 1.1 + 0.2 * channel);
        else if (kind == "noise")
            for (auto& v : s)
                v = 0.6f * (random.nextFloat() - 0.5f);
        else if (kind == "twotones")
        {
            // A strong tone at bin 40.3 is paired with one about 31 dB weaker at 611.8 (0.02
            // against 0.7). The right channel carries the weak tone at -0.5 times its amplitude,
            // so it survives in both the mid and the side.
            const auto a = sine (40.3, 0.7, 0.0);
            const auto b = sine (611.8, 0.02, 0.5);
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = a[i] + (channel == 0 ? b[i] : -0.5f * b[i]);
        }
        return s;
    }

    bool writeFloats (const juce::File& file, const std::vector<float>& values)
    {
        return file.replaceWithData (values.data(), values.size() * sizeof (float));
    }

    void writeCase (const juce::File& folder, const juce::String& kind, int mode, const Settings& settings, int seed)
    {
        juce::Random random (seed);
        const auto n = 1 << settings.order;
        const auto hop = n / 4 + 37; // frames start all over the circular history
        // The length covers the first full frame plus five hops. For order 12 that is 4096 + 5 ·
        // 1061 = 9401 samples.
        const auto length = n + (framesPerCase - 1) * hop;
        const auto left = makeSignal (kind, 0, length, settings.order, settings.sampleRate, random);
        const auto right = makeSignal (kind, 1, length, settings.order, settings.sampleRate, random);

        SpectrumEngine engine;
        engine.setup (settings.order, settings.floorDb);
        engine.setSampleRate (settings.sampleRate);
        engine.channelMode = mode;
        engine.decay = settings.decay;
        engine.slopeDbPerOctave = settings.slope;
        engine.updateTiltTable();
        engine.setSmoothingMode (settings.smoothing);

        const auto bins = (size_t) engine.getNumBins();
        std::vector<float> outA (bins, settings.floorDb), outB (bins, settings.floorDb);
        // Each trace's rows start with the floor-filled initial state, so the files hold
        // framesPerCase + 1 rows, the first being the state the ballistics start from.
        std::vector<float> rowsA (outA), rowsB (outB);

        // A circular history as a view keeps it: the first frame fills it, then each
        // frame writes one hop and analyses from the oldest sample.
        std::vector<float> historyLeft (left.begin(), left.begin() + n), historyRight (right.begin(), right.begin() + n);
        // After the first frame the history holds the first n samples in order, so the oldest
        // sample is at index 0.
        int writePos = 0;
        for (int frame = 0; frame < framesPerCase; ++frame)
        {
            if (frame > 0)
            {
                for (int i = 0; i < hop; ++i)
                {
                    // Frame f (f ≥ 1) writes samples from n + (f - 1) · hop onward over the oldest
                    // ones. writePos then again points at the oldest sample, which process takes
                    // as its start index.
                    const auto source = (size_t) (n + (frame - 1) * hop + i);
                    historyLeft[(size_t) writePos] = left[source];
                    historyRight[(size_t) writePos] = right[source];
                    writePos = (writePos + 1) % n;
                }
            }

            // outA and outB carry over between calls, and process updates them in place from their
            // previous values.
            engine.process (historyLeft, historyRight, writePos, outA, outB);
            rowsA.insert (rowsA.end(), outA.begin(), outA.end());
            rowsB.insert (rowsB.end(), outB.begin(), outB.end());
        }

        auto* description = new juce::DynamicObject();
        description->setProperty ("signal", kind);
        description->setProperty ("order", settings.order);
        description->setProperty ("sampleRate", settings.sampleRate);
        description->setProperty ("channelMode", mode);
        description->setProperty ("smoothingMode", settings.smoothing);
        description->setProperty ("slope", settings.slope);
        description->setProperty ("decay", settings.decay);
        description->setProperty ("floorDb", settings.floorDb);
        description->setProperty ("hop", hop);
        description->setProperty ("frames", framesPerCase);

        // The seed makes each directory name unique and ordered, for example case09-halfbin-mode0.
        auto dir = folder.getChildFile (juce::String::formatted ("case%02d-", seed) + kind + "-mode" + juce::String (mode));
        ASSERT_TRUE (dir.createDirectory());
        ASSERT_TRUE (dir.getChildFile ("case.json").replaceWithText (juce::JSON::toString (juce::var (description))));
        ASSERT_TRUE (writeFloats (dir.getChildFile ("left.f32"), left));
        ASSERT_TRUE (writeFloats (dir.getChildFile ("right.f32"), right));
        ASSERT_TRUE (writeFloats (dir.getChildFile ("outA.f32"), rowsA));
        ASSERT_TRUE (writeFloats (dir.getChildFile ("outB.f32"), rowsB));
    }
}

TEST (SpectrumEngineAccuracy, MatchesAFloat64Reference)
{
    const juce::File python ("/usr/bin/python3");
    const auto script = tessaron::test::testSourceDir().getChildFile ("views/tools/check_spectrum_engine.py");
    ASSERT_TRUE (python.existsAsFile());
    ASSERT_TRUE (script.existsAsFile()) << script.getFullPathName();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-spectrum", "");
    ASSERT_TRUE (folder.createDirectory());

    // Plain analysis, then tilt, ballistics and each smoothing width.
    const Settings plain[] { { 12, 48000.0, 0.0f, 0.0f, -90.0f, 0 }, { 11, 44100.0, 0.0f, 0.0f, -120.0f, 0 } };
    const Settings shaped[] { { 12, 44100.0, 4.5f, 0.95f, -90.0f, 1 }, { 12, 48000.0, -3.0f, 0.6f, -100.0f, 2 },
                              { 13, 48000.0, 0.0f, 0.95f, -90.0f, 3 }, { 11, 96000.0, 9.0f, 0.0f, -90.0f, 1 } };

    int seed = 0;
    // Four signals times four channel modes, each with one plain and one shaped setting, give the
    // 32 cases the checker must count.
    for (const juce::String kind : { "centred", "halfbin", "noise", "twotones" })
    {
        for (int mode = 0; mode < 4; ++mode)
        {
            // Plain settings alternate with the mode's parity. Each mode has its own shaped
            // setting, used for all four signals, and the seeds run from 1 to 32.
            writeCase (folder, kind, mode, plain[(size_t) (mode % 2)], ++seed);
            writeCase (folder, kind, mode, shaped[(size_t) mode], ++seed);
        }
    }

    juce::ChildProcess checker;
    ASSERT_TRUE (checker.start (juce::StringArray { python.getFullPathName(), script.getFullPathName(), folder.getFullPathName() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = checker.readAllProcessOutput();
    // The float64 recomputation of all cases gets up to two minutes.
    ASSERT_TRUE (checker.waitForProcessToFinish (120000));
    const auto exitCode = checker.getExitCode();

    EXPECT_EQ (exitCode, 0u) << output;
    // The checker's report is printed even when it succeeds.
    std::cout << output;
    EXPECT_TRUE (output.contains ("32 cases agree")) << output;

    // On failure the files stay in the folder for inspection.
    if (exitCode == 0)
        folder.deleteRecursively();
    else
        ADD_FAILURE() << "engine output kept in " << folder.getFullPathName();
}
