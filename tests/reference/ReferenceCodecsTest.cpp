// Codecs and containers beyond the common ones, each against the ffmpeg program's own decode:
// WAV and AIFF-C as recorders and telephony write them, MPEG layers I and II under .mp3, and
// Ogg Vorbis files chained from several streams.

#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace codecfiles
{
    using reftest::Kind;

    struct Loaded
    {
        ReferenceAnalysis analysis;
        std::unique_ptr<LoopBuffer> loop;
    };

    /** Analyses the file and renders the loop at the file's own rate. */
    Loaded load (const juce::File& file, double loopStart, double loopEnd)
    {
        Loaded loaded;
        ReferenceFileLoader loader;
        loader.loadFile (file.getFullPathName());
        EXPECT_TRUE (reftest::waitForAnalysis (loader, loaded.analysis, 60000)) << file.getFileName();

        if (loaded.analysis.valid)
        {
            loader.requestLoop (loopStart, loopEnd, 0.0);
            loaded.loop = reftest::waitForLoop (loader, 60000);
        }

        return loaded;
    }

    /** Two tones whose level swings slowly, so the loudness gates see more than a constant. */
    juce::AudioBuffer<float> swingingTones (double rate, int channels, double seconds, float level)
    {
        juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));
        const auto twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto t = i / rate;
            const auto swing = level * (0.6 + 0.4 * std::sin (twoPi * 0.3 * t));

            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, (float) (swing * std::sin (twoPi * (c == 0 ? 440.0 : 1000.0) * t)));
        }

        return audio;
    }

    /** Stereo samples against the stretch of the decode they were cut from, a mono decode on both sides. */
    void expectStretchOf (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& decoded, int firstSample, float tolerance)
    {
        ASSERT_LE (firstSample + audio.getNumSamples(), decoded.getNumSamples());

        for (int c = 0; c < 2; ++c)
        {
            const auto source = std::min (c, decoded.getNumChannels() - 1);

            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_NEAR (audio.getSample (c, i), decoded.getSample (source, firstSample + i), tolerance)
                    << "channel " << c << " sample " << firstSample + i;
        }
    }

    //==============================================================================
    struct CodecCase
    {
        Kind kind;
        double rate;
        int channels;
    };

    void PrintTo (const CodecCase& c, std::ostream* out)
    {
        *out << reftest::nameOf (c.kind) << " at " << c.rate << " Hz, " << c.channels << " channel(s)";
    }

    std::string codecName (const testing::TestParamInfo<CodecCase>& info)
    {
        return reftest::caseName (info.param.kind, info.param.rate, info.param.channels);
    }

    /** Refused by the framework's readers, and read as the ffmpeg program decodes the file
        (with the given options for reading it): length, loudness, and a loop from 2 to 4 s. */
    void expectReadAsFfmpegDecodes (const reftest::Fixtures& files, const juce::File& file, double fileRate,
                                    const juce::StringArray& decoderOptions = {})
    {
        ASSERT_TRUE (file.existsAsFile());

        {
            juce::AudioFormatManager framework;
            framework.registerBasicFormats();
            EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (framework.createReaderFor (file)), nullptr);
        }

        double rate = 0.0;
        const auto decoded = files.decodeWithFfmpeg (file, rate, decoderOptions);
        ASSERT_EQ (rate, fileRate);
        ASSERT_GT (decoded.getNumSamples(), (int) (5.9 * rate));

        const auto loaded = load (file, 2.0, 4.0);
        ASSERT_TRUE (loaded.analysis.valid) << loaded.analysis.error;
        EXPECT_NEAR (loaded.analysis.durationSeconds, decoded.getNumSamples() / rate, 1.0e-9);
        EXPECT_NEAR (loaded.analysis.loudnessLufs, reftest::ebur128Lufs (decoded, rate), 0.1);
        ASSERT_NE (loaded.loop, nullptr);
        ASSERT_EQ (loaded.loop->audio.getNumSamples(), (int) (2.0 * rate));
        expectStretchOf (loaded.loop->audio, decoded, (int) (2.0 * rate), 1.0e-6f);
    }

    class ReferenceRecorderCodecs : public testing::TestWithParam<CodecCase> {};

    TEST_P (ReferenceRecorderCodecs, ReadAsTheSystemDecoderDecodesThem)
    {
        const auto& c = GetParam();
        reftest::Fixtures files;
        const auto file = files.write ("codec", c.kind, c.rate, swingingTones (c.rate, c.channels, 6.0, 0.4f));

        // Layer II against the system's floating-point decoder of the layer, which gives what
        // the reader's decoder gives.
        expectReadAsFfmpegDecodes (files, file, c.rate,
                                   c.kind == Kind::mp2InMp3 ? juce::StringArray { "-c:a", "mp2float" } : juce::StringArray());
    }

    INSTANTIATE_TEST_SUITE_P (Codecs, ReferenceRecorderCodecs, testing::Values (
        CodecCase { Kind::wavAlaw,     44100.0, 2 },
        CodecCase { Kind::wavMulaw,     8000.0, 1 },
        CodecCase { Kind::wavMulaw,    44100.0, 2 },
        CodecCase { Kind::wavImaAdpcm, 44100.0, 2 },
        CodecCase { Kind::wavImaAdpcm, 22050.0, 1 },
        CodecCase { Kind::wavMsAdpcm,  48000.0, 2 },
        CodecCase { Kind::aiffUlaw,    44100.0, 2 },
        CodecCase { Kind::aiffAlaw,     8000.0, 1 },
        CodecCase { Kind::aiffIma4,    44100.0, 2 },
        CodecCase { Kind::aiffFl64,    96000.0, 2 },
        CodecCase { Kind::aiffIn24,    48000.0, 2 },
        CodecCase { Kind::aiffIn32,    44100.0, 1 },
        CodecCase { Kind::mp2InMp3,    48000.0, 2 },
        CodecCase { Kind::mp2InMp3,    22050.0, 1 }), codecName);

    //==============================================================================
    /** MPEG-1 layer I at 48 kHz mono, 384 kbit/s, which no encoder on the machine writes:
        frames of 384 samples whose first eight subbands carry noise at a level that swings
        from frame to frame, the rest nothing. */
    juce::MemoryBlock layerOneStream (int frames)
    {
        constexpr int frameBytes = 384, allocated = 8, sampleBits = 8;
        std::mt19937 random (13);
        std::uniform_int_distribution<int> sample (0, (1 << sampleBits) - 2);   // all ones is no code
        juce::MemoryOutputStream out;

        for (int f = 0; f < frames; ++f)
        {
            std::vector<juce::uint8> bytes;
            int bit = 0;

            const auto put = [&] (int value, int count)
            {
                for (int i = count - 1; i >= 0; --i, ++bit)
                {
                    if (bit % 8 == 0)
                        bytes.push_back (0);

                    if (((value >> i) & 1) != 0)
                        bytes.back() |= (juce::uint8) (0x80 >> (bit % 8));
                }
            };

            // Sync, MPEG-1, layer I, no CRC; 384 kbit/s, 48 kHz, no padding; mono.
            put (0xfff, 12); put (1, 1); put (3, 2); put (1, 1);
            put (12, 4); put (1, 2); put (0, 1); put (0, 1);
            put (3, 2); put (0, 2); put (0, 1); put (0, 1); put (0, 2);

            for (int band = 0; band < 32; ++band)
                put (band < allocated ? sampleBits - 1 : 0, 4);

            for (int band = 0; band < allocated; ++band)
                put (4 + (f / 25 + band) % 12, 6);

            for (int s = 0; s < 12; ++s)
                for (int band = 0; band < allocated; ++band)
                    put (sample (random), sampleBits);

            bytes.resize (frameBytes, 0);
            out.write (bytes.data(), bytes.size());
        }

        return out.getMemoryBlock();
    }

    TEST (ReferenceMpegLayers, LayerIUnderMp3ReadsAsTheSystemDecoderDecodesIt)
    {
        reftest::Fixtures files;
        const auto data = layerOneStream (6 * 48000 / 384);
        const auto file = files.file ("layer1.mp3");
        file.replaceWithData (data.getData(), data.getSize());
        expectReadAsFfmpegDecodes (files, file, 48000.0, { "-c:a", "mp1float" });
    }

    //==============================================================================
    /** The bucket extremes of the mid signal over the first `length` samples, as the analysis draws them. */
    std::pair<std::vector<float>, std::vector<float>> overviewOf (const juce::AudioBuffer<float>& audio, int length)
    {
        std::vector<float> lows (2048), highs (2048);
        const auto right = std::min (1, audio.getNumChannels() - 1);

        for (int i = 0; i < length; ++i)
        {
            const auto bucket = std::clamp ((int) (i * (2048.0 / length)), 0, 2047);
            const auto mid = (audio.getSample (0, i) + audio.getSample (right, i)) * 0.5f;
            lows[(size_t) bucket] = std::min (lows[(size_t) bucket], mid);
            highs[(size_t) bucket] = std::max (highs[(size_t) bucket], mid);
        }

        return { lows, highs };
    }

    /** An m4a whose edit list starts the audio part-way into a frame, read whole as the ffmpeg
        program decodes it: in one read from the start, in the analysis (length, overview and
        loudness) and in loops far and near, forwards and backwards. Where the edit list ends
        inside an AAC frame the ffmpeg program keeps the frame whole, up to `keptPastTheEnd`
        samples more; the reader ends with the list. */
    void expectWholeAsFfmpegDecodes (const reftest::Fixtures& files, const juce::File& file, int keptPastTheEnd)
    {
        ASSERT_TRUE (file.existsAsFile());
        double rate = 0.0;
        const auto decoded = files.decodeWithFfmpeg (file, rate);
        ASSERT_GT (decoded.getNumSamples(), (int) (5.0 * rate));

        const auto whole = reftest::readAll (file);
        const auto length = whole.getNumSamples();
        ASSERT_LE (length, decoded.getNumSamples());
        ASSERT_GE (length, decoded.getNumSamples() - keptPastTheEnd);
        expectStretchOf (whole, decoded, 0, 1.0e-6f);

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.durationSeconds, length / rate);
        auto measured = decoded;
        measured.setSize (decoded.getNumChannels(), length, true);
        EXPECT_NEAR (analysis.loudnessLufs, reftest::ebur128Lufs (measured, rate), 0.1);

        // Where the header claims more than the file holds, each bucket may also take in a
        // little of its neighbours'.
        const auto [lows, highs] = overviewOf (decoded, length);

        for (size_t b = 0; b < 2048; ++b)
        {
            const auto from = b == 0 ? b : b - 1, to = std::min (b + 1, (size_t) 2047);
            ASSERT_LE (analysis.overviewMin[b], lows[b]) << "bucket " << b;
            ASSERT_GE (analysis.overviewMin[b], *std::min_element (lows.begin() + (long) from, lows.begin() + (long) to + 1)) << "bucket " << b;
            ASSERT_GE (analysis.overviewMax[b], highs[b]) << "bucket " << b;
            ASSERT_LE (analysis.overviewMax[b], *std::max_element (highs.begin() + (long) from, highs.begin() + (long) to + 1)) << "bucket " << b;
        }

        const auto d = analysis.durationSeconds;

        for (const auto start : { d - 2.5, d * 0.5 + 0.37, 0.0, 0.011, d * 0.25, 3.1 })
        {
            SCOPED_TRACE (testing::Message() << "loop from " << start << " s of " << d);
            loader.requestLoop (start, start + 2.0, 0.0);
            const auto loop = reftest::waitForLoop (loader, 60000);
            ASSERT_NE (loop, nullptr);
            // Counted as the loader counts it, from the region's end less its start.
            ASSERT_EQ (loop->audio.getNumSamples(), (int) ((start + 2.0 - start) * rate));
            expectStretchOf (loop->audio, decoded, (int) (start * rate), 1.0e-6f);
        }
    }

    struct TrimmedM4aCase
    {
        const char* name;
        Kind kind;
        double cutSeconds;
    };

    void PrintTo (const TrimmedM4aCase& c, std::ostream* out) { *out << c.name; }

    std::string trimmedName (const testing::TestParamInfo<TrimmedM4aCase>& info) { return info.param.name; }

    class ReferenceTrimmedM4a : public testing::TestWithParam<TrimmedM4aCase> {};

    TEST_P (ReferenceTrimmedM4a, ACutWithStreamCopyReadsWhole)
    {
        const auto& c = GetParam();
        reftest::Fixtures files;
        const auto source = files.write ("tones", c.kind, 44100.0, swingingTones (44100.0, 2, 12.0, 0.4f));
        const auto cut = files.convert (source, "cut.m4a", { "-c", "copy" }, { "-ss", juce::String (c.cutSeconds) });
        expectWholeAsFfmpegDecodes (files, cut, c.kind == Kind::alac ? 0 : 1023);
    }

    INSTANTIATE_TEST_SUITE_P (Cuts, ReferenceTrimmedM4a, testing::Values (
        TrimmedM4aCase { "aac_at_10ms",   Kind::aac,  0.01 },
        TrimmedM4aCase { "aac_at_1300ms", Kind::aac,  1.3 },
        TrimmedM4aCase { "aac_at_5s",     Kind::aac,  5.0 },
        TrimmedM4aCase { "alac_at_10ms",  Kind::alac, 0.01 },
        TrimmedM4aCase { "alac_at_1300ms", Kind::alac, 1.3 },
        TrimmedM4aCase { "alac_at_5s",    Kind::alac, 5.0 }), trimmedName);

    TEST (ReferenceDelayedM4a, AnEncoderDelayOf2112SamplesIsDroppedAndTheRestReadsWhole)
    {
        reftest::Fixtures files;
        const auto source = files.write ("tones", Kind::aac, 44100.0, swingingTones (44100.0, 2, 12.0, 0.4f));

        // The edit list's one entry (version 0): its media time, after the segment's duration,
        // set to the delay that many encoders declare.
        const auto delayed = files.rewrite (source, "delayed.m4a", [] (juce::MemoryBlock& data)
        {
            const auto* bytes = static_cast<const char*> (data.getData());
            const auto* box = std::search (bytes, bytes + data.getSize(), "elst", "elst" + 4);
            ASSERT_LT (box + 20, bytes + data.getSize());
            ASSERT_EQ (box[4], 0);
            const auto mediaTime = (size_t) (box - bytes) + 16;

            for (size_t i = 0; i < 4; ++i)
                data[mediaTime + i] = (char) ((2112u >> (24 - 8 * i)) & 0xff);
        });

        double rate = 0.0;
        const auto original = files.decodeWithFfmpeg (source, rate);
        const auto decoded = files.decodeWithFfmpeg (delayed, rate);
        // The encoder that made the file declared 1024.
        ASSERT_EQ (decoded.getNumSamples(), original.getNumSamples() - (2112 - 1024));
        expectWholeAsFfmpegDecodes (files, delayed, 1023);
    }

    //==============================================================================
    /** Ogg Vorbis links made by the ffmpeg program and joined byte-wise, as broadcast
        recordings and joined files are. */
    class Chain
    {
    public:
        Chain (const reftest::Fixtures& fixtures, const juce::String& chainName, const juce::StringArray& encoderOptions)
            : files (fixtures), prefix (chainName), options (encoderOptions) {}

        /** A link; `quality` other than 0 sets the encoder's quality, which changes its codebooks. */
        void add (double rate, int channels, double seconds, float level, int quality = 0)
        {
            const auto name = prefix + "-link" + juce::String (links.size());
            const auto source = files.write (name + "-source", Kind::wavFloat, rate, swingingTones (rate, channels, seconds, level));
            juce::StringArray linkOptions { "-c:a", "libvorbis" };
            linkOptions.addArray (options);

            if (quality != 0)
                linkOptions.addArray ({ "-q:a", juce::String (quality) });

            links.push_back (files.convert (source, name + ".ogg", linkOptions));
        }

        juce::File join() const
        {
            juce::MemoryOutputStream joined;

            for (const auto& link : links)
            {
                juce::MemoryBlock bytes;
                link.loadFileAsData (bytes);
                joined.write (bytes.getData(), bytes.getSize());
            }

            const auto target = files.file (prefix + ".ogg");
            target.replaceWithData (joined.getData(), joined.getDataSize());
            return target;
        }

        /** Each link decoded on its own, one after another: what a player makes of the chain. */
        juce::AudioBuffer<float> decodeLinks() const
        {
            juce::AudioBuffer<float> whole;

            for (const auto& link : links)
            {
                double rate = 0.0;
                const auto decoded = files.decodeWithFfmpeg (link, rate);
                const auto start = whole.getNumSamples();
                whole.setSize (decoded.getNumChannels(), start + decoded.getNumSamples(), true);

                for (int c = 0; c < decoded.getNumChannels(); ++c)
                    whole.copyFrom (c, start, decoded, c, 0, decoded.getNumSamples());
            }

            return whole;
        }

    private:
        const reftest::Fixtures& files;
        juce::String prefix;
        juce::StringArray options;
        std::vector<juce::File> links;
    };

    TEST (ReferenceChainedOgg, TheWholeChainIsMeasuredAndPlayed)
    {
        constexpr double rate = 44100.0;
        reftest::Fixtures files;

        // Each link with its own serial number, as the container's rules ask,
        // and all with the same one, as some tools write them.
        const std::pair<const char*, juce::StringArray> serials[] = {
            { "own-serials", {} },
            { "one-serial", { "-fflags", "+bitexact", "-flags:a", "+bitexact" } },
        };

        for (const auto& [name, options] : serials)
        {
            SCOPED_TRACE (name);
            Chain chain (files, name, options);
            chain.add (rate, 2, 10.0, 0.5f);
            chain.add (rate, 2, 20.0, 0.1f, 8);
            chain.add (rate, 2, 15.0, 0.3f);
            const auto file = chain.join();
            const auto links = chain.decodeLinks();
            ASSERT_EQ (links.getNumSamples(), (int) (45.0 * rate));

            double decodedRate = 0.0;
            const auto decoded = files.decodeWithFfmpeg (file, decodedRate);
            ASSERT_GT (decoded.getNumSamples(), (int) (44.9 * rate));

            // Across the first joint.
            const auto loaded = load (file, 8.0, 12.0);
            ASSERT_TRUE (loaded.analysis.valid) << loaded.analysis.error;
            EXPECT_NEAR (loaded.analysis.durationSeconds, 45.0, 1.0e-9);
            EXPECT_NEAR (loaded.analysis.loudnessLufs, reftest::ebur128Lufs (decoded, decodedRate), 0.1);
            ASSERT_NE (loaded.loop, nullptr);
            expectStretchOf (loaded.loop->audio, links, (int) (8.0 * rate), 1.0e-6f);

            // The overview shows the quiet middle link where it lies.
            const auto& highs = loaded.analysis.overviewMax;
            EXPECT_GT (highs[(size_t) (2048 * 5 / 45)], 0.2f);
            EXPECT_LT (highs[(size_t) (2048 * 20 / 45)], 0.09f);
            EXPECT_GT (highs[(size_t) (2048 * 40 / 45)], 0.12f);

            // Across the second joint, up to the end, and from the start again.
            ReferenceFileLoader loader;
            loader.loadFile (file.getFullPathName());
            ReferenceAnalysis analysis;
            ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis, 60000));

            for (const auto start : { 28.0, 40.0, 0.0 })
            {
                loader.requestLoop (start, start + 5.0, 0.0);
                const auto loop = reftest::waitForLoop (loader, 60000);
                ASSERT_NE (loop, nullptr);
                ASSERT_EQ (loop->audio.getNumSamples(), (int) (5.0 * rate));
                expectStretchOf (loop->audio, links, (int) (start * rate), 1.0e-6f);
            }

            // One reader read out of order: back to the first link from the last, with the
            // second link's codebooks between them.
            juce::AudioFormatManager formats;
            registerReferenceFormats (formats);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);

            for (const auto start : { 41.0, 3.0, 22.0, 0.0 })
            {
                juce::AudioBuffer<float> read (2, (int) rate);
                reader->read (&read, 0, (int) rate, (juce::int64) (start * rate), true, true);
                SCOPED_TRACE (testing::Message() << "read at " << start << " s");
                expectStretchOf (read, links, (int) (start * rate), 1.0e-6f);
            }
        }
    }

    TEST (ReferenceChainedOgg, LinksOfAnotherRateOrChannelCountAreRefused)
    {
        reftest::Fixtures files;

        struct Case { const char* name; double rate; int channels; };

        for (const auto& c : { Case { "rate", 22050.0, 2 }, Case { "channels", 44100.0, 1 } })
        {
            SCOPED_TRACE (c.name);
            Chain chain (files, juce::String ("other-") + c.name, {});
            chain.add (44100.0, 2, 4.0, 0.5f);
            chain.add (c.rate, c.channels, 4.0, 0.5f);
            const auto loaded = load (chain.join(), 0.0, 8.0);
            EXPECT_FALSE (loaded.analysis.valid);
            EXPECT_EQ (loaded.analysis.error, juce::String (ReferenceFileLoader::unreadableText));
        }
    }
}
