#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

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

        /** The damaged file as its format's own tools decode it: libFLAC for FLAC, which
            keeps a bad frame's place silent; the ffmpeg program for ADPCM, which drops it. */
        juce::AudioBuffer<float> decodeWithTools (const juce::File& file) const
        {
            double decodedRate = 0.0;

            if (! isFlac())
                return files.decodeWithFfmpeg (file, decodedRate);

            return files.decodeWithLibflac (file, 2, GetParam().maker == Maker::flac16 ? 16 : 24);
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

            // Against the tools: libFLAC to the sample, but where it silences a good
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

            ReferenceFileLoader loader;
            EXPECT_EQ (reftest::differenceFromRead (loader, reftest::analyse (loader, file)), "");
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

        EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
    }

    INSTANTIATE_TEST_SUITE_P (Codecs, ReferenceDamagedFrames, testing::Values (
        DamageCase { "flac16", Maker::flac16, 64, 0, 4096 },
        DamageCase { "flac24", Maker::flac24, 64, 0, 4096 },
        // ADPCM blocks carry their own predictor; a block header out of range is refused, and
        // with it what is left of the demuxer's packet of four blocks.
        DamageCase { "imaAdpcm", Maker::imaAdpcm, 512, (char) 0xff, 4 * 1017 },
        DamageCase { "msAdpcm", Maker::msAdpcm, 512, (char) 0xff, 4 * 1012 }), caseName);

    //==============================================================================
    // ADPCM blocks in a WAV lie one after another with nothing to find them by: bytes cut out
    // of the data put every block after the cut out of step, most refused by the decoder and
    // the rest decoding as noise. Such a file is refused, or read as the ffmpeg program reads
    // it; never with silence for the blocks refused, which the file does not hold. A cut of
    // whole blocks leaves the rest in step: it reads as the program reads it.
    struct AdpcmCut
    {
        double at;        // the block it starts in, as a part of the blocks; negative: blocks before the end
        int offset;       // bytes into the block
        int length;       // bytes; negative: blocks
    };

    TEST (ReferenceAdpcmCuts, BytesCutFromTheDataAreRefusedOrReadAsFfmpegReadsThem)
    {
        reftest::Fixtures files;

        // Quiet music: more of the blocks out of step pass as the decoder's headers do.
        auto audio = reftest::bursts (2, (int) (10.0 * rate), rate, 5);
        audio.applyGain (0.05f);
        const auto music = files.write ("music", Kind::wav16, rate, audio);

        const std::pair<const char*, juce::File> sources[] = {
            { "ffmpeg IMA stereo",         files.convert (music, "ima.wav", { "-c:a", "adpcm_ima_wav" }) },
            { "ffmpeg Microsoft stereo",   files.convert (music, "ms.wav", { "-c:a", "adpcm_ms" }) },
            { "ffmpeg Microsoft mono, 512-byte blocks", files.convert (music, "ms-mono.wav", { "-c:a", "adpcm_ms", "-ac", "1", "-block_size", "512" }) },
            { "sox IMA mono",              files.convertWithSox (music, "sox-ima.wav", { "-e", "ima-adpcm", "-c", "1" }) },
            { "sox Microsoft stereo",      files.convertWithSox (music, "sox-ms.wav", { "-e", "ms-adpcm" }) },
        };

        const AdpcmCut cuts[] = {
            { 0.45, 1, -1 },     // all of a block but its first byte
            { 0.2, 1, 1 },
            { 0.3, 100, 333 },
            { -24, 7, 100 },
            { 0.6, 0, -2 },      // whole blocks
        };

        std::vector<std::string> names;
        std::vector<juce::File> made;
        std::vector<bool> wholeBlocks;

        for (const auto& [name, source] : sources)
        {
            ASSERT_TRUE (source.existsAsFile()) << name;

            for (const auto& cut : cuts)
            {
                names.push_back (std::string (name) + ", cut of " + std::to_string (cut.length) + " at " + std::to_string (cut.at)
                                 + " + " + std::to_string (cut.offset));
                wholeBlocks.push_back (cut.offset == 0 && cut.length < 0);
                made.push_back (files.rewrite (source, "cut" + juce::String ((int) made.size()) + ".wav", [&] (juce::MemoryBlock& data)
                {
                    const auto [format, formatSize] = findChunk (data, "fmt ");
                    const auto [samples, samplesSize] = findChunk (data, "data");
                    ASSERT_NE (samples, (size_t) -1);
                    const auto blockAlign = (int) juce::ByteOrder::littleEndianShort (static_cast<const char*> (data.getData()) + format + 12);
                    const auto blocks = (int) (std::min (samplesSize, data.getSize() - samples) / (size_t) blockAlign);
                    const auto block = cut.at < 0 ? blocks + (int) cut.at : (int) (cut.at * blocks);
                    const auto length = cut.length < 0 ? -cut.length * blockAlign : cut.length;
                    data.removeSection (samples + (size_t) block * (size_t) blockAlign + (size_t) cut.offset, (size_t) length);
                }));
            }
        }

        double decodedRate = 0.0;
        const auto decoded = files.decodeAllWithFfmpeg (made, decodedRate);
        ReferenceFileLoader loader;
        int accepted = 0;

        for (size_t i = 0; i < made.size(); ++i)
        {
            const auto analysis = reftest::analyse (loader, made[i]);

            if (! analysis.valid && ! wholeBlocks[i])
            {
                EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText)) << names[i];
                continue;
            }

            ++accepted;
            ASSERT_TRUE (analysis.valid) << names[i] << ": " << analysis.error;
            EXPECT_EQ (reftest::howTheReadDiffers (reftest::readAll (made[i]), decoded[i], 0.0f), "") << names[i];
            EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "") << names[i];
        }

        EXPECT_GE (accepted, (int) std::size (sources));
    }

    //==============================================================================
    // FLAC that loses a run of frames at once, as a bad sector or a broken copy leaves it: the
    // demuxer hands the run over as one packet, and each frame's header tells where the next
    // good one lies. Good frames between damaged ones play wherever a read starts: the demuxer
    // joins frames to a damaged one, or not, by where it began reading.
    enum class Run { zeros, removed, flippedBits, brokenHeaders, firstFrame, lastFrames, claimedBlocks };

    struct RunCase
    {
        const char* name;
        int bits;
        double rate;
        int channels;
        Run damage;
        int amount;     // bytes, or bits flipped, or headers broken, or frames at the end damaged,
                        // or good frames between two damaged ones
        int blockSize = 0;   // the encoder's choice when 0
    };

    void PrintTo (const RunCase& c, std::ostream* out) { *out << c.name; }

    /** Loops that start just before damaged frames, and jumps back and forth between them. */
    constexpr double loopStarts[] = { 0.5, 3.3, 6.1, 7.0, 7.5, 9.0 };

    /** A FLAC frame's header made to claim a block of 4608 samples, its own checksum made to
        fit: only the frame's checksum tells the damage. */
    void claimLongBlock (unsigned char* header)
    {
        // A block size and rate of the codes that add no bytes to the header.
        ASSERT_TRUE ((header[2] >> 4) >= 1 && (header[2] >> 4) <= 5 && (header[2] & 0x0f) < 12);
        header[2] = (unsigned char) ((header[2] & 0x0f) | 0x50);

        // The frame's number, UTF-8 coded, ends the header before its checksum.
        size_t end = 5;

        if ((header[4] & 0x80) != 0)
            for (end = 4; ((header[4] << (end - 4)) & 0x80) != 0; ++end) {}

        unsigned char crc = 0;

        for (size_t i = 0; i < end; ++i)
        {
            crc ^= header[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (unsigned char) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        header[end] = crc;
    }

    /** Where a FLAC file's first frame starts, after its metadata blocks. */
    size_t firstFrameOf (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const unsigned char*> (data.getData());

        for (size_t at = 4; at + 4 <= data.getSize();)
        {
            const auto last = (bytes[at] & 0x80) != 0;
            at += 4 + (size_t) (bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);

            if (last)
                return at;
        }

        return data.getSize();
    }

    class ReferenceDamagedFlacRuns : public testing::TestWithParam<RunCase>
    {
    protected:
        /** The damage in the middle of the file (or in its first frame); flipped bits anywhere
            from a twentieth to nine tenths of the file; headers broken (their checksum fails)
            from a third of the file on, each of another frame; bytes inverted in the middle of
            each of the last frames; a quarter second after each loop start, a header claiming
            a long block, then good frames, then a header with one bit flipped. */
        static void damage (juce::MemoryBlock& data, const std::vector<reftest::Packet>& frames)
        {
            const auto& c = GetParam();
            const auto first = firstFrameOf (data);
            const auto middle = (size_t) ((double) data.getSize() * 0.45);
            auto* bytes = static_cast<unsigned char*> (data.getData());

            switch (c.damage)
            {
                case Run::zeros:      std::memset (bytes + middle, 0, (size_t) c.amount); break;
                case Run::removed:    data.removeSection (middle, (size_t) c.amount); break;
                case Run::firstFrame: std::memset (bytes + first + 16, 0, (size_t) c.amount); break;
                case Run::flippedBits:
                {
                    std::mt19937 random (11);
                    std::uniform_int_distribution<size_t> place (data.getSize() / 20, data.getSize() * 9 / 10);

                    for (int i = 0; i < c.amount; ++i)
                        bytes[place (random)] ^= (unsigned char) (1 << (random() % 8));

                    break;
                }
                case Run::brokenHeaders:
                    for (int i = 0; i < c.amount; ++i)
                        bytes[frames[frames.size() / 3 + (size_t) (5 * i)].position + 4] ^= 0x01;

                    break;
                case Run::lastFrames:
                    for (auto f = frames.size() - (size_t) c.amount; f < frames.size(); ++f)
                        for (auto i = frames[f].size / 2; i < frames[f].size / 2 + 16; ++i)
                            bytes[frames[f].position + i] ^= 0xff;

                    break;
                case Run::claimedBlocks:
                    for (const auto start : loopStarts)
                    {
                        const auto claimed = (size_t) ((start + 0.25) * c.rate) / (size_t) c.blockSize;
                        claimLongBlock (bytes + frames[claimed].position);
                        bytes[frames[claimed + (size_t) c.amount + 1].position + 4] ^= 0x01;
                    }

                    break;
            }
        }

        reftest::Fixtures files;
    };

    TEST_P (ReferenceDamagedFlacRuns, ReadAtTheStatedLengthWithEveryGoodFrameInItsPlace)
    {
        const auto& c = GetParam();
        auto audio = reftest::bursts (c.channels, (int) (12.0 * c.rate), c.rate, 3);
        audio.applyGain (0.7f);
        const auto wav = files.write ("source", c.bits == 16 ? Kind::wav16 : Kind::wav24, c.rate, audio);
        const auto clean = files.file ("clean.flac");
        juce::StringArray encode { "flac", "-s", "-f", "-o", clean.getFullPathName(), wav.getFullPathName() };

        if (c.blockSize > 0)
            encode.insert (2, "--blocksize=" + juce::String (c.blockSize));

        ASSERT_TRUE (reftest::Fixtures::run (encode));
        const auto cleanRead = reftest::readAll (clean);
        ASSERT_EQ (cleanRead.getNumSamples(), audio.getNumSamples());

        juce::MemoryBlock cleanBytes;
        clean.loadFileAsData (cleanBytes);
        const auto block = (int) juce::ByteOrder::bigEndianShort (static_cast<const char*> (cleanBytes.getData()) + 10);
        const auto frames = reftest::packetsOf (clean);
        const auto file = files.rewrite (clean, "damaged.flac", [&frames] (juce::MemoryBlock& data) { damage (data, frames); });

        // libFLAC keeps the place of every frame it finds, the damaged ones silent; but it
        // drops a damaged first frame, moving the rest early, and stops before damaged last
        // frames. The reader keeps those places too, silent, to the length the file states.
        const auto tools = files.decodeWithLibflac (file, c.channels, c.bits);
        ASSERT_GT (tools.getNumSamples(), 0);
        ASSERT_LE (tools.getNumSamples(), cleanRead.getNumSamples());

        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, cleanRead.getNumSamples()) << "at open";
        const auto read = reftest::readAll (*reader);
        ASSERT_EQ (read.getNumSamples(), cleanRead.getNumSamples());

        // Read again after a jump, as read from the start.
        for (const auto start : loopStarts)
        {
            const auto first = (int) (start * c.rate);
            juce::AudioBuffer<float> again (c.channels, (int) c.rate);
            reader->read (&again, 0, again.getNumSamples(), first, true, true);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < again.getNumSamples(); ++i)
                    ASSERT_EQ (again.getSample (ch, i), read.getSample (ch, first + i)) << "read again from " << start << " s, channel " << ch
                                                                                       << ", sample " << first + i;
        }

        // Each frame as in the clean file or silent, and silent only where libFLAC silences
        // it too or gives nothing.
        const auto firstFrame = c.damage == Run::firstFrame;
        int silentFrames = 0;
        std::vector<bool> frameSame;

        for (int start = 0; start < read.getNumSamples(); start += block)
        {
            const auto count = std::min (block, read.getNumSamples() - start);
            bool same = true, silent = true, toolsSilent = true;

            for (int ch = 0; ch < c.channels; ++ch)
            {
                for (int i = start; i < start + count; ++i)
                {
                    same = same && read.getSample (ch, i) == cleanRead.getSample (ch, i);
                    silent = silent && read.getSample (ch, i) == 0.0f;
                    toolsSilent = toolsSilent && (firstFrame || i >= tools.getNumSamples() || tools.getSample (ch, i) == 0.0f);
                }
            }

            ASSERT_TRUE (same || (silent && toolsSilent)) << "the frame from sample " << start
                                                          << (silent ? " is silent, libFLAC reads it" : " is neither as clean nor silent");
            silentFrames += same ? 0 : 1;
            frameSame.push_back (same);
        }

        EXPECT_GT (silentFrames, 0);

        if (firstFrame)
        {
            EXPECT_EQ (silentFrames, 1);
        }

        if (c.damage == Run::lastFrames)
        {
            EXPECT_EQ (silentFrames, c.amount);
        }

        // The two damaged frames of each group alone.
        if (c.damage == Run::claimedBlocks)
        {
            EXPECT_EQ (silentFrames, 2 * (int) std::size (loopStarts));
        }

        ReferenceFileLoader loader;
        const auto cleanOverview = reftest::analyse (loader, clean);
        ASSERT_TRUE (cleanOverview.valid) << cleanOverview.error;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.durationSeconds, cleanRead.getNumSamples() / c.rate);

        // The overview as the clean file's wherever it shows only undamaged frames.
        const auto perBucket = (double) read.getNumSamples() / ReferenceAnalysis::overviewSize;

        for (int b = 0; b < ReferenceAnalysis::overviewSize; ++b)
        {
            const auto firstFrameSeen = (size_t) std::max (0.0, b * perBucket - 1.0) / (size_t) block;
            const auto lastFrameSeen = std::min (frameSame.size() - 1, (size_t) ((b + 1) * perBucket + 1.0) / (size_t) block);

            if (std::all_of (frameSame.begin() + (long) firstFrameSeen, frameSame.begin() + (long) lastFrameSeen + 1, [] (bool same) { return same; }))
            {
                ASSERT_EQ (analysis.overviewMin[(size_t) b], cleanOverview.overviewMin[(size_t) b]) << "overview bucket " << b;
                ASSERT_EQ (analysis.overviewMax[(size_t) b], cleanOverview.overviewMax[(size_t) b]) << "overview bucket " << b;
            }
        }

        const auto d = analysis.durationSeconds;

        for (const auto start : { 0.6 * d, d - 1.5, d - 1.0 })
            EXPECT_EQ (reftest::loopDifference (loader, read, c.rate, d, start, 1.0), "") << "loop from " << start << " s";

        // After a jump, the loop plays what was analysed.
        for (const auto start : loopStarts)
            EXPECT_EQ (reftest::loopDifference (loader, read, c.rate, d, start, 1.0), "") << "loop from " << start << " s";

        EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
    }

    INSTANTIATE_TEST_SUITE_P (Runs, ReferenceDamagedFlacRuns, testing::Values (
        RunCase { "zeros4k_16bit_44k_stereo", 16, 44100.0, 2, Run::zeros, 4096 },
        RunCase { "zeros32k_16bit_22k_mono", 16, 22050.0, 1, Run::zeros, 32768 },
        RunCase { "zeros32k_24bit_48k_stereo", 24, 48000.0, 2, Run::zeros, 32768 },
        RunCase { "removed512_24bit_96k_stereo", 24, 96000.0, 2, Run::removed, 512 },
        RunCase { "removed4k_16bit_48k_mono", 16, 48000.0, 1, Run::removed, 4096 },
        RunCase { "flipped30_16bit_22k_mono", 16, 22050.0, 1, Run::flippedBits, 30 },
        RunCase { "flipped200_24bit_44k_stereo", 24, 44100.0, 2, Run::flippedBits, 200 },
        RunCase { "brokenHeaders_16bit_44k_stereo", 16, 44100.0, 2, Run::brokenHeaders, 3 },
        RunCase { "firstFrame_16bit_44k_stereo", 16, 44100.0, 2, Run::firstFrame, 256 },
        RunCase { "firstFrame_24bit_96k_mono", 24, 96000.0, 1, Run::firstFrame, 256 },
        RunCase { "lastFrame_16bit_44k_stereo", 16, 44100.0, 2, Run::lastFrames, 1 },
        RunCase { "lastFrame_24bit_96k_mono", 24, 96000.0, 1, Run::lastFrames, 1 },
        RunCase { "lastTwoFrames_16bit_22k_mono", 16, 22050.0, 1, Run::lastFrames, 2 },
        RunCase { "lastTwoFrames_24bit_48k_stereo", 24, 48000.0, 2, Run::lastFrames, 2 },
        // Blocks of 192 samples: the demuxer looks at a few frames at once, and gets to a
        // header it cannot read within them.
        RunCase { "claimedBlockThenOneGood_16bit_48k_stereo", 16, 48000.0, 2, Run::claimedBlocks, 1, 192 },
        RunCase { "claimedBlockThenFourGood_16bit_48k_stereo", 16, 48000.0, 2, Run::claimedBlocks, 4, 192 },
        RunCase { "flipped500_16bit_48k_stereo_192", 16, 48000.0, 2, Run::flippedBits, 500, 192 }),
        [] (const testing::TestParamInfo<RunCase>& param) { return std::string (param.param.name); });

    // A file cut short lost the bytes of its last frames, not just their checksums: only the
    // frame it cuts keeps its place, as far as that frame's header says.
    TEST (ReferenceDamagedFlacEnd, ACutFileKeepsThePlaceOfTheFrameItCutsAndNoMore)
    {
        reftest::Fixtures files;
        const auto audio = reftest::bursts (2, (int) (8.0 * rate), rate, 5);
        const auto wav = files.write ("source", Kind::wav16, rate, audio);
        const auto clean = files.file ("clean.flac");
        ASSERT_TRUE (reftest::Fixtures::run ({ "flac", "-s", "-f", "-o", clean.getFullPathName(), wav.getFullPathName() }));
        const auto cleanRead = reftest::readAll (clean);
        const auto frames = reftest::packetsOf (clean);
        ASSERT_GT (frames.size(), (size_t) 40);
        const auto cutFrame = frames.size() * 3 / 5;
        const auto cut = files.rewrite (clean, "cut.flac", [&] (juce::MemoryBlock& data)
        {
            data.setSize ((size_t) (frames[cutFrame].position + frames[cutFrame].size / 2));
        });

        juce::MemoryBlock cleanBytes;
        clean.loadFileAsData (cleanBytes);
        const auto block = (int) juce::ByteOrder::bigEndianShort (static_cast<const char*> (cleanBytes.getData()) + 10);
        const auto cutAt = (int) cutFrame * block;
        const auto read = reftest::readAll (cut);
        ASSERT_EQ (read.getNumSamples(), cutAt + block);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < cutAt; ++i)
                ASSERT_EQ (read.getSample (c, i), cleanRead.getSample (c, i)) << "sample " << i;

            EXPECT_EQ (read.getMagnitude (c, cutAt, block), 0.0f);
        }

        ReferenceFileLoader loader;
        EXPECT_EQ (reftest::differenceFromRead (loader, reftest::analyse (loader, cut)), "");
    }
}

// MP3 frames the decoder refuses (side information out of range), alone and in a file joined
// from parts of other rates and channel counts, as podcasts are made.
namespace damagedmp3
{
    /** The MP3 with one frame, part way in, whose first granule claims more spectral values
        than a granule holds: the decoder refuses it whole. */
    juce::File withRefusedFrame (const reftest::Fixtures& files, const juce::File& mp3, const juce::String& name)
    {
        const auto packets = reftest::packetsOf (mp3);
        EXPECT_GT (packets.size(), (size_t) 100);
        const auto at = (size_t) packets[packets.size() * 2 / 5].position;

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

            EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
        }
    }

    /** MP3s whose headers tell another length than their frames, or none; and MP3s joined
        from parts of one shape, each with its own tag in front. */
    struct LengthCase
    {
        const char* name;
        std::vector<juce::StringArray> encodings;   // options for each part, joined byte-wise:
                                                    // lame's, or the ffmpeg program's after "ffmpeg"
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
            auto options = GetParam().encodings[i];
            auto mp3 = files.file ("part" + juce::String ((int) i) + ".mp3");

            if (options[0] == "ffmpeg")
            {
                options.remove (0);
                mp3 = files.convert (wav, mp3.getFileName(), options);
            }
            else
            {
                juce::StringArray command { "lame", "--quiet" };
                command.addArray (options);
                command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });
                ASSERT_TRUE (reftest::Fixtures::run (command));
            }

            ASSERT_TRUE (mp3.existsAsFile());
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

        // As the ffmpeg program decodes it, sample for sample.
        double rate = 0.0;
        const auto decoded = files.decodeWithFfmpeg (file, rate);
        ASSERT_EQ (decoded.getNumSamples(), read.getNumSamples());
        int differing = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < read.getNumSamples(); ++i)
                differing += read.getSample (c, i) != decoded.getSample (c, i) ? 1 : 0;

        EXPECT_EQ (differing, 0);

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.durationSeconds, read.getNumSamples() / 44100.0);
        EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
    }

    INSTANTIATE_TEST_SUITE_P (Encodings, ReferenceMp3LengthAtOpen, testing::Values (
        LengthCase { "cbrWithInfoHeader", { { "-b", "192" } }, { 12.0 } },
        LengthCase { "vbrWithoutHeader", { { "-V", "4", "-t" } }, { 12.0 } },
        LengthCase { "introThenEpisode", { { "-b", "128" }, { "-V", "4" } }, { 5.0, 20.0 } },
        // A tag in front of the second part: no audio, and no place in the whole.
        LengthCase { "taggedByFfmpeg", { { "ffmpeg", "-c:a", "libmp3lame", "-b:a", "128k" }, { "ffmpeg", "-c:a", "libmp3lame", "-b:a", "128k" } }, { 5.0, 7.0 } },
        LengthCase { "taggedByLame", { { "--add-id3v2", "-b", "128" }, { "--add-id3v2", "-V", "4" } }, { 5.0, 7.0 } },
        LengthCase { "taggedByLameWithoutInfoHeaders", { { "--add-id3v2", "-t", "-b", "128" }, { "--add-id3v2", "-t", "-b", "128" } }, { 5.0, 7.0 } }),
        [] (const testing::TestParamInfo<LengthCase>& param) { return std::string (param.param.name); });
}

// An m4a whose index claims that one sample lasts far longer than any AAC frame, with a later
// packet the decoder refuses: the gap the refused packet leaves is no longer than it can have
// held, nothing is sized by the claim, and the loader answers, also under a memory limit.
namespace craftedm4a
{
    /** The box of the given type among those from `from` to `to`, or -1. */
    juce::int64 findBox (const juce::MemoryBlock& data, size_t from, size_t to, const char* type)
    {
        const auto* bytes = static_cast<const char*> (data.getData());

        for (auto at = from; at + 8 <= to;)
        {
            const auto size = (size_t) juce::ByteOrder::bigEndianInt (bytes + at);

            if (std::memcmp (bytes + at + 4, type, 4) == 0)
                return (juce::int64) at;

            if (size < 8)
                break;

            at += size;
        }

        return -1;
    }

    /** The m4a with one sample of its time-to-sample table lasting `duration`: the table
        written again with one run per change, and the boxes around it grown with it. The
        ffmpeg program writes the index after the data, so no offset into the data moves. */
    void setSampleDuration (juce::MemoryBlock& data, size_t sample, juce::uint32 duration)
    {
        ASSERT_LT (findBox (data, 0, data.getSize(), "mdat"), findBox (data, 0, data.getSize(), "moov"));
        std::vector<size_t> boxes;
        size_t from = 0, to = data.getSize();

        for (const auto* type : { "moov", "trak", "mdia", "minf", "stbl", "stts" })
        {
            const auto at = findBox (data, from, to, type);
            ASSERT_GE (at, 0) << type;
            boxes.push_back ((size_t) at);
            from = (size_t) at + 8;
            to = (size_t) at + juce::ByteOrder::bigEndianInt (static_cast<const char*> (data.getData()) + at);
        }

        const auto* table = static_cast<const char*> (data.getData()) + boxes.back();
        const auto oldSize = (size_t) juce::ByteOrder::bigEndianInt (table);
        std::vector<juce::uint32> durations;

        for (juce::uint32 e = 0; e < juce::ByteOrder::bigEndianInt (table + 12); ++e)
            durations.insert (durations.end(), juce::ByteOrder::bigEndianInt (table + 16 + 8 * e),
                              juce::ByteOrder::bigEndianInt (table + 20 + 8 * e));

        ASSERT_LT (sample, durations.size());
        durations[sample] = duration;
        std::vector<std::pair<juce::uint32, juce::uint32>> runs;

        for (const auto d : durations)
        {
            if (runs.empty() || runs.back().second != d)
                runs.push_back ({ 0, d });

            ++runs.back().first;
        }

        juce::MemoryOutputStream box;
        box.writeIntBigEndian ((int) (16 + 8 * runs.size()));
        box.write ("stts", 4);
        box.writeIntBigEndian (0);
        box.writeIntBigEndian ((int) runs.size());

        for (const auto& [count, d] : runs)
        {
            box.writeIntBigEndian ((int) count);
            box.writeIntBigEndian ((int) d);
        }

        const auto growth = (juce::uint32) (box.getDataSize() - oldSize);
        data.removeSection (boxes.back(), oldSize);
        data.insert (box.getData(), box.getDataSize(), boxes.back());
        boxes.pop_back();

        for (const auto at : boxes)
        {
            auto* size = static_cast<char*> (data.getData()) + at;
            const auto grown = juce::ByteOrder::swapIfLittleEndian (juce::ByteOrder::bigEndianInt (size) + growth);
            std::memcpy (size, &grown, 4);
        }
    }

    /** The longest run of samples silent in every channel, from `from` on. */
    int longestSilence (const juce::AudioBuffer<float>& audio, int from)
    {
        int run = 0, longest = 0;

        for (int i = from; i < audio.getNumSamples(); ++i)
        {
            bool silent = true;

            for (int c = 0; c < audio.getNumChannels(); ++c)
                silent = silent && audio.getSample (c, i) == 0.0f;

            run = silent ? run + 1 : 0;
            longest = std::max (longest, run);
        }

        return longest;
    }

    /** Run in a process of its own, with room for two more gigabytes of address space: the file
        through the loader, then read directly. The exit code tells what went wrong. */
    int readUnderMemoryLimit (const juce::File& file, int cleanLength, double rate)
    {
        long pages = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld", &pages) != 1)
                pages = 0;

            std::fclose (statm);
        }

        const rlimit limit { (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + ((rlim_t) 2 << 30), RLIM_INFINITY };

        if (pages <= 0 || setrlimit (RLIMIT_AS, &limit) != 0)
            return 10;

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        std::fprintf (stderr, "analysis: %s %s %f s\n", analysis.valid ? "valid" : "refused", analysis.error.toRawUTF8(),
                      analysis.durationSeconds);

        if (analysis.valid ? analysis.durationSeconds > cleanLength / rate : analysis.error != ReferenceFileLoader::unreadableText)
            return 3;

        if (const auto difference = analysis.valid ? reftest::differenceFromRead (loader, analysis) : std::string(); ! difference.empty())
        {
            std::fprintf (stderr, "%s\n", difference.c_str());
            return 4;
        }

        // One refused frame, and the one after it decoded without its overlap.
        const auto read = reftest::readAll (file);
        std::fprintf (stderr, "read %d samples of %d, longest silence %d\n", read.getNumSamples(), cleanLength,
                      longestSilence (read, (int) (0.2 * rate)));

        if (read.getNumSamples() > cleanLength || read.getNumSamples() < cleanLength - 2048)
            return 1;

        return longestSilence (read, (int) (0.2 * rate)) > 2048 ? 2 : 0;
    }

    struct ClaimCase
    {
        const char* name;
        juce::uint32 duration;   // of one sample, in the track's time scale (its rate)
    };

    void PrintTo (const ClaimCase& c, std::ostream* out) { *out << c.name; }

    class ReferenceCraftedM4a : public testing::TestWithParam<ClaimCase> {};

    TEST_P (ReferenceCraftedM4a, ARefusedPacketLeavesAGapNoLongerThanItCouldHoldAndTheLoaderAnswers)
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");

       #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
       #endif

        constexpr double rate = 44100.0;
        reftest::Fixtures files;
        auto audio = reftest::bursts (2, (int) (6.0 * rate), rate, 4);
        audio.applyGain (0.6f);
        const auto wav = files.write ("source", reftest::Kind::wav16, rate, audio);
        const auto clean = files.convert (wav, "clean.m4a", { "-c:a", "aac", "-b:a", "160k", "-use_editlist", "0" });
        ASSERT_TRUE (clean.existsAsFile());
        const auto cleanLength = reftest::readAll (clean).getNumSamples();
        const auto packets = reftest::packetsOf (clean);
        ASSERT_GT (packets.size(), (size_t) 200);

        const auto crafted = files.rewrite (clean, "crafted.m4a", [&] (juce::MemoryBlock& data)
        {
            // A packet at 4.6 s turned to zeros (two channel elements of one kind: refused),
            // and the claim at 2.3 s.
            const auto& refused = packets[200];
            std::memset (static_cast<char*> (data.getData()) + refused.position, 0, (size_t) refused.size);
            setSampleDuration (data, 100, GetParam().duration);
        });

        EXPECT_EXIT (std::_Exit (readUnderMemoryLimit (crafted, cleanLength, rate)), testing::ExitedWithCode (0), "");
    }

    INSTANTIATE_TEST_SUITE_P (Claims, ReferenceCraftedM4a, testing::Values (
        ClaimCase { "twoBillion", 2000000000u },
        ClaimCase { "threeBillion", 3000000000u },
        ClaimCase { "oneMinute", 60u * 44100u }),
        [] (const testing::TestParamInfo<ClaimCase>& param) { return std::string (param.param.name); });
}
