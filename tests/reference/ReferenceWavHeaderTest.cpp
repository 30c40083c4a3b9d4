#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// WAV files as real writers make them, and with one field of their format chunk damaged: each
// reads as the ffmpeg program reads it, sample for sample with its length at open, or is
// refused; never longer than the program's decode, and where the damage leaves fields that
// disagree, never as noise louder than its music. (A damaged tag leaves a header that agrees
// with itself, which reads as what it says.)
namespace wavheader
{
    using reftest::Kind;

    /** Byte offsets of the format chunk's fields. */
    enum class Field { tag = 0, channels = 2, blockAlign = 12, bits = 14, validBits = 18, subformat = 24 };

    const char* nameOf (Field field)
    {
        switch (field)
        {
            case Field::tag:        return "tag";
            case Field::channels:   return "channels";
            case Field::blockAlign: return "block align";
            case Field::bits:       return "bits";
            case Field::validBits:  return "valid bits";
            case Field::subformat:  return "subformat";
        }

        return "";
    }

    /** Where the format chunk's fields start in a WAV file's bytes. */
    size_t formatFieldsOf (const juce::MemoryBlock& data)
    {
        for (size_t i = 12; i + 8 <= data.getSize(); ++i)
            if (std::memcmp (static_cast<const char*> (data.getData()) + i, "fmt ", 4) == 0)
                return i + 8;

        ADD_FAILURE() << "no format chunk";
        return 0;
    }

    /** A copy of the WAV with one bit flipped of the field of its format chunk at `offset`. */
    juce::File flippedAt (const reftest::Fixtures& files, const juce::File& source, const char* field, size_t offset, int bit)
    {
        const auto name = source.getFileNameWithoutExtension() + "-" + juce::String (field).removeCharacters (" ")
                          + "-bit" + juce::String (bit) + ".wav";
        return files.rewrite (source, name, [&] (juce::MemoryBlock& data)
        {
            data[formatFieldsOf (data) + offset + (size_t) (bit / 8)] ^= (char) (1 << (bit % 8));
        });
    }

    juce::File flipped (const reftest::Fixtures& files, const juce::File& source, Field field, int bit)
    {
        return flippedAt (files, source, nameOf (field), (size_t) field, bit);
    }

    /** A copy of the WAV with its extensible header's valid bits set. */
    juce::File withValidBits (const reftest::Fixtures& files, const juce::File& source, const juce::String& name, int validBits)
    {
        return files.rewrite (source, name, [&] (juce::MemoryBlock& data)
        {
            const auto fields = formatFieldsOf (data);
            ASSERT_EQ ((unsigned char) data[fields] | (unsigned char) data[fields + 1] << 8, 0xfffe);
            data[fields + (size_t) Field::validBits] = (char) validBits;
        });
    }

    struct Reading
    {
        bool opened = false;
        juce::int64 lengthAtOpen = 0;
        juce::AudioBuffer<float> audio;
    };

    /** The file read whole through the loader's formats, and the length they knew at open. */
    Reading readThroughTheLoadersFormats (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        Reading reading;

        if (reader != nullptr)
        {
            reading.opened = true;
            reading.lengthAtOpen = reader->lengthInSamples;
            reading.audio = reftest::readAll (*reader);
        }

        return reading;
    }

    double meanSquare (const juce::AudioBuffer<float>& audio)
    {
        double sum = 0.0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                sum += (double) audio.getSample (c, i) * audio.getSample (c, i);

        return audio.getNumSamples() > 0 ? sum / ((double) audio.getNumSamples() * audio.getNumChannels()) : 0.0;
    }

    /** Music: bursts over a low tone, at half scale, at 48 kHz. */
    juce::AudioBuffer<float> music (int channels, double seconds)
    {
        auto audio = reftest::bursts (channels, (int) (48000.0 * seconds), 48000.0, (unsigned) channels);
        audio.applyGain (0.5f);
        return audio;
    }

    TEST (ReferenceWavHeader, A24BitFileWhoseSampleSizeSays8ReadsAsFfmpegReadsItAndPlaysWhatItRead)
    {
        reftest::Fixtures files;
        const auto source = files.file ("pink.wav");
        ASSERT_TRUE (reftest::Fixtures::run ({ "sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "24", source.getFullPathName(),
                                               "synth", "12", "pinknoise", "vol", "0.3" }));

        // 24 becomes 8; the block align and the extensible header's valid bits still say 24.
        const auto damaged = flipped (files, source, Field::bits, 4);
        double rate = 0.0;
        const auto decoded = files.decodeWithFfmpeg (damaged, rate);
        ASSERT_EQ (decoded.getNumSamples(), 12 * 48000);

        const auto read = readThroughTheLoadersFormats (damaged);
        ASSERT_TRUE (read.opened);
        EXPECT_EQ (read.lengthAtOpen, decoded.getNumSamples());
        EXPECT_EQ (reftest::howTheReadDiffers (read.audio, decoded, 0.0f), "");

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, damaged);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (std::llround (analysis.durationSeconds * rate), decoded.getNumSamples());
        EXPECT_NEAR (analysis.loudnessLufs, reftest::ebur128Lufs (decoded, rate), 0.1);

        for (const auto start : { 0.0, 5.5, 10.0 })
            EXPECT_EQ (reftest::loopDifference (loader, read.audio, rate, 12.0, start, 2.0), "") << "loop from " << start << " s";
    }

    //==============================================================================
    /** Each file as the ffmpeg program decodes it (nothing where it cannot), four at a time:
        most damaged headers stop the program, so each file needs a run of its own. */
    std::vector<juce::AudioBuffer<float>> decodeEachWithFfmpeg (const reftest::Fixtures& files, const std::vector<juce::File>& sources)
    {
        std::vector<juce::AudioBuffer<float>> decoded (sources.size());
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> workers;

        for (int w = 0; w < 4; ++w)
        {
            workers.emplace_back ([&]
            {
                for (auto i = next++; i < sources.size(); i = next++)
                {
                    double rate = 0.0;
                    decoded[i] = files.decodeWithFfmpeg (sources[i], rate);
                }
            });
        }

        for (auto& worker : workers)
            worker.join();

        return decoded;
    }

    struct Damaged
    {
        std::string name;
        juce::File file;
        size_t source;
        Field field;
        bool accepted;
    };

    /** What must be accepted, from the ffmpeg program's own reading: every undamaged file, as
        the program reads it; and every damaged one that the program reads as the undamaged
        file, sample for sample, unless its block align is no longer one frame (PCM forbids
        that, and it is refused even where the program reads whole frames in step). Returns
        how many damaged files the program reads so. */
    int expectAcceptedWhereFfmpegReadsTheMusic (const reftest::Fixtures& files, ReferenceFileLoader& loader, const std::vector<juce::File>& sources,
                                               const std::vector<juce::AudioBuffer<float>>& undamaged, const std::vector<Damaged>& damaged)
    {
        auto all = sources;

        for (const auto& d : damaged)
            all.push_back (d.file);

        const auto decoded = decodeEachWithFfmpeg (files, all);

        for (size_t i = 0; i < sources.size(); ++i)
        {
            SCOPED_TRACE (sources[i].getFileName());
            EXPECT_EQ (reftest::howTheReadDiffers (undamaged[i], decoded[i], 0.0f), "");
            EXPECT_EQ (reftest::differenceFromRead (loader, reftest::analyse (loader, sources[i])), "");
        }

        int readAsTheMusic = 0;

        for (size_t i = 0; i < damaged.size(); ++i)
        {
            const auto& d = damaged[i];

            if (d.field == Field::blockAlign || ! reftest::howTheReadDiffers (decoded[sources.size() + i], undamaged[d.source], 0.0f).empty())
                continue;

            ++readAsTheMusic;
            EXPECT_TRUE (d.accepted) << d.name << ": refused, though the program reads it as the undamaged file";
        }

        return readAsTheMusic;
    }

    TEST (ReferenceWavHeader, OneDamagedFieldReadsAsFfmpegReadsItOrIsRefused)
    {
        reftest::Fixtures files;
        const auto stereo = files.write ("music", Kind::wavFloat, 48000.0, music (2, 3.0));
        const auto surround = files.write ("music-6ch", Kind::wavFloat, 48000.0, music (6, 3.0));

        struct Source
        {
            const char* name;
            juce::File file;
            bool extensible;
        };

        const Source sources[] = {
            { "framework 16-bit stereo",       files.write ("framework16", Kind::wav16, 48000.0, music (2, 3.0)), false },
            { "framework 32-bit float stereo", stereo, false },
            { "sox 8-bit mono",                files.convertWithSox (stereo, "sox8.wav", { "-b", "8", "-c", "1" }), false },
            { "sox 24-bit stereo",             files.convertWithSox (stereo, "sox24.wav", { "-b", "24" }), true },
            { "sox 32-bit integer stereo",     files.convertWithSox (stereo, "sox32.wav", { "-b", "32", "-e", "signed-integer" }), true },
            { "sox 16-bit 5.1",                files.convertWithSox (surround, "sox16-6ch.wav", { "-b", "16" }), true },
            { "ffmpeg 32-bit float stereo",    files.convert (stereo, "ffmpeg-f32.wav", { "-c:a", "pcm_f32le" }), true },
        };

        ReferenceFileLoader loader;

        struct Accepted
        {
            std::string name;
            juce::File file;
            Reading read;
            size_t source;
            bool lawful;        // the damaged header still says how the samples lie
            bool agreeing;      // its fields still agree: it reads as what it says, whatever that sounds like
        };

        std::vector<Accepted> accepted;
        std::vector<Reading> undamaged;
        std::vector<Damaged> everyDamaged;

        for (const auto& source : sources)
        {
            ASSERT_TRUE (source.file.existsAsFile()) << source.name;
            undamaged.push_back (readThroughTheLoadersFormats (source.file));
            ASSERT_TRUE (undamaged.back().opened) << source.name;

            std::vector<Field> fields { Field::tag, Field::channels, Field::blockAlign, Field::bits };

            if (source.extensible)
                fields.insert (fields.end(), { Field::validBits, Field::subformat });

            for (const auto field : fields)
            {
                for (int bit = 0; bit < 6; ++bit)
                {
                    const auto damaged = flipped (files, source.file, field, bit);
                    const auto name = std::string (source.name) + ", " + nameOf (field) + " bit " + std::to_string (bit);
                    const auto analysis = reftest::analyse (loader, damaged);
                    everyDamaged.push_back ({ name, damaged, undamaged.size() - 1, field, analysis.valid });

                    if (! analysis.valid)
                    {
                        EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText)) << name;
                        continue;
                    }

                    auto read = readThroughTheLoadersFormats (damaged);
                    ASSERT_TRUE (read.opened) << name;
                    EXPECT_EQ (read.lengthAtOpen, read.audio.getNumSamples()) << name << ": the length at open";
                    EXPECT_EQ (std::llround (analysis.durationSeconds * 48000.0), read.audio.getNumSamples()) << name << ": the loader's length";
                    // Valid bits fewer than the container's are lawful.
                    accepted.push_back ({ name, damaged, std::move (read), undamaged.size() - 1, field == Field::validBits,
                                          field == Field::tag || field == Field::subformat });
                }
            }
        }

        std::vector<juce::File> acceptedFiles;

        for (const auto& a : accepted)
            acceptedFiles.push_back (a.file);

        double rate = 0.0;
        const auto decoded = files.decodeAllWithFfmpeg (acceptedFiles, rate);

        for (size_t i = 0; i < accepted.size(); ++i)
        {
            const auto& a = accepted[i];
            const auto& music = undamaged[a.source].audio;
            EXPECT_LE (a.read.audio.getNumSamples(), decoded[i].getNumSamples()) << a.name << ": longer than the program's decode";

            if (! a.agreeing)
                EXPECT_LE (meanSquare (a.read.audio), meanSquare (music) * 1.001) << a.name << ": louder than the music";

            // As the program reads it, or where the header still says how the samples lie, as
            // it says (the program reads valid bits fewer than the container's in a smaller one).
            const auto asFfmpeg = reftest::howTheReadDiffers (a.read.audio, decoded[i], 0.0f);
            const auto asMusic = a.lawful ? reftest::howTheReadDiffers (a.read.audio, music, 0.0f) : "not lawful";
            EXPECT_TRUE (asFfmpeg.empty() || asMusic.empty()) << a.name << ": against the program's decode, " << asFfmpeg
                                                              << "; against the music, " << asMusic;
        }

        // Refusing every file must not pass: the program reads at least every flipped sample
        // size of an extensible header as the music, by its block align and valid bits.
        std::vector<juce::File> sourceFiles;
        std::vector<juce::AudioBuffer<float>> undamagedAudio;
        size_t extensible = 0;

        for (size_t i = 0; i < std::size (sources); ++i)
        {
            sourceFiles.push_back (sources[i].file);
            undamagedAudio.push_back (undamaged[i].audio);
            extensible += sources[i].extensible ? 1 : 0;
        }

        EXPECT_GE (expectAcceptedWhereFfmpegReadsTheMusic (files, loader, sourceFiles, undamagedAudio, everyDamaged), 6 * (int) extensible);
    }

    /** A copy of the WAV with the 16-bit field of its format chunk at `offset` set. */
    juce::File withField (const reftest::Fixtures& files, const juce::File& source, const juce::String& name, size_t offset, int value)
    {
        return files.rewrite (source, name, [&] (juce::MemoryBlock& data)
        {
            data[formatFieldsOf (data) + offset] = (char) (value & 0xff);
            data[formatFieldsOf (data) + offset + 1] = (char) (value >> 8);
        });
    }

    /** The 16-bit field of the WAV's format chunk at `offset`. */
    int formatFieldOf (const juce::File& file, size_t offset)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const auto fields = formatFieldsOf (data) + offset;
        return (unsigned char) data[fields] | (unsigned char) data[fields + 1] << 8;
    }

    /** The samples the fact chunk of a WAV says it holds, or -1 where it has none: what the
        last ADPCM block holds past them is padding, which the ffmpeg program decodes. */
    int factSamplesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const auto* bytes = static_cast<const char*> (data.getData());

        for (size_t at = 12; at + 12 <= data.getSize();)
        {
            const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);

            if (std::memcmp (bytes + at, "fact", 4) == 0)
                return (int) juce::ByteOrder::littleEndianInt (bytes + at + 8);

            at += 8 + size + (size & 1);
        }

        return -1;
    }

    /** The program's decode of the WAV, to the samples its fact chunk states. */
    juce::AudioBuffer<float> toStatedLength (juce::AudioBuffer<float> decoded, const juce::File& file)
    {
        if (const auto stated = factSamplesOf (file); stated >= 0 && stated < decoded.getNumSamples())
            decoded.setSize (decoded.getNumChannels(), stated, true);

        return decoded;
    }

    TEST (ReferenceWavHeader, AnAdpcmHeaderWhoseFieldsDisagreeIsRefusedOrReadAsFfmpegReadsItInStep)
    {
        reftest::Fixtures files;
        const auto stereo = files.write ("music", Kind::wavFloat, 48000.0, music (2, 3.0));

        struct Source
        {
            const char* name;
            juce::File file;
            bool microsoft;
        };

        const Source sources[] = {
            { "ffmpeg IMA stereo",               files.convert (stereo, "ima.wav", { "-c:a", "adpcm_ima_wav" }), false },
            { "ffmpeg IMA mono, 256-byte blocks", files.convert (stereo, "ima-mono.wav", { "-c:a", "adpcm_ima_wav", "-ac", "1", "-block_size", "256" }), false },
            { "ffmpeg Microsoft stereo",         files.convert (stereo, "ms.wav", { "-c:a", "adpcm_ms" }), true },
            { "sox IMA mono",                    files.convertWithSox (stereo, "sox-ima.wav", { "-e", "ima-adpcm", "-c", "1" }), false },
            { "sox Microsoft stereo",            files.convertWithSox (stereo, "sox-ms.wav", { "-e", "ms-adpcm" }), true },
        };

        // Byte offsets in the format chunk: the samples per block after the extension's size,
        // then (Microsoft) the coefficient pairs' count and the pairs.
        struct AdpcmField
        {
            const char* name;
            size_t offset;
            bool microsoftOnly;
        };

        const AdpcmField fields[] = {
            { "channels", 2, false }, { "block align", 12, false }, { "bits", 14, false },
            { "samples per block", 18, false }, { "fourth coefficient", 34, true },
        };

        struct Damaged
        {
            std::string name;
            juce::File file;
            size_t source;
        };

        std::vector<Damaged> damaged;
        std::vector<Reading> undamaged;

        for (size_t s = 0; s < std::size (sources); ++s)
        {
            const auto& source = sources[s];
            ASSERT_TRUE (source.file.existsAsFile()) << source.name;
            undamaged.push_back (readThroughTheLoadersFormats (source.file));
            ASSERT_TRUE (undamaged.back().opened) << source.name;

            // As a damaged header was found playing noise: a block align of 32, 3 bits a
            // sample; and the other channel count.
            const auto stem = source.file.getFileNameWithoutExtension();
            damaged.push_back ({ std::string (source.name) + ", block align 32", withField (files, source.file, stem + "-align32.wav", 12, 32), s });
            damaged.push_back ({ std::string (source.name) + ", 3 bits", withField (files, source.file, stem + "-bits3.wav", 14, 3), s });
            damaged.push_back ({ std::string (source.name) + ", channels swapped",
                                 withField (files, source.file, stem + "-channels.wav", 2, 3 - formatFieldOf (source.file, 2)), s });

            for (const auto& field : fields)
                if (source.microsoft || ! field.microsoftOnly)
                    for (int bit = 0; bit < 6; ++bit)
                        damaged.push_back ({ std::string (source.name) + ", " + field.name + " bit " + std::to_string (bit),
                                             flippedAt (files, source.file, field.name, field.offset, bit), s });
        }

        ReferenceFileLoader loader;
        std::vector<size_t> accepted;

        for (size_t i = 0; i < damaged.size(); ++i)
        {
            const auto analysis = reftest::analyse (loader, damaged[i].file);

            if (analysis.valid)
            {
                accepted.push_back (i);
                EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "") << damaged[i].name;
            }
            else
            {
                EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText)) << damaged[i].name;
            }
        }

        std::vector<juce::File> acceptedFiles;

        for (const auto i : accepted)
            acceptedFiles.push_back (damaged[i].file);

        double rate = 0.0;
        const auto decoded = files.decodeAllWithFfmpeg (acceptedFiles, rate);

        // Read as the program reads it where it reads it in step: what the music sounds like.
        for (size_t a = 0; a < accepted.size(); ++a)
        {
            const auto& d = damaged[accepted[a]];
            const auto read = readThroughTheLoadersFormats (d.file);
            EXPECT_EQ (reftest::howTheReadDiffers (read.audio, toStatedLength (decoded[a], d.file), 0.0f), "") << d.name;
            EXPECT_LE (meanSquare (read.audio), meanSquare (undamaged[d.source].audio) * 1.001) << d.name << ": louder than the music";
        }
    }

    TEST (ReferenceWavHeader, AMicrosoftAdpcmPredictorTableDamagedReadsAsFfmpegReadsTheUndamagedFile)
    {
        // The decoder never reads the table: it knows the seven pairs every writer puts first.
        reftest::Fixtures files;
        const auto stereo = files.write ("music", Kind::wavFloat, 48000.0, music (2, 3.0));
        const juce::File sources[] = {
            files.convert (stereo, "ffmpeg-ms.wav", { "-c:a", "adpcm_ms" }),
            files.convertWithSox (stereo, "sox-ms.wav", { "-e", "ms-adpcm" }),
            files.convertWithSox (stereo, "sox-ms-mono.wav", { "-e", "ms-adpcm", "-c", "1" }),
        };

        // Byte offsets in the format chunk: the pairs' count, then the pairs.
        const std::pair<const char*, size_t> damages[] = { { "count", 20 }, { "second pair", 26 }, { "seventh pair", 46 } };
        ReferenceFileLoader loader;

        for (const auto& source : sources)
        {
            ASSERT_TRUE (source.existsAsFile());
            double rate = 0.0;
            const auto undamaged = toStatedLength (files.decodeWithFfmpeg (source, rate), source);

            for (const auto& [name, offset] : damages)
            {
                SCOPED_TRACE (source.getFileName() + ", " + name);
                const auto damaged = withField (files, source, source.getFileNameWithoutExtension() + "-" + juce::String (offset) + ".wav", offset, 0x5a3c);
                const auto analysis = reftest::analyse (loader, damaged);
                ASSERT_TRUE (analysis.valid) << analysis.error;
                EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
                EXPECT_EQ (reftest::howTheReadDiffers (readThroughTheLoadersFormats (damaged).audio, undamaged, 0.0f), "");
            }
        }
    }

    TEST (ReferenceWavHeader, MicrosoftAdpcmOfMoreThanTwoChannelsFromSoxIsRefusedOrReadAsSoxReadsIt)
    {
        // sox interleaves the channels' codes as it does for stereo; FFmpeg's decoder takes
        // each channel's codes in a run of their own above two channels: full-scale noise.
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        for (const auto channels : { 3, 4, 6, 8 })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels");
            const auto stem = "music-" + juce::String (channels) + "ch";
            const auto source = files.write (stem, Kind::wavFloat, 48000.0, music (channels, 3.0));
            const auto adpcm = files.convertWithSox (source, stem + "-ms.wav", { "-e", "ms-adpcm" });
            double rate = 0.0;
            const auto soxDecode = toStatedLength (reftest::Fixtures::readWav (files.convertWithSox (adpcm, stem + "-sox.wav",
                                                                                                    { "-e", "signed-integer", "-b", "16" }), rate), adpcm);
            ASSERT_EQ (formatFieldOf (adpcm, 0), 0x0002);
            ASSERT_EQ (soxDecode.getNumChannels(), channels);
            ASSERT_EQ (soxDecode.getNumSamples(), 3 * 48000);

            const auto analysis = reftest::analyse (loader, adpcm);

            if (! analysis.valid)
            {
                EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText));
                continue;
            }

            EXPECT_EQ (reftest::howTheReadDiffers (readThroughTheLoadersFormats (adpcm).audio, soxDecode, 0.0f), "");
            EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
        }
    }

    /** A copy of the audio on the grid of samples of `bits`, as a recorder of that many writes it. */
    juce::AudioBuffer<float> quantised (juce::AudioBuffer<float> audio, int bits)
    {
        const auto steps = (float) (1 << (bits - 1));

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, juce::jlimit (-steps, steps - 1.0f, std::round (audio.getSample (c, i) * steps)) / steps);

        return audio;
    }

    TEST (ReferenceWavHeader, UndamagedWavsOfEveryWriterReadAsFfmpegReadsThem)
    {
        reftest::Fixtures files;
        const auto stereo = files.write ("music", Kind::wavFloat, 48000.0, music (2, 3.0));
        const auto surround = files.write ("music-6ch", Kind::wavFloat, 48000.0, music (6, 3.0));
        const auto sox = [&] (const juce::File& source, const char* name, const juce::StringArray& options)
        {
            return files.convertWithSox (source, name, options);
        };
        const auto ffmpeg = [&] (const juce::File& source, const char* name, const juce::StringArray& options)
        {
            return files.convert (source, name, options);
        };

        // Samples of 20 bits in 24-bit containers and of 12 in 16-bit ones, with extensible
        // headers that say so, as field recorders write them.
        const auto twentyBits = sox (files.write ("music-20", Kind::wav24, 48000.0, quantised (music (2, 3.0), 20)), "sox-20in24.wav", { "-b", "24" });
        const auto twelveBits = sox (files.write ("music-12", Kind::wav16, 48000.0, quantised (music (4, 3.0), 12)), "sox-12in16.wav", { "-b", "16" });

        const std::vector<std::pair<const char*, juce::File>> rows {
            { "sox 24-bit stereo",          sox (stereo, "sox24.wav", { "-b", "24" }) },
            { "sox 32-bit integer stereo",  sox (stereo, "sox32.wav", { "-b", "32", "-e", "signed-integer" }) },
            { "sox 32-bit float stereo",    sox (stereo, "soxf32.wav", { "-b", "32", "-e", "floating-point" }) },
            { "sox 8-bit mono",             sox (stereo, "sox8.wav", { "-b", "8", "-c", "1" }) },
            { "sox 24-bit 5.1",             sox (surround, "sox24-6ch.wav", { "-b", "24" }) },
            { "ffmpeg pcm_s16le",           ffmpeg (stereo, "ffmpeg-s16.wav", { "-c:a", "pcm_s16le" }) },
            { "ffmpeg pcm_s24le",           ffmpeg (stereo, "ffmpeg-s24.wav", { "-c:a", "pcm_s24le" }) },
            { "ffmpeg pcm_s32le",           ffmpeg (stereo, "ffmpeg-s32.wav", { "-c:a", "pcm_s32le" }) },
            { "ffmpeg pcm_f32le",           ffmpeg (stereo, "ffmpeg-f32.wav", { "-c:a", "pcm_f32le" }) },
            { "ffmpeg pcm_f64le",           ffmpeg (stereo, "ffmpeg-f64.wav", { "-c:a", "pcm_f64le" }) },
            { "ffmpeg pcm_u8",              ffmpeg (stereo, "ffmpeg-u8.wav", { "-c:a", "pcm_u8" }) },
            { "ffmpeg pcm_s16le 5.1",       ffmpeg (surround, "ffmpeg-s16-6ch.wav", { "-c:a", "pcm_s16le" }) },
            { "ffmpeg RF64 pcm_s24le",      ffmpeg (stereo, "ffmpeg-rf64.wav", { "-rf64", "always", "-c:a", "pcm_s24le" }) },
            { "framework 16-bit stereo",    files.write ("framework16", Kind::wav16, 48000.0, music (2, 3.0)) },
            { "framework 16-bit mono",      files.write ("framework16-mono", Kind::wav16, 48000.0, music (1, 3.0)) },
            { "framework 24-bit stereo",    files.write ("framework24", Kind::wav24, 48000.0, music (2, 3.0)) },
            { "framework 32-bit float",     stereo },
            { "20 valid bits in 24",        withValidBits (files, twentyBits, "valid20.wav", 20) },
            { "12 valid bits in 16, quad",  withValidBits (files, twelveBits, "valid12.wav", 12) },
            { "ffmpeg IMA ADPCM stereo",    ffmpeg (stereo, "ffmpeg-ima.wav", { "-c:a", "adpcm_ima_wav" }) },
            { "ffmpeg IMA ADPCM mono 22 kHz, 512-byte blocks", ffmpeg (stereo, "ffmpeg-ima-mono.wav", { "-c:a", "adpcm_ima_wav", "-ac", "1", "-ar", "22050", "-block_size", "512" }) },
            { "ffmpeg IMA ADPCM stereo 8 kHz, 4096-byte blocks", ffmpeg (stereo, "ffmpeg-ima-8k.wav", { "-c:a", "adpcm_ima_wav", "-ar", "8000", "-block_size", "4096" }) },
            { "ffmpeg Microsoft ADPCM stereo", ffmpeg (stereo, "ffmpeg-ms.wav", { "-c:a", "adpcm_ms" }) },
            { "ffmpeg Microsoft ADPCM mono 44.1 kHz, 256-byte blocks", ffmpeg (stereo, "ffmpeg-ms-mono.wav", { "-c:a", "adpcm_ms", "-ac", "1", "-ar", "44100", "-block_size", "256" }) },
            { "ffmpeg Microsoft ADPCM stereo, 8192-byte blocks", ffmpeg (stereo, "ffmpeg-ms-8k.wav", { "-c:a", "adpcm_ms", "-block_size", "8192" }) },
            { "sox IMA ADPCM stereo",       sox (stereo, "sox-ima.wav", { "-e", "ima-adpcm" }) },
            { "sox IMA ADPCM mono 8 kHz",   sox (stereo, "sox-ima-8k.wav", { "-e", "ima-adpcm", "-c", "1", "-r", "8000" }) },
            { "sox Microsoft ADPCM stereo 22 kHz", sox (stereo, "sox-ms.wav", { "-e", "ms-adpcm", "-r", "22050" }) },
            { "sox Microsoft ADPCM mono",   sox (stereo, "sox-ms-mono.wav", { "-e", "ms-adpcm", "-c", "1" }) },
        };

        std::vector<juce::File> made;

        for (const auto& [name, file] : rows)
        {
            ASSERT_TRUE (file.existsAsFile()) << name;
            made.push_back (file);
        }

        double rate = 0.0;
        const auto decoded = files.decodeAllWithFfmpeg (made, rate);
        ReferenceFileLoader loader;

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto expected = toStatedLength (decoded[i], rows[i].second);
            const auto read = readThroughTheLoadersFormats (rows[i].second);
            ASSERT_TRUE (read.opened) << rows[i].first;
            EXPECT_GT (expected.getNumSamples(), 3 * 8000 - 1) << rows[i].first;

            // The demuxer may take an ADPCM file's length at open from its data's size, at 4
            // bits a sample, a little past what the blocks hold; reading finds their end.
            if (const auto tag = formatFieldOf (rows[i].second, 0); tag == 0x0002 || tag == 0x0011)
                EXPECT_GE (read.lengthAtOpen, expected.getNumSamples()) << rows[i].first << ": the length at open";
            else
                EXPECT_EQ (read.lengthAtOpen, expected.getNumSamples()) << rows[i].first << ": the length at open";

            EXPECT_EQ (reftest::howTheReadDiffers (read.audio, expected, 0.0f), "") << rows[i].first;

            // And the loader takes it, and plays and measures what was read.
            EXPECT_EQ (reftest::differenceFromRead (loader, reftest::analyse (loader, rows[i].second)), "") << rows[i].first;
        }
    }
}
