// Ogg Vorbis files as tools leave them: two Vorbis streams in one link, and a file cut from a
// longer one by copying its packets. Each is read as libvorbis, the format's reference
// decoder, reads it (its Vorbis tools' decode is the measure), in the analysis and in loops.

#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

namespace vorbisstreams
{
    // libvorbis's decode comes in 16 bits, rounded.
    constexpr float sixteenBitStep = 1.0f / 32768.0f;

    /** The audio in a 16-bit WAV the Vorbis encoder takes. */
    juce::File sourceFor (const reftest::Fixtures& files, const juce::String& name, double rate,
                          const juce::AudioBuffer<float>& audio)
    {
        return files.write (name, reftest::Kind::wav16, rate, audio);
    }

    juce::AudioBuffer<float> tone (double rate, double seconds, double frequency)
    {
        juce::AudioBuffer<float> audio (2, (int) (rate * seconds));

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

        return audio;
    }

    /** Reads the file whole and has the loader analyse it, both against libvorbis's decode:
        every sample, the length and the loudness. The whole read comes back in `read`. */
    ReferenceAnalysis expectReadAsLibvorbis (ReferenceFileLoader& loader, const juce::File& file,
                                             const juce::AudioBuffer<float>& libvorbis, double rate,
                                             juce::AudioBuffer<float>& read)
    {
        read = reftest::readAll (file);
        EXPECT_EQ (read.getNumSamples(), libvorbis.getNumSamples());

        for (int c = 0; c < 2 && read.getNumSamples() == libvorbis.getNumSamples(); ++c)
            for (int i = 0; i < read.getNumSamples(); ++i)
                if (std::abs (read.getSample (c, i) - libvorbis.getSample (c, i)) > sixteenBitStep)
                {
                    ADD_FAILURE() << "channel " << c << ", sample " << i << ": " << read.getSample (c, i)
                                  << " where libvorbis gives " << libvorbis.getSample (c, i);
                    return {};
                }

        const auto analysis = reftest::analyse (loader, file);
        EXPECT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ ((juce::int64) std::llround (analysis.durationSeconds * rate), (juce::int64) libvorbis.getNumSamples());
        EXPECT_NEAR (analysis.loudnessLufs, reftest::ebur128Lufs (libvorbis, rate), 0.1);
        return analysis;
    }

    /** Loops of 2 s at these starts in the analysed file of the given duration, each against
        the given whole decode. */
    void expectLoopsOf (ReferenceFileLoader& loader, double duration, const juce::AudioBuffer<float>& whole, double rate,
                        std::initializer_list<double> starts, float tolerance)
    {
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
                    ASSERT_NEAR (loop->audio.getSample (c, i), whole.getSample (c, first + i), tolerance)
                        << "channel " << c << ", sample " << first + i;
        }
    }

    TEST (ReferenceVorbisStreams, TwoStreamsInOneLinkPlayTheFirstEverywhere)
    {
        // Pure tones take only long blocks, so the two streams' packets end at the same
        // positions; the second, at a higher quality, is the one a player picking by bit
        // rate would take.
        constexpr double rate = 44100.0;
        reftest::Fixtures files;
        const auto low = files.encodeWithOggenc (sourceFor (files, "low", rate, tone (rate, 30.0, 440.0)), "low.ogg", { "-q", "1" });
        const auto high = files.encodeWithOggenc (sourceFor (files, "high", rate, tone (rate, 30.0, 1000.0)), "high.ogg", { "-q", "8" });
        ASSERT_TRUE (low.existsAsFile() && high.existsAsFile());
        const auto both = files.file ("both.ogg");
        juce::ChildProcess mux;
        ASSERT_TRUE (mux.start ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", low.getFullPathName(), "-i", high.getFullPathName(),
                                  "-map", "0", "-map", "1", "-c", "copy", both.getFullPathName() }, 0));
        ASSERT_TRUE (mux.waitForProcessToFinish (60000));
        ASSERT_EQ (mux.getExitCode(), 0u);

        double decodedRate = 0.0;
        const auto first = files.decodeWithOggdec (both, decodedRate);
        ASSERT_EQ (decodedRate, rate);
        ASSERT_NEAR (reftest::measureFrequency (first.getReadPointer (0), first.getNumSamples(), rate), 440.0, 1.0);

        // What is measured and drawn is the first stream, whole.
        ReferenceFileLoader loader;
        juce::AudioBuffer<float> whole;
        const auto analysis = expectReadAsLibvorbis (loader, both, first, rate, whole);
        ASSERT_TRUE (analysis.valid);

        // Forwards and backwards, far from the start: the same stream, sample for sample.
        expectLoopsOf (loader, analysis.durationSeconds, whole, rate, { 21.3, 7.9, 0.0, 15.05, 26.0 }, 0.0f);
    }

    TEST (ReferenceVorbisStreams, AFileCutByCopyingPacketsIsReadAsLibvorbisReadsIt)
    {
        constexpr double rate = 44100.0;
        reftest::Fixtures files;
        auto music = reftest::bursts (2, (int) (rate * 40.0), rate, 17);
        music.applyGain (0.5f);   // no clipping in the 16-bit reference
        const auto whole = files.encodeWithOggenc (sourceFor (files, "music", rate, music), "music.ogg", { "-q", "4" });
        ASSERT_TRUE (whole.existsAsFile());

        // Cut points inside a page and on no block boundary.
        for (const auto cut : { 0.37, 4.0, 10.0 })
        {
            SCOPED_TRACE (testing::Message() << "cut at " << cut << " s");
            const auto name = "cut-" + juce::String (cut);
            const auto file = files.convert (whole, name + ".ogg", { "-c", "copy" }, { "-ss", juce::String (cut) });
            ASSERT_TRUE (file.existsAsFile());

            double decodedRate = 0.0;
            const auto libvorbis = files.decodeWithOggdec (file, decodedRate);
            ASSERT_EQ (decodedRate, rate);
            ASSERT_GT (libvorbis.getNumSamples(), (int) ((39.0 - cut) * rate));

            // Every sample, to the end.
            ReferenceFileLoader loader;
            juce::AudioBuffer<float> read;
            const auto analysis = expectReadAsLibvorbis (loader, file, libvorbis, rate, read);
            ASSERT_TRUE (analysis.valid);

            // Loops up to the last sample, the stretch the old reading lost included.
            const auto end = analysis.durationSeconds;
            expectLoopsOf (loader, end, libvorbis, rate, { end - 2.0, 1.5, end * 0.5 }, sixteenBitStep);
            expectLoopsOf (loader, end, read, rate, { end - 2.0 - 1.0 / rate, 0.0, end * 0.6 }, 0.0f);
        }
    }
}
