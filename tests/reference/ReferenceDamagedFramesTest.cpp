#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Files with a frame here and there that the decoder refuses, as a bad sector or a broken
// download leaves them: each bad frame costs its own samples, which stay silent where they
// lie, and the rest of the file reads on to its end in its place.
namespace damagedframes
{
    using reftest::Kind;

    constexpr double seconds = 20.0;
    constexpr double rate = 44100.0;

    /** How the undamaged file is made. */
    enum class Maker { flac16, flac24, imaAdpcm, msAdpcm };

    struct DamageCase
    {
        const char* name;
        Maker maker;
        int bytes;        // overwritten at each place
        char fill;
        int maxLoss;      // samples one refused frame, or packet, may cost
    };

    void PrintTo (const DamageCase& c, std::ostream* out) { *out << c.name; }

    std::string caseName (const testing::TestParamInfo<DamageCase>& info) { return info.param.name; }

    /** Where the damage goes, as parts of the file's bytes: one place each, or all at once. */
    const std::vector<std::vector<double>> damagePlaces { { 0.34 }, { 0.21, 0.5, 0.78 } };

    /** A RIFF chunk's first data byte and size, or -1. */
    std::pair<size_t, size_t> findChunk (const juce::MemoryBlock& data, const char* id)
    {
        for (size_t at = 12; at + 8 <= data.getSize();)
        {
            const auto size = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + at + 4);

            if (std::memcmp (static_cast<const char*> (data.getData()) + at, id, 4) == 0)
                return { at + 8, size };

            at += 8 + size + (size & 1);
        }

        return { (size_t) -1, 0 };
    }

    /** Samples the decode differs from the undamaged one at, each stretch of them closer
        together than `reach` taken as one. */
    struct Stretch
    {
        int first, last;
        bool silent;
    };

    std::vector<Stretch> differences (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& clean, int reach)
    {
        std::vector<Stretch> stretches;

        for (int i = 0; i < std::min (read.getNumSamples(), clean.getNumSamples()); ++i)
        {
            bool differs = false, silent = true;

            for (int c = 0; c < read.getNumChannels(); ++c)
            {
                differs = differs || read.getSample (c, i) != clean.getSample (c, i);
                silent = silent && read.getSample (c, i) == 0.0f;
            }

            if (! differs)
                continue;

            if (stretches.empty() || i - stretches.back().last > reach)
                stretches.push_back ({ i, i, silent });

            stretches.back().last = i;
            stretches.back().silent = stretches.back().silent && silent;
        }

        return stretches;
    }

    class ReferenceDamagedFrames : public testing::TestWithParam<DamageCase>
    {
    protected:
        void SetUp() override
        {
            const auto& c = GetParam();
            auto audio = reftest::bursts (2, (int) (seconds * rate), rate, 7);
            audio.applyGain (0.7f);

            if (c.maker == Maker::flac16 || c.maker == Maker::flac24)
            {
                const auto wav = files.write ("source", c.maker == Maker::flac16 ? Kind::wav16 : Kind::wav24, rate, audio);
                clean = files.file ("clean.flac");
                ASSERT_TRUE (reftest::Fixtures::run ({ "flac", "-s", "-f", "-o", clean.getFullPathName(), wav.getFullPathName() }));
            }
            else
            {
                clean = files.write ("clean", c.maker == Maker::imaAdpcm ? Kind::wavImaAdpcm : Kind::wavMsAdpcm, rate, audio);
            }

            ASSERT_TRUE (clean.existsAsFile());
            cleanRead = reftest::readAll (clean);
            ASSERT_GE (cleanRead.getNumSamples(), (int) (seconds * rate));
        }

        bool isFlac() const { return GetParam().maker == Maker::flac16 || GetParam().maker == Maker::flac24; }

        /** The clean file with its bytes overwritten at each place: for FLAC anywhere, for
            ADPCM at the header of the block there, which the decoder then refuses. */
        juce::File damaged (const std::vector<double>& places, const juce::String& name) const
        {
            const auto& c = GetParam();

            return files.rewrite (clean, name + (isFlac() ? ".flac" : ".wav"), [&] (juce::MemoryBlock& data)
            {
                size_t first = 0, blockAlign = 1;

                if (! isFlac())
                {
                    const auto [format, formatSize] = findChunk (data, "fmt ");
                    const auto [samples, samplesSize] = findChunk (data, "data");
                    ASSERT_NE (format, (size_t) -1);
                    ASSERT_NE (samples, (size_t) -1);
                    first = samples;
                    blockAlign = (size_t) juce::ByteOrder::littleEndianShort (static_cast<const char*> (data.getData()) + format + 12);
                    ASSERT_GE (blockAlign, (size_t) c.bytes);
                }

                for (const auto place : places)
                {
                    const auto at = first + ((size_t) ((double) data.getSize() * place) - first) / blockAlign * blockAlign;
                    std::memset (static_cast<char*> (data.getData()) + at, c.fill, (size_t) c.bytes);
                }
            });
        }

        /** Every sample read as from the clean file, but for one silent stretch of at most
            one refused frame for each place damaged. */
        void expectOneSilentFrameLostForEach (const juce::AudioBuffer<float>& read, size_t places) const
        {
            ASSERT_EQ (read.getNumSamples(), cleanRead.getNumSamples());
            const auto stretches = differences (read, cleanRead, GetParam().maxLoss);
            EXPECT_EQ (stretches.size(), places);

            for (const auto& s : stretches)
            {
                EXPECT_LE (s.last - s.first + 1, GetParam().maxLoss) << "from sample " << s.first;
                EXPECT_TRUE (s.silent) << "from sample " << s.first;
            }
        }

        /** The damaged file as its format's own tools decode it: the reference decoder for
            FLAC, which keeps a bad frame's place silent; the ffmpeg program for ADPCM, which
            drops it. */
        juce::AudioBuffer<float> decodeWithTools (const juce::File& file) const
        {
            double decodedRate = 0.0;

            if (! isFlac())
                return files.decodeWithFfmpeg (file, decodedRate);

            const auto decoded = files.file (file.getFileNameWithoutExtension() + "-flac.wav");
            EXPECT_TRUE (reftest::Fixtures::run ({ "flac", "-s", "-d", "-F", "-f", "-o", decoded.getFullPathName(), file.getFullPathName() }));
            return reftest::Fixtures::readWav (decoded, decodedRate);
        }

        reftest::Fixtures files;
        juce::File clean;
        juce::AudioBuffer<float> cleanRead;
    };

    TEST_P (ReferenceDamagedFrames, EachBadFrameCostsItselfAndTheRestReadsInPlace)
    {
        for (size_t d = 0; d < damagePlaces.size(); ++d)
        {
            const auto& places = damagePlaces[d];
            SCOPED_TRACE (testing::Message() << places.size() << " damaged places");
            const auto file = damaged (places, "damaged" + juce::String ((int) d));

            juce::AudioFormatManager formats;
            registerReferenceFormats (formats);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, cleanRead.getNumSamples()) << "at open";

            const auto read = reftest::readAll (*reader);
            expectOneSilentFrameLostForEach (read, places.size());

            // Against the tools: FLAC's own decoder to the sample, but where it silences a good
            // frame next to a bad one (it loses the frames' boundary where the damage made it
            // read on); the ffmpeg program drops what it refuses, at most one frame or packet
            // for each place.
            const auto tools = decodeWithTools (file);

            if (isFlac())
            {
                ASSERT_EQ (tools.getNumSamples(), read.getNumSamples());

                for (int i = 0; i < read.getNumSamples(); ++i)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        if (read.getSample (c, i) == tools.getSample (c, i))
                            continue;

                        ASSERT_TRUE (tools.getSample (0, i) == 0.0f && tools.getSample (1, i) == 0.0f
                                     && read.getSample (c, i) == cleanRead.getSample (c, i)) << "channel " << c << ", sample " << i;
                    }
                }
            }
            else
            {
                EXPECT_LE (tools.getNumSamples(), read.getNumSamples());
                EXPECT_GE (tools.getNumSamples(), read.getNumSamples() - (int) places.size() * GetParam().maxLoss);
            }
        }
    }

    TEST_P (ReferenceDamagedFrames, AnalysisAndLoopsAfterTheDamageLieWhereTheFileHasThem)
    {
        const auto& places = damagePlaces.back();
        const auto file = damaged (places, "damaged");
        const auto read = reftest::readAll (file);
        expectOneSilentFrameLostForEach (read, places.size());

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.durationSeconds, cleanRead.getNumSamples() / rate);
        EXPECT_NEAR (analysis.loudnessLufs, reftest::ebur128Lufs (decodeWithTools (file), rate), 0.1);

        // The overview's last stretch holds the file's end, not silence.
        EXPECT_GT (analysis.overviewMax[ReferenceAnalysis::overviewSize - 4], 0.1f);

        // Just after each damaged place, far after it, up to the end, and back to the start.
        const auto d = analysis.durationSeconds;

        for (const auto start : { places[0] * d + 0.5, places[1] * d + 0.2, places[2] * d + 1.0, d - 1.5, 0.5 })
            EXPECT_EQ (reftest::loopDifference (loader, read, rate, d, start, 1.0), "") << "loop from " << start << " s";
    }

    INSTANTIATE_TEST_SUITE_P (Codecs, ReferenceDamagedFrames, testing::Values (
        DamageCase { "flac16", Maker::flac16, 64, 0, 4096 },
        DamageCase { "flac24", Maker::flac24, 64, 0, 4096 },
        // ADPCM blocks carry their own predictor; a block header out of range is refused, and
        // with it what is left of the demuxer's packet of four blocks.
        DamageCase { "imaAdpcm", Maker::imaAdpcm, 512, (char) 0xff, 4 * 1017 },
        DamageCase { "msAdpcm", Maker::msAdpcm, 512, (char) 0xff, 4 * 1012 }), caseName);
}

// MP3 frames the decoder refuses (side information out of range), alone and in a file joined
// from parts of other rates and channel counts, as podcasts are made.
namespace damagedmp3
{
    /** Where each packet of an MP3 file starts, as the ffmpeg tools find them. */
    std::vector<juce::int64> packetPositions (const juce::File& file)
    {
        juce::ChildProcess probe;
        std::vector<juce::int64> positions;

        if (probe.start ({ "ffprobe", "-v", "error", "-show_packets", "-show_entries", "packet=pos", "-of", "csv=p=0",
                           file.getFullPathName() }, juce::ChildProcess::wantStdOut))
            for (const auto& line : juce::StringArray::fromLines (probe.readAllProcessOutput()))
                if (line.trim().isNotEmpty())
                    positions.push_back (line.trim().getLargeIntValue());

        return positions;
    }

    /** The MP3 with one frame, part way in, whose first granule claims more spectral values
        than a granule holds: the decoder refuses it whole. */
    juce::File withRefusedFrame (const reftest::Fixtures& files, const juce::File& mp3, const juce::String& name)
    {
        const auto positions = packetPositions (mp3);
        EXPECT_GT (positions.size(), (size_t) 100);
        const auto at = (size_t) positions[positions.size() * 2 / 5];

        return files.rewrite (mp3, name, [at] (juce::MemoryBlock& data)
        {
            auto* frame = static_cast<unsigned char*> (data.getData()) + at;

            // MPEG-1 layer III, stereo, without a checksum: the side information starts at byte
            // 4, and the first granule's big_values at its 33rd bit.
            ASSERT_EQ (frame[0], 0xff);
            ASSERT_EQ (frame[1], 0xfb);
            ASSERT_NE (frame[3] >> 6, 3);
            frame[8] = 0xff;
            frame[9] |= 0x80;
        });
    }

    /** One stretch of at most a few frames where the read differs from the undamaged file's,
        holding the refused frame's place in silence. */
    void expectOneFrameSilent (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& clean)
    {
        constexpr int frame = 1152;
        ASSERT_EQ (read.getNumSamples(), clean.getNumSamples());
        const auto stretches = damagedframes::differences (read, clean, 2 * frame);
        ASSERT_EQ (stretches.size(), (size_t) 1);
        EXPECT_LE (stretches[0].last - stretches[0].first, 4 * frame);

        int silentRun = 0, longest = 0;

        for (int i = stretches[0].first; i <= stretches[0].last; ++i)
        {
            silentRun = read.getSample (0, i) == 0.0f && read.getSample (1, i) == 0.0f ? silentRun + 1 : 0;
            longest = std::max (longest, silentRun);
        }

        EXPECT_GE (longest, frame);
    }

    TEST (ReferenceDamagedMp3, ARefusedFrameCostsItsOwnPlaceAloneAndInAJoinedFile)
    {
        reftest::Fixtures files;
        const auto encode = [&] (const juce::String& name, double rate, int channels, double seconds, const char* bitRate, unsigned seed)
        {
            auto audio = reftest::bursts (channels, (int) (seconds * rate), rate, seed);
            audio.applyGain (0.6f);
            const auto wav = files.write (name + "-source", reftest::Kind::wav16, rate, audio);
            return files.convert (wav, name + ".mp3", { "-c:a", "libmp3lame", "-b:a", bitRate });
        };

        const auto episode = encode ("episode", 48000.0, 2, 8.0, "192k", 1);
        const auto jingle = encode ("jingle", 22050.0, 1, 2.0, "64k", 2);
        const auto damagedEpisode = withRefusedFrame (files, episode, "damaged-episode.mp3");

        const std::pair<juce::File, juce::File> cases[] = {
            { episode, damagedEpisode },
            { files.join ("joined.mp3", { episode, jingle, episode }), files.join ("damaged-joined.mp3", { damagedEpisode, jingle, episode }) },
        };

        for (const auto& [clean, damaged] : cases)
        {
            SCOPED_TRACE (damaged.getFileName());
            const auto cleanRead = reftest::readAll (clean);

            juce::AudioFormatManager formats;
            registerReferenceFormats (formats);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (damaged));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->sampleRate, 48000.0);
            EXPECT_EQ (reader->lengthInSamples, cleanRead.getNumSamples()) << "at open";

            const auto read = reftest::readAll (*reader);
            expectOneFrameSilent (read, cleanRead);

            // The ffmpeg program drops the refused frame and reads on.
            double rate = 0.0;
            const juce::StringArray toWhole { "-ar", "48000", "-af", "pan=stereo|FL=FL+FC|FR=FR+FC" };
            const auto decoded = files.decodeWithFfmpeg (damaged, rate, {}, toWhole);
            EXPECT_EQ (files.decodeWithFfmpeg (clean, rate, {}, toWhole).getNumSamples() - decoded.getNumSamples(), 1152);

            ReferenceFileLoader loader;
            const auto analysis = reftest::analyse (loader, damaged);
            ASSERT_TRUE (analysis.valid) << analysis.error;
            const auto d = analysis.durationSeconds;
            EXPECT_EQ (d, read.getNumSamples() / 48000.0);
            EXPECT_NEAR (analysis.loudnessLufs, reftest::ebur128Lufs (decoded, 48000.0), 0.1);

            // Just after the damage, across each joint, in the jingle, near the end, and back.
            for (const auto start : { 3.8, 7.5, 8.6, 9.5, 12.0, d - 1.5, 0.5 })
            {
                if (start + 1.0 >= d)
                    continue;

                EXPECT_EQ (reftest::loopDifference (loader, read, 48000.0, d, start, 1.0), "") << "loop from " << start << " s";
            }
        }
    }

    /** MP3s whose headers tell another length than their frames, or none. */
    struct LengthCase
    {
        const char* name;
        std::vector<juce::StringArray> encodings;   // lame's options for each part, joined byte-wise
        std::vector<double> seconds;
    };

    void PrintTo (const LengthCase& c, std::ostream* out) { *out << c.name; }

    class ReferenceMp3LengthAtOpen : public testing::TestWithParam<LengthCase> {};

    TEST_P (ReferenceMp3LengthAtOpen, IsTheLengthRead)
    {
        reftest::Fixtures files;
        std::vector<juce::File> parts;

        for (size_t i = 0; i < GetParam().encodings.size(); ++i)
        {
            auto audio = reftest::bursts (2, (int) (GetParam().seconds[i] * 44100.0), 44100.0, (unsigned) i + 5);
            audio.applyGain (0.5f);
            const auto wav = files.write ("part" + juce::String ((int) i), reftest::Kind::wav16, 44100.0, audio);
            const auto mp3 = files.file ("part" + juce::String ((int) i) + ".mp3");
            juce::StringArray command { "lame", "--quiet" };
            command.addArray (GetParam().encodings[i]);
            command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });
            ASSERT_TRUE (reftest::Fixtures::run (command));
            parts.push_back (mp3);
        }

        const auto file = parts.size() == 1 ? parts[0] : files.join ("joined.mp3", parts);
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        const auto atOpen = reader->lengthInSamples;
        const auto read = reftest::readAll (*reader);
        EXPECT_EQ (atOpen, read.getNumSamples());

        // As the ffmpeg program decodes it, within a frame.
        double rate = 0.0;
        EXPECT_NEAR (files.decodeWithFfmpeg (file, rate).getNumSamples(), read.getNumSamples(), 1152);

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.durationSeconds, read.getNumSamples() / 44100.0);
    }

    INSTANTIATE_TEST_SUITE_P (Encodings, ReferenceMp3LengthAtOpen, testing::Values (
        LengthCase { "cbrWithInfoHeader", { { "-b", "192" } }, { 12.0 } },
        LengthCase { "vbrWithoutHeader", { { "-V", "4", "-t" } }, { 12.0 } },
        LengthCase { "introThenEpisode", { { "-b", "128" }, { "-V", "4" } }, { 5.0, 20.0 } }),
        [] (const testing::TestParamInfo<LengthCase>& param) { return std::string (param.param.name); });
}
