#include "views/AudioVisualizerBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    /** Checks what reaches the history: a counting ramp, left = n and right = ±n, never going back. */
    class RampVisualizer : public AudioVisualizerBase
    {
    public:
        RampVisualizer() : AudioVisualizerBase (4096, 1024) {}

        void renderContent (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

        void processNewSamples (int n) override
        {
            const auto length = fifo.getHistoryLength();
            const auto count = std::min (n, length);
            const auto& left = fifo.getHistoryLeft();
            const auto& right = fifo.getHistoryRight();

            for (int i = 0; i < count; ++i)
            {
                const auto index = (size_t) (((fifo.getHistoryWritePos() - count + i) % length + length) % length);
                const auto l = left[index];

                if (! (l > lastValue) || std::abs (right[index]) != l)
                    ++badSamples;

                lastValue = l;
            }

            received += n;
        }

        void sampleRateChanged() override
        {
            if (sampleRate != 44100.0 && sampleRate != 48000.0 && sampleRate != 96000.0)
                ++badRates;
        }

        void resize (int newCapacity)   { resetFifo (newCapacity); }

        float lastValue = 0.0f;
        int badSamples = 0;
        int badRates = 0;
        long long received = 0;
    };
}

// The audio thread pushes stereo and mono blocks and hands over sample rates while the
// message thread runs the timer, resizes the queue, fades the overlay and paints.
TEST (AudioVisualizerBaseConcurrency, AudioThreadPushesWhileTheTimerRuns)
{
    RampVisualizer view;
    view.setSize (32, 16);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        constexpr int blockSize = 256;
        const double rates[] = { 44100.0, 500.0, 48000.0, 1.0e6, 96000.0, std::nan ("") };
        juce::AudioBuffer<float> stereo (2, blockSize), mono (1, blockSize);
        float next = 1.0f;

        // The ramp stays within the exactly representable integers of a float.
        for (int b = 0; ! done.load() && next < 16.0e6f; ++b, ++blocks)
        {
            auto& block = (b % 3) == 2 ? mono : stereo;

            for (int i = 0; i < blockSize; ++i)
            {
                block.setSample (0, i, next + (float) i);
                if (block.getNumChannels() > 1)
                    block.setSample (1, i, -(next + (float) i));
            }

            next += (float) blockSize;
            view.pushAudioBlock (block);

            if ((b % 7) == 0)
                view.setSampleRate (rates[(b / 7) % 6]);

            std::this_thread::yield();
        }
    });

    juce::Image canvas (juce::Image::ARGB, 32, 16, true);
    const juce::Rectangle<int> sizes[] = { { 32, 16 }, { 1, 1 }, { 0, 0 }, { 17, 9 } };

    // Keep going until the audio thread has really run alongside, however loaded the machine.
    for (int i = 0; i < 3000 || blocks.load() < 300; ++i)
    {
        view.timerCallback();

        if ((i % 97) == 0)
            view.resize (1024 + (i % 5) * 512);

        if ((i % 50) == 0)
            view.setFadeActive ((i / 50) % 2 == 0);

        if ((i % 10) == 0)
        {
            view.setSize (sizes[(i / 10) % 4].getWidth(), sizes[(i / 10) % 4].getHeight());
            juce::Graphics g (canvas);
            view.paint (g);
        }

        std::this_thread::yield();
    }

    done = true;
    audioThread.join();
    view.timerCallback();

    EXPECT_GT (view.received, 0);
    EXPECT_EQ (view.badSamples, 0);
    EXPECT_EQ (view.badRates, 0);
}
