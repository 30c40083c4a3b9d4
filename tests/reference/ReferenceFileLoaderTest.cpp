/*
 * Checks the reference-file loader and the formats registered for it, end to end, on files the
 * fixtures write. A load goes to the loader's worker, and its analysis (validity, path, duration,
 * loudness and a 2048-bucket min/max overview) is collected with takeAnalysis or waitForAnalysis.
 * Only after a valid analysis does requestLoop render a region, collected with takeLoopBuffer or
 * waitForLoop. The format tests require decoded reads at any start, forwards or backwards, to
 * equal one sequential decode sample for sample. Two formats made here, one that throws and one
 * that reads slowly, drive the worker's failure and shutdown paths; the slow one does so through
 * two atomics shared with the test thread.
 */
#include "reference/ReferenceTestFiles.h"

#include "reference/FfmpegAudioFormat.h"
#include "reference/ReadOnlyAudioFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using reftest::Kind;

    // Tolerances per codec: lossless kinds must give the duration exactly (1e-9 s) and the
    // loudness within 0.1 LU. Ogg and MP3 may be 0.01 s off and AAC 0.05 s, and MP3 and AAC may be
    // 0.3 LU off in loudness.
    struct FormatCase
    {
        Kind kind;
        double rate;
        int channels;
        double durationTolerance;
        double loudnessTolerance;
    };

    // gtest needs each instance's name to be unique, and the listed cases all differ in kind, rate
    // or channel count, so those three are enough to name them.
    std::string caseName (const testing::TestParamInfo<FormatCase>& info)
    {
        return reftest::caseName (info.param.kind, info.param.rate, info.param.channels);
    }

    class ReferenceFormatTest : public testing::TestWithParam<FormatCase> {};

    // Every kind, rate and channel count must decode to 10 s, -20 LUFS and a peak of about 0.1;
    // the mid-file overview bucket is checked because the sine is steady there.
    TEST_P (ReferenceFormatTest, TenSecondSineReadsItsLengthAndLoudness)
    {
        const auto& c = GetParam();
        reftest::Fixtures files;
        const auto file = files.writeSine ("sine", c.kind, c.rate, c.channels, 10.0);
        ASSERT_TRUE (file.existsAsFile());

        ReferenceFileLoader loader;
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;
        ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis));

        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.path, file.getFullPathName());
        EXPECT_NEAR (analysis.durationSeconds, 10.0, c.durationTolerance);
        EXPECT_NEAR (analysis.loudnessLufs, -20.0, c.loudnessTolerance);
        // The overview has 2048 buckets whatever the length: for 10 s at 44100 Hz each covers
        // about 215 samples, and bucket 1024 lies at 5 s.
        ASSERT_EQ (analysis.overviewMin.size(), 2048u);
        ASSERT_EQ (analysis.overviewMax.size(), 2048u);
        EXPECT_NEAR (analysis.overviewMax[1024], 0.1f, 0.01f);
        EXPECT_NEAR (analysis.overviewMin[1024], -0.1f, 0.01f);

        // The whole loop comes back at the file's rate, both sides filled.
        loader.requestLoop (2.0, 4.0, 0.0);
        // A host rate of 0 renders at the file's own rate, so the 2 s region is 2 × rate samples,
        // e.g. 16000 at 8000 Hz; channel 1 must be filled for mono files too.
        auto loop = reftest::waitForLoop (loader);
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->audio.getNumSamples(), (int) (2.0 * c.rate));
        EXPECT_DOUBLE_EQ (loop->loopStartSeconds, 2.0);
        // The loop carries the whole file's loudness, not that of its 2 s region, hence the exact
        // match with the analysis.
        EXPECT_FLOAT_EQ (loop->loudnessLufs, analysis.loudnessLufs);
        EXPECT_NEAR (loop->audio.getMagnitude (1, 0, loop->audio.getNumSamples()), 0.1f, 0.01f);
    }

    // Rates run from 8 kHz to 96 kHz, so each decoder is tried away from its most common rate, and
    // every lossy kind has a mono case.
    INSTANTIATE_TEST_SUITE_P (Formats, ReferenceFormatTest, testing::Values (
        FormatCase { Kind::wav16,    44100.0, 2, 1.0e-9, 0.1 },
        FormatCase { Kind::wav16,     8000.0, 1, 1.0e-9, 0.1 },
        FormatCase { Kind::wav24,    48000.0, 1, 1.0e-9, 0.1 },
        FormatCase { Kind::wavFloat, 96000.0, 2, 1.0e-9, 0.1 },
        FormatCase { Kind::aiff,     44100.0, 1, 1.0e-9, 0.1 },
        FormatCase { Kind::aiff,     22050.0, 2, 1.0e-9, 0.1 },
        FormatCase { Kind::flac,     48000.0, 2, 1.0e-9, 0.1 },
        FormatCase { Kind::flac,     16000.0, 1, 1.0e-9, 0.1 },
        FormatCase { Kind::ogg,      44100.0, 2, 0.01,   0.1 },
        FormatCase { Kind::ogg,      32000.0, 1, 0.01,   0.1 },
        FormatCase { Kind::mp3,      44100.0, 2, 0.01,   0.3 },
        FormatCase { Kind::mp3,      48000.0, 2, 0.01,   0.3 },
        FormatCase { Kind::mp3,      48000.0, 1, 0.01,   0.3 },
        FormatCase { Kind::aac,      48000.0, 2, 0.05,   0.3 },
        FormatCase { Kind::aac,       8000.0, 1, 0.05,   0.3 },
        FormatCase { Kind::aac,      44100.0, 1, 0.05,   0.3 },
        FormatCase { Kind::alac,     44100.0, 2, 1.0e-9, 0.1 },
        FormatCase { Kind::alac,     96000.0, 1, 1.0e-9, 0.1 }), caseName);

    //==============================================================================
    using reftest::noise;

    TEST (FfmpegAudioFormat, AlacRegionEqualsItsWavSourceSampleForSample)
    {
        reftest::Fixtures files;
        // 264723 samples of seeded noise show any sample that is shifted or changed; ALAC is
        // lossless, so the WAV written from the same source is the expected read.
        const auto source = noise (2, 44100 * 6 + 123, 7);
        const auto wav = files.write ("noise", Kind::wav16, 44100.0, source);
        const auto alac = files.write ("noise", Kind::alac, 44100.0, source);
        ASSERT_TRUE (alac.existsAsFile());

        const auto expected = reftest::readAll (wav);
        const auto actual = reftest::readAll (alac);
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
        ASSERT_EQ (actual.getNumChannels(), 2);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << c << " " << i;

        // Reads in any order start exactly where asked, also backwards and past the end.
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (alac));
        ASSERT_NE (reader, nullptr);

        // The second start jumps back from 200000 to 5, and the last runs past the end: from
        // 264000 only 723 samples exist, and the other 2277 of the 3000 must read as zero.
        for (const auto start : { (juce::int64) 200000, (juce::int64) 5, (juce::int64) 131072, (juce::int64) 264000 })
        {
            juce::AudioBuffer<float> part (2, 3000);
            reader->read (&part, 0, 3000, start, true, true);

            for (int i = 0; i < 3000; ++i)
            {
                const auto p = start + i;
                const auto want = p < expected.getNumSamples() ? expected.getSample (1, (int) p) : 0.0f;
                ASSERT_EQ (part.getSample (1, i), want) << start << " + " << i;
            }
        }

        // The loader's loop render of a region matches the source too.
        ReferenceFileLoader loader;
        loader.loadFile (alac.getFullPathName());
        ReferenceAnalysis analysis;
        ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis));
        ASSERT_TRUE (analysis.valid);
        // The host rate equals the file's, so nothing is resampled, and the region of 2.75 s
        // (121275 samples starting at sample 66150) must be copied exactly.
        loader.requestLoop (1.5, 4.25, 44100.0);
        auto loop = reftest::waitForLoop (loader);
        ASSERT_NE (loop, nullptr);
        const auto first = (int) (44100.0 * 1.5);
        ASSERT_EQ (loop->audio.getNumSamples(), (int) (2.75 * 44100.0));

        for (int i = 0; i < loop->audio.getNumSamples(); ++i)
            ASSERT_EQ (loop->audio.getSample (0, i), expected.getSample (0, first + i)) << i;
    }

    TEST (FfmpegAudioFormat, AacReadsInAnyOrderAgreeWithOneSequentialRead)
    {
        reftest::Fixtures files;
        const auto aac = files.writeSine ("sine", Kind::aac, 48000.0, 2, 5.0, 440.0, -6.0);
        ASSERT_TRUE (aac.existsAsFile());
        // 5 s at 48000 Hz is 240000 samples; 1% either way is allowed for what the codec adds or
        // trims at the ends.
        const auto whole = reftest::readAll (aac);
        ASSERT_NEAR (whole.getNumSamples(), 240000, 2400);

        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (aac));
        ASSERT_NE (reader, nullptr);
        // The reader for the aac kind reports itself as an M4A file.
        EXPECT_EQ (reader->getFormatName(), "M4A file");
        EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);

        // The starts come out of order (777 after 100000), so each read must seek. The loop below
        // stops where the sequential read ends, in case a read reaches past it.
        for (const auto start : { (juce::int64) 100000, (juce::int64) 777, (juce::int64) 230000 })
        {
            juce::AudioBuffer<float> part (2, 4096);
            reader->read (&part, 0, 4096, start, true, true);

            for (int i = 0; i < 4096 && start + i < whole.getNumSamples(); ++i)
                ASSERT_EQ (part.getSample (0, i), whole.getSample (0, (int) start + i)) << start << " + " << i;
        }
    }

    /** The lag (within ±maxLag) at which b best matches a, by cross-correlation. */
    int bestLag (const float* a, const float* b, int count, int maxLag)
    {
        // Only i from maxLag to count − maxLag is scored, so b[i + lag] stays inside b for every
        // lag; with 24000 samples and maxLag 1500 that is 21000 products for each of 3001 lags. A
        // tie keeps the earlier, more negative lag, since only a strictly larger score replaces
        // it.
        int best = 0;
        double bestScore = -1.0e300;

        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            double score = 0.0;

            for (int i = maxLag; i < count - maxLag; ++i)
                score += (double) a[i] * (double) b[i + lag];

            if (score > bestScore)
            {
                bestScore = score;
                best = lag;
            }
        }

        return best;
    }

    TEST (FfmpegAudioFormat, Mp3LoopLinesUpWithItsSourceWithoutTheEncoderDelay)
    {
        // Noise: every lag looks different.
        constexpr double rate = 48000.0;
        auto source = noise (2, (int) (rate * 10.0), 3);
        source.applyGain (0.4f);

        reftest::Fixtures files;
        const auto wav = files.write ("noise", Kind::wav16, rate, source);
        const auto mp3 = files.write ("noise", Kind::mp3, rate, source);
        ASSERT_TRUE (mp3.existsAsFile());

        auto loopOf = [] (const juce::File& file)
        {
            ReferenceFileLoader loader;
            loader.loadFile (file.getFullPathName());
            ReferenceAnalysis analysis;
            EXPECT_TRUE (reftest::waitForAnalysis (loader, analysis));
            EXPECT_TRUE (analysis.valid) << analysis.error;
            EXPECT_NEAR (analysis.durationSeconds, 10.0, 0.01) << file.getFileName();
            // Each file gets its own loader; the region from 3.0 to 3.5 s at the file's rate is
            // 24000 samples, the count that bestLag correlates.
            loader.requestLoop (3.0, 3.5, rate);
            return reftest::waitForLoop (loader);
        };

        const auto fromWav = loopOf (wav);
        const auto fromMp3 = loopOf (mp3);
        ASSERT_NE (fromWav, nullptr);
        ASSERT_NE (fromMp3, nullptr);
        ASSERT_EQ (fromMp3->audio.getNumSamples(), fromWav->audio.getNumSamples());

        // The encoder's delay is 1105 samples: look well beyond it.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE (std::abs (bestLag (fromWav->audio.getReadPointer (c), fromMp3->audio.getReadPointer (c),
                                          fromWav->audio.getNumSamples(), 1500)), 1) << "channel " << c;
    }

    //==============================================================================
    struct RegionCase
    {
        double fileSeconds;
        double fileRate;
        double loopStart, loopEnd, hostRate;
        bool renders;
        double expectedStart;
        int expectedSamples;
    };

    TEST (ReferenceFileLoader, LoopRegionsAndRates)
    {
        // Each expected count is the region's length, clamped to the file and to 60 s, times the
        // host rate, or times the file's rate when the host rate is 0. The first case clamps
        // −3..200 s to 0..10 s, giving 10 s × 8000 = 80000.
        const RegionCase cases[] = {
            { 10.0,  8000.0,  -3.0, 200.0,     0.0, true,    0.0,  80000 },   // whole file
            { 300.0, 8000.0,  10.0, 100.0,  8000.0, true,   10.0, 480000 },   // at most 60 s
            { 10.0,  8000.0,  12.0,  20.0,  8000.0, false,   0.0,      0 },   // starts past the end
            { 10.0, 44100.0,   1.0,   2.0, 48000.0, true,    1.0,  48000 },   // 44100 -> 48000
            { 10.0, 48000.0,   1.0,   2.0, 44100.0, true,    1.0,  44099 },   // the quotient truncated
            { 10.0, 48000.0,   0.0,   0.5, 48000.0, true,    0.0,  24000 },   // plain copy
        };

        reftest::Fixtures files;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.fileSeconds << " s at " << c.fileRate << ", loop "
                                             << c.loopStart << ".." << c.loopEnd << " at " << c.hostRate);
            const auto file = files.writeSine ("f" + juce::String (c.fileRate) + "-" + juce::String (c.fileSeconds),
                                               Kind::wav16, c.fileRate, 1, c.fileSeconds);
            ReferenceFileLoader loader;
            loader.loadFile (file.getFullPathName());
            ReferenceAnalysis analysis;
            ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis));
            ASSERT_TRUE (analysis.valid);

            loader.requestLoop (c.loopStart, c.loopEnd, c.hostRate);
            // A loop that should render gets the long wait; one that should not gets the short
            // one, so confirming a refusal costs little time.
            auto loop = reftest::waitForLoop (loader, c.renders ? 20000 : 300);

            if (! c.renders)
            {
                EXPECT_EQ (loop, nullptr);
                continue;
            }

            ASSERT_NE (loop, nullptr);
            EXPECT_EQ (loop->audio.getNumChannels(), 2);
            EXPECT_EQ (loop->audio.getNumSamples(), c.expectedSamples);
            EXPECT_DOUBLE_EQ (loop->loopStartSeconds, c.expectedStart);

            // Mono files play on both sides, and a resampled loop keeps its pitch.
            const auto rate = c.hostRate > 0.0 ? c.hostRate : c.fileRate;
            // At most one second of the loop is used to measure the 1000 Hz sine the test expects.
            // Being within 0.5 Hz shows the 44100/48000 cases were resampled rather than played at
            // the wrong speed.
            const auto n = std::min (loop->audio.getNumSamples(), (int) rate);
            EXPECT_NEAR (reftest::measureFrequency (loop->audio.getReadPointer (0), n, rate), 1000.0, 0.5);
            EXPECT_NEAR (reftest::measureFrequency (loop->audio.getReadPointer (1), n, rate), 1000.0, 0.5);
        }
    }

    TEST (ReferenceFileLoader, ShortFileLeavesEmptyBucketsAndNoLoudness)
    {
        reftest::Fixtures files;
        // 1000 samples is about 21 ms, too short for a loudness measurement, and the loader gives
        // −100 LUFS for it.
        const auto file = files.writeSine ("short", Kind::wav16, 48000.0, 2, 1000.0 / 48000.0);
        ReferenceFileLoader loader;
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;
        ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis));
        ASSERT_TRUE (analysis.valid);
        EXPECT_FLOAT_EQ (analysis.loudnessLufs, -100.0f);

        int empty = 0;
        for (size_t b = 0; b < analysis.overviewMin.size(); ++b)
            if (analysis.overviewMin[b] == 0.0f && analysis.overviewMax[b] == 0.0f)
                ++empty;

        // If each sample falls in one bucket, at most 1000 of the 2048 buckets can hold audio, so
        // at least 1048 stay at zero; the test asks for 1000.
        EXPECT_GE (empty, 1000);
    }

    //==============================================================================
    /** Files of ten seconds whose library throws, as a decoder library or an allocation that
        fails may: the file's first letter tells when. "o" on opening, "r" on reading past
        three seconds, "l" on reading back, as a loop after the analysis does. */
    class ThrowingFormat final : public ReadOnlyAudioFormat
    {
    public:
        // Any file ending in .throws opens with this format; its first byte, not its name, picks
        // when it throws.
        ThrowingFormat() : ReadOnlyAudioFormat ("Throwing file", ".throws") {}

        juce::Array<int> getPossibleSampleRates() override { return {}; }
        juce::Array<int> getPossibleBitDepths() override { return {}; }

        // On 'o' the throw comes before any reader exists, so the stream, which nothing owns yet,
        // is deleted here first. Any other byte hands the stream to a Reader.
        juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool) override
        {
            const auto when = stream->readByte();

            if (when == 'o')
            {
                delete stream;
                throw std::bad_alloc();
            }

            return new Reader (stream, when);
        }

    private:
        class Reader final : public juce::AudioFormatReader
        {
        public:
            Reader (juce::InputStream* stream, char throwWhen) : juce::AudioFormatReader (stream, "Throwing file"), when (throwWhen)
            {
                // The reader reports ten seconds of stereo float at 44100 Hz (441000 samples),
                // whatever the file holds.
                sampleRate = 44100.0;
                numChannels = 2;
                lengthInSamples = 441000;
                bitsPerSample = 32;
                usesFloatingPointData = true;
            }

            bool readSamples (int* const* dest, int channels, int offset, juce::int64 start, int count) override
            {
                // 'r' throws on the first read starting past sample 132300. 'l' throws on any read
                // that starts before readUpTo, the furthest sample already read: a strictly
                // forward analysis pass never does this, and a loop read after it does.
                if ((when == 'r' && start > 3 * 44100) || (when == 'l' && start < readUpTo))
                    throw std::bad_alloc();

                readUpTo = std::max (readUpTo, start + count);

                for (int c = 0; c < channels; ++c)
                    if (dest[c] != nullptr)
                        juce::FloatVectorOperations::fill (reinterpret_cast<float*> (dest[c]) + offset, 0.25f, count);

                return true;
            }

        private:
            const char when;
            juce::int64 readUpTo = 0;
        };
    };

    TEST (ReferenceFileLoader, WhatThrowsOnItsThreadRefusesTheFileAndTheNextFileStillLoads)
    {
        reftest::Fixtures files;
        const auto good = files.writeSine ("good", Kind::wav16, 44100.0, 2, 2.0);
        ReferenceFileLoader loader;
        loader.getFormatManager().registerFormat (new ThrowingFormat(), false);

        // Each file's text is the word itself, so "open" and "read" start with the bytes 'o' and
        // 'r'. Both files must be refused with the loader's unreadable text while their path is
        // kept.
        for (const auto* name : { "open", "read" })
        {
            const auto file = files.file (juce::String (name) + ".throws");
            ASSERT_TRUE (file.replaceWithText (name));
            const auto analysis = reftest::analyse (loader, file);
            EXPECT_FALSE (analysis.valid) << name;
            EXPECT_EQ (analysis.error, ReferenceFileLoader::unreadableText) << name;
            EXPECT_EQ (analysis.path, file.getFullPathName()) << name;
        }

        // A loop that throws refuses the file too, so the panel stops offering it.
        const auto looped = files.file ("loop.throws");
        ASSERT_TRUE (looped.replaceWithText ("loop"));
        // The analysis reads forward only, so the 'l' file comes out valid; the loop from 1 s then
        // starts behind what the analysis read, and the read throws.
        ASSERT_TRUE (reftest::analyse (loader, looped).valid);
        loader.requestLoop (1.0, 2.0, 48000.0);
        ReferenceAnalysis refusal;
        // The refusal arrives as a fresh, invalid analysis, with no loop published and the current
        // path cleared.
        ASSERT_TRUE (reftest::waitForAnalysis (loader, refusal));
        EXPECT_FALSE (refusal.valid);
        EXPECT_EQ (refusal.error, ReferenceFileLoader::unreadableText);
        EXPECT_EQ (loader.takeLoopBuffer(), nullptr);
        EXPECT_TRUE (loader.getCurrentPath().isEmpty());

        // After three throws on its worker, the loader must still analyse a good file.
        const auto analysis = reftest::analyse (loader, good);
        EXPECT_TRUE (analysis.valid) << analysis.error;
        EXPECT_NEAR (analysis.durationSeconds, 2.0, 1.0e-9);
    }

    TEST (ReferenceFileLoader, AlternatingLoadsOnlyEverPublishTheLastFileRequested)
    {
        reftest::Fixtures files;
        const auto a = files.writeSine ("a", Kind::wav16, 48000.0, 2, 3.0).getFullPathName();
        const auto b = files.writeSine ("b", Kind::flac, 44100.0, 1, 2.0).getFullPathName();
        ReferenceFileLoader loader;
        std::mt19937 random (3);
        juce::String last;

        // 300 loads alternate between a and b with random pauses of up to 3 ms, so some analyses
        // finish and others are overtaken by the next request.
        for (int i = 0; i < 300; ++i)
        {
            last = (i % 2) == 0 ? a : b;
            loader.loadFile (last);
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 3000));

            ReferenceAnalysis analysis;
            if (loader.takeAnalysis (analysis))
            {
                // Whatever is published must be for the latest request; an analysis of a file that
                // a newer load has replaced must never surface.
                ASSERT_EQ (analysis.path, last) << "after load " << i;
            }
        }

        // The newest load still publishes (once more, in case its result was taken above).
        loader.loadFile (last);
        // The last file's result may already have been taken inside the loop, so it is loaded
        // again and its analysis awaited.
        ReferenceAnalysis analysis;
        ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis));
        EXPECT_EQ (analysis.path, last);
        EXPECT_TRUE (analysis.valid);
    }

    TEST (ReferenceFileLoader, ClearDropsEverythingAndLaterWorkStillPublishes)
    {
        reftest::Fixtures files;
        const auto a = files.writeSine ("a", Kind::wav16, 48000.0, 2, 3.0).getFullPathName();
        ReferenceFileLoader loader;
        loader.loadFile (a);
        ReferenceAnalysis analysis;
        ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis));
        loader.requestLoop (0.0, 1.0, 0.0);
        ASSERT_NE (reftest::waitForLoop (loader), nullptr);

        // A loop request still pending when clear is called must not publish afterwards; the 100
        // ms wait gives the worker time to publish if it would.
        loader.requestLoop (0.0, 1.0, 0.0);
        loader.clear();
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (loader.takeLoopBuffer(), nullptr);
        EXPECT_FALSE (loader.takeAnalysis (analysis));
        EXPECT_TRUE (loader.getCurrentPath().isEmpty());

        // A loop request for a file that is no longer analysed renders nothing.
        loader.requestLoop (0.0, 1.0, 0.0);
        // After clear there is no analysed file to loop, so nothing must come within the short
        // wait.
        EXPECT_EQ (reftest::waitForLoop (loader, 200), nullptr);

        // clear leaves the loader usable for new loads.
        loader.loadFile (a);
        ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis));
        EXPECT_TRUE (analysis.valid);
    }

    //==============================================================================
    /** Overwrites the file's bytes where they are, keeping its inode, and puts its modification
        time back to what it was, as a same-size bounce within the time's resolution looks. */
    void rewriteInPlaceKeepingTheTime (const juce::File& file, const juce::MemoryBlock& data)
    {
        // The file is opened for writing without truncation, so the new bytes overwrite it from
        // offset 0 within the same inode; the caller has checked that the sizes match, so no old
        // byte remains. The saved access and modification times are then put back to the
        // nanosecond, so size and time alone cannot show that the file changed.
        struct stat before {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, data.getData(), data.getSize()), (ssize_t) data.getSize());
        ::close (fd);
        const struct timespec times[] = { before.st_atim, before.st_mtim };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    }

    TEST (ReferenceFileLoader, FileReplacedAfterItsAnalysisIsAnalysedAnewBeforeItsLoop)
    {
        struct Case { const char* name; double seconds; bool inPlace; };
        // Case one moves a shorter 2.5 s file over the path; case two overwrites the file in place
        // at the same 4 s length. Both new files hold a 250 Hz sine at −8 dB instead of 1000 Hz at
        // −20 dB, so their analysis differs from the old one.
        const Case cases[] = {
            { "renamed over, shorter",      2.5, false },
            { "rewritten in place, same size and time", 4.0, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            reftest::Fixtures files;
            const auto file = files.writeSine ("bounce", Kind::wav16, 48000.0, 2, 4.0, 1000.0, -20.0);
            const auto next = files.writeSine ("next", Kind::wav16, 48000.0, 2, c.seconds, 250.0, -8.0);

            ReferenceFileLoader loader;
            ASSERT_TRUE (reftest::analyse (loader, file).valid);
            loader.requestLoop (0.5, 1.5, 0.0);
            ASSERT_NE (reftest::waitForLoop (loader), nullptr);

            // The new bounce, and what a fresh analysis makes of it.
            ReferenceFileLoader fresh;
            // A separate loader analyses the new file directly, giving the values that the renewed
            // analysis must match exactly.
            const auto expected = reftest::analyse (fresh, next);
            ASSERT_TRUE (expected.valid) << expected.error;

            if (c.inPlace)
            {
                juce::MemoryBlock data;
                ASSERT_TRUE (next.loadFileAsData (data));
                ASSERT_EQ ((juce::int64) data.getSize(), file.getSize());
                rewriteInPlaceKeepingTheTime (file, data);
            }
            else
            {
                const auto bounced = files.file ("bounced.tmp");
                ASSERT_TRUE (next.copyFileTo (bounced));
                ASSERT_TRUE (bounced.moveFileTo (file));
            }

            // The loop request brings the new analysis; its loop is asked for as the panel
            // asks for the loop of every analysis.
            loader.requestLoop (0.5, 1.5, 0.0);
            ReferenceAnalysis renewed;
            ASSERT_TRUE (reftest::waitForAnalysis (loader, renewed)) << "no new analysis came";
            ASSERT_TRUE (renewed.valid) << renewed.error;
            loader.requestLoop (0.5, 1.5, 0.0);
            auto loop = reftest::waitForLoop (loader);
            EXPECT_EQ (renewed.path, file.getFullPathName());
            EXPECT_DOUBLE_EQ (renewed.durationSeconds, expected.durationSeconds);
            EXPECT_FLOAT_EQ (renewed.loudnessLufs, expected.loudnessLufs);
            EXPECT_EQ (renewed.overviewMin, expected.overviewMin);
            EXPECT_EQ (renewed.overviewMax, expected.overviewMax);

            ASSERT_NE (loop, nullptr);
            EXPECT_FLOAT_EQ (loop->loudnessLufs, expected.loudnessLufs);
            const auto source = reftest::readAll (next);
            // The region from 0.5 to 1.5 s at the file's 48000 Hz is 48000 samples, and they must
            // come from sample 24000 of the new file, not the old one.
            ASSERT_EQ (loop->audio.getNumSamples(), 48000);

            for (int i = 0; i < loop->audio.getNumSamples(); ++i)
                ASSERT_EQ (loop->audio.getSample (0, i), source.getSample (0, 24000 + i)) << i;

            // The file is the analysed one again: the next loop comes alone.
            loader.requestLoop (1.0, 2.0, 0.0);
            ASSERT_NE (reftest::waitForLoop (loader), nullptr);
            EXPECT_FALSE (loader.takeAnalysis (renewed));
        }
    }

    //==============================================================================
    /** A generated stereo file whose reads can be made slow, standing in for a slow disk. */
    std::atomic<bool> slowReads { false };
    // slowReads is set by the test thread and read by the loader's worker; slowReadsStarted is
    // raised by the worker and read by the test. Both are atomic for that reason, and the count
    // covers only reads begun while slowReads is set.
    std::atomic<int> slowReadsStarted { 0 };

    // Every file ending in .slow reads as 90 s of stereo at 48000 Hz (4320000 samples of 0.25),
    // and its bytes are never read.
    class SlowFormat final : public juce::AudioFormat
    {
    public:
        SlowFormat() : juce::AudioFormat ("Slow", ".slow") {}

        juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
        juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
        {
            // Opening always succeeds, so the flag for a failed opening has no use; the Reader
            // takes the stream.
            auto reader = std::make_unique<Reader> (stream);
            juce::ignoreUnused (deleteStreamIfOpeningFails);
            return reader.release();
        }

        // This format has no writer. The using-declaration keeps the base class's other
        // createWriterFor overloads visible, which this override would otherwise hide.
        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override { return nullptr; }
        using juce::AudioFormat::createWriterFor;

    private:
        struct Reader final : juce::AudioFormatReader
        {
            explicit Reader (juce::InputStream* s) : juce::AudioFormatReader (s, "Slow")
            {
                sampleRate = 48000.0;
                numChannels = 2;
                lengthInSamples = 48000 * 90;
                bitsPerSample = 32;
                usesFloatingPointData = true;
            }

            bool readSamples (int* const* dest, int numDest, int offset, juce::int64, int numSamples) override
            {
                if (slowReads.load())
                {
                    // The count rises before the sleep, so the test sees a read as started while
                    // it is still sleeping.
                    ++slowReadsStarted;
                    // 2 µs per sample: a 60 s region read in one call would take almost 6 s.
                    std::this_thread::sleep_for (std::chrono::microseconds (2 * numSamples));
                }

                for (int c = 0; c < numDest; ++c)
                    if (dest[c] != nullptr)
                        juce::FloatVectorOperations::fill (reinterpret_cast<float*> (dest[c]) + offset, 0.25f, numSamples);

                return true;
            }
        };
    };

    TEST (ReferenceFileLoader, DestroyingMidRenderReturnsWellBeforeTheTimeOut)
    {
        reftest::Fixtures files;
        const auto file = files.file ("long.slow");
        ASSERT_TRUE (file.replaceWithText ("stand-in"));
        // Reads stay fast during the analysis, so only the loop render is slow.
        slowReads = false;
        slowReadsStarted = 0;

        auto loader = std::make_unique<ReferenceFileLoader>();
        loader->getFormatManager().registerFormat (new SlowFormat(), false);
        loader->loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;
        ASSERT_TRUE (reftest::waitForAnalysis (*loader, analysis));
        ASSERT_TRUE (analysis.valid) << analysis.error;

        slowReads = true;
        loader->requestLoop (10.0, 70.0, 0.0);

        // The test waits up to 5 s for two slow reads to begin, which shows that the 10 to 70 s
        // render is under way and reads in more than one call.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (slowReadsStarted.load() < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_GE (slowReadsStarted.load(), 2);
        const auto readsBefore = slowReadsStarted.load();
        const auto before = std::chrono::steady_clock::now();
        // Destroying the loader must stop its worker. slowReads is reset only afterwards, so any
        // read still running stays slow while the destruction is timed.
        loader.reset();
        const auto took = std::chrono::steady_clock::now() - before;
        slowReads = false;

        // The worker stops at the next block: at most the reads under way finish.
        EXPECT_LE (slowReadsStarted.load() - readsBefore, 2);
        // Under 4 s is far less than the remaining blocks of the 60 s region would sleep if the
        // worker read on to the end.
        EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 4000);
    }
}
