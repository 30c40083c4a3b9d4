/*
 * Unit tests for SpectrumEngine, which turns a left and right history into two dB curves per
 * frame. A test configures the engine through setup, setSampleRate, channelMode, decay,
 * slopeDbPerOctave with updateTiltTable, and setSmoothingMode. It then calls process with both
 * histories, a start index and two output curves, which process updates in place from their prior
 * values. Together the tests fix the defaults, the order limits, the ballistics, the channel
 * modes, circular reads, tilt, the tonal/transient split, smoothing selection, input guards, and
 * the allocation budget of process.
 */
#include "views/OctaveSmoothingStrategy.h"
#include "views/SpectrumEngine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    struct Frame
    {
        std::vector<float> left, right;
    };

    // Both channels carry the same sine starting at phase zero, scaled separately, so a mode's mid
    // and side follow directly from the two amplitudes.
    Frame sineFrame (int n, double rate, double hz, float leftAmplitude, float rightAmplitude)
    {
        Frame frame { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        for (int i = 0; i < n; ++i)
        {
            const auto s = std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate);
            frame.left[(size_t) i] = leftAmplitude * (float) s;
            frame.right[(size_t) i] = rightAmplitude * (float) s;
        }
        return frame;
    }

    struct Outputs
    {
        std::vector<float> a, b;

        // Each curve is sized to the engine's current bin count and filled with a start value,
        // which process treats as the previous frame.
        Outputs (const SpectrumEngine& engine, float value)
            : a ((size_t) engine.getNumBins(), value), b ((size_t) engine.getNumBins(), value) {}
    };

    float maxAround (const std::vector<float>& curve, int bin, int radius = 2)
    {
        auto best = -std::numeric_limits<float>::infinity();
        // The search window is clipped to the curve's bounds at both ends.
        for (int i = std::max (bin - radius, 0); i <= std::min (bin + radius, (int) curve.size() - 1); ++i)
            best = std::max (best, curve[(size_t) i]);
        return best;
    }

    float maxOf (const std::vector<float>& curve) { return *std::max_element (curve.begin(), curve.end()); }
}

TEST (SpectrumEngine, StartsAtOrder13WithoutSmoothingOrTilt)
{
    SpectrumEngine engine;
    // The defaults are order 13, that is 8192 samples and 8192 / 2 + 1 = 4097 bins, with smoothing
    // off and a tilt table of all ones.
    EXPECT_EQ (engine.getOrder(), 13);
    EXPECT_EQ (engine.getFftSize(), 8192);
    EXPECT_EQ (engine.getNumBins(), 4097);
    EXPECT_EQ (engine.getSmoothingMode(), 0);
    EXPECT_EQ (engine.floorDb, -90.0f);
    EXPECT_EQ (engine.decay, 0.95f);
    EXPECT_EQ (engine.getSampleRate(), 44100.0);
    EXPECT_EQ (engine.getTiltGains(), std::vector<float> (4097, 1.0f));

    // Periodic Blackman-Harris: 0.35875 - 0.48829 + 0.14128 - 0.01168 at 0, 1 at the middle.
    EXPECT_NEAR (engine.getWindow()[0], 6.0e-5f, 1.0e-6f);
    // Index 4096 is the middle of 8192 samples, where the four cosine terms add up to 0.35875 +
    // 0.48829 + 0.14128 + 0.01168 = 1.
    EXPECT_NEAR (engine.getWindow()[4096], 1.0f, 1.0e-6f);
}

TEST (SpectrumEngine, SetupLimitsTheOrder)
{
    SpectrumEngine engine;
    // Orders clamp to 8..16, negatives included, and the window is resized along with the FFT.
    for (const auto& [asked, expected] : { std::pair { 30, 16 }, { 17, 16 }, { 16, 16 }, { 8, 8 }, { 7, 8 }, { -5, 8 } })
    {
        engine.setup (asked, -90.0f);
        EXPECT_EQ (engine.getOrder(), expected) << asked;
        EXPECT_EQ (engine.getFftSize(), 1 << expected);
        EXPECT_EQ (engine.getNumBins(), (1 << expected) / 2 + 1);
        EXPECT_EQ ((int) engine.getWindow().size(), 1 << expected);
    }
}

TEST (SpectrumEngine, SilenceDecaysTowardTheFloor)
{
    SpectrumEngine engine;
    const std::vector<float> silence (8192, 0.0f);

    Outputs out (engine, -20.0f);
    engine.process (silence, silence, 0, out.a, out.b);
    // With decay 0.95, a falling bin moves 5 % of the way to its new value: -20 + 0.05 · (-90 +
    // 20) = -23.5 dB.
    const auto expected = -20.0f + 0.05f * (-90.0f + 20.0f);
    // Checking every 97th bin samples the whole curve.
    for (size_t i = 0; i < out.a.size(); i += 97)
    {
        EXPECT_NEAR (out.a[i], expected, 1.0e-4f);
        EXPECT_NEAR (out.b[i], expected, 1.0e-4f);
    }

    engine.decay = 0.0f;
    Outputs fresh (engine, -20.0f);
    engine.process (silence, silence, 0, fresh.a, fresh.b);
    // With decay 0 the new value is taken at once, so silence reads exactly the floor.
    EXPECT_EQ (fresh.a, std::vector<float> (4097, -90.0f));
    EXPECT_EQ (fresh.b, std::vector<float> (4097, -90.0f));
}

TEST (SpectrumEngine, OnlyARiseOfMoreThanHalfADecibelIsTakenAtOnce)
{
    SpectrumEngine engine;
    const std::vector<float> silence (8192, 0.0f);
    Outputs out (engine, -90.5f); // the floor lies exactly 0.5 dB above
    out.b.assign (out.b.size(), -90.625f);

    engine.process (silence, silence, 0, out.a, out.b);
    // A rise of exactly 0.5 dB is still smoothed: 0.05 · -90 + 0.95 · -90.5 = -90.475.
    EXPECT_FLOAT_EQ (out.a[10], 0.05f * -90.0f + 0.95f * -90.5f);
    // A rise of 0.625 dB exceeds half a decibel, so this trace jumps straight to -90.
    EXPECT_FLOAT_EQ (out.b[10], -90.0f);
}

TEST (SpectrumEngine, SplitsTheChannelsByMode)
{
    constexpr double rate = 44100.0;
    // 186 · 44100 / 8192 ≈ 1001.3 Hz sits on a bin centre, so the peak reads without scalloping
    // loss.
    const auto centredHz = 186.0 * rate / 8192.0; // bin 186, about 1001 Hz

    struct Case { int mode; float left, right; float expectA, expectB; };
    // Mode 0 gives mid and side, mode 1 gives left and right, and mode 3 gives the mid on both
    // traces. The mid is the channels' average, which is why a 1.0 / 0.0 input reads 20 ·
    // log10(0.5) ≈ -6.02 dB.
    const Case cases[] {
        { 0, 1.0f, 1.0f, 0.0f, -90.0f },                           // mid full scale, side zero
        { 0, 1.0f, -1.0f, -90.0f, 0.0f },                          // all side
        { 1, 1.0f, 0.0f, 0.0f, -90.0f },                           // left only
        { 1, 0.0f, 0.5f, -90.0f, -6.0206f },                       // right only, half scale
        { 3, 1.0f, 0.0f, -6.0206f, -6.0206f },                     // mono: the mid on both traces
        { 7, 1.0f, 1.0f, 0.0f, -90.0f },                           // unknown modes analyse mid/side
    };

    for (const auto& c : cases)
    {
        SpectrumEngine engine;
        engine.decay = 0.0f;
        engine.channelMode = c.mode;
        const auto frame = sineFrame (8192, rate, centredHz, c.left, c.right);
        Outputs out (engine, -90.0f);
        engine.process (frame.left, frame.right, 0, out.a, out.b);

        EXPECT_NEAR (maxAround (out.a, 186), c.expectA, 0.02f) << "mode " << c.mode;
        EXPECT_NEAR (maxAround (out.b, 186), c.expectB, 0.02f) << "mode " << c.mode;
        // When the second trace should be silent, every bin of it must sit at the floor, not only
        // the bins near the tone.
        if (c.expectB <= -90.0f)
        {
            EXPECT_EQ (maxOf (out.b), -90.0f) << "mode " << c.mode;
        }
    }
}

TEST (SpectrumEngine, StartIndexSelectsTheOldestSampleOfACircularHistory)
{
    constexpr int n = 4096;
    const auto frame = sineFrame (n, 48000.0, 1234.5, 0.7f, 0.2f);

    // The same frame stored rotated, oldest sample at index 1000.
    Frame rotated { std::vector<float> (n), std::vector<float> (n) };
    for (int i = 0; i < n; ++i)
    {
        rotated.left[(size_t) ((1000 + i) % n)] = frame.left[(size_t) i];
        rotated.right[(size_t) ((1000 + i) % n)] = frame.right[(size_t) i];
    }

    SpectrumEngine straight, circular;
    for (auto* engine : { &straight, &circular })
    {
        engine->setup (12, -90.0f);
        engine->setSampleRate (48000.0);
    }

    Outputs a (straight, -90.0f), b (circular, -90.0f);
    straight.process (frame.left, frame.right, 0, a.a, a.b);
    // Start indexes are taken modulo the history size. 1000 + 5n and 1000 - 3n read the same as
    // 1000 and give bit-identical curves.
    circular.process (rotated.left, rotated.right, 1000 + 5 * n, b.a, b.b);
    EXPECT_EQ (a.a, b.a);
    EXPECT_EQ (a.b, b.b);

    Outputs c (circular, -90.0f);
    circular.process (rotated.left, rotated.right, 1000 - 3 * n, c.a, c.b);
    EXPECT_EQ (a.a, c.a);
}

TEST (SpectrumEngine, TiltPivotsAroundOneKilohertz)
{
    SpectrumEngine engine;
    engine.slopeDbPerOctave = 3.0f;
    engine.updateTiltTable();

    const auto binHz = 44100.0 / 8192.0;
    for (const auto hz : { 2000.0, 500.0, 1000.0 })
    {
        const auto bin = (int) std::lround (hz / binHz);
        // The expected gain is slope · log2(f / 1 kHz), with f the bin's centre. 2 kHz is one
        // octave up (+3 dB) and 500 Hz one down (-3 dB).
        const auto expectedDb = 3.0 * std::log2 ((double) bin * binHz / 1000.0);
        EXPECT_NEAR (20.0 * std::log10 (engine.getTiltGains()[(size_t) bin]), expectedDb, 1.0e-3) << hz;
        EXPECT_NEAR (expectedDb, hz > 1000.0 ? 3.0 : (hz < 1000.0 ? -3.0 : 0.0), 0.05) << hz;
    }
    // Bin 0 has no log frequency and keeps unity gain.
    EXPECT_EQ (engine.getTiltGains()[0], 1.0f);

    engine.slopeDbPerOctave = 0.0005f;
    engine.updateTiltTable();
    // A slope of 0.0005 dB per octave still yields a table of exact ones.
    EXPECT_EQ (engine.getTiltGains(), std::vector<float> (4097, 1.0f));

    // The tilt reaches the output: a bin-centred tone near 2 kHz reads about +3 dB.
    engine.slopeDbPerOctave = 3.0f;
    engine.updateTiltTable();
    engine.decay = 0.0f;
    const auto frame = sineFrame (8192, 44100.0, 372.0 * binHz, 1.0f, 1.0f);
    Outputs out (engine, -90.0f);
    engine.process (frame.left, frame.right, 0, out.a, out.b);
    // Bin 372 lies at 372 · 44100 / 8192 ≈ 2002.6 Hz, about one octave above 1 kHz, so the tone
    // reads just over +3 dB.
    EXPECT_NEAR (maxAround (out.a, 372), 3.0 * std::log2 (372.0 * binHz / 1000.0), 0.02);
}

TEST (SpectrumEngine, TonalTransientSeparatesASteadyTone)
{
    SpectrumEngine engine;
    // Mode 2 splits the signal into a tonal curve on b and a transient curve on a.
    engine.channelMode = 2;
    engine.decay = 0.0f;
    const auto frame = sineFrame (8192, 44100.0, 186.0 * 44100.0 / 8192.0, 1.0f, 1.0f);
    Outputs out (engine, -90.0f);

    engine.process (frame.left, frame.right, 0, out.a, out.b);
    // First frame: the tonal envelope holds 15 % of the tone, the rest is transient.
    EXPECT_NEAR (maxAround (out.b, 186), 20.0f * std::log10 (0.15f), 0.05f);
    EXPECT_NEAR (maxAround (out.a, 186), 20.0f * std::log10 (0.85f), 0.05f);

    for (int i = 0; i < 150; ++i)
        engine.process (frame.left, frame.right, 0, out.a, out.b);
    // After 150 more frames of the same tone, the envelope holds all of it: the tonal curve reads
    // 0 dB and the transient curve sits at the floor everywhere.
    EXPECT_NEAR (maxAround (out.b, 186), 0.0f, 0.05f);
    EXPECT_EQ (maxOf (out.a), -90.0f);

    // A new setup forgets the envelope.
    engine.setup (13, -90.0f);
    engine.process (frame.left, frame.right, 0, out.a, out.b);
    EXPECT_NEAR (maxAround (out.b, 186), 20.0f * std::log10 (0.15f), 0.05f);
}

TEST (SpectrumEngine, SmoothingModesInstallStrategiesAndKeepTheCurrentOneForUnknownModes)
{
    SpectrumEngine engine;
    // Mode 1 installs octave smoothing with factor 2^(1/6) and computes its ranges at once for the
    // current size and rate.
    engine.setSmoothingMode (1);
    auto* octave = dynamic_cast<const OctaveSmoothingStrategy*> (&engine.getSmoothing());
    ASSERT_NE (octave, nullptr);
    EXPECT_FLOAT_EQ (octave->getFactor(), std::pow (2.0f, 1.0f / 6.0f));
    EXPECT_EQ (engine.getSmoothingRanges()[100].lo, 89);
    EXPECT_EQ (engine.getSmoothingRanges()[100].hi, 112);

    // An unknown mode is stored as the mode number, but the strategy object already installed
    // stays in place.
    engine.setSmoothingMode (7);
    EXPECT_EQ (engine.getSmoothingMode(), 7);
    EXPECT_EQ (&engine.getSmoothing(), octave);

    engine.setSmoothingMode (3);
    octave = dynamic_cast<const OctaveSmoothingStrategy*> (&engine.getSmoothing());
    ASSERT_NE (octave, nullptr);
    // Mode 3 uses a factor of 2^(1/24).
    EXPECT_FLOAT_EQ (octave->getFactor(), std::pow (2.0f, 1.0f / 24.0f));

    // Ranges follow the size and the rate.
    engine.setup (10, -90.0f);
    EXPECT_EQ (engine.getSmoothingRanges().size(), 513u);
    // Order 10 gives 1024 / 2 + 1 = 513 ranges, and the last bin's range ends at itself.
    EXPECT_EQ (engine.getSmoothingRanges()[512].hi, 512);
    engine.setSmoothingMode (1);
    const auto before = engine.getSmoothingRanges()[300];
    engine.setSampleRate (96000.0);
    EXPECT_EQ (engine.getSmoothingRanges()[300].lo, before.lo); // bin ratios do not depend on the rate

    engine.setSmoothingMode (0);
    // Mode 0 installs a strategy that is not octave smoothing.
    EXPECT_EQ (dynamic_cast<const OctaveSmoothingStrategy*> (&engine.getSmoothing()), nullptr);
}

TEST (SpectrumEngine, IgnoresAnInvalidSampleRate)
{
    SpectrumEngine engine;
    engine.setSmoothingMode (2);
    // Zero, negative, NaN and infinite rates are all ignored, leaving the default of 44100.
    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        engine.setSampleRate (rate);
        EXPECT_EQ (engine.getSampleRate(), 44100.0);
    }
}

TEST (SpectrumEngine, NonFiniteSamplesReadAsSilenceAndDoNotStick)
{
    SpectrumEngine engine;
    engine.channelMode = 2;
    // With decay 0.5, a falling bin moves halfway to each new value.
    engine.decay = 0.5f;
    auto frame = sineFrame (8192, 44100.0, 1000.0, 0.5f, 0.5f);
    // One NaN sits in the left channel and one infinity in the right, yet every output value must
    // still be finite.
    frame.left[100] = std::numeric_limits<float>::quiet_NaN();
    frame.right[200] = std::numeric_limits<float>::infinity();

    Outputs out (engine, -90.0f);
    engine.process (frame.left, frame.right, 0, out.a, out.b);
    for (const auto* curve : { &out.a, &out.b })
        for (auto v : *curve)
            ASSERT_TRUE (std::isfinite (v));

    const auto clean = sineFrame (8192, 44100.0, 1000.0, 0.5f, 0.5f);
    for (int i = 0; i < 40; ++i)
        engine.process (clean.left, clean.right, 0, out.a, out.b);
    // 1000 Hz is bin 8192 · 1000 / 44100 ≈ 185.8, between two bins, hence the radius of 3. Reading
    // above -7 dB shows the tonal curve rose back with the clean tone instead of staying where the
    // bad samples left it.
    EXPECT_GT (maxAround (out.b, 186, 3), -7.0f);
}

TEST (SpectrumEngine, LeavesOutputsOfTheWrongSizeAlone)
{
    SpectrumEngine engine;
    const auto frame = sineFrame (8192, 44100.0, 1000.0, 1.0f, 1.0f);
    std::vector<float> small (100, -50.0f), right (4097, -50.0f);
    // One wrong-sized output makes process leave both outputs alone, including the correctly sized
    // right one.
    engine.process (frame.left, frame.right, 0, small, right);
    EXPECT_EQ (small, std::vector<float> (100, -50.0f));
    EXPECT_EQ (right, std::vector<float> (4097, -50.0f));

    const std::vector<float> shortHistory (4096, 0.0f);
    std::vector<float> a (4097, -50.0f), b (4097, -50.0f);
    // A history shorter than the FFT size is refused as well, leaving the outputs as they were.
    engine.process (shortHistory, shortHistory, 0, a, b);
    EXPECT_EQ (a, std::vector<float> (4097, -50.0f));
}

TEST (SpectrumEngine, ProcessAllocatesNothingBeyondTheTransform)
{
    // The allocation counter is unavailable under a sanitizer, so the test is skipped there.
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "no allocation counter under a sanitizer";

    using Scope = tessaron::test::AllocationCounter::Scope;

    // FFTW, as the framework plans it for real input, takes a scratch buffer from the heap on
    // every transform; the engine itself must add nothing to that.
    juce::dsp::FFT bare (16);
    // A real-only forward transform of order 16 works in a buffer of 2 · 65536 floats.
    std::vector<float> scratch (2 * 65536, 0.25f);
    // The first transform runs outside the counting scope, so only the steady per-transform
    // allocations are counted.
    bare.performRealOnlyForwardTransform (scratch.data(), true);
    std::int64_t transformAllocations = 0, transformFrees = 0;
    {
        Scope scope;
        bare.performRealOnlyForwardTransform (scratch.data(), true);
        transformAllocations = scope.allocations();
        transformFrees = scope.frees();
    }

    SpectrumEngine engine;
    engine.setup (16, -90.0f);
    engine.setSmoothingMode (2);
    engine.channelMode = 2;
    engine.slopeDbPerOctave = 4.5f;
    engine.updateTiltTable();
    const auto frame = sineFrame (65536, 48000.0, 440.0, 0.5f, 0.25f);
    Outputs out (engine, -90.0f);
    engine.process (frame.left, frame.right, 0, out.a, out.b); // warm-up

    Scope scope;
    for (int i = 0; i < 3; ++i)
        engine.process (frame.left, frame.right, 17 * i, out.a, out.b);
    // Three process calls account for six transforms, two per call, and the engine may allocate
    // nothing beyond them.
    EXPECT_EQ (scope.allocations(), 6 * transformAllocations);
    EXPECT_EQ (scope.frees(), 6 * transformFrees);
    EXPECT_GT (maxOf (out.b), -85.0f); // the tone, averaged with the floor around it
}
