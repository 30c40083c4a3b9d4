// The whole file's loudness against libebur128 on the same decoded samples: files far longer
// than the live meter's hour, and files too short for its once-a-second refresh.

#include "reference/ReferenceTestFiles.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Integrated loudness of a file as libebur128 measures the samples the loader's formats decode. */
    double oracleLufs (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || reader->numChannels != 2)
            return 0.0;

        auto* state = ebur128_init (2, (unsigned long) reader->sampleRate, EBUR128_MODE_I);
        constexpr int chunk = 32768;
        juce::AudioBuffer<float> audio (2, chunk);
        std::vector<float> interleaved (2 * chunk);

        for (juce::int64 start = 0; start < reader->lengthInSamples; start += chunk)
        {
            const auto n = (int) std::min ((juce::int64) chunk, reader->lengthInSamples - start);
            reader->read (&audio, 0, n, start, true, true);

            for (int i = 0; i < n; ++i)
            {
                interleaved[(size_t) (2 * i)] = audio.getSample (0, i);
                interleaved[(size_t) (2 * i + 1)] = audio.getSample (1, i);
            }

            ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
        }

        double lufs = 0.0;
        ebur128_loudness_global (state, &lufs);
        ebur128_destroy (&state);
        return lufs;
    }

    struct Stretch
    {
        double seconds;
        float amplitude;
    };

    /** A 16-bit stereo WAV of stretches of two tones (440 Hz left, 1 kHz right), written a
        piece at a time so that hours of it never sit in memory. */
    juce::File writeStretches (const reftest::Fixtures& files, const juce::String& name, double rate,
                               const std::vector<Stretch>& stretches)
    {
        const auto target = files.file (name + ".wav");
        auto stream = target.createOutputStream();

        if (stream == nullptr)
            return {};

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();
        constexpr int piece = 65536;
        juce::AudioBuffer<float> audio (2, piece);
        juce::int64 position = 0;
        const auto twoPi = juce::MathConstants<double>::twoPi;

        for (const auto& stretch : stretches)
        {
            const auto end = position + (juce::int64) std::llround (stretch.seconds * rate);

            while (position < end)
            {
                const auto n = (int) std::min ((juce::int64) piece, end - position);

                for (int i = 0; i < n; ++i)
                {
                    const auto t = (double) (position + i) / rate;
                    audio.setSample (0, i, stretch.amplitude * (float) std::sin (twoPi * 440.0 * t));
                    audio.setSample (1, i, stretch.amplitude * (float) std::sin (twoPi * 1000.0 * t));
                }

                if (! writer->writeFromAudioSampleBuffer (audio, 0, n))
                    return {};

                position += n;
            }
        }

        return target;
    }

    float analysedLufs (const juce::File& file)
    {
        ReferenceFileLoader loader;
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;

        if (! reftest::waitForAnalysis (loader, analysis, 120000) || ! analysis.valid)
            return 0.0f;

        return analysis.loudnessLufs;
    }

    TEST (ReferenceLoudness, SeventyMinuteFileIsMeasuredWhole)
    {
        // The loud first ten minutes lie beyond an hour's reach from the end: measured over the
        // last hour only, the file reads about 5 LU too quiet.
        reftest::Fixtures files;
        const auto file = writeStretches (files, "seventy", 8000.0, { { 600.0, 0.5f }, { 3600.0, 0.5f / 3.981f } });
        ASSERT_TRUE (file.existsAsFile());

        const auto expected = oracleLufs (file);
        ASSERT_LT (expected, -10.0);
        EXPECT_NEAR (analysedLufs (file), expected, 0.1);
    }

    struct ShortCase
    {
        const char* name;
        std::vector<Stretch> stretches;
    };

    void PrintTo (const ShortCase& c, std::ostream* out) { *out << c.name; }

    class ReferenceShortFileLoudness : public testing::TestWithParam<ShortCase> {};

    TEST_P (ReferenceShortFileLoudness, AgreesWithTheOracle)
    {
        reftest::Fixtures files;
        const auto file = writeStretches (files, GetParam().name, 48000.0, GetParam().stretches);
        ASSERT_TRUE (file.existsAsFile());

        const auto expected = oracleLufs (file);
        ASSERT_GT (expected, -70.0);
        EXPECT_NEAR (analysedLufs (file), expected, 0.2);
    }

    INSTANTIATE_TEST_SUITE_P (Lengths, ReferenceShortFileLoudness, testing::Values (
        ShortCase { "s045", { { 0.45, 0.1f } } },
        ShortCase { "s090", { { 0.9, 0.1f } } },
        ShortCase { "s125", { { 1.25, 0.1f } } },
        // The loud end comes after the last of the meter's once-a-second refreshes.
        ShortCase { "loudTail", { { 1.3, 0.03f }, { 0.65, 0.3f } } }),
        [] (const testing::TestParamInfo<ShortCase>& paramInfo) { return std::string (paramInfo.param.name); });
}
