#pragma once

#include "core/ParameterIds.h"
#include "core/TessaronAudioProcessor.h"
#include "reference/ReferencePlayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

/** One signal rendered through a processor in blocks of a chosen pattern, with everything a
    block touches in use: a reference loop listened to, gain and dry/wet ramps, the
    Tonal/Transient envelopes, a sink on each tap and the loudness meter. Renders in
    different patterns must agree sample for sample with one in prepared-size blocks. */
namespace tessaron::test::blockPattern
{
    inline constexpr double rate = 48000.0;
    inline constexpr int totalSamples = 72000;

    struct RecordingSink final : IAudioDataSink
    {
        std::vector<float> samples; // channels 0 and 1, interleaved

        void pushAudioBlock (const juce::AudioBuffer<float>& block) override
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    samples.push_back (block.getSample (c, i));
        }
        void setSampleRate (double) override {}
        void setTransportInfo (double, bool, double, double) override {}
    };

    struct Render
    {
        std::vector<float> output; // channels 0 and 1 as the host gets them, interleaved
        std::vector<float> live, heard;
        float momentaryLufs = 0.0f, shortTermLufs = 0.0f, integratedLufs = 0.0f;
    };

    /** Block lengths from `next` until `totalSamples` are rendered (the last one cut short).
        `onPrepared` is told when the set-up on the calling thread is done and blocks follow. */
    inline Render render (TessaronAudioProcessor& processor, int preparedSize, const std::function<int()>& next,
                          const std::function<void()>& onPrepared = {})
    {
        processor.prepareToPlay (rate, preparedSize);
        processor.setChannelMode (2);

        auto setPlain = [&] (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        setPlain (ParameterIds::gain, -6.0f);
        setPlain (ParameterIds::dryWet, 60.0f);

        auto loop = std::make_unique<LoopBuffer>();
        loop->audio.setSize (2, 3001);
        for (int i = 0; i < loop->audio.getNumSamples(); ++i)
        {
            loop->audio.setSample (0, i, 0.3f * (float) std::sin (0.031 * i));
            loop->audio.setSample (1, i, 0.2f * (float) std::sin (0.047 * i));
        }
        processor.referencePlayer.playing = true;
        processor.referencePlayer.setBuffer (std::move (loop));
        processor.referenceSource = (int) ReferenceSource::File;
        processor.listenToReference = true;

        RecordingSink live, heard;
        live.samples.reserve (2 * totalSamples);
        heard.samples.reserve (2 * totalSamples);
        processor.addAudioSink (&live, 0);
        processor.addAudioSink (&heard, 1);

        if (onPrepared != nullptr)
            onPrepared();

        Render result;
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        juce::Random noise (5);

        for (int done = 0; done < totalSamples;)
        {
            const int length = std::min (next(), totalSamples - done);
            buffer.setSize (channels, length, false, false, true);

            for (int i = 0; i < length; ++i)
            {
                const auto n = (double) (done + i);
                buffer.setSample (0, i, 0.5f * (float) std::sin (0.0131 * n) + 0.05f * (noise.nextFloat() - 0.5f));
                buffer.setSample (1, i, 0.4f * (float) std::sin (0.0173 * n + 1.0));
            }

            processor.processBlock (buffer, midi);

            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 2; ++c)
                    result.output.push_back (buffer.getSample (c, i));

            done += length;
        }

        processor.removeAudioSink (&live);
        processor.removeAudioSink (&heard);
        result.live = std::move (live.samples);
        result.heard = std::move (heard.samples);
        result.momentaryLufs = processor.getMomentaryLufs();
        result.shortTermLufs = processor.getShortTermLufs();
        result.integratedLufs = processor.getIntegratedLufs();
        return result;
    }

    /** The first index at which two sample runs differ, or -1 when they are identical. */
    inline long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return (long) i;

        return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
    }

    struct Pattern
    {
        const char* name;
        int preparedSize;
        std::function<int()> next;
    };

    /** Longer than prepared by one sample, twice and 64 times as long, and a random mix of
        lengths up to 16 times the prepared size, each after preparing with 512 or 64. */
    inline std::vector<Pattern> oversizePatterns()
    {
        auto random = std::make_shared<juce::Random> (77);
        return {
            { "prepared 512, blocks of 513", 512, [] { return 513; } },
            { "prepared 512, blocks of 1024", 512, [] { return 1024; } },
            { "prepared 512, blocks of 32768", 512, [] { return 64 * 512; } },
            { "prepared 64, blocks of 4096", 64, [] { return 64 * 64; } },
            { "prepared 512, random blocks up to 8192", 512, [random] { return random->nextInt ({ 1, 16 * 512 + 1 }); } },
        };
    }
}
