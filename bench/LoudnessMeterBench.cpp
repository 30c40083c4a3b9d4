// The loudness meter against libebur128 on the same 10 s of stereo audio, fed in
// 512-sample blocks. "ratio" in the comparison run is the meter's time over the reference's.

#include "core/LoudnessMeter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    // Every benchmark below measures the same planar and interleaved data at this rate, in blocks
    // of blockLength frames.
    constexpr double benchRate = 48000.0;
    constexpr int blockLength = 512;
    constexpr int totalFrames = 10 * 48000;
    // Turns on momentary, short-term, integrated and loudness-range measurement in libebur128, so
    // it does work comparable to the meter's.
    constexpr int ebur128Mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA;

    // Holds the signal twice over: as separate left and right arrays for the meter, and
    // interleaved L, R, L, R for libebur128. The two sides therefore read identical samples.
    struct BenchSignal
    {
        std::vector<float> left, right, interleaved;

        BenchSignal()
        {
            left.resize (totalFrames);
            right.resize (totalFrames);
            interleaved.resize (2 * (size_t) totalFrames);

            // Seeded noise with a slow level swing, so the gates see varying material.
            std::uint64_t state = 0x1234567890abcdefULL;
            // A 64-bit linear congruential step. The top 53 bits of the new state are scaled by 2
            // / 2^53, and subtracting 1 puts the result in [-1, 1).
            auto white = [&state]
            {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
            };

            for (size_t i = 0; i < (size_t) totalFrames; ++i)
            {
                // A 0.2 Hz swing, one cycle every 5 s, so two cycles across the 10 s. The gain
                // runs from 0.3 × 0.1 = 0.03 up to 0.3 × 1.9 = 0.57.
                const double gain = 0.3 * (1.0 + 0.9 * std::sin (2.0 * 3.14159265358979323846 * 0.2 * (double) i / benchRate));
                left[i] = (float) (gain * white());
                right[i] = (float) (gain * white());
                interleaved[2 * i] = left[i];
                interleaved[2 * i + 1] = right[i];
            }
        }
    };

    // A function-local static, built on first use and shared by all three benchmarks. Each of them
    // calls this before its timed loop, so generating the signal is never timed.
    const BenchSignal& benchSignal()
    {
        static const BenchSignal signal;
        return signal;
    }

    void runMeter (LoudnessMeter& meter, const BenchSignal& signal)
    {
        for (int start = 0; start < totalFrames; start += blockLength)
            meter.process (signal.left.data() + start, signal.right.data() + start, blockLength);
    }

    void runReference (ebur128_state* reference, const BenchSignal& signal)
    {
        for (int start = 0; start < totalFrames; start += blockLength)
            ebur128_add_frames_float (reference, signal.interleaved.data() + 2 * start, (size_t) blockLength);
    }

    void BM_LoudnessMeterProcess (benchmark::State& state)
    {
        const auto& signal = benchSignal();
        LoudnessMeter meter;
        // Prepared once outside the loop, so the timed loop only ever re-prepares an instance that
        // is already set up.
        meter.prepare (benchRate);

        for (auto _ : state)
        {
            state.PauseTiming();
            meter.prepare (benchRate); // a fresh measurement each round; allocates nothing once prepared
            state.ResumeTiming();

            runMeter (meter, signal);
            // Loading the integrated value and passing it to DoNotOptimize keeps the measurement
            // from being optimised away.
            benchmark::DoNotOptimize (meter.integratedLufs.load());
        }
        // Reports throughput in frames, one item per stereo frame.
        state.SetItemsProcessed (state.iterations() * totalFrames);
    }

    void BM_Libebur128AddFrames (benchmark::State& state)
    {
        const auto& signal = benchSignal();

        for (auto _ : state)
        {
            state.PauseTiming();
            // Creating and destroying the libebur128 state happens with timing paused, so only
            // adding frames is measured, as with the meter.
            auto* reference = ebur128_init (2, (unsigned long) benchRate, ebur128Mode);
            state.ResumeTiming();

            runReference (reference, signal);

            state.PauseTiming();
            // Takes the pointer's address, so the library releases the state and clears the
            // pointer.
            ebur128_destroy (&reference);
            state.ResumeTiming();
        }
        state.SetItemsProcessed (state.iterations() * totalFrames);
    }

    /** Both in each round, timed alike, so that the ratio comes from one run. */
    void BM_LoudnessMeterVsLibebur128 (benchmark::State& state)
    {
        using Clock = std::chrono::steady_clock;
        const auto& signal = benchSignal();
        LoudnessMeter meter;
        meter.prepare (benchRate);
        double meterSeconds = 0.0, referenceSeconds = 0.0;

        for (auto _ : state)
        {
            // Re-preparing and initialising happen outside the t0–t2 window, so neither side
            // counts them.
            meter.prepare (benchRate);
            auto* reference = ebur128_init (2, (unsigned long) benchRate, ebur128Mode);

            const auto t0 = Clock::now();
            runMeter (meter, signal);
            const auto t1 = Clock::now();
            runReference (reference, signal);
            const auto t2 = Clock::now();

            ebur128_destroy (&reference);
            benchmark::DoNotOptimize (meter.integratedLufs.load());

            const double thisMeter = std::chrono::duration<double> (t1 - t0).count();
            meterSeconds += thisMeter;
            referenceSeconds += std::chrono::duration<double> (t2 - t1).count();
            // With UseManualTime, the reported time per round is the meter's alone. libebur128's
            // time goes only into the counters below.
            state.SetIterationTime (thisMeter);
        }

        // Meter time over libebur128 time across all rounds. For example, 4 ms against 8 ms gives
        // 0.5. If no reference time was recorded, the ratio is 0.
        state.counters["ratio"] = referenceSeconds > 0.0 ? meterSeconds / referenceSeconds : 0.0;
        // The average libebur128 time per round in milliseconds.
        state.counters["libebur128_ms"] = referenceSeconds * 1000.0 / (double) state.iterations();
    }
}

BENCHMARK (BM_LoudnessMeterProcess)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Libebur128AddFrames)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoudnessMeterVsLibebur128)->UseManualTime()->Unit (benchmark::kMillisecond);
