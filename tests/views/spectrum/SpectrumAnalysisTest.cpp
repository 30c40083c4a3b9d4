/*
 * Drives the spectrum view through SpectrumRig, which pushes ticks of generated audio and lets the
 * view analyse them, and checks when analyses happen and what they produce. Signals are functions
 * of the absolute sample index and channel, so live and reference audio can be made identical or
 * kept apart at will. The tests cover the start-up countdown, frames after a size change, display
 * interpolation, subsonic level smoothing, freezing and hiding, the reference path's separation
 * from the live one, peak-path rebuilds and queue sizing. One test also dumps every hop to disk
 * and has an external float64 recomputation confirm it.
 */
#include "SpectrumTestRig.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <iostream>

using tessaron::test::SpectrumRig;

namespace
{
    // Largest value of a curve; callers pass the view's per-bin dB vectors.
    float peakOf (const std::vector<float>& v)
    {
        return *std::max_element (v.begin(), v.end());
    }

    // The queue holds nothing unread once its read index has caught up with its write index.
    bool queueEmpty (const StereoSampleFifo& fifo)
    {
        return fifo.getReadIndex() == fifo.getWriteIndex();
    }
}

TEST (SpectrumAnalysis, FirstHopComesAHopAfterTheStartOfTheTickThatEndsTheCountdown)
{
    SpectrumRig rig;
    const auto sine = SpectrumRig::sine (1000.0, 48000.0, 0.5f);

    // 8192 samples of countdown: the 11th tick of 768 ends it, and the first hop lies 2048
    // samples after that tick's start, inside the 13th tick.
    for (int t = 1; t <= 12; ++t)
    {
        rig.tick (768, sine);
        ASSERT_EQ (rig.view.getLiveAnalysisCount(), 0) << "tick " << t;
    }

    // Tick 11 spans samples 7680..8447 and crosses 8192, so the first hop is 7680 + 2048 = 9728,
    // inside tick 13 (9216..9983).
    rig.tick (768, sine);
    EXPECT_EQ (rig.view.getLiveAnalysisCount(), 1);
    EXPECT_GT (peakOf (rig.view.getTargetPrimary()), -10.0f);
}

// Until N new samples are in, a frame still holds the zeroed history of the size change,
// and its edge smears a clean tone into a broadband skirt.
TEST (SpectrumAnalysis, NoFrameReachesIntoTheHistoryBeforeASizeChange)
{
    for (const auto order : { 8, 9 })
    {
        SpectrumRig rig;
        auto& view = rig.view;
        view.setGhostVisible (true);
        const auto tone = SpectrumRig::sine (1000.0, 48000.0, 0.5f);
        juce::AudioBuffer<float> reference (2, 768);

        // Each tick first writes the same tone, at the same absolute sample indices, into the
        // reference block, so the reference and live analyses see one signal and both must stay
        // clean.
        const auto tick = [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 768; ++i)
                    reference.setSample (c, i, tone (rig.pushed + i, c));
            view.pushGhostBlock (reference);
            rig.tick (768, tone);
        };

        for (int t = 0; t < 16; ++t)
            tick();
        ASSERT_GT (view.getLiveAnalysisCount(), 0);

        view.setFftOrder (order);
        // At order 8 a bin is 187.5 Hz wide, putting 10 kHz at bin 53 and 1 kHz at bin 5; at order
        // 9 (93.75 Hz) they are bins 107 and 11.
        const auto binHz = 48000.0 / (double) (1 << order);
        const auto at10k = (size_t) std::lround (10000.0 / binHz);
        const auto at1k = (size_t) std::lround (1000.0 / binHz);

        for (int t = 1; t <= 12; ++t)
        {
            tick();
            EXPECT_LE (view.getTargetPrimary()[at10k], -90.0f) << "order " << order << ", tick " << t;
            EXPECT_LE (view.getGhost().targetPrimary[at10k], -90.0f) << "reference, order " << order << ", tick " << t;
        }

        // By the end, the 1 kHz tone itself must have come through on both paths.
        EXPECT_GT (view.getTargetPrimary()[at1k], -20.0f);
        EXPECT_GT (view.getGhost().targetPrimary[at1k], -20.0f);
    }
}

TEST (SpectrumAnalysis, InterpolationGlidesByASixtiethOfASecondPerHop)
{
    SpectrumRig rig;
    auto& view = rig.view;
    view.setInterpolation (true);
    // At the default hop of 2048 the factor is 800 / 2048, 800 samples being a sixtieth of a
    // second at 48 kHz.
    EXPECT_FLOAT_EQ (view.interpolationFactor(), 0.390625f); // 800 / 2048
    view.setInterpolation (false);
    EXPECT_FLOAT_EQ (view.interpolationFactor(), 1.0f);
    view.setInterpolation (true);
    view.setFftOrder (10); // hop 256 < 800
    // With a hop of 256, shorter than 800 samples, the display jumps straight to each target.
    EXPECT_FLOAT_EQ (view.interpolationFactor(), 1.0f);

    // A step: the display covers 0.390625 of the way toward each new target per analysis.
    view.setFftOrder (13);
    view.setCurveDecay (0.0f);
    // Four ticks of 2048 fill the 8192-sample countdown, and tick 4's one hop lands on sample
    // 8191, giving exactly one analysis.
    for (int t = 0; t < 4; ++t)
        rig.tick (2048, SpectrumRig::sine (1000.0, 48000.0));
    ASSERT_EQ (view.getLiveAnalysisCount(), 1);

    // At order 13 a bin is 48000 / 8192 ≈ 5.86 Hz wide, so 3 kHz is bin 512.
    const auto bin = (size_t) std::lround (3000.0 / (48000.0 / 8192.0));
    EXPECT_EQ (view.getDisplayPrimary(), view.getTargetPrimary()); // seeded by the first analysis

    const auto before = view.getDisplayPrimary()[bin];
    rig.tick (2048, SpectrumRig::sine (3000.0, 48000.0));
    ASSERT_EQ (view.getLiveAnalysisCount(), 2);
    const auto target = view.getTargetPrimary()[bin];
    ASSERT_GT (target - before, 10.0f);
    // E.g. from -100 dB toward a -10 dB target, the display lands at -100 + 90 × 0.390625 ≈ -64.8
    // dB.
    EXPECT_NEAR (view.getDisplayPrimary()[bin], before + (target - before) * 0.390625f, 1.0e-3f);
}

TEST (SpectrumAnalysis, SubsonicLevelRisesFastAndFallsSlowly)
{
    SpectrumRig rig;
    auto& view = rig.view;
    view.setOverlapFactor (4); // hop 2048
    const auto tone = SpectrumRig::sine (10.0, 48000.0);

    for (int t = 0; t < 4; ++t)
        rig.tick (2048, tone); // countdown of 8192 ends; one hop per tick from the next on
    ASSERT_EQ (view.getLiveAnalysisCount(), 1);
    // The level moves 60 % of the way toward 1 per analysis: 0.6, then 0.6 + 0.4 × 0.6 = 0.84,
    // then 0.84 + 0.16 × 0.6 = 0.936.
    EXPECT_NEAR (view.getSubsonicLevel(), 0.6f, 1.0e-5f);
    rig.tick (2048, tone);
    EXPECT_NEAR (view.getSubsonicLevel(), 0.84f, 1.0e-5f);
    rig.tick (2048, tone);
    EXPECT_NEAR (view.getSubsonicLevel(), 0.936f, 1.0e-5f);

    view.setCurveDecay (0.0f);
    // Four silent ticks of 2048 replace the whole 8192-sample frame before the fall is measured.
    for (int t = 0; t < 4; ++t)
        rig.tick (2048, [] (long long, int) { return 0.0f; });
    // Once the frames hold only silence, each analysis moves 5 % of the way toward 0.
    const auto level = view.getSubsonicLevel();
    rig.tick (2048, [] (long long, int) { return 0.0f; });
    EXPECT_NEAR (view.getSubsonicLevel(), level * 0.95f, 1.0e-5f);
}

// With the floor above -20 dB the lowest bins sit at the floor with no low content at
// all: that is silence, not a level to warn about.
TEST (SpectrumAnalysis, SubsonicLevelReadsBinsAtTheFloorAsSilence)
{
    // -15 and -6 put the floor above -20 dB; -90 is the ordinary case.
    for (const auto floor : { -15.0f, -6.0f, -90.0f })
    {
        SCOPED_TRACE (floor);
        SpectrumRig rig;
        auto& view = rig.view;
        view.setLevelRange (floor, 0.0f);

        for (int t = 0; t < 8; ++t)
            rig.tick (2048, SpectrumRig::sine (1000.0, 48000.0));
        ASSERT_GT (view.getLiveAnalysisCount(), 0);
        EXPECT_LE (view.getSubsonicLevel(), 0.001f) << "a mid tone only";

        for (int t = 0; t < 4; ++t)
            rig.tick (2048, SpectrumRig::sine (10.0, 48000.0));
        EXPECT_GT (view.getSubsonicLevel(), 0.5f) << "a loud 10 Hz tone still lights it";
    }
}

TEST (SpectrumAnalysis, FrozenOrHiddenDrainsTheReferenceAndAnalysesNothing)
{
    SpectrumRig rig;
    auto& view = rig.view;
    view.setFftOrder (10);
    view.setGhostVisible (true);
    const auto tone = SpectrumRig::sine (1000.0, 48000.0);
    juce::AudioBuffer<float> reference (2, 768);
    // The reference blocks are silent; only their flow through the queue matters here.
    reference.clear();

    for (int t = 0; t < 4; ++t)
    {
        view.pushGhostBlock (reference);
        rig.tick (768, tone);
    }

    const auto live = view.getLiveAnalysisCount();
    const auto ghosts = view.getGhostAnalysisCount();
    const auto curve = view.getTargetPrimary();
    ASSERT_GT (live, 0);

    // While frozen, a new 5 kHz tone must change neither count nor the live target, yet the
    // reference queue is still emptied.
    view.setFrozen (true);
    EXPECT_TRUE (view.isFrozen());
    view.pushGhostBlock (reference);
    rig.tick (768, SpectrumRig::sine (5000.0, 48000.0));
    EXPECT_EQ (view.getLiveAnalysisCount(), live);
    EXPECT_EQ (view.getGhostAnalysisCount(), ghosts);
    EXPECT_EQ (view.getTargetPrimary(), curve);
    EXPECT_TRUE (queueEmpty (view.getGhost().fifo));

    view.setFrozen (false);
    // Hidden but not frozen behaves the same for the live count and the reference queue.
    view.setVisible (false);
    view.pushGhostBlock (reference);
    rig.tick (768, tone);
    EXPECT_EQ (view.getLiveAnalysisCount(), live);
    EXPECT_TRUE (queueEmpty (view.getGhost().fifo));
}

TEST (SpectrumAnalysis, AHiddenReferenceIsAnalysedButNotDisplayed)
{
    SpectrumRig rig;
    auto& view = rig.view;
    view.setFftOrder (10);
    view.setPeakHold (true);
    const auto tone = SpectrumRig::sine (2000.0, 48000.0);
    juce::AudioBuffer<float> reference (2, 768);

    for (int t = 0; t < 6; ++t)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 768; ++i)
                reference.setSample (c, i, tone (rig.pushed + i, c));
        view.pushGhostBlock (reference);
        // Live input is silence, so any energy in the analyses comes from the reference.
        rig.tick (768, [] (long long, int) { return 0.0f; });
    }

    const auto& ghost = view.getGhost();
    EXPECT_GT (view.getGhostAnalysisCount(), 0);
    EXPECT_GT (peakOf (ghost.targetPrimary), -10.0f);
    // With the reference never made visible, its display curve and its held peaks stay at the
    // floor although its targets hold the 2 kHz tone.
    EXPECT_FLOAT_EQ (peakOf (ghost.displayPrimary), view.getMinDb());
    EXPECT_FLOAT_EQ (peakOf (view.getPeaks().ghostPeakPrimary), view.getMinDb());

    // Shown again, the display starts from the targets.
    view.setGhostVisible (true);
    EXPECT_EQ (ghost.displayPrimary, ghost.targetPrimary);
}

TEST (SpectrumAnalysis, PeakPathsAreRebuiltOnlyWhenAPeakRises)
{
    SpectrumRig rig;
    auto& view = rig.view;
    view.setFftOrder (10);
    view.setOverlapFactor (2); // hop 512
    view.setCurveDecay (0.0f);
    view.setPeakHold (true);

    const auto quiet = SpectrumRig::sine (1500.0, 48000.0, 0.1f);
    // The first analyses raise the held peaks from the floor, so at least one peak path is built.
    for (int t = 0; t < 4; ++t)
        rig.tick (512, quiet);
    const auto afterQuiet = view.getPeakPathBuildCount();
    ASSERT_GE (afterQuiet, 1);

    // A steady tone raises nothing: bin values repeat exactly for a period of 32 samples.
    for (int t = 0; t < 4; ++t)
        rig.tick (512, quiet);
    // 48000 / 1500 gives a 32-sample period and a 512 hop is 16 periods, so each frame repeats the
    // previous one exactly.
    EXPECT_EQ (view.getPeakPathBuildCount(), afterQuiet);

    // One tick of 512 is one hop; the louder tone raises the peaks in that analysis, giving
    // exactly one more rebuild.
    rig.tick (512, SpectrumRig::sine (1500.0, 48000.0, 0.8f));
    EXPECT_EQ (view.getPeakPathBuildCount(), afterQuiet + 1);
    EXPECT_FALSE (view.getPeaks().peakPrimary.empty());
}

//==============================================================================
// Every hop analyses the N samples that end at its own sample, also where a tick brings
// several hops; the float64 recomputation of each tick's last frame must agree.
TEST (SpectrumAnalysis, EachHopAnalysesTheFrameEndingAtItsSample)
{
    constexpr double rate = 48000.0;
    // Hops of 512 fall unevenly across 768-sample ticks: tick 4 (2304..3071) holds hops at 2559
    // and 3071, tick 5 only one, at 3583.
    constexpr int order = 11, n = 1 << order, hop = n / 4, tickSize = 768;

    SpectrumRig rig (rate);
    auto& view = rig.view;
    view.setLevelRange (-140.0f, 3.0f);
    view.setFftOrder (order);
    view.setOverlapFactor (4);
    view.setCurveDecay (0.0f);

    std::vector<float> signal;
    // Records each sample the first time its index is asked for; a repeat call for an index
    // already stored only returns the value.
    const auto tone = [&] (long long i, int)
    {
        const auto v = (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / rate);
        if ((long long) signal.size() == i)
            signal.push_back (v);
        return v;
    };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-spectrum-hops", "");
    ASSERT_TRUE (folder.createDirectory());

    // The 2048th sample arrives in tick 3, so the first hop is sample 2 × 768 + 511 = 2047, the
    // last sample of the first full frame.
    const auto countdownTick = (n + tickSize - 1) / tickSize; // the tick in which N samples are in
    const auto firstHopSample = (long long) (countdownTick - 1) * tickSize + hop - 1;
    std::vector<float> previous ((size_t) view.getNumBins(), -140.0f);
    int cases = 0;
    float seamLevel = -200.0f;

    for (int t = 1; t <= 14; ++t)
    {
        const auto before = view.getLiveAnalysisCount();
        rig.tick (tickSize, tone);

        if (view.getLiveAnalysisCount() == before)
            continue;

        // The last hop sample of this tick, from the first hop on in steps of one hop.
        const auto tickEnd = rig.pushed - 1;
        // E.g. tick 4 ends at sample 3071: 2047 + (1024 / 512) × 512 = 3071, and the count must
        // then be (3071 - 2047) / 512 + 1 = 3.
        const auto lastHop = firstHopSample + (tickEnd - firstHopSample) / hop * hop;
        ASSERT_GE (lastHop, firstHopSample);
        ASSERT_EQ (view.getLiveAnalysisCount(), (int) ((lastHop - firstHopSample) / hop + 1));

        // The N samples ending at lastHop inclusive, written below as both channels.
        std::vector<float> frame (signal.begin() + (long) (lastHop - n + 1), signal.begin() + (long) lastHop + 1);
        // Each expected-output file holds two rows: the previous tick's targets, which start at
        // -140 everywhere, then this tick's.
        std::vector<float> rowsA (previous);
        rowsA.insert (rowsA.end(), view.getTargetPrimary().begin(), view.getTargetPrimary().end());
        std::vector<float> rowsB (previous);
        rowsB.insert (rowsB.end(), view.getTargetSecondary().begin(), view.getTargetSecondary().end());
        previous = view.getTargetPrimary();
        // At 48000 / 2048 Hz per bin, 5 kHz is bin 213, far from the 1 kHz tone, so it must stay
        // near the floor.
        seamLevel = std::max (seamLevel, view.getTargetPrimary()[(size_t) std::lround (5000.0 / (rate / n))]);

        // The raw object is wrapped in a juce::var below, whose reference count then owns it.
        auto* description = new juce::DynamicObject();
        description->setProperty ("order", order);
        description->setProperty ("sampleRate", rate);
        description->setProperty ("channelMode", 0);
        description->setProperty ("smoothingMode", 0);
        description->setProperty ("slope", 0.0);
        description->setProperty ("decay", 0.0);
        description->setProperty ("floorDb", -140.0);
        description->setProperty ("hop", hop);
        description->setProperty ("frames", 1);

        const auto dir = folder.getChildFile (juce::String::formatted ("tick%02d", t));
        ASSERT_TRUE (dir.createDirectory());
        ASSERT_TRUE (dir.getChildFile ("case.json").replaceWithText (juce::JSON::toString (juce::var (description))));
        const auto write = [&] (const char* name, const std::vector<float>& v)
        { return dir.getChildFile (name).replaceWithData (v.data(), v.size() * sizeof (float)); };
        ASSERT_TRUE (write ("left.f32", frame) && write ("right.f32", frame) && write ("outA.f32", rowsA) && write ("outB.f32", rowsB));
        ++cases;
    }

    // Every tick from tick 3 on brings at least one hop, so ticks 3 to 14 write twelve cases.
    ASSERT_GE (cases, 8);
    EXPECT_LT (seamLevel, -100.0f); // a rotated frame with a seam shows about -55 dB here

    // The script reads every tick folder and must report that all cases agree; it is given 120 s
    // to finish.
    juce::ChildProcess checker;
    const auto script = tessaron::test::testSourceDir().getChildFile ("views/tools/check_spectrum_engine.py");
    ASSERT_TRUE (checker.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), folder.getFullPathName() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = checker.readAllProcessOutput();
    ASSERT_TRUE (checker.waitForProcessToFinish (120000));
    EXPECT_EQ (checker.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains (juce::String (cases) + " cases agree")) << output;

    // On failure the dump stays on disk so the mismatching cases can be inspected.
    if (checker.getExitCode() == 0)
        folder.deleteRecursively();
}

// A 16 ms tick must reach the analysis whole at every order and rate.
TEST (SpectrumAnalysis, EveryPushedSampleIsAnalysed)
{
    struct Case { int order; double rate; };
    for (const auto c : { Case { 8, 48000.0 }, Case { 10, 48000.0 }, Case { 8, 192000.0 }, Case { 10, 192000.0 } })
    {
        SpectrumRig rig (c.rate);
        auto& view = rig.view;
        view.setFftOrder (c.order);
        const auto n = 1 << c.order;
        const auto hop = view.getHopSize();
        // A 16 ms tick is 768 samples at 48 kHz and 3072 at 192 kHz, and the queue must hold at
        // least one tick.
        const auto tickSize = (int) std::lround (c.rate * 0.016);
        EXPECT_GE (view.getFifoSize(), tickSize);

        const auto countdownTick = (n + tickSize - 1) / tickSize;
        const auto ticks = 40;
        for (int t = 0; t < ticks; ++t)
            rig.tick (tickSize, [] (long long i, int) { return (float) ((i * 7919) % 200) / 100.0f - 1.0f; });

        // The hops of the countdown's last tick that come before the N-th new sample are skipped.
        const auto analysed = (long long) (ticks - countdownTick + 1) * tickSize;
        // E.g. order 10 at 48 kHz: the countdown ends in tick 2, 39 ticks of samples count, and
        // 1024 - 768 = 256 samples of tick 2 were still missing, so ceil(256 / hop) - 1 hops
        // inside them are not analysed.
        const auto remaining = n - (countdownTick - 1) * tickSize;
        const auto skipped = (remaining + hop - 1) / hop - 1;
        EXPECT_EQ (view.getLiveAnalysisCount(), (int) (analysed / hop) - skipped) << "order " << c.order << " at " << c.rate;
    }
}

// In Tonal/Transient mode the reference must not leak into the live split.
TEST (SpectrumAnalysis, LiveAndReferenceKeepTheirOwnTonalEnvelopes)
{
    SpectrumRig alone, withReference;
    for (auto* rig : { &alone, &withReference })
    {
        rig->view.setChannelMode (2);
        rig->view.setFftOrder (10);
    }

    const auto live = SpectrumRig::sine (700.0, 48000.0, 0.5f);
    juce::AudioBuffer<float> reference (2, 768);
    // A fixed seed makes the reference noise the same on every run.
    juce::Random random (7);

    for (int t = 0; t < 12; ++t)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 768; ++i)
                reference.setSample (c, i, random.nextFloat() - 0.5f);

        withReference.view.pushGhostBlock (reference);
        alone.tick (768, live);
        withReference.tick (768, live);
    }

    ASSERT_GT (withReference.view.getGhostAnalysisCount(), 0);
    // Exact equality: the reference noise must leave no trace in either live target.
    EXPECT_EQ (alone.view.getTargetPrimary(), withReference.view.getTargetPrimary());
    EXPECT_EQ (alone.view.getTargetSecondary(), withReference.view.getTargetSecondary());
}

TEST (SpectrumAnalysis, ARateChangeResizesTheQueues)
{
    SpectrumRig rig (48000.0);
    rig.view.setFftOrder (8);
    // 4800 and 19200 are a tenth of a second at each rate, and 131072 is twice N at order 16.
    EXPECT_EQ (rig.view.getFifoSize(), 4800);
    rig.view.setSampleRate (192000.0);
    // The new rate shows in the queue size only after the timer callback has run.
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getFifoSize(), 19200);
    // 96000 is half the new 192 kHz rate.
    EXPECT_FLOAT_EQ (rig.view.getEffectiveMaxFreq(), 96000.0f);
    rig.view.setFftOrder (16);
    EXPECT_EQ (rig.view.getFifoSize(), 131072);
}
