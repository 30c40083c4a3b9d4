#include "SpectrumTestRig.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "ui/SettingsAccessors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tessaron::test::SpectrumRig;

// What a change of the level range leaves on the screen. Each picture is written as a PNG
// into the test-output folder; the checks read the level of the highest curve pixel in each
// plot column from it.
namespace
{
    constexpr float toneHz = 1000.0f;

    // The same value for a sample index on both channels: the rig asks channel by channel.
    float noiseAt (long long index)
    {
        auto x = (juce::uint64) index * 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        x ^= x >> 31;
        return (float) ((double) (x >> 11) / 9007199254740992.0 * 2.0 - 1.0);
    }

    // Noise near -70 dB a bin at N 8192 (its held maxima near -60 dB) under a -20 dB tone.
    float quietNoiseAndTone (long long i, int)
    {
        const auto tone = 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) i / 48000.0);
        return tone + 0.0173f * noiseAt (i);
    }

    /** The level of the highest pixel that the curves paint in each column of the plot (NaN
        where they paint none), from the difference between the picture and the same view with
        its traces hidden. */
    std::vector<float> curveTops (SpectrumAnalyzer& view, const juce::Image& picture)
    {
        view.setPrimaryVisible (false);
        view.setSecondaryVisible (false);
        const auto bare = uitest::render (view);
        view.setPrimaryVisible (true);
        view.setSecondaryVisible (true);

        const auto plot = view.getPlotArea().toNearestInt();
        const auto& axis = view.getAxis();
        std::vector<float> tops;

        for (int x = plot.getX(); x < plot.getRight(); ++x)
        {
            auto level = std::numeric_limits<float>::quiet_NaN();

            for (int y = plot.getY(); y < plot.getBottom(); ++y)
            {
                if (! uitest::near (picture.getPixelAt (x, y), bare.getPixelAt (x, y), 24))
                {
                    const auto fraction = ((float) y + 0.5f - view.getPlotArea().getY()) / view.getPlotArea().getHeight();
                    level = axis.maxDb - fraction * (axis.maxDb - axis.minDb);
                    break;
                }
            }

            tops.push_back (level);
        }

        return tops;
    }

    /** Share of the columns from 300 Hz to 20 kHz, away from the tone, whose highest curve
        pixel lies between the two levels. */
    double shareWithin (const SpectrumAnalyzer& view, const std::vector<float>& tops, float lowDb, float highDb)
    {
        const auto plot = view.getPlotArea();
        int counted = 0, near = 0;

        for (size_t i = 0; i < tops.size(); ++i)
        {
            const auto f = view.getAxis().xToFrequency ((float) i + 0.5f, plot.getWidth());
            if (f < 300.0f || f > 20000.0f || (f > 0.6f * toneHz && f < 1.6f * toneHz))
                continue;

            ++counted;
            if (tops[i] > lowDb && tops[i] < highDb)
                ++near;
        }

        return counted > 0 ? (double) near / counted : 0.0;
    }

    float levelAt (const SpectrumAnalyzer& view, const std::vector<float>& tops, float frequency)
    {
        const auto x = view.getAxis().frequencyToX (frequency, view.getPlotArea().getWidth());
        auto best = -std::numeric_limits<float>::infinity();

        // The tone's column and its neighbours: the curve peaks within a pixel of it.
        for (int i = (int) x - 2; i <= (int) x + 2; ++i)
            if (i >= 0 && i < (int) tops.size() && std::isfinite (tops[(size_t) i]))
                best = std::max (best, tops[(size_t) i]);

        return best;
    }

    void run (SpectrumRig& rig, int ticks)
    {
        for (int t = 0; t < ticks; ++t)
            rig.tick (768, quietNoiseAndTone);
    }
}

// Under a floor of -40 dB every quieter bin reads -40. Once the floor is lowered those bins
// must show the signal, not the old floor: neither the held peaks nor, with a slow decay, the
// live traces may keep a line at -40 dB.
TEST (SpectrumLevelRange, WideningTheRangeLeavesNoLineAtTheOldFloor)
{
    tessaron::test::TempHome home;

    struct Case { const char* name; bool hold; float decay; int smoothing; };
    const Case cases[] {
        { "spectrum-widened-hold", true, 0.95f, 0 },
        { "spectrum-widened-hold-smoothed", true, 0.95f, 1 },
        { "spectrum-widened-slow-decay", false, 0.99f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumRig rig;
        auto& view = rig.view;
        view.setCurveDecay (c.decay);
        view.setSmoothingMode (c.smoothing);
        view.setPeakHold (c.hold);
        view.setLevelRange (-40.0f, 3.0f);
        run (rig, 20);

        view.setPeakHold (c.hold); // the hold is reset, then left to fill
        run (rig, 100);
        const auto narrow = uitest::render (view);
        uitest::savePng (narrow, juce::String (c.name) + "-before");
        const auto narrowTops = curveTops (view, narrow);
        ASSERT_GT (shareWithin (view, narrowTops, -42.0f, -38.0f), 0.9) << "the quiet bins sit on the floor";
        const auto toneLevel = levelAt (view, narrowTops, toneHz);

        view.setLevelRange (-90.0f, 3.0f);
        run (rig, 6); // two hops
        const auto wide = uitest::render (view);
        uitest::savePng (wide, c.name);
        const auto tops = curveTops (view, wide);

        EXPECT_LT (shareWithin (view, tops, -42.0f, -38.0f), 0.05) << "a line at the old floor";
        EXPECT_GT (shareWithin (view, tops, -80.0f, -48.0f), 0.9) << "the quiet bins show their level";
        // Smoothing averages levels in dB, so there the tone's level depends on the floor too.
        if (c.smoothing == 0)
            EXPECT_NEAR (levelAt (view, tops, toneHz), toneLevel, 1.0f) << "the tone is measured again";
    }
}

// A higher floor keeps what is held; a lower one starts the curves and the hold afresh at
// it, and the hold fills again with what is measured.
TEST (SpectrumLevelRange, OnlyALowerFloorStartsTheCurvesAfresh)
{
    SpectrumRig rig;
    auto& view = rig.view;
    view.setPeakHold (true);
    run (rig, 60);

    const auto& held = view.getPeaks().peakPrimary;
    const auto toneBin = (size_t) std::lround (toneHz / (48000.0f / 8192.0f));
    const auto quietBin = (size_t) std::lround (5000.0f / (48000.0f / 8192.0f));
    const auto tonePeak = held[toneBin];
    const auto quietPeak = held[quietBin];
    ASSERT_NEAR (tonePeak, -20.0f, 1.5f);
    ASSERT_LT (quietPeak, -45.0f);

    view.setLevelRange (-40.0f, 3.0f);
    view.setLevelRange (-40.0f, -6.0f);
    EXPECT_FLOAT_EQ (held[toneBin], tonePeak);
    EXPECT_FLOAT_EQ (held[quietBin], quietPeak);

    run (rig, 12); // the quiet bins now read -40
    ASSERT_NEAR (held[quietBin], -40.0f, 0.01f);
    view.setLevelRange (-100.0f, 3.0f);
    EXPECT_FLOAT_EQ (held[quietBin], -100.0f);
    EXPECT_FLOAT_EQ (held[toneBin], -100.0f);
    EXPECT_FLOAT_EQ (view.getTargetPrimary()[quietBin], -100.0f);

    run (rig, 6);
    EXPECT_LT (held[quietBin], -45.0f);
    EXPECT_GT (held[quietBin], -90.0f);
    EXPECT_NEAR (held[toneBin], tonePeak, 0.5f);
}

// A settings file whose top lies below its floor: the spectrum opens with a usable range,
// its traces and level labels on the screen.
TEST (SpectrumLevelRange, AStoredTopBelowTheFloorStillShowsTracesAndLabels)
{
    tessaron::test::TempHome home;
    const auto file = ScopedSettings::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"minDb\" val=\"-90.0\"/>\n"
                                       "  <VALUE name=\"maxDb\" val=\"-200.0\"/>\n"
                                       "</PROPERTIES>\n"));

    SpectrumRig rig;
    auto& view = rig.view;
    loadSpectrumDefaults (view);
    EXPECT_LT (view.getMinDb() + 12.0f, view.getMaxDb()) << "at least the span the controls allow";

    run (rig, 30);
    const auto picture = uitest::render (view);
    uitest::savePng (picture, "spectrum-stored-top-below-floor");

    const auto tops = curveTops (view, picture);
    const auto plot = view.getPlotArea();
    int inside = 0;
    for (const auto level : tops)
        if (level < view.getMaxDb() - 1.0f && level > view.getMinDb() + 1.0f)
            ++inside;
    EXPECT_GT (inside, (int) tops.size() / 2) << "the trace lies inside the plot";

    // The level labels stand left of the plot.
    const auto labels = juce::Rectangle<int> (0, (int) plot.getY(), (int) plot.getX() - 4, (int) plot.getHeight());
    const auto background = picture.getPixelAt (2, (int) plot.getCentreY());
    const auto labelPixels = labels.getWidth() * labels.getHeight() - uitest::countPixels (picture, background, 8, labels);
    EXPECT_GT (labelPixels, 100);
}
