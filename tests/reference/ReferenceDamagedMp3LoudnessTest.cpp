#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

// MP3s damaged as downloads and disks damage them (bytes lost, junk inserted, bits flipped):
// the frames after the damage must not decode their bit reservoir from bytes that are gone,
// so the file plays no louder than the reference decoder plays it, and every frame away from
// the damage reads as in the undamaged file.
namespace damagedmp3loudness
{
    constexpr double rate = 48000.0;
    constexpr int frameLength = 1152;

    enum class Damage { removed, inserted, flipped, gainBitFlipped, mainDataBeginBitFlipped, lengthBitFlipped };

    struct DamageCase
    {
        const char* name;
        Damage damage;
        double place;     // part of the file's bytes where bytes go or come
        unsigned seed;
    };

    void PrintTo (const DamageCase& c, std::ostream* out) { *out << c.name; }

    /** Music of 26.5 s: decaying noise hits on the beat, plucked strings swelling and fading,
        sawtooth chords; its peak 1 dB below full scale. */
    juce::File encodeMusic (const reftest::Fixtures& files)
    {
        const auto path = [&] (const char* name) { return files.file (name).getFullPathName(); };
        const juce::StringArray format { "-r", "48000", "-c", "2", "-b", "16" };
        const std::vector<juce::StringArray> voices {
            { "synth", "0.375", "pinknoise", "fade", "q", "0.005", "0.375", "0.33", "repeat", "70", "trim", "0", "26.5" },
            { "synth", "26.5", "pluck", "110", "pluck", "164.8", "tremolo", "0.5", "40" },
            { "synth", "0.75", "sawtooth", "220", "sawtooth", "277", "fade", "q", "0.01", "0.75", "0.6", "repeat", "36", "trim", "0", "26.5" },
        };

        for (size_t v = 0; v < voices.size(); ++v)
        {
            juce::StringArray command { "sox", "-R", "-n" };
            command.addArray (format);
            command.add (path (("voice" + std::to_string (v) + ".wav").c_str()));
            command.addArray (voices[v]);
            EXPECT_TRUE (reftest::Fixtures::run (command));
        }

        EXPECT_TRUE (reftest::Fixtures::run ({ "sox", "-R", "-m", "-v", "0.7", path ("voice0.wav"), "-v", "0.6", path ("voice1.wav"),
                                               "-v", "0.25", path ("voice2.wav"), path ("music.wav"), "gain", "-n", "-1" }));
        EXPECT_TRUE (reftest::Fixtures::run ({ "lame", "--quiet", "-b", "128", path ("music.wav"), path ("clean.mp3") }));
        return files.file ("clean.mp3");
    }

    void damage (juce::MemoryBlock& data, const DamageCase& c)
    {
        std::mt19937 random (c.seed);
        const auto at = (size_t) ((double) data.getSize() * c.place);

        switch (c.damage)
        {
            case Damage::removed:
                data.removeSection (at, 417);
                break;
            case Damage::inserted:
            {
                juce::MemoryBlock junk (3000);

                for (size_t i = 0; i < junk.getSize(); ++i)
                    junk[i] = (char) (random() & 0xff);

                data.insert (junk.getData(), junk.getSize(), at);
                break;
            }
            case Damage::gainBitFlipped:
            {
                // The first frame from there on; stereo MPEG-1 layer III without a checksum:
                // its first granule's global gain lies in side information bits 41 to 48.
                auto* bytes = static_cast<unsigned char*> (data.getData());
                auto frame = at;

                while (frame + 40 < data.getSize() && ! (bytes[frame] == 0xff && bytes[frame + 1] == 0xfb))
                    ++frame;

                ASSERT_LT (frame + 40, data.getSize());
                const auto gain = ((bytes[frame + 9] & 0x7f) << 1) | (bytes[frame + 10] >> 7);
                ASSERT_LT (gain, 192);
                bytes[frame + 9] |= 0x20;   // its bit 6: 64 steps, 96 dB louder
                break;
            }
            case Damage::mainDataBeginBitFlipped:
            {
                // The first frame from there on with bit 6 of main_data_begin set (the first nine
                // bits after the header), cleared: its main data seems to begin 64 bytes later,
                // and it decodes bytes of its own later granules and of the next frame as its own.
                auto* bytes = static_cast<unsigned char*> (data.getData());
                auto frame = at;

                while (frame + 40 < data.getSize() && ! (bytes[frame] == 0xff && bytes[frame + 1] == 0xfb && (bytes[frame + 4] & 0x20) != 0))
                    ++frame;

                ASSERT_LT (frame + 40, data.getSize());
                bytes[frame + 4] &= 0xdf;
                break;
            }
            case Damage::lengthBitFlipped:
            {
                // The first frame from there on: its first granule's part2_3_length (side
                // information bits 20 to 31) 128 bits longer, so that its granules run into the
                // next frame's main data, and its later granules lie on the wrong bits.
                auto* bytes = static_cast<unsigned char*> (data.getData());
                auto frame = at;

                while (frame + 40 < data.getSize() && ! (bytes[frame] == 0xff && bytes[frame + 1] == 0xfb))
                    ++frame;

                ASSERT_LT (frame + 40, data.getSize());
                ASSERT_EQ (bytes[frame + 7] & 0x80, 0);
                bytes[frame + 7] |= 0x80;
                break;
            }
            case Damage::flipped:
            {
                auto* bytes = static_cast<unsigned char*> (data.getData());
                std::uniform_int_distribution<size_t> place (data.getSize() / 20, data.getSize() * 9 / 10);

                for (int i = 0; i < 300; ++i)
                    bytes[place (random)] ^= (unsigned char) (1 << (random() % 8));

                break;
            }
        }
    }

    float peakOf (const juce::AudioBuffer<float>& audio, int from = 0, int count = -1)
    {
        from = std::max (0, from);
        count = std::min (count < 0 ? audio.getNumSamples() : count, audio.getNumSamples() - from);
        float peak = 0.0f;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = std::max (peak, audio.getMagnitude (c, from, count));

        return juce::Decibels::gainToDecibels (peak);
    }

    bool sameFrom (const juce::AudioBuffer<float>& a, int fromA, const juce::AudioBuffer<float>& b, int fromB, int count)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                if (a.getSample (c, fromA + i) != b.getSample (c, fromB + i))
                    return false;

        return true;
    }

    class ReferenceDamagedMp3Loudness : public testing::TestWithParam<DamageCase>
    {
    protected:
        static void SetUpTestSuite()
        {
            files = new reftest::Fixtures();
            clean = new juce::File (encodeMusic (*files));
            cleanRead = new juce::AudioBuffer<float> (reftest::readAll (*clean));
        }

        static void TearDownTestSuite()
        {
            delete cleanRead;
            delete clean;
            delete files;
        }

        static juce::AudioBuffer<float> decodeWithLame (const juce::File& mp3)
        {
            const auto wav = files->file (mp3.getFileNameWithoutExtension() + "-lame.wav");
            EXPECT_TRUE (reftest::Fixtures::run ({ "lame", "--quiet", "--decode", mp3.getFullPathName(), wav.getFullPathName() }));
            double decodedRate = 0.0;
            return reftest::Fixtures::readWav (wav, decodedRate);
        }

        static reftest::Fixtures* files;
        static juce::File* clean;
        static juce::AudioBuffer<float>* cleanRead;
    };

    reftest::Fixtures* ReferenceDamagedMp3Loudness::files = nullptr;
    juce::File* ReferenceDamagedMp3Loudness::clean = nullptr;
    juce::AudioBuffer<float>* ReferenceDamagedMp3Loudness::cleanRead = nullptr;

    TEST_P (ReferenceDamagedMp3Loudness, PlaysNoLouderThanTheReferenceDecoder)
    {
        const auto& c = GetParam();
        ASSERT_EQ (cleanRead->getNumSamples(), (int) (26.5 * rate));
        const auto file = files->rewrite (*clean, juce::String (c.name) + ".mp3", [&c] (juce::MemoryBlock& data) { damage (data, c); });

        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        const auto read = reftest::readAll (*reader);
        const auto lame = decodeWithLame (file);
        ASSERT_GT (lame.getNumSamples(), cleanRead->getNumSamples() / 2);

        const auto loudness = reftest::ebur128Lufs (read, rate);
        const auto lameLoudness = reftest::ebur128Lufs (lame, rate);
        EXPECT_GE (loudness, lameLoudness - 0.5) << "the reference decoder reads " << lameLoudness << " LUFS";

        ReferenceFileLoader loader;
        EXPECT_EQ (reftest::differenceFromRead (loader, reftest::analyse (loader, file)), "");

        // A gain bit breaks no rule of the stream (every gain is the standard's): that frame
        // decodes as the standard has it, far above full scale, as the ffmpeg program decodes
        // it (the loader silences what lies beyond its bound); the rest of the file is untouched.
        if (c.damage == Damage::gainBitFlipped)
        {
            double decodedRate = 0.0;
            const auto ffmpeg = files->decodeWithFfmpeg (file, decodedRate);
            ASSERT_EQ (read.getNumSamples(), ffmpeg.getNumSamples());
            EXPECT_TRUE (sameFrom (read, 0, ffmpeg, 0, read.getNumSamples()));
            EXPECT_GT (peakOf (read), 40.0f);

            const auto damagedFrame = (int) (c.place * (double) cleanRead->getNumSamples() / frameLength);
            EXPECT_TRUE (sameFrom (read, 0, *cleanRead, 0, (damagedFrame - 2) * frameLength));
            const auto after = (damagedFrame + 2) * frameLength;
            EXPECT_TRUE (sameFrom (read, after, *cleanRead, after, read.getNumSamples() - after));
            return;
        }

        // Some bits flipped here and there break no rule of the stream: a granule's gain 16 or
        // 32 steps up, or Huffman data that still fits its length, decodes as the standard has
        // it, and the reference decoder's 16-bit output cuts such noise at full scale. So the
        // read is no louder than the louder of the two reference decoders' reads.
        if (c.damage == Damage::flipped)
        {
            double decodedRate = 0.0;
            const auto ffmpegLoudness = reftest::ebur128Lufs (files->decodeWithFfmpeg (file, decodedRate), rate);
            EXPECT_LE (loudness, std::max (lameLoudness, ffmpegLoudness) + 0.5)
                << "the reference decoders read " << lameLoudness << " and " << ffmpegLoudness << " LUFS";
            return;
        }

        EXPECT_LE (loudness, lameLoudness + 0.5) << "the reference decoder reads " << lameLoudness << " LUFS";

        EXPECT_LE (peakOf (read), peakOf (lame) + 1.0f);

        // Around the damage, no louder than the music there: frames that took their reservoir
        // from other frames' bytes or from junk were noise above it.
        const auto damagedFrame = (int) (c.place * (double) cleanRead->getNumSamples() / frameLength);
        const auto around = (damagedFrame - 40) * frameLength;
        EXPECT_LE (peakOf (read, around, 80 * frameLength), peakOf (*cleanRead, around - 32 * frameLength, 112 * frameLength) + 0.5f);

        // Before the damage, sample for sample as the undamaged file (its frame and the one
        // before it overlap the damage).
        const auto before = (damagedFrame - 2) * frameLength;
        EXPECT_TRUE (sameFrom (read, 0, *cleanRead, 0, before));

        // After it, the rest in place: every frame from a few after the damage to the end as
        // the undamaged file's, where the frames lost and the silence left put it.
        const auto after = (damagedFrame + 8) * frameLength;
        const auto tail = std::min (read.getNumSamples(), cleanRead->getNumSamples()) - after - 33 * frameLength;
        int shift = 0;

        for (; shift <= 32 * frameLength; ++shift)
            if (sameFrom (read, after, *cleanRead, after + shift, 64) || sameFrom (read, after + shift, *cleanRead, after, 64))
                break;

        ASSERT_LE (shift, 32 * frameLength) << "no part of the undamaged file is found after the damage";
        const auto readShift = sameFrom (read, after, *cleanRead, after + shift, 64) ? 0 : shift;
        const auto cleanShift = readShift == 0 ? shift : 0;
        EXPECT_TRUE (sameFrom (read, after + readShift, *cleanRead, after + cleanShift, tail))
            << "from sample " << after << ", moved by " << (readShift - cleanShift);
    }

    INSTANTIATE_TEST_SUITE_P (Damage, ReferenceDamagedMp3Loudness, testing::Values (
        DamageCase { "removed417At30", Damage::removed, 0.30, 1 },
        DamageCase { "removed417At46", Damage::removed, 0.46, 1 },
        DamageCase { "removed417At58", Damage::removed, 0.58, 1 },
        DamageCase { "removed417At74", Damage::removed, 0.74, 1 },
        DamageCase { "removed417At90", Damage::removed, 0.90, 1 },
        DamageCase { "inserted3000At18", Damage::inserted, 0.18, 3 },
        DamageCase { "inserted3000At30", Damage::inserted, 0.30, 1 },
        DamageCase { "inserted3000At46", Damage::inserted, 0.46, 2 },
        DamageCase { "inserted3000At66", Damage::inserted, 0.66, 4 },
        DamageCase { "inserted3000At90", Damage::inserted, 0.90, 5 },
        DamageCase { "gainBitFlippedAt50", Damage::gainBitFlipped, 0.50, 1 },
        DamageCase { "mainDataBeginBitFlippedAt70", Damage::mainDataBeginBitFlipped, 0.70, 1 },
        DamageCase { "lengthBitFlippedAt24", Damage::lengthBitFlipped, 0.244, 1 },
        DamageCase { "flipped300Seed1", Damage::flipped, 0.0, 1 },
        DamageCase { "flipped300Seed2", Damage::flipped, 0.0, 2 },
        DamageCase { "flipped300Seed3", Damage::flipped, 0.0, 3 }),
        [] (const testing::TestParamInfo<DamageCase>& param) { return std::string (param.param.name); });
}
