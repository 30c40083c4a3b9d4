#pragma once

#include "views/spectrum/SpectrumAnalyzer.h"

#include <cmath>
#include <functional>

namespace tessaron::test
{
    /** A visible spectrum view driven tick by tick without a message loop. */
    struct SpectrumRig
    {
        SpectrumAnalyzer view;
        double rate;
        long long pushed = 0;

        explicit SpectrumRig (double sampleRate = 48000.0, int width = 1600, int height = 900)
            : rate (sampleRate)
        {
            view.setVisible (true);
            view.setSize (width, height);
            view.setSampleRate (sampleRate);
            view.timerCallback();
        }

        /** Pushes n samples of signal(globalIndex, channel) and runs one tick. */
        void tick (int n, const std::function<float (long long, int)>& signal)
        {
            juce::AudioBuffer<float> block (2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, signal (pushed + i, c));
            pushed += n;
            view.pushAudioBlock (block);
            view.timerCallback();
        }

        static std::function<float (long long, int)> sine (double frequency, double rate, float amplitude = 1.0f)
        {
            return [=] (long long i, int) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate); };
        }
    };
}
