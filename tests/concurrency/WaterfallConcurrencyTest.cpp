#include "views/waterfall/WaterfallView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The audio thread pushes live and reference blocks and hands over sample rates while the
// message thread runs the timer, changes the frame size (which empties and limits both
// queues), shows and hides the reference and paints.
TEST (WaterfallConcurrency, AudioThreadPushesWhileTheViewReconfigures)
{
    WaterfallView view;
    view.setBounds (0, 0, 300, 200);
    view.setVisible (true);
    view.setScrollSpeed (240);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        constexpr int blockSize = 512;
        const double rates[] = { 44100.0, 192000.0, 48000.0, 96000.0 };
        juce::AudioBuffer<float> live (2, blockSize), reference (2, blockSize);
        double phase = 0.0;

        for (int b = 0; ! done.load(); ++b, ++blocks)
        {
            for (int i = 0; i < blockSize; ++i, phase += 0.07)
            {
                live.setSample (0, i, (float) std::sin (phase));
                live.setSample (1, i, (float) std::cos (phase));
                reference.setSample (0, i, (float) std::sin (phase * 0.3));
                reference.setSample (1, i, (float) std::sin (phase * 0.3));
            }

            view.pushAudioBlock (live);
            view.pushGhostBlock (reference);

            if ((b % 40) == 0)
                view.setSampleRate (rates[(b / 40) % 4]);

            std::this_thread::yield();
        }
    });

    juce::Image canvas (juce::Image::ARGB, 300, 200, true);

    for (int i = 0; i < 2000 || blocks.load() < 300; ++i)
    {
        view.timerCallback();

        if ((i % 113) == 0)
            view.setFftOrder (11 + (i / 113) % 3);

        if ((i % 71) == 0)
            view.setShowGhost (! view.getShowGhost());

        if ((i % 20) == 0)
        {
            juce::Graphics g (canvas);
            view.paint (g);
        }

        std::this_thread::yield();
    }

    done = true;
    audioThread.join();

    // Whatever the race left behind, the view still turns blocks into rows. How many rows the
    // race itself made depends on how the threads were scheduled, so it is not counted.
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            block.setSample (channel, i, (float) std::sin (0.07 * i));

    const auto before = view.getMainImage().getNewestRow();
    for (int i = 0; i < 1000 && view.getMainImage().getNewestRow() == before; ++i)
    {
        view.pushAudioBlock (block);
        view.timerCallback();
    }
    EXPECT_NE (view.getMainImage().getNewestRow(), before);
}
