/*
 * Unit checks of SpectrumAnalyzer's settings: guide-line slots, value clamps, how FFT order and
 * overlap give hop size, level and frequency ranges, the peak-hold reset, audition forwarding and
 * editor-facing members. Every test builds its own view, so no state is shared between tests. Only
 * the range and peak-hold tests use SpectrumRig, which feeds sine blocks and runs ticks without a
 * message loop.
 */
#include "SpectrumTestRig.h"

#include <gtest/gtest.h>

using tessaron::test::SpectrumRig;

namespace
{
    // Checks the defaults of a newly created guide line: the given label and colour, enabled, a
    // slope of 0 and an anchor of -30 dB.
    void expectFreshLine (const SpectrumAnalyzer& view, int index, const char* label, juce::uint32 colour)
    {
        EXPECT_EQ (view.getLabel (index), label);
        EXPECT_TRUE (view.isEnabled (index));
        EXPECT_FLOAT_EQ (view.getSlope (index), 0.0f);
        EXPECT_FLOAT_EQ (view.getAnchorDb (index), -30.0f);
        EXPECT_EQ (view.getColour (index).getARGB(), colour);
    }
}

TEST (SpectrumSettings, GuideLineSlotsGrowShrinkAndShift)
{
    SpectrumAnalyzer view;
    // A new view starts with four lines; the first is "Flat" and the fourth is disabled.
    ASSERT_EQ (view.getCount(), 4);
    EXPECT_EQ (view.getLabel (0), "Flat");
    EXPECT_FALSE (view.isEnabled (3));

    // The count is clamped to at most 6. The new slots get numbered labels and their own colours,
    // and addLine returns -1 when no slot is free.
    view.setCount (9);
    EXPECT_EQ (view.getCount(), 6);
    expectFreshLine (view, 4, "Line 5", 0xff44aaaa);
    expectFreshLine (view, 5, "Line 6", 0xff8888aa);
    EXPECT_EQ (view.addLine(), -1);

    view.setCount (-2);
    EXPECT_EQ (view.getCount(), 0);
    EXPECT_EQ (view.addLine(), 0);
    expectFreshLine (view, 0, "Line 1", 0xff4488aa);

    SpectrumAnalyzer defaults;
    // Removing index 0 shifts Pink, Beige and Red down to 0..2. The vacated slot 3 is refilled
    // with fresh defaults for that slot number: enabled, with its own label and colour.
    defaults.removeLine (0);
    EXPECT_EQ (defaults.getCount(), 3);
    EXPECT_EQ (defaults.getLabel (0), "Pink");
    EXPECT_EQ (defaults.getLabel (1), "Beige");
    EXPECT_EQ (defaults.getLabel (2), "Red");
    EXPECT_EQ (defaults.getReferenceLine (3).label, "Line 4");
    EXPECT_TRUE (defaults.getReferenceLine (3).enabled);
    EXPECT_EQ (defaults.getReferenceLine (3).colour.getARGB(), 0xffaa4488u);
    // An index at or beyond the count is ignored.
    defaults.removeLine (3); // beyond the count
    EXPECT_EQ (defaults.getCount(), 3);

    defaults.setSlope (0, 20.0f);
    // A slope of 20 clamps to 12.
    EXPECT_FLOAT_EQ (defaults.getSlope (0), 12.0f);
    // Out-of-range indices are ignored by setters, and getters return fallbacks: colour
    // 0xff808080, an empty label and an anchor of 0 dB.
    defaults.setSlope (7, 1.0f);
    EXPECT_EQ (defaults.getColour (7).getARGB(), 0xff808080u);
    EXPECT_EQ (defaults.getLabel (-1), "");
    EXPECT_FLOAT_EQ (defaults.getAnchorDb (5), 0.0f);
    defaults.setAnchorDb (1, -55.5f);
    defaults.setLabel (1, "Mine");
    EXPECT_FLOAT_EQ (defaults.getAnchorDb (1), -55.5f);
    EXPECT_EQ (defaults.getLabel (1), "Mine");
}

TEST (SpectrumSettings, ClampsAndStoredValues)
{
    SpectrumAnalyzer view;

    // Each case pairs a setter with a getter and an expected value. All cases run in order on one
    // view, so later cases see the state of earlier ones. Out-of-range channel mode 7 falls back
    // to 0, while fill and smoothing modes are stored exactly as given.
    struct Case { std::function<void()> set; std::function<float()> get; float expected; };
    const Case cases[] {
        { [&] { view.setOverlapFactor (1); },   [&] { return (float) view.getOverlapFactor(); }, 2.0f },
        { [&] { view.setOverlapFactor (100); }, [&] { return (float) view.getOverlapFactor(); }, 64.0f },
        { [&] { view.setBrightness (3.0f); },   [&] { return view.getBrightness(); }, 2.0f },
        { [&] { view.setCurveDecay (-1.0f); },  [&] { return view.getCurveDecay(); }, 0.0f },
        { [&] { view.setSlopeDb (-12.0f); },    [&] { return view.getSlopeDb(); }, -9.0f },
        { [&] { view.setFftOrder (20); },       [&] { return (float) view.getFftOrder(); }, 16.0f },
        { [&] { view.setFftOrder (3); },        [&] { return (float) view.getFftOrder(); }, 8.0f },
        { [&] { view.setChannelMode (7); },     [&] { return (float) view.getChannelMode(); }, 0.0f },
        { [&] { view.setChannelMode (2); },     [&] { return (float) view.getChannelMode(); }, 2.0f },
        { [&] { view.setFillMode (9); },        [&] { return (float) view.getFillMode(); }, 9.0f },
        { [&] { view.setSmoothingMode (7); },   [&] { return (float) view.getSmoothingMode(); }, 7.0f },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        cases[i].set();
        EXPECT_FLOAT_EQ (cases[i].get(), cases[i].expected) << "case " << i;
    }
}

TEST (SpectrumSettings, OverlapKeepsAcrossOrdersAndSetsTheHop)
{
    SpectrumAnalyzer view;
    view.setOverlapFactor (64);
    // Hop equals FFT size divided by overlap: order 8 gives 256/64 = 4.
    view.setFftOrder (8);
    EXPECT_EQ (view.getHopSize(), 4);
    // Overlap survives the order change. Order 12 gives 4096/64 = 64 hop, 4096/2 + 1 = 2049 bins,
    // and a startup countdown equal to the FFT size.
    view.setFftOrder (12);
    EXPECT_EQ (view.getOverlapFactor(), 64);
    EXPECT_EQ (view.getHopSize(), 64);
    EXPECT_EQ (view.getNumBins(), 2049);
    EXPECT_EQ (view.getStartupCountdown(), 4096);
}

TEST (SpectrumSettings, Ranges)
{
    SpectrumRig rig (44100.0);
    auto& view = rig.view;

    // A maximum below the minimum is raised to the minimum plus 1 dB: -60 and -80 become -60 and
    // -59.
    view.setLevelRange (-60.0f, -80.0f);
    EXPECT_FLOAT_EQ (view.getMinDb(), -60.0f);
    EXPECT_FLOAT_EQ (view.getMaxDb(), -59.0f);

    EXPECT_TRUE (view.getFollowNyquist());
    // Following Nyquist is on by default: 44100 / 2 = 22050 Hz.
    EXPECT_FLOAT_EQ (view.getEffectiveMaxFreq(), 22050.0f);

    view.setFollowNyquist (false);
    // A minimum of 0 is raised to 1 Hz. With Nyquist following off, the stored maximum becomes the
    // effective one.
    view.setFrequencyRange (0.0f, 30000.0f);
    EXPECT_FLOAT_EQ (view.getMinFreq(), 1.0f);
    EXPECT_FLOAT_EQ (view.getMaxFreq(), 30000.0f);
    EXPECT_FLOAT_EQ (view.getEffectiveMaxFreq(), 30000.0f);

    // The effective maximum is capped at 400 kHz. A maximum below the minimum gives minimum + 1
    // (20001), and an infinite maximum is stored as is but the effective maximum falls back to 20
    // kHz.
    view.setFrequencyRange (20.0f, 500000.0f);
    EXPECT_FLOAT_EQ (view.getEffectiveMaxFreq(), 400000.0f);
    view.setFrequencyRange (20000.0f, 15000.0f);
    EXPECT_FLOAT_EQ (view.getEffectiveMaxFreq(), 20001.0f);
    view.setFrequencyRange (20.0f, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (view.getEffectiveMaxFreq(), 20000.0f);
    EXPECT_TRUE (std::isinf (view.getMaxFreq()));

    // Turning Nyquist following back on overrides the stored maximum.
    view.setFollowNyquist (true);
    EXPECT_FLOAT_EQ (view.getEffectiveMaxFreq(), 22050.0f);
}

TEST (SpectrumSettings, PeakHoldClearsTheHeldPeaksEveryTime)
{
    SpectrumRig rig;
    auto& view = rig.view;
    // With order 10, four 768-sample ticks of a full-scale 1 kHz sine lift the held peak above -10
    // dB.
    view.setFftOrder (10);
    view.setPeakHold (true);

    const auto loud = SpectrumRig::sine (1000.0, 48000.0);
    for (int t = 0; t < 4; ++t)
        rig.tick (768, loud);

    const auto heldMax = [&] { return *std::max_element (view.getPeaks().peakPrimary.begin(), view.getPeaks().peakPrimary.end()); };
    ASSERT_GT (heldMax(), -10.0f);

    // Calling setPeakHold(true) while hold is already on resets every held peak to getMinDb and
    // keeps hold active. The second round shows this happens every time, not just once.
    view.setPeakHold (true);
    EXPECT_FLOAT_EQ (heldMax(), view.getMinDb());
    EXPECT_TRUE (view.isPeakHold());

    for (int t = 0; t < 4; ++t)
        rig.tick (768, loud);
    ASSERT_GT (heldMax(), -10.0f);
    view.setPeakHold (true);
    EXPECT_FLOAT_EQ (heldMax(), view.getMinDb());
}

TEST (SpectrumSettings, NotifyAuditionForwardsToTheBandCallback)
{
    SpectrumAnalyzer view;
    // With no callback assigned, the call must do nothing and must not fail.
    view.notifyAudition (true, 440.0f, 2.0f, true); // unset: nothing

    std::vector<std::tuple<bool, float, float, bool>> calls;
    view.onBandAuditionChanged = [&] (bool a, float f, float q, bool r) { calls.emplace_back (a, f, q, r); };
    // All four arguments reach the callback unchanged, in a single call.
    view.notifyAudition (true, 440.0f, 2.0f, true);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], std::make_tuple (true, 440.0f, 2.0f, true));
}

TEST (SpectrumSettings, EditorNamesReachTheSameMembers)
{
    SpectrumAnalyzer view;
    int calls = 0;
    view.onSettingsChanged = [&] { ++calls; };
    // onLevelRangeChanged is assigned at construction and leads to onSettingsChanged.
    ASSERT_TRUE (view.onLevelRangeChanged);
    view.onLevelRangeChanged();
    EXPECT_EQ (calls, 1);

    // Clearing curvesDirty first shows that setListening itself marks the curves dirty.
    view.curvesDirty = false;
    view.setListening (true);
    EXPECT_TRUE (view.listening);
    EXPECT_TRUE (view.curvesDirty);
    EXPECT_EQ (view.fullscreenButton.getButtonText(), "FS");
}
