/*
 * Two threads share one analyzer with no locking of their own here: the spawned thread plays the
 * audio thread and the test's own thread plays the message thread, each calling only its side of
 * the view. Once both stop, the view must have analysed live and reference blocks alike, and every
 * value of its primary target must be finite.
 */
#include "views/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The audio thread pushes live and reference blocks and hands over rates while the message
// thread ticks, paints, and changes the FFT order, the channel mode and the rate, which
// resize both queues and histories under the producer.
TEST (SpectrumAnalyzerConcurrency, BlocksArriveWhileTheViewIsReconfigured)
{
    SpectrumAnalyzer view;
    view.setVisible (true);
    view.setSize (400, 240);
    view.setGhostVisible (true);
    view.setPeakHold (true);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> live (2, blockSize), reference (2, blockSize);
        const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
        // The sample count runs on across blocks, so each block continues the previous block's
        // phase instead of restarting at zero.
        long long sample = 0;

        for (int b = 0; ! done.load(); ++b, ++blocks)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto phase = (double) sample * 0.05;
                live.setSample (0, i, (float) std::sin (phase));
                live.setSample (1, i, (float) std::cos (phase * 1.3));
                reference.setSample (0, i, 0.5f * (float) std::sin (phase * 0.7));
                reference.setSample (1, i, 0.25f);
            }

            view.pushAudioBlock (live);
            view.pushGhostBlock (reference);

            // Every 50 blocks the next rate is handed over: blocks 0, 50, 100 and 150 pick 44100,
            // 48000, 96000 and 192000, and block 200 starts the cycle again.
            if (b % 50 == 0)
                view.setSampleRate (rates[(b / 50) % 4]);

            std::this_thread::yield();
        }
    });

    juce::Image canvas (juce::Image::ARGB, 400, 240, true);
    for (int step = 0; step < 600; ++step)
    {
        view.timerCallback();

        // Every seventh step picks the next order from 8 to 12, then wraps.
        if (step % 7 == 0)
            view.setFftOrder (8 + (step / 7) % 5);
        if (step % 11 == 0)
            view.setChannelMode ((step / 11) % 4);
        if (step % 13 == 0)
        {
            // Painting goes into an offscreen image, so no window or screen is needed.
            juce::Graphics g (canvas);
            view.paintEntireComponent (g, false);
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // The producer is joined before any count is read, so nothing pushes while the results are
    // checked.
    done = true;
    audioThread.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (view.getLiveAnalysisCount(), 0);
    EXPECT_GT (view.getGhostAnalysisCount(), 0);
    for (const auto v : view.getTargetPrimary())
        ASSERT_TRUE (std::isfinite (v));
}
