/*
 * Tests the stereo analysis helpers on a fixed history whose length equals
 * OctaveCorrelation::fftSize: broadband correlation and its smoothing, per-octave correlation with
 * band edges and time constants, the polar direction histogram, the section layout, and Lissajous
 * fading and plotting. One test checks the octave results against a Python script run with
 * /usr/bin/python3, exchanging raw float files and a JSON array. Signals come from small
 * generators (noise, sine, silence) indexed by sample number, so left and right can be built from
 * the same function.
 */
#include "views/meters/LissajousPersistence.h"
#include "views/meters/OctaveCorrelation.h"
#include "views/meters/PolarHistogram.h"
#include "views/meters/StereoCorrelation.h"
#include "views/meters/StereoMeteringLayout.h"

#include "ui/Theme.h"
#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    // Every History holds exactly one analysis frame, so the whole frame is analysed with no
    // wrap-around.
    constexpr int size = OctaveCorrelation::fftSize;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** A full history, oldest sample first (write position 0). */
    struct History
    {
        History (std::function<float (int)> l, std::function<float (int)> r)
            : left ((size_t) size), right ((size_t) size)
        {
            for (int i = 0; i < size; ++i)
            {
                left[(size_t) i] = l (i);
                right[(size_t) i] = r (i);
            }
        }

        // A write position of 0 means the sample at index 0 is the oldest.
        StereoHistory view() const { return { left.data(), right.data(), size, 0 }; }

        std::vector<float> left, right;
    };

    // Each seed gives a fixed sequence uniform in [-1, 1). The samples live in a shared vector, so
    // copies of the returned function read the same values.
    std::function<float (int)> noise (int seed)
    {
        auto samples = std::make_shared<std::vector<float>>();
        juce::Random random (seed);
        for (int i = 0; i < size; ++i)
            samples->push_back (random.nextFloat() * 2.0f - 1.0f);
        // The index must be in 0..size-1; the vector holds exactly size samples.
        return [samples] (int i) { return (*samples)[(size_t) i]; };
    }

    std::function<float (int)> sine (double hz, double rate, double phase = 0.0, double amplitude = 0.5)
    {
        return [=] (int i) { return (float) (amplitude * std::sin (twoPi * hz * i / rate + phase)); };
    }

    const auto silence = [] (int) { return 0.0f; };
}

TEST (StereoCorrelation, IdenticalInvertedAndOneSilentChannel)
{
    const auto n = noise (1);
    EXPECT_NEAR (stereoCorrelation (History (n, n).view()), 1.0f, 1e-6f);
    EXPECT_NEAR (stereoCorrelation (History (n, [n] (int i) { return -n (i); }).view()), -1.0f, 1e-6f);
    // A channel of zeros has zero variance, and the correlation reports exactly 0 rather than a
    // NaN.
    EXPECT_EQ (stereoCorrelation (History (n, silence).view()), 0.0f);
    EXPECT_EQ (stereoCorrelation (History (silence, silence).view()), 0.0f);
    // Independent noise over one frame only comes near 0, hence the 0.05 tolerance.
    EXPECT_NEAR (stereoCorrelation (History (n, noise (2)).view()), 0.0f, 0.05f);

    // Smoothing is per tick: 0.15 of the way each time; non-finite values count as 0.
    EXPECT_FLOAT_EQ (smoothCorrelation (0.0f, 1.0f), 0.15f);
    // A NaN previous value counts as 0, so the result is 0 + 0.15 * (1 - 0).
    EXPECT_FLOAT_EQ (smoothCorrelation (std::nanf (""), 1.0f), 0.15f);
    // A NaN target counts as 0: 1 + 0.15 * (0 - 1) = 0.85.
    EXPECT_FLOAT_EQ (smoothCorrelation (1.0f, std::nanf ("")), 0.85f);
}

TEST (OctaveCorrelation, BandBinsAndTimeConstants)
{
    // Bin indices at 44100 Hz. The top band's upper edge would lie past Nyquist, so it is cut to
    // bin 4096.
    const auto top = OctaveCorrelation::bandBins (9, 44100.0);
    EXPECT_EQ (top.lo, 2102);
    EXPECT_EQ (top.hi, 4096) << "cut at the Nyquist bin";
    const auto bottom = OctaveCorrelation::bandBins (0, 48000.0);
    EXPECT_EQ (bottom.lo, 4);
    EXPECT_EQ (bottom.hi, 8);
    // At 768 kHz the lowest band's lower edge would round to bin 0, the DC bin, so it is raised to
    // 1.
    EXPECT_EQ (OctaveCorrelation::bandBins (0, 768000.0).lo, 1) << "never the DC bin";

    // Time constants are 6 / centre frequency for the 31.5 Hz and 63 Hz bands. From band 2 on, a
    // 0.05 s floor applies.
    EXPECT_NEAR (OctaveCorrelation::timeConstant (0), 6.0f / 31.5f, 1e-6f);
    EXPECT_NEAR (OctaveCorrelation::timeConstant (1), 6.0f / 63.0f, 1e-6f);
    EXPECT_EQ (OctaveCorrelation::timeConstant (2), 0.05f);
    EXPECT_EQ (OctaveCorrelation::timeConstant (9), 0.05f);

    OctaveCorrelation octaves;
    double sum = 0.0;
    for (int i = 0; i < size; ++i)
        sum += octaves.getWindow()[i];
    // The analysis window's samples must sum to 8192, within 0.05.
    EXPECT_NEAR (sum, 8192.0, 0.05);
}

TEST (OctaveCorrelation, SinesInvertedShiftedAndDelayed)
{
    OctaveCorrelation octaves;
    std::array<float, OctaveCorrelation::numBands> bands {};
    const double rate = 48000.0;

    for (int b = 0; b < OctaveCorrelation::numBands; ++b)
    {
        const auto fc = (double) OctaveCorrelation::centres[(size_t) b];
        SCOPED_TRACE (fc);

        octaves.analyse (History (sine (fc, rate), sine (fc, rate)).view(), rate, bands);
        EXPECT_NEAR (bands[(size_t) b], 1.0f, 1e-3f);
        octaves.analyse (History (sine (fc, rate), sine (fc, rate, juce::MathConstants<double>::pi)).view(), rate, bands);
        EXPECT_NEAR (bands[(size_t) b], -1.0f, 1e-3f);

        // A quarter period apart: 0, except where too few cycles fit the frame to separate them.
        if (b >= 2)
        {
            octaves.analyse (History (sine (fc, rate), sine (fc, rate, juce::MathConstants<double>::halfPi)).view(), rate, bands);
            EXPECT_NEAR (bands[(size_t) b], 0.0f, 0.02f);
        }
    }

    // Silence on one side gives 0 in every band.
    octaves.analyse (History (noise (3), silence).view(), rate, bands);
    for (auto v : bands)
        EXPECT_EQ (v, 0.0f);
}

TEST (OctaveCorrelation, DelayedSineMatchesAFloat64Reference)
{
    const juce::File python ("/usr/bin/python3");
    const auto script = tessaron::test::testSourceDir().getChildFile ("views/tools/check_octave_correlation.py");
    // The test stops if either python3 or the reference script is missing.
    ASSERT_TRUE (python.existsAsFile());
    ASSERT_TRUE (script.existsAsFile());

    OctaveCorrelation octaves;
    struct Case { double rate, hz, delaySamples; int band; };
    const Case cases[] { { 48000.0, 1000.0, 7.0, 5 }, { 44100.0, 250.0, 37.0, 3 }, { 96000.0, 4000.0, 3.0, 7 }, { 48000.0, 16000.0, 1.0, 9 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        const auto tau = c.delaySamples / c.rate;
        // A phase of -2 * pi * f * tau delays the right channel by delaySamples. The band holding
        // f should then read cos(2 * pi * f * tau). For example, 7 samples at 48 kHz and 1000 Hz
        // give tau of about 0.1458 ms and cos(0.916), about 0.609.
        const History history (sine (c.hz, c.rate) , sine (c.hz, c.rate, -twoPi * c.hz * tau));

        // Each case gets a fresh temporary folder, so earlier cases never leave input for a later
        // one.
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-octave", "");
        ASSERT_TRUE (folder.createDirectory());
        folder.getChildFile ("case.json").replaceWithText ("{\"sampleRate\": " + juce::String (c.rate) + "}");
        // The script reads the channels as raw 32-bit floats with no header, in the machine's own
        // byte order.
        folder.getChildFile ("left.f32").replaceWithData (history.left.data(), history.left.size() * sizeof (float));
        folder.getChildFile ("right.f32").replaceWithData (history.right.data(), history.right.size() * sizeof (float));

        juce::ChildProcess checker;
        ASSERT_TRUE (checker.start (juce::StringArray { python.getFullPathName(), script.getFullPathName(), folder.getFullPathName() },
                                    juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Output is read before waiting for the process to finish. stdout and stderr are combined,
        // so an error message shows in the failure text.
        const auto output = checker.readAllProcessOutput();
        ASSERT_TRUE (checker.waitForProcessToFinish (60000));
        ASSERT_EQ (checker.getExitCode(), 0u) << output;
        folder.deleteRecursively();

        const auto expected = juce::JSON::parse (output);
        ASSERT_TRUE (expected.isArray()) << output;
        // The script must print a JSON array with exactly one value per band.
        ASSERT_EQ (expected.size(), OctaveCorrelation::numBands);

        std::array<float, OctaveCorrelation::numBands> bands {};
        octaves.analyse (history.view(), c.rate, bands);

        for (int b = 0; b < OctaveCorrelation::numBands; ++b)
            EXPECT_NEAR (bands[(size_t) b], (float) (double) expected[b], 2e-3f) << "band " << b;

        EXPECT_NEAR (bands[(size_t) c.band], std::cos (twoPi * c.hz * tau), 0.01);
    }
}

TEST (OctaveCorrelation, SmoothingSettlesPerBandAndIgnoresNonFinite)
{
    std::array<float, OctaveCorrelation::numBands> shown {};
    std::array<float, OctaveCorrelation::numBands> target {};
    target.fill (1.0f);
    target[4] = std::nanf ("");

    // One time constant of the 31.5 Hz band.
    OctaveCorrelation::smooth (shown, target, 6.0f / 31.5f);
    // After a time step equal to the band's own time constant, the displayed value moves 1 - e^-1
    // of the way to its target.
    EXPECT_NEAR (shown[0], 1.0f - std::exp (-1.0f), 1e-5f);
    // Band 2 uses its 0.05 s constant, so the same step moves it further: 1 - exp(-0.19 / 0.05).
    EXPECT_NEAR (shown[2], 1.0f - std::exp (-6.0f / 31.5f / 0.05f), 1e-5f);
    // A NaN target is read as 0, so band 4 stays at 0.
    EXPECT_EQ (shown[4], 0.0f);

    shown[3] = std::nanf ("");
    OctaveCorrelation::smooth (shown, target, -1.0f);
    EXPECT_EQ (shown[3], 0.0f) << "a poisoned value restarts from 0";
}

TEST (PolarHistogram, DirectionsLandInTheirBins)
{
    const double rate = 48000.0;
    struct Case { const char* name; std::function<float (int)> l, r; std::vector<int> bins; };
    const auto s = sine (440.0, rate);
    const Case cases[] {
        { "mono", s, s, { 60 } },
        { "left", s, silence, { 90 } },
        { "right", silence, s, { 30 } },
        { "anti-phase", s, [s] (int i) { return -s (i); }, { 0, 120 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 1024 is the second argument passed to PolarHistogram::analyse in each case.
        const auto bins = PolarHistogram::analyse (History (c.l, c.r).view(), 1024);
        float peak = 0.0f;

        for (int i = 0; i < PolarHistogram::numBins; ++i)
        {
            const auto expected = std::find (c.bins.begin(), c.bins.end(), i) != c.bins.end();
            EXPECT_EQ (bins[(size_t) i] > 0.0f, expected) << "bin " << i;
            peak = std::max (peak, bins[(size_t) i]);
        }

        EXPECT_FLOAT_EQ (peak, 1.0f) << "normalised whatever the level";
    }

    const auto quiet = PolarHistogram::analyse (History (silence, silence).view(), 1024);
    // Silence leaves every bin at 0; the peak normalisation does not divide by zero here.
    EXPECT_EQ (*std::max_element (quiet.begin(), quiet.end()), 0.0f);

    PolarHistogram::Bins shown {};
    PolarHistogram::Bins target {};
    target[60] = 1.0f;
    PolarHistogram::smooth (shown, target, 0.12f);
    // A step of 0.12 moves bin 60 by 1 - e^-1, so 0.12 is one time constant for the polar bins.
    EXPECT_NEAR (shown[60], 1.0f - std::exp (-1.0f), 1e-6f);
}

TEST (StereoMeteringLayout, SectionsAndSquare)
{
    const auto layout = StereoMeteringLayout::compute (200, 300);
    // At 200 x 300 the sections are 142, 62 and 96 high. The goniometer square is 122 wide,
    // centred horizontally ((200 - 122) / 2 = 39) and 20 pixels below the section top.
    EXPECT_EQ (layout.goniometerArea, (juce::Rectangle<int> (0, 0, 200, 142)));
    EXPECT_EQ (layout.correlationArea, (juce::Rectangle<int> (0, 142, 200, 62)));
    EXPECT_EQ (layout.octaveArea, (juce::Rectangle<int> (0, 204, 200, 96)));
    EXPECT_EQ (layout.goniometerSquare, (juce::Rectangle<int> (39, 20, 122, 122)));

    // Tall and narrow: the goniometer is as tall as the panel is wide.
    EXPECT_EQ (StereoMeteringLayout::compute (180, 700).goniometerArea.getHeight(), 180);

    // Short: a 60-pixel goniometer stays, the octave section shrinks first.
    const auto shortPanel = StereoMeteringLayout::compute (200, 150);
    EXPECT_EQ (shortPanel.goniometerArea.getHeight(), 60);
    EXPECT_EQ (shortPanel.correlationArea.getHeight(), 62);
    // 150 - 60 - 62 leaves 28 pixels for the octave section.
    EXPECT_EQ (shortPanel.octaveArea.getHeight(), 28);
    EXPECT_EQ (StereoMeteringLayout::compute (200, 100).octaveArea.getHeight(), 0);
    // At 100 high the octave section is gone, and the 60-pixel goniometer holds a 40-pixel square,
    // 20 less than its height.
    EXPECT_EQ (StereoMeteringLayout::compute (200, 100).goniometerSquare.getWidth(), 40);
}

TEST (LissajousPersistence, FadeReachesAnyBackgroundFromAnyValue)
{
    // The plain integer blend stalls up to 10 levels off (a channel of 15 at 7).
    for (int background = 0; background < 256; ++background)
    {
        for (int start = 0; start < 256; ++start)
        {
            auto v = (juce::uint8) start;
            int ticks = 0;
            // Every pair of background and start value, 0..255 each, must reach the background
            // within 40 ticks.
            for (; ticks < 40 && v != background; ++ticks)
                v = LissajousPersistence::fadeChannel (v, (juce::uint8) background, false);
            ASSERT_EQ (v, background) << "from " << start;
            EXPECT_EQ (LissajousPersistence::fadeChannel (v, (juce::uint8) background, false), background) << "and stays";
        }
    }
}

TEST (LissajousPersistence, FadeReachesTheBackgroundInEveryTheme)
{
    const uitest::ThemeGuard guard;

    for (int theme = 0; theme < 3; ++theme)
    {
        setTheme (theme);
        const juce::Colour background (Theme::windowBackground);
        const auto pixel = background.getPixelARGB();

        for (const auto channel : { pixel.getRed(), pixel.getGreen(), pixel.getBlue() })
        {
            for (int start = 0; start < 256; ++start)
            {
                auto v = (juce::uint8) start;
                for (int tick = 0; tick < 60; ++tick)
                    v = LissajousPersistence::fadeChannel (v, channel, false);
                EXPECT_EQ (v, channel) << "theme " << theme << " from " << start;
            }
        }

        // With the third argument true, a channel of 255 fading toward 255 stays 255.
        EXPECT_EQ (LissajousPersistence::fadeChannel (255, 255, true), 255) << "an opaque image stays opaque";
    }

    // Far from the background it is the plain blend: background at alpha 38 over the pixel.
    EXPECT_EQ (LissajousPersistence::fadeChannel (200, 26, false), ((26 * 38 + 127) >> 8) + ((200 * 218) >> 8));
}

TEST (LissajousPersistence, ChannelsDrawTheirDiagonals)
{
    const uitest::ThemeGuard guard;
    setTheme (0);
    const juce::Colour background (Theme::windowBackground);
    const juce::Colour green (Theme::accentGreen);
    const auto s = sine (440.0, 48000.0, 0.0, 0.9);

    const auto tinted = [&] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y) != background; };

    juce::Image left (juce::Image::ARGB, 100, 100, true);
    left.clear (left.getBounds(), background);
    LissajousPersistence::plot (left, History (s, silence).view(), 1024, green);
    // With the right channel silent, a left-only sine draws the diagonal from the lower left to
    // the upper right.
    EXPECT_TRUE (tinted (left, 70, 30)) << "upper right";
    EXPECT_TRUE (tinted (left, 30, 70)) << "lower left";
    EXPECT_FALSE (tinted (left, 30, 30));

    juce::Image mono (juce::Image::ARGB, 100, 100, true);
    mono.clear (mono.getBounds(), background);
    LissajousPersistence::plot (mono, History (s, s).view(), 1024, green);
    // Identical channels draw a vertical line through the centre column.
    EXPECT_TRUE (tinted (mono, 50, 20)) << "mono is vertical";
    EXPECT_FALSE (tinted (mono, 20, 50));

    // Samples far outside the square draw nothing and never overflow the pixel index.
    juce::Image huge (juce::Image::ARGB, 100, 100, true);
    huge.clear (huge.getBounds(), background);
    LissajousPersistence::plot (huge, History ([] (int) { return 3.0e38f; }, [] (int) { return -3.0e38f; }).view(), 1024, green);
    // Samples near the float limit must leave all 10,000 pixels at the background colour.
    EXPECT_EQ (uitest::countPixels (huge, background, 0), 100 * 100);
}
