// Ogg Vorbis files as tools leave them: two Vorbis streams in one link, a file cut from a
// longer one by copying its packets, recordings of running streams, files of a few samples,
// chained files and files with a damaged page. Each is read as libvorbis, the format's
// reference decoder, reads it (its Vorbis tools' decode is the measure), when opened, in the
// analysis and in loops.

#include "reference/LibvorbisChecks.h"
#include "reference/OggTestPages.h"

#include <gtest/gtest.h>

namespace vorbisstreams
{
    using namespace libvorbischecks;

    juce::AudioBuffer<float> tone (double rate, double seconds, double frequency)
    {
        juce::AudioBuffer<float> audio (2, (int) (rate * seconds));

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

        return audio;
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
        const auto analysis = expectReadAs (loader, both, first, rate, whole);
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
            const auto analysis = expectReadAs (loader, file, libvorbis, rate, read);
            ASSERT_TRUE (analysis.valid);

            // Loops up to the last sample, the stretch the old reading lost included.
            const auto end = analysis.durationSeconds;
            expectLoopsOf (loader, end, libvorbis, rate, { end - 2.0, 1.5, end * 0.5 }, sixteenBitStep);
            expectLoopsOf (loader, end, read, rate, { end - 2.0 - 1.0 / rate, 0.0, end * 0.6 }, 0.0f);
        }
    }

    /** Ten seconds of music-like bursts by the Vorbis tools' encoder: block sizes change. */
    juce::File musicByOggenc (const reftest::Fixtures& files, const juce::String& name, double seconds)
    {
        constexpr double rate = 44100.0;
        auto music = reftest::bursts (2, (int) (rate * seconds), rate, 29);
        music.applyGain (0.5f);   // no clipping in the 16-bit reference
        return files.encodeWithOggenc (sourceFor (files, name, rate, music), name + ".ogg", { "-q", "4" });
    }

    juce::File withPages (const reftest::Fixtures& files, const juce::File& source, const juce::String& name,
                          const std::function<void (juce::MemoryBlock&)>& change)
    {
        return files.rewrite (source, name + ".ogg", change);
    }

    TEST (ReferenceVorbisStreams, TheLengthIsKnownExactlyWhenOpened)
    {
        reftest::Fixtures files;
        const auto music = musicByOggenc (files, "music", 10.0);
        const auto blip = musicByOggenc (files, "blip", 0.01);
        ASSERT_TRUE (music.existsAsFile() && blip.existsAsFile());

        // A recording of a stream that had been running for a day: positions from four billion on.
        const auto capture = [] (juce::MemoryBlock& data) { oggtest::shiftGranules (data, 4000000000); };

        // Joined byte-wise with a shorter one.
        const auto joined = files.file ("joined.ogg");
        {
            juce::MemoryBlock first, second;
            music.loadFileAsData (first);
            musicByOggenc (files, "tail", 3.0).loadFileAsData (second);
            first.append (second.getData(), second.getSize());
            joined.replaceWithData (first.getData(), first.getSize());
        }

        struct Case { const char* name; juce::File file; std::initializer_list<double> loops; };
        const Case cases[] = {
            { "ordinary", music, { 4.3, 0.0, 7.77 } },
            { "a hundredth of a second", blip, { 0.0 } },
            { "a capture", withPages (files, music, "capture", capture), { 6.1, 0.5, 2.0 } },
            { "a capture of a hundredth of a second", withPages (files, blip, "blip-capture", capture), { 0.0 } },
            { "chained", joined, { 3.0, 8.5, 11.0 } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            expectAsLibvorbis (files, c.file, c.loops);
        }
    }

    TEST (ReferenceVorbisStreams, APageWhoseChecksumFailsIsSkippedAsLibvorbisSkipsIt)
    {
        reftest::Fixtures files;
        const auto music = musicByOggenc (files, "music", 20.0);
        ASSERT_TRUE (music.existsAsFile());
        juce::MemoryBlock data;
        music.loadFileAsData (data);
        const auto pages = oggtest::pageStarts (data);
        ASSERT_GT (pages.size(), 20u);

        // The encoder ends its pages with packets: one page is split inside a long packet.
        auto split = pages.size() / 3;

        while (split < pages.size() - 2 && ! oggtest::beginsALongPacket (data, pages[split]))
            ++split;

        ASSERT_LT (split, pages.size() - 2);
        auto splitData = data;
        oggtest::splitAfterFirstSegment (splitData, pages[split]);

        struct Case { const char* name; const juce::MemoryBlock& bytes; size_t page; };
        const Case cases[] = {
            { "in the middle", data, pages.size() / 2 },
            { "beginning a packet that goes on", splitData, split },
            { "going on with a packet", splitData, split + 1 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto damaged = files.file ("damaged-" + juce::String (&c - cases) + ".ogg");
            auto bytes = c.bytes;
            oggtest::damageBody (bytes, oggtest::pageStarts (bytes)[c.page]);
            damaged.replaceWithData (bytes.getData(), bytes.getSize());

            // Both decoders leave out the same; what comes before and after the damage they lap
            // each in their own way, over a block or two: the reader decodes with FFmpeg's.
            double rate = 0.0, ffmpegRate = 0.0;
            const auto libvorbis = files.decodeWithOggdec (damaged, rate);
            const auto ffmpeg = files.decodeWithFfmpeg (damaged, ffmpegRate);
            ASSERT_EQ (ffmpeg.getNumSamples(), libvorbis.getNumSamples());
            ASSERT_EQ (ffmpegRate, rate);

            // Around the damage, from before it and after it.
            const auto at = 20.0 * (double) c.page / (double) pages.size();
            expectAs (damaged, ffmpeg, rate, { at - 0.5, at + 1.0, at - 3.0, 0.0 });
        }

        // Undamaged, the split page reads as the rest.
        const auto whole = files.file ("split.ogg");
        whole.replaceWithData (splitData.getData(), splitData.getSize());
        expectAsLibvorbis (files, whole, { 20.0 * (double) split / (double) pages.size() - 1.0 });
    }
}
