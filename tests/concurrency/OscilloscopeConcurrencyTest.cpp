/*
 * Drives one oscilloscope view from an audio thread that pushes live blocks, transport data and
 * reference blocks in that order, while the test thread ticks, changes controls and paints. The
 * final checks require every trace to be finite, even with NaN input and transport jumps.
 */
#include "views/oscilloscope/OscilloscopeView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// The audio thread pushes live and reference blocks and the host transport (the three sink
// calls of a block, in the processor's order) while the message thread ticks, drives the
// controls and paints.
TEST (OscilloscopeConcurrency, SinksRunWhileTheViewTicks)
{
    OscilloscopeView view;
    view.setSize (420, 240);
    view.setVisible (true);
    view.setSampleRate (48000.0);
    view.setGhostVisible (true);
    view.setGhostAvailable (true);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> live (2, blockSize), reference (2, blockSize);
        double ppq = 0.0;
        juce::int64 sample = 0;

        for (int b = 0; ! done.load(); ++b, ++blocks)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto x = (float) std::sin ((double) sample * 0.01);
                live.setSample (0, i, x);
                // A NaN is planted at sample 3 of every block where b % 50 is 7, to prove the
                // traces filter it out.
                live.setSample (1, i, (b % 50) == 7 && i == 3 ? std::nanf ("") : 0.5f * x);
                reference.setSample (0, i, -x);
                reference.setSample (1, i, 0.25f * x);
            }

            // 512 / 24000 is about 0.0213 quarter notes per block, which at 48 kHz is 120 beats
            // per minute.
            ppq += blockSize / 24000.0;
            const auto looping = (b / 100) % 2 == 1;
            view.pushAudioBlock (live);
            // Every 61st block jumps back 0.3, playing stops for one 40-block span in every four,
            // and alternate 100-block spans loop from 0.5 to 2.25.
            view.setTransportInfo ((b % 61) == 0 ? ppq - 0.3 : ppq, (b / 40) % 4 != 3, looping ? 0.5 : 0.0, looping ? 2.25 : 0.0);
            view.pushGhostBlock (reference);

            if ((b % 97) == 0)
                view.setSampleRate ((b / 97) % 2 == 0 ? 96000.0 : 48000.0);

            // Faster than real time, but not so fast that every tick only drains a full queue.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    juce::Image canvas (juce::Image::ARGB, 420, 240, true);

    for (int i = 0; i < 400 || blocks.load() < 200; ++i)
    {
        view.timerCallback();

        if ((i % 83) == 0)
            view.setChannelMode ((i / 83) % 4);
        if ((i % 113) == 0)
            view.setTimeDivision ((i / 131) % 3);
        if ((i % 59) == 0)
            view.setTimeOffset (0.125 * (i % 9));
        if ((i % 71) == 0)
            view.setFrozen ((i / 71) % 5 == 4);

        if ((i % 20) == 0)
        {
            juce::Graphics g (canvas);
            view.paint (g);
        }

        std::this_thread::yield();
    }

    done = true;
    audioThread.join();
    // The loop may have left the view frozen; unfreezing before the last tick means the checked
    // traces come from a live tick.
    view.setFrozen (false);
    view.timerCallback();

    EXPECT_GT (view.getTraceLength(), 0);
    for (const auto* trace : { &view.getTraceA(), &view.getTraceB(), &view.getGhostA(), &view.getGhostB(), &view.getCentroidA() })
        for (auto x : *trace)
            ASSERT_TRUE (std::isfinite (x));
}
