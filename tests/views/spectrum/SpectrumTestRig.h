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

    /** Stands in for a window's back buffer: the view's repaint requests are collected, and
        flush() paints only those regions over what earlier paints left, as a window does.
        The view owns it once installed. */
    struct ScreenBuffer : public juce::CachedComponentImage
    {
        static ScreenBuffer& installOn (juce::Component& view)
        {
            auto* buffer = new ScreenBuffer (view);
            view.setCachedComponentImage (buffer);
            return *buffer;
        }

        const juce::Image& flush()
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (dirty);
            dirty.clear();
            if (! g.isClipEmpty())
                component.paintEntireComponent (g, false);
            return screen;
        }

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override                               { dirty.add (component.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { dirty.add (area); return true; }
        void releaseResources() override {}

        juce::Component& component;
        juce::Image screen;
        juce::RectangleList<int> dirty;

    private:
        explicit ScreenBuffer (juce::Component& view)
            : component (view), screen (juce::Image::ARGB, view.getWidth(), view.getHeight(), true) {}
    };
}
