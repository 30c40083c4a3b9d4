/*
 * Checks TestSignalGenerator by building it through makeGenerator and rendering it into buffers
 * prefilled with 0.77, so any sample that generate leaves untouched stays visible. makeGenerator
 * prepares the generator at testRate, activates it, and sets its type, stereo mode and DC offset.
 * The tests cover the default level and frequency, how each stereo mode arranges the channels
 * (measured by correlation and per-channel mean), the quadrature phase, clamping of frequency and
 * sweep rate, phase wrapping, bus widths other than stereo, noise determinism, and the pink-noise
 * slope through an averaged FFT.
 */
#include "core/TestSignalGenerator.h"
#include "support/TestAudio.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    using TestAudio::testRate;

    TestSignalGenerator makeGenerator (int type, int stereo, float dcPercent = 0.0f)
    {
        TestSignalGenerator g;
        g.prepare (testRate);
        g.active = true;
        g.signalType = type;
        g.stereoMode = stereo;
        g.dcOffsetPercent = dcPercent;
        return g;
    }

    // The 0.77 prefill lets a test tell samples the generator wrote from samples it skipped.
    juce::AudioBuffer<float> render (TestSignalGenerator& g, int samples, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.77f, samples);
        g.generate (buffer);
        return buffer;
    }

    // Normalised zero-lag correlation of left against right: +1 when identical, -1 when inverted,
    // near 0 for quadrature or independent channels. It returns 0 when either channel is silent,
    // which avoids a division by zero.
    double correlation (const juce::AudioBuffer<float>& b)
    {
        double lr = 0, ll = 0, rr = 0;
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double l = b.getSample (0, i), r = b.getSample (1, i);
            lr += l * r; ll += l * l; rr += r * r;
        }
        return ll > 0 && rr > 0 ? lr / std::sqrt (ll * rr) : 0.0;
    }

    // The mean measures DC: a sine over whole cycles or zero-mean noise averages to about 0,
    // leaving the offset.
    float mean (const juce::AudioBuffer<float>& b, int channel)
    {
        double sum = 0;
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += b.getSample (channel, i);
        return (float) (sum / b.getNumSamples());
    }
}

TEST (TestSignalGenerator, DefaultsGiveAOneKilohertzSineAtMinusEighteen)
{
    auto g = makeGenerator (TestSignalGenerator::sine, TestSignalGenerator::mono);
    const auto b = render (g, 4800);
    // -18 dB is a peak of 10^(-18/20) = 10^-0.9, about 0.126.
    const float expectedPeak = std::pow (10.0f, -0.9f);
    EXPECT_NEAR (b.getMagnitude (0, 0, 4800), expectedPeak, 1e-4f);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (b.getSample (0, i), b.getSample (1, i));
    // The first sample is already one phase step in, so phase advances before the output is
    // computed.
    EXPECT_NEAR (b.getSample (0, 0), expectedPeak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 / testRate), 1e-6f);
}

struct StereoCase
{
    int type, stereo;
    float dc;
    double expectedCorrelation; // NAN: not checked
    // Expected means equal the DC percentage over 100; for example 5 % gives 0.05.
    float expectedMeanL, expectedMeanR;
};

// Lets gtest print a case in readable form when a parameterised test fails.
void PrintTo (const StereoCase& c, std::ostream* os)
{
    *os << "type " << c.type << ", stereo mode " << c.stereo << ", DC " << c.dc << " %";
}

class TestSignalStereo : public testing::TestWithParam<StereoCase> {};

TEST_P (TestSignalStereo, ArrangesChannels)
{
    const auto c = GetParam();
    auto g = makeGenerator (c.type, c.stereo, c.dc);
    const auto b = render (g, 48000);

    if (! std::isnan (c.expectedCorrelation))
    {
        EXPECT_NEAR (correlation (b), c.expectedCorrelation, 0.05);
    }
    EXPECT_NEAR (mean (b, 0), c.expectedMeanL, 0.01f);
    EXPECT_NEAR (mean (b, 1), c.expectedMeanR, 0.01f);

    // leftOnly must leave channel 1 at exactly 0 and rightOnly channel 0; every other mode skips
    // this check (-1).
    const int silentChannel = c.stereo == TestSignalGenerator::leftOnly ? 1
                            : c.stereo == TestSignalGenerator::rightOnly ? 0 : -1;
    if (silentChannel >= 0)
    {
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (b.getSample (silentChannel, i), 0.0f);
    }
}

// In the silence / antiPhase case, the right channel's DC is inverted along with the signal. Type
// 9 and stereo mode 6 lie outside the named values; the test checks only their channel means.
INSTANTIATE_TEST_SUITE_P (TypesModesAndOffsets, TestSignalStereo, testing::Values (
    StereoCase { TestSignalGenerator::sine,       TestSignalGenerator::mono,         0.0f,  1.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::sine,       TestSignalGenerator::antiPhase,    0.0f, -1.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::sine,       TestSignalGenerator::leftOnly,     5.0f,  NAN,  0.05f, 0.0f },
    StereoCase { TestSignalGenerator::sine,       TestSignalGenerator::rightOnly,    5.0f,  NAN,  0.0f,  0.05f },
    StereoCase { TestSignalGenerator::sine,       TestSignalGenerator::quadrature,   0.0f,  0.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::sweep,      TestSignalGenerator::mono,         0.0f,  1.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::whiteNoise, TestSignalGenerator::mono,         0.0f,  1.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::whiteNoise, TestSignalGenerator::decorrelated, 0.0f,  0.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::whiteNoise, TestSignalGenerator::quadrature,   0.0f,  0.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::pinkNoise,  TestSignalGenerator::antiPhase,    0.0f, -1.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::pinkNoise,  TestSignalGenerator::decorrelated, 0.0f,  0.0,  0.0f,  0.0f },
    StereoCase { TestSignalGenerator::silence,    TestSignalGenerator::mono,        10.0f,  NAN,  0.1f,  0.1f },
    StereoCase { TestSignalGenerator::silence,    TestSignalGenerator::antiPhase,   10.0f,  NAN,  0.1f, -0.1f },
    StereoCase { 9,                               TestSignalGenerator::mono,        -4.0f,  NAN, -0.04f, -0.04f },
    StereoCase { TestSignalGenerator::sine,       6,                                10.0f,  NAN,  0.0f,  0.0f }));

TEST (TestSignalGenerator, QuadratureIsMinusCosineOfThePhase)
{
    auto g = makeGenerator (TestSignalGenerator::sine, TestSignalGenerator::quadrature);
    g.levelDb = 0.0f;
    const auto b = render (g, 256);
    for (int i = 0; i < 256; ++i)
    {
        // At 0 dB the right channel is -cos of the phase after i + 1 steps, the same advance-first
        // phase as the default sine.
        const double phase = 2.0 * juce::MathConstants<double>::pi * 1000.0 * (i + 1) / testRate;
        EXPECT_NEAR (b.getSample (1, i), -std::cos (phase), 1e-5);
    }
}

TEST (TestSignalGenerator, ClampsFrequencyAndSweepRate)
{
    // A tone of f Hz crosses zero about 2f times per second, so 48000 samples give 40 crossings at
    // 20 Hz and 40000 at 20 kHz.
    auto countCrossings = [] (const juce::AudioBuffer<float>& b)
    {
        int n = 0;
        for (int i = 1; i < b.getNumSamples(); ++i)
            n += (b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f);
        return n;
    };

    auto low = makeGenerator (TestSignalGenerator::sine, TestSignalGenerator::mono);
    low.frequencyHz = 10.0f;
    EXPECT_NEAR (countCrossings (render (low, 48000)), 40, 1) << "10 Hz plays 20 Hz";

    auto high = makeGenerator (TestSignalGenerator::sine, TestSignalGenerator::mono);
    high.frequencyHz = 30000.0f;
    EXPECT_NEAR (countCrossings (render (high, 48000)), 40000, 2) << "30 kHz plays 20 kHz";

    auto sweep = makeGenerator (TestSignalGenerator::sweep, TestSignalGenerator::mono);
    sweep.sweepRate = 1.0f;
    render (sweep, 1);
    // From 20 Hz to 20 kHz is three decades, so 1 s/dec gives a 3-second sweep stepping linearly
    // by 19980 / (3 x testRate) Hz per sample.
    EXPECT_NEAR (sweep.sweepFrequency, 20.0 + 19980.0 / (3.0 * testRate), 1e-9) << "restarts at 20 Hz plus one increment";
    // The total is now 3 x testRate samples, which lands exactly on 20 kHz; one more sample wraps
    // back near 20 Hz.
    render (sweep, (int) (3 * testRate) - 1);
    EXPECT_NEAR (sweep.sweepFrequency, 20000.0, 1e-6);
    render (sweep, 1);
    EXPECT_LT (sweep.sweepFrequency, 21.0) << "at 1 s/dec the sweep restarts every 3 s";

    auto slow = makeGenerator (TestSignalGenerator::sweep, TestSignalGenerator::mono);
    slow.sweepRate = 100.0f;
    render (slow, 48000);
    // A rate of 100 is clamped to 60 s/dec, 180 s for the three decades. Counting 48000 samples as
    // one second, the frequency has reached 20 + 19980 / 180 = 131 Hz.
    EXPECT_NEAR (slow.sweepFrequency, 20.0 + 19980.0 / 180.0, 1e-6) << "limited to 60 s/dec";
}

TEST (TestSignalGenerator, PhaseStaysBoundedAboveNyquist)
{
    TestSignalGenerator g;
    g.prepare (1000.0); // 20 kHz at 1 kHz: a step of 40 pi
    g.active = true;
    g.frequencyHz = 20000.0f;
    render (g, 100);
    // The phase must stay in [0, 2π) even when a single step spans many cycles.
    EXPECT_GE (g.phase, 0.0);
    EXPECT_LT (g.phase, juce::MathConstants<double>::twoPi);
}

TEST (TestSignalGenerator, OtherBusWidths)
{
    auto g = makeGenerator (TestSignalGenerator::sine, TestSignalGenerator::mono);
    const auto mono = render (g, 480, 1);
    EXPECT_GT (mono.getMagnitude (0, 0, 480), 0.1f);

    // Channels beyond the second are cleared to 0, not left at the 0.77 prefill.
    const auto quad = render (g, 480, 4);
    EXPECT_EQ (quad.getMagnitude (2, 0, 480), 0.0f);
    EXPECT_EQ (quad.getMagnitude (3, 0, 480), 0.0f);

    // An inactive generator leaves the buffer untouched.
    g.active = false;
    const auto untouched = render (g, 16);
    EXPECT_EQ (untouched.getSample (0, 0), 0.77f);
}

TEST (TestSignalGenerator, NoiseIsDeterministicAndResetKeepsItGoing)
{
    auto a = makeGenerator (TestSignalGenerator::whiteNoise, TestSignalGenerator::mono);
    auto b = makeGenerator (TestSignalGenerator::whiteNoise, TestSignalGenerator::mono);
    const auto first = render (a, 64);
    // Two fresh generators produce identical noise, so the noise source starts from a fixed state.
    const auto same = render (b, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (first.getSample (0, i), same.getSample (0, i));

    a.reset();
    const auto next = render (a, 64);
    // reset does not restart the noise sequence.
    EXPECT_NE (next.getSample (0, 0), first.getSample (0, 0)) << "the noise goes on where it left off";

    float low = 0.0f, high = 0.0f;
    auto full = makeGenerator (TestSignalGenerator::whiteNoise, TestSignalGenerator::mono);
    full.levelDb = 0.0f;
    const auto noise = render (full, 48000);
    for (int i = 0; i < 48000; ++i)
    {
        low = std::min (low, noise.getSample (0, i));
        high = std::max (high, noise.getSample (0, i));
    }
    // At 0 dB, white noise stays within [-1, 1).
    EXPECT_GE (low, -1.0f);
    EXPECT_LT (high, 1.0f);
}

TEST (TestSignalGenerator, PinkNoiseFallsAboutThreeDecibelsPerOctave)
{
    auto g = makeGenerator (TestSignalGenerator::pinkNoise, TestSignalGenerator::mono);
    g.levelDb = 0.0f;
    const int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> power ((size_t) size / 2, 0.0);
    // Twice the FFT size, as JUCE's frequency-only transform needs for its working space.
    std::vector<float> frame ((size_t) size * 2);

    for (int f = 0; f < 200; ++f)
    {
        const auto b = render (g, size, 1);
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
        {
            // A Hann window reduces leakage between bins, which would otherwise flatten the slope.
            const float window = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) size);
            frame[(size_t) i] = b.getSample (0, i) * window;
        }
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }

    auto bandDb = [&] (double lowHz)
    {
        // At 48 kHz a bin is about 11.7 Hz, so the octave from 100 Hz covers bins 8 to 16.
        const double binHz = testRate / size;
        double sum = 0;
        int count = 0;
        for (int k = (int) (lowHz / binHz); k < (int) (2 * lowHz / binHz); ++k, ++count)
            sum += power[(size_t) k];
        return 10.0 * std::log10 (sum / count);
    };

    // Compares neighbouring octaves from 100 Hz up to 3200–6400 Hz against 6400–12800 Hz; pink
    // noise should lose about 3 dB per octave, within ±0.6.
    for (double f = 100.0; f < 6400.0; f *= 2.0)
        EXPECT_NEAR (bandDb (f) - bandDb (2.0 * f), 3.0, 0.6) << "octave starting at " << f << " Hz";
}
