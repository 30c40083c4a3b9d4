#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// One MP3 frame whose header a flipped bit gives another shape (channels, MPEG version, rate
// or layer) than the frames on both sides of it: that frame is damage, not a part of a joined
// file. It costs its own place, and the rest of the file reads on where the undamaged file
// has it. A real short part of another shape between two parts still reads whole.
namespace damagedmp3headers
{
    constexpr double rate = 44100.0;
    constexpr int frameLength = 1152;

    // From the damaged frame on, the frames that may read otherwise: its place and that of a
    // frame the demuxer took into junk after it, the frame after them (decoded afresh, its
    // bit reservoir lost), and the next, which its overlap and synthesis filter reach into.
    constexpr int settlingFrames = 4;

    enum class Flip { mono, mpeg2, rate48k, layer1 };

    struct HeaderCase
    {
        const char* name;
        Flip flip;
        double at;           // of the file's frames
        bool joined = false; // a mono jingle of a lower rate after the music
    };

    void PrintTo (const HeaderCase& c, std::ostream* out) { *out << c.name; }

    /** Music of 30 s as lame writes it in joint stereo at 192 kbit/s, and the file with one
        frame's header changed; each joined with a jingle, where the case asks for it. */
    class ReferenceDamagedMp3Headers : public testing::TestWithParam<HeaderCase>
    {
    protected:
        void SetUp() override
        {
            auto audio = reftest::bursts (2, (int) (30.0 * rate), rate, 7);
            audio.applyGain (0.5f);
            const auto wav = files.write ("music", reftest::Kind::wav16, rate, audio);
            clean = files.file ("clean.mp3");
            ASSERT_TRUE (reftest::Fixtures::run ({ "lame", "--quiet", "-m", "j", "-b", "192", wav.getFullPathName(), clean.getFullPathName() }));

            const auto packets = reftest::packetsOf (clean);
            ASSERT_GT (packets.size(), 1000u);
            const auto index = (size_t) (GetParam().at * (double) packets.size());
            const auto position = (size_t) packets[index].position;

            damaged = files.rewrite (clean, "damaged.mp3", [&] (juce::MemoryBlock& data)
            {
                auto* header = static_cast<unsigned char*> (data.getData()) + position;
                ASSERT_EQ (header[0], 0xff);

                switch (GetParam().flip)
                {
                    case Flip::mono:    header[3] |= 0xc0; break;   // channel mode: single channel
                    case Flip::mpeg2:   header[1] &= 0xf7; break;   // version: half the rate, half the samples
                    case Flip::rate48k: header[2] |= 0x04; break;   // sample rate index
                    case Flip::layer1:  header[1] |= 0x06; break;   // layer: a third of the samples
                }
            });

            if (GetParam().joined)
            {
                const auto jingleRate = 22050.0;
                auto jingle = reftest::bursts (1, (int) (2.0 * jingleRate), jingleRate, 8);
                jingle.applyGain (0.3f);
                const auto jingleWav = files.write ("jingle", reftest::Kind::wav16, jingleRate, jingle);
                const auto jingleMp3 = files.file ("jingle.mp3");
                ASSERT_TRUE (reftest::Fixtures::run ({ "lame", "--quiet", "-m", "m", "-b", "48", jingleWav.getFullPathName(), jingleMp3.getFullPathName() }));
                clean = files.join ("clean-joined.mp3", { clean, jingleMp3 });
                damaged = files.join ("damaged-joined.mp3", { damaged, jingleMp3 });
            }

            // The demuxer skips lame's encoder delay from the first packet on.
            const auto delay = 576 + 529;
            damageStart = (juce::int64) index * frameLength - delay;
            cleanRead = reftest::readAll (clean);
            ASSERT_GT (cleanRead.getNumSamples(), (int) (29.0 * rate));

            // The undamaged file reads as the ffmpeg program decodes it.
            if (! GetParam().joined)
            {
                double decodedRate = 0.0;
                const auto decoded = files.decodeWithFfmpeg (clean, decodedRate);
                ASSERT_EQ (decoded.getNumSamples(), cleanRead.getNumSamples());

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < decoded.getNumSamples(); ++i)
                        ASSERT_EQ (cleanRead.getSample (c, i), decoded.getSample (c, i)) << "channel " << c << ", sample " << i;
            }
        }

        /** The read against the undamaged file's, sample for sample, before the damaged frame
            and from a few frames after it to the end. */
        void expectInPlace (const juce::AudioBuffer<float>& read) const
        {
            ASSERT_EQ (read.getNumChannels(), 2);
            EXPECT_LE (std::abs (read.getNumSamples() - cleanRead.getNumSamples()), 2 * frameLength);
            const auto end = std::min (read.getNumSamples(), cleanRead.getNumSamples());
            const auto after = (int) damageStart + settlingFrames * frameLength;

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < end; ++i)
                {
                    if (i >= damageStart && i < after)
                        continue;

                    ASSERT_EQ (read.getSample (c, i), cleanRead.getSample (c, i)) << "channel " << c << ", sample " << i
                                                                                 << " (the damaged frame at " << damageStart << ")";
                }
            }
        }

        reftest::Fixtures files;
        juce::File clean, damaged;
        juce::AudioBuffer<float> cleanRead;
        juce::int64 damageStart = 0;   // the damaged frame's first sample in the undamaged file
    };

    TEST_P (ReferenceDamagedMp3Headers, TheFrameCostsItsPlaceAndTheRestReadsInPlace)
    {
        const auto counted = reftest::openCounted (damaged);
        auto* reader = counted.reader.get();
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_LE (std::abs (reader->lengthInSamples - cleanRead.getNumSamples()), 2 * frameLength) << "at open";

        const auto read = reftest::readAll (*reader);
        EXPECT_EQ (reader->lengthInSamples, read.getNumSamples());
        expectInPlace (read);

        // Reads after the pass, past the damage, back before it, and near the end, as the pass
        // has them: each a jump, not a decode from the start.
        constexpr int count = 8192;
        juce::AudioBuffer<float> again (2, count);

        for (const auto start : { damageStart + (juce::int64) (0.5 * rate), damageStart + (juce::int64) (2.0 * rate),
                                  damageStart - (juce::int64) (1.0 * rate), (juce::int64) read.getNumSamples() - (juce::int64) (3.0 * rate),
                                  damageStart + 3 * frameLength })
        {
            if (start < 0 || start + count > read.getNumSamples())
                continue;

            SCOPED_TRACE (testing::Message() << "read at " << start);
            counted.stream->bytesRead = 0;
            reader->read (&again, 0, count, start, true, true);
            EXPECT_LT (counted.stream->bytesRead, damaged.getSize() / 5);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (again.getSample (c, i), read.getSample (c, (int) start + i)) << "channel " << c << ", sample " << start + i;
        }

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, damaged);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_NEAR (analysis.durationSeconds, cleanRead.getNumSamples() / rate, 2 * frameLength / rate);
        EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
    }

    INSTANTIATE_TEST_SUITE_P (Flips, ReferenceDamagedMp3Headers, testing::Values (
        HeaderCase { "monoAtTwoThirds", Flip::mono, 2.0 / 3.0 },
        HeaderCase { "mpeg2AtTwoThirds", Flip::mpeg2, 2.0 / 3.0 },
        HeaderCase { "mpeg2NearTheStart", Flip::mpeg2, 0.01 },
        HeaderCase { "rate48kAtTwoThirds", Flip::rate48k, 2.0 / 3.0 },
        HeaderCase { "layer1AtTwoThirds", Flip::layer1, 2.0 / 3.0 },
        HeaderCase { "monoInAJoinedFile", Flip::mono, 2.0 / 3.0, true }),
        [] (const testing::TestParamInfo<HeaderCase>& param) { return std::string (param.param.name); });

    /** Where the ffmpeg tools' decode of a file changes its channel count, in its samples. */
    std::vector<juce::int64> shapeChangesOf (const juce::File& file)
    {
        juce::ChildProcess probe;
        std::vector<juce::int64> changes;
        juce::int64 decoded = 0;
        int channels = 0;

        if (probe.start ({ "ffprobe", "-v", "error", "-show_frames", "-show_entries", "frame=nb_samples,channels", "-of", "compact=p=0",
                           file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        {
            for (const auto& line : juce::StringArray::fromLines (probe.readAllProcessOutput()))
            {
                juce::int64 samples = 0;
                int frameChannels = 0;

                for (const auto& field : juce::StringArray::fromTokens (line, "|", ""))
                {
                    const auto value = field.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();

                    if (field.startsWith ("nb_samples="))
                        samples = value;
                    else if (field.startsWith ("channels="))
                        frameChannels = (int) value;
                }

                if (frameChannels == 0)
                    continue;

                if (channels != 0 && frameChannels != channels)
                    changes.push_back (decoded);

                channels = frameChannels;
                decoded += samples;
            }
        }

        return changes;
    }

    // A mono sting of a few frames between two stereo parts, as lame writes each, joined
    // byte-wise: a part, read whole in its place, as the ffmpeg program decodes the file but
    // for each part's first frame, which the ffmpeg decoder overlaps with the part before.
    TEST (ReferenceDamagedMp3Headers, AShortPartOfAnotherShapeStillReadsWhole)
    {
        reftest::Fixtures files;
        std::vector<juce::File> parts;
        const std::vector<std::pair<int, double>> shapes { { 2, 3.0 }, { 1, 0.12 }, { 2, 3.0 } };

        for (size_t i = 0; i < shapes.size(); ++i)
        {
            const auto [channels, seconds] = shapes[i];
            auto audio = reftest::bursts (channels, (int) (seconds * rate), rate, (unsigned) i + 11);
            audio.applyGain (0.5f);
            const auto name = "part" + juce::String ((int) i);
            const auto wav = files.write (name, reftest::Kind::wav16, rate, audio);
            parts.push_back (files.file (name + ".mp3"));
            ASSERT_TRUE (reftest::Fixtures::run ({ "lame", "--quiet", "-m", channels == 1 ? "m" : "j", "-b", channels == 1 ? "64" : "192",
                                                   wav.getFullPathName(), parts.back().getFullPathName() }));
        }

        const auto file = files.join ("joined.mp3", parts);
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        const auto atOpen = reader->lengthInSamples;
        const auto read = reftest::readAll (*reader);
        EXPECT_EQ (read.getNumSamples(), atOpen);

        double decodedRate = 0.0;
        const auto decoded = files.decodeWithFfmpeg (file, decodedRate, {}, { "-af", "pan=stereo|FL=FL+FC|FR=FR+FC" });
        ASSERT_EQ (decodedRate, rate);
        ASSERT_EQ (read.getNumSamples(), decoded.getNumSamples());

        const auto changes = shapeChangesOf (file);
        ASSERT_EQ (changes.size(), 2u);
        EXPECT_GE (changes[1] - changes[0], 5 * frameLength);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < read.getNumSamples(); ++i)
            {
                if (std::any_of (changes.begin(), changes.end(), [i] (juce::int64 change) { return i >= change && i < change + frameLength; }))
                    continue;

                ASSERT_NEAR (read.getSample (c, i), decoded.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
            }
        }

        ReferenceFileLoader loader;
        EXPECT_EQ (reftest::differenceFromRead (loader, reftest::analyse (loader, file)), "");
    }
}
