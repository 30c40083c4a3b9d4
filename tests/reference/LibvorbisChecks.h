#pragma once

#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

/** Ogg Vorbis files read as libvorbis, the format's reference decoder, reads them (its Vorbis
    tools' decode is the measure), or as another decode of them, when opened, in the analysis
    and in loops. */
namespace libvorbischecks
{
    // libvorbis's decode comes in 16 bits, rounded.
    constexpr float sixteenBitStep = 1.0f / 32768.0f;

    /** The audio in a 16-bit WAV the Vorbis encoder takes. */
    inline juce::File sourceFor (const reftest::Fixtures& files, const juce::String& name, double rate,
                                 const juce::AudioBuffer<float>& audio)
    {
        return files.write (name, reftest::Kind::wav16, rate, audio);
    }

    /** Opens the file, reads it whole and has the loader analyse it, all against the given
        decode: the length when opened and after reading, every sample (to 16 bits) and the
        loudness. The whole read comes back in `read`. */
    inline ReferenceAnalysis expectReadAs (ReferenceFileLoader& loader, const juce::File& file,
                                           const juce::AudioBuffer<float>& decoded, double rate,
                                           juce::AudioBuffer<float>& read)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            ADD_FAILURE() << "no reader for " << file.getFileName();
            return {};
        }

        EXPECT_EQ (reader->lengthInSamples, (juce::int64) decoded.getNumSamples()) << "the length when opened";
        read = reftest::readAll (*reader);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) decoded.getNumSamples()) << "the length after reading";
        EXPECT_EQ (read.getNumSamples(), decoded.getNumSamples());

        for (int c = 0; c < decoded.getNumChannels() && read.getNumSamples() == decoded.getNumSamples(); ++c)
            for (int i = 0; i < read.getNumSamples(); ++i)
                if (std::abs (read.getSample (c, i) - decoded.getSample (c, i)) > sixteenBitStep)
                {
                    ADD_FAILURE() << "channel " << c << ", sample " << i << ": " << read.getSample (c, i)
                                  << " where the decode gives " << decoded.getSample (c, i);
                    return {};
                }

        const auto analysis = reftest::analyse (loader, file);
        EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
        EXPECT_EQ ((juce::int64) std::llround (analysis.durationSeconds * rate), (juce::int64) decoded.getNumSamples());

        // Too short for one gating block, the loudness stays at its floor.
        const auto loudness = reftest::ebur128Lufs (decoded, rate);
        EXPECT_NEAR (analysis.loudnessLufs, std::isfinite (loudness) ? loudness : -100.0, 0.1);
        return analysis;
    }

    /** Loops of 2 s at these starts in the analysed file of the given duration, each against
        the given whole decode. */
    inline void expectLoopsOf (ReferenceFileLoader& loader, double duration, const juce::AudioBuffer<float>& whole, double rate,
                               std::initializer_list<double> starts, float tolerance)
    {
        const auto right = std::min (1, whole.getNumChannels() - 1);

        for (const auto start : starts)
        {
            SCOPED_TRACE (testing::Message() << "loop from " << start << " s");
            loader.requestLoop (start, start + 2.0, 0.0);
            const auto loop = reftest::waitForLoop (loader, 60000);
            ASSERT_NE (loop, nullptr);
            const auto first = (int) (rate * start);
            ASSERT_EQ (loop->audio.getNumSamples(), (int) ((std::min (duration, start + 2.0) - start) * rate));
            ASSERT_LE (first + loop->audio.getNumSamples(), whole.getNumSamples());

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < loop->audio.getNumSamples(); ++i)
                    ASSERT_NEAR (loop->audio.getSample (c, i), whole.getSample (c == 0 ? 0 : right, first + i), tolerance)
                        << "channel " << c << ", sample " << first + i;
        }
    }

    /** Reads, analyses and loops the file against the given decode: loops at the given starts
        against that decode and against the whole read, and one ending at the last sample. */
    inline void expectAs (const juce::File& file, const juce::AudioBuffer<float>& decoded, double rate,
                          std::initializer_list<double> loopStarts)
    {
        ASSERT_GT (decoded.getNumSamples(), 0);
        ReferenceFileLoader loader;
        juce::AudioBuffer<float> read;
        const auto analysis = expectReadAs (loader, file, decoded, rate, read);
        ASSERT_TRUE (analysis.valid);

        const auto end = analysis.durationSeconds;
        expectLoopsOf (loader, end, decoded, rate, loopStarts, sixteenBitStep);
        expectLoopsOf (loader, end, read, rate, loopStarts, 0.0f);
        expectLoopsOf (loader, end, read, rate, { std::max (0.0, end - 2.0 - 1.0 / rate) }, 0.0f);
    }

    inline void expectAsLibvorbis (const reftest::Fixtures& files, const juce::File& file, std::initializer_list<double> loopStarts)
    {
        ASSERT_TRUE (file.existsAsFile());
        double rate = 0.0;
        const auto libvorbis = files.decodeWithOggdec (file, rate);
        ASSERT_GT (rate, 0.0);
        expectAs (file, libvorbis, rate, loopStarts);
    }
}
