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

    /** Music-like bursts at 44.1 kHz by the Vorbis tools' encoder: block sizes change. */
    juce::File musicByOggenc (const reftest::Fixtures& files, const juce::String& name, double seconds, const char* quality = "4")
    {
        constexpr double rate = 44100.0;
        auto music = reftest::bursts (2, (int) (rate * seconds), rate, 29);
        music.applyGain (0.5f);   // no clipping in the 16-bit reference
        return files.encodeWithOggenc (sourceFor (files, name, rate, music), name + ".ogg", { "-q", quality });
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

        // Where the lost page held the rest of a packet begun before it, FFmpeg's demuxer makes
        // other packets of what is left than libvorbis's Ogg layer: those decode as the ffmpeg
        // program decodes them.
        struct Case { const char* name; const juce::MemoryBlock& bytes; size_t page; bool asLibvorbis; };
        const Case cases[] = {
            { "in the middle", data, pages.size() / 2, true },
            { "beginning a packet that goes on", splitData, split, true },
            { "going on with a packet", splitData, split + 1, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto damaged = files.file ("damaged-" + juce::String (&c - cases) + ".ogg");
            auto bytes = c.bytes;
            oggtest::damageBody (bytes, oggtest::pageStarts (bytes)[c.page]);
            damaged.replaceWithData (bytes.getData(), bytes.getSize());

            // Both decoders leave out the same.
            double rate = 0.0, ffmpegRate = 0.0;
            const auto libvorbis = files.decodeWithOggdec (damaged, rate);
            const auto ffmpeg = files.decodeWithFfmpeg (damaged, ffmpegRate);
            ASSERT_EQ (ffmpeg.getNumSamples(), libvorbis.getNumSamples());
            ASSERT_EQ (ffmpegRate, rate);

            // Around the damage, from before it and after it.
            const auto at = 20.0 * (double) c.page / (double) pages.size();
            expectAs (damaged, c.asLibvorbis ? libvorbis : ffmpeg, rate, { at - 0.5, at + 1.0, at - 3.0, 0.0 });
        }

        // Undamaged, the split page reads as the rest.
        const auto whole = files.file ("split.ogg");
        whole.replaceWithData (splitData.getData(), splitData.getSize());
        expectAsLibvorbis (files, whole, { 20.0 * (double) split / (double) pages.size() - 1.0 });
    }

    TEST (ReferenceVorbisStreams, PageHeaderFieldsRewrittenUnderAValidChecksumReadAsLibvorbisReadsThem)
    {
        // Pages of 20 s at a high quality: about 130, each ending with a packet.
        constexpr double rate = 44100.0;
        reftest::Fixtures files;
        const auto source = musicByOggenc (files, "music", 20.0, "6");
        ASSERT_TRUE (source.existsAsFile());
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        const auto pages = oggtest::pageStarts (data);
        ASSERT_GT (pages.size(), 100u);

        const auto firstOfStream = [] (juce::uint8* header) { header[5] |= 2; };
        const auto otherSerial = [] (juce::uint8* header) { header[14] ^= 0x5a; };

        // libvorbis reads on through a page flagged as the first of the stream it is reading,
        // and passes over a page of another stream in a file of one. Other fields rewritten (the
        // last-of-stream flag or the position of a middle page, a middle page's number) change
        // nothing it reads.
        struct Case { const char* name; size_t page; std::function<void (juce::uint8*)> change; };
        const Case cases[] = {
            { "page 31 flagged as the first of its stream", 31, firstOfStream },
            { "the last page flagged as the first of its stream", pages.size() - 1, firstOfStream },
            { "a middle page of another serial number", pages.size() / 2, otherSerial },
            { "page 15 of another serial number", 15, otherSerial },

            // libvorbis loses count of where it is at a gap in the pages' numbers, and with it
            // the cut at the end that the last page's position asks.
            { "the last page numbered out of turn", pages.size() - 1, [] (juce::uint8* header) { header[18] ^= 0x10; } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto file = files.rewrite (source, "rewritten-" + juce::String (&c - cases) + ".ogg", [&] (juce::MemoryBlock& bytes)
            {
                oggtest::rewriteHeader (bytes, pages[c.page], c.change);
            });

            double decodedRate = 0.0;
            const auto libvorbis = files.decodeWithOggdec (file, decodedRate);
            ASSERT_EQ (decodedRate, rate);
            ASSERT_GT (libvorbis.getNumSamples(), (int) (19.5 * rate));

            // Loops across the page and far from it, and reads from places in it.
            const auto at = std::min (20.0 * (double) c.page / (double) pages.size(), 17.5);
            expectAs (file, libvorbis, rate, { at - 0.5, at + 0.3, 1.0 });

            juce::AudioFormatManager formats;
            registerReferenceFormats (formats);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            const auto place = at / 20.0;
            EXPECT_EQ (reftest::howReadsAfterJumpsDiffer (*reader, libvorbis, libvorbis.getNumSamples(), sixteenBitStep,
                                                          { place + 0.02, place - 0.02, 0.9, place }), "");
        }
    }

    TEST (ReferenceVorbisStreams, AHoleOfAnyLengthCostsOnlyThePagesItCovers)
    {
        // A bad sector or a missing piece of a download: bytes overwritten far past the largest
        // page, where a bounded search for the next one gives up.
        constexpr double rate = 48000.0;
        reftest::Fixtures files;
        auto music = reftest::bursts (2, (int) (rate * 30.5), rate, 41);
        music.applyGain (0.5f);   // no clipping in the 16-bit reference
        const auto wav = sourceFor (files, "music", rate, music);
        const auto source = files.encodeWithOggenc (wav, "music.ogg", { "-q", "4" });

        // The second link has a serial number of its own, as a stream's links have: libvorbis
        // reads links that share one otherwise.
        const auto again = files.encodeWithOggenc (wav, "again.ogg", { "-q", "4", "--serial", "2" });
        ASSERT_TRUE (source.existsAsFile() && again.existsAsFile());
        const auto chained = files.join ("chained.ogg", { source, again });

        enum class Damage { zeros, random, junk };
        struct Case { const char* name; const juce::File& file; double at; size_t size; Damage damage; };
        const Case cases[] = {
            { "66,000 zeros at 30 %", source, 0.3, 66000, Damage::zeros },
            { "64 KB of zeros at 60 %", source, 0.6, 65536, Damage::zeros },
            { "400 KB of zeros at 10 %", source, 0.1, 400000, Damage::zeros },
            { "66,000 random bytes at 30 %", source, 0.3, 66000, Damage::random },
            { "66,000 zeros in a chained file's second link", chained, 0.7, 66000, Damage::zeros },

            // Junk put in between two pages, nothing lost, so that the next page starts just
            // past a page's greatest size (65,307 bytes) after the start of the one before: where
            // a search bounded by that size gives up, with the last few bytes it read unexamined.
            { "junk: pages 65,307 bytes apart", source, 0.5, 65307, Damage::junk },
            { "junk: pages 65,308 bytes apart", source, 0.5, 65308, Damage::junk },
            { "junk: pages 65,309 bytes apart", source, 0.5, 65309, Damage::junk },
            { "junk: pages 65,310 bytes apart", source, 0.5, 65310, Damage::junk },
            { "junk: pages 65,311 bytes apart", source, 0.5, 65311, Damage::junk },
            { "junk: pages 65,312 bytes apart", source, 0.5, 65312, Damage::junk },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            juce::MemoryBlock data;
            c.file.loadFileAsData (data);
            const auto pages = oggtest::pageStarts (data);
            auto first = (size_t) ((double) data.getSize() * c.at);
            auto size = c.size;
            ASSERT_LT (first + size, data.getSize() - data.getSize() / 20);

            if (c.damage == Damage::junk)
            {
                const auto next = std::lower_bound (pages.begin(), pages.end(), first);
                first = *next;
                size -= oggtest::pageSize (data, *std::prev (next));
            }

            const auto damaged = files.rewrite (c.file, "hole-" + juce::String (&c - cases) + ".ogg", [&] (juce::MemoryBlock& bytes)
            {
                juce::Random random (7);

                if (c.damage == Damage::junk)
                    bytes.insert (juce::MemoryBlock (size, true).getData(), size, first);
                else
                    for (auto i = first; i < first + size; ++i)
                        bytes[i] = c.damage == Damage::random ? (char) random.nextInt (256) : 0;
            });

            // The decodes leave the pages' positions at the last page before the hole: after it
            // they go on with the next whole page, as if the pages between had not been.
            juce::int64 gap = 0, linkStart = 0, linkEnd = 0;

            for (const auto page : pages)
            {
                if (page + oggtest::pageSize (data, page) > first)
                    break;

                if ((data[page + 5] & 2) != 0)
                    linkStart += std::exchange (linkEnd, 0);

                if (const auto granule = oggtest::granuleOf (data, page); granule > 0)
                    gap = linkStart + (linkEnd = granule);
            }

            double decodedRate = 0.0;
            const auto libvorbis = files.decodeWithOggdec (damaged, decodedRate);
            ASSERT_EQ (decodedRate, rate);
            ASSERT_GT (libvorbis.getNumSamples(), gap + 2 * (juce::int64) rate);

            // Every sample, across the hole and to the end.
            ReferenceFileLoader loader;
            juce::AudioBuffer<float> read;
            const auto analysis = expectReadAs (loader, damaged, libvorbis, rate, read);
            ASSERT_TRUE (analysis.valid);

            // Later reads, across the hole and after it, give what the first pass gave.
            const auto at = (double) gap / rate;
            const auto end = analysis.durationSeconds;
            const auto starts = { at - 1.0, at + 0.01, (at + end) / 2.0, end - 2.0 - 1.0 / rate };
            expectLoopsOf (loader, end, read, rate, starts, 0.0f);
        }
    }

    /** Vorbis of one to eight channels, each channel its own music: read in the order and with
        the names FFmpeg's decoder gives them (Vorbis puts the centre between left and right and
        the LFE last), so that the fold-down to stereo takes each where it belongs. More
        channels have no names, and stay in the file's order. */
    TEST (ReferenceVorbisStreams, EveryChannelCountReadsInFfmpegsOrderWithItsNames)
    {
        using Set = juce::AudioChannelSet;
        const Set named[] = {
            Set::mono(),
            Set::stereo(),
            Set::createLCR(),
            Set::quadraphonic(),
            Set::create5point0(),
            Set::create5point1(),
            Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::centreSurround,
                                           Set::leftSurroundSide, Set::rightSurroundSide }),
            Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround,
                                           Set::rightSurround, Set::leftSurroundSide, Set::rightSurroundSide }),
        };

        reftest::Fixtures files;
        reftest::Maker maker (files);
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);

        for (int channels = 1; channels <= 10; ++channels)
        {
            SCOPED_TRACE (testing::Message() << channels << " channels");
            const auto file = maker.oggenc (maker.music (48000.0, channels, 3.0), { "-q", "4" });
            double rate = 0.0;
            const auto ffmpeg = files.decodeWithFfmpeg (file, rate);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            ASSERT_GT (ffmpeg.getNumSamples(), 0);

            // FFmpeg's decoder rounds otherwise than libvorbis; a channel out of place differs
            // by the music's own level.
            EXPECT_EQ (reftest::howTheReadDiffers (reftest::readAll (*reader), ffmpeg, 1.0e-4f), "");
            EXPECT_EQ (reader->getChannelLayout(), channels <= 8 ? named[channels - 1] : Set::discreteChannels (channels));
        }
    }
}
