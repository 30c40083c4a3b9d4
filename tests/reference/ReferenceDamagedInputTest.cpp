#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

namespace
{
    using reftest::Kind;

    void writeBytes (const juce::File& file, const void* data, size_t size)
    {
        file.deleteFile();
        ASSERT_TRUE (file.replaceWithData (data, size));
    }

    juce::MemoryBlock randomBytes (size_t size, unsigned seed)
    {
        std::mt19937 random (seed);
        juce::MemoryBlock block (size);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) (random() & 0xff);

        return block;
    }

    /** A canonical 44-byte WAV header (16-bit PCM) with the given fields. */
    juce::MemoryBlock wavHeader (juce::uint32 rate, int channels, juce::uint32 dataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) std::min ((juce::uint64) 36 + dataBytes, (juce::uint64) 0xffffffffu));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * (juce::uint32) channels * 2));
        out.writeShort ((short) (channels * 2));
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        return out.getMemoryBlock();
    }

    juce::File truncated (const reftest::Fixtures& files, const juce::File& source, double keep)
    {
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        const auto target = files.file ("cut-" + juce::String (keep) + "-" + source.getFileName());
        target.replaceWithData (data.getData(), (size_t) ((double) data.getSize() * keep));
        return target;
    }

    ReferenceAnalysis analyse (ReferenceFileLoader& loader, const juce::File& file)
    {
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;
        EXPECT_TRUE (reftest::waitForAnalysis (loader, analysis)) << file.getFileName();
        return analysis;
    }

    TEST (ReferenceDamagedInput, EachFailureGivesItsTextAndNothingCrashes)
    {
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        struct Case { juce::File file; const char* error; };
        std::vector<Case> cases;

        // (Random bytes named .mp3 are left out: the MP3 reader finds frame headers in them.)
        for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg", ".m4a" })
        {
            const auto file = files.file (juce::String ("random") + extension);
            const auto bytes = randomBytes (20000, 11);
            writeBytes (file, bytes.getData(), bytes.getSize());
            cases.push_back ({ file, ReferenceFileLoader::unreadableText });
        }

        const auto text = files.file ("notes.wav");
        text.replaceWithText ("These are not the samples you are looking for.\n");
        cases.push_back ({ text, ReferenceFileLoader::unreadableText });

        const auto textM4a = files.file ("notes.m4a");
        textM4a.replaceWithText ("ftyp isom moov trak mdia");
        cases.push_back ({ textM4a, ReferenceFileLoader::unreadableText });

        const auto headerOnly = files.file ("header-only.wav");
        const auto header = wavHeader (44100, 2, 0);
        writeBytes (headerOnly, header.getData(), header.getSize());
        cases.push_back ({ headerOnly, ReferenceFileLoader::noAudioText });

        // A header claiming two billion samples a second and four gigabytes of data.
        const auto absurd = files.file ("absurd-rate.wav");
        auto absurdData = wavHeader (2000000000u, 2, 0xfffffff0u);
        absurdData.append (randomBytes (8192, 5).getData(), 8192);
        writeBytes (absurd, absurdData.getData(), absurdData.getSize());
        cases.push_back ({ absurd, ReferenceFileLoader::unreadableText });

        {
            // The framework opens it as it claims to be; the refusal is the loader's.
            std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (absurd.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr);
            EXPECT_DOUBLE_EQ (reader->sampleRate, 2.0e9);
            EXPECT_GT (reader->lengthInSamples, (juce::int64) 1000000000);
        }

        const auto slowRate = files.file ("slow-rate.wav");
        auto slowRateData = wavHeader (500, 1, 8192);
        slowRateData.append (randomBytes (8192, 6).getData(), 8192);
        writeBytes (slowRate, slowRateData.getData(), slowRateData.getSize());
        cases.push_back ({ slowRate, ReferenceFileLoader::unreadableText });

        const auto m4aWithoutIndex = truncated (files, files.writeSine ("aac", Kind::aac, 44100.0, 2, 3.0), 0.5);
        cases.push_back ({ m4aWithoutIndex, ReferenceFileLoader::unreadableText });

        const auto fifo = files.file ("pipe.wav");
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        cases.push_back ({ fifo, ReferenceFileLoader::notFoundText });
        cases.push_back ({ files.file ("missing.wav"), ReferenceFileLoader::notFoundText });

        for (const auto& c : cases)
        {
            const auto analysis = analyse (loader, c.file);
            EXPECT_FALSE (analysis.valid) << c.file.getFileName();
            EXPECT_EQ (analysis.error, juce::String (c.error)) << c.file.getFileName();
            EXPECT_EQ (analysis.path, c.file.getFullPathName());
        }

        // The absurd rate is refused by loop rendering too: nothing was analysed to render.
        loader.requestLoop (0.0, 10.0, 48000.0);
        EXPECT_EQ (reftest::waitForLoop (loader, 200), nullptr);
    }

    TEST (ReferenceDamagedInput, RandomBytesNamedMp3DecodeToBoundedSamplesAtMost)
    {
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        for (unsigned seed = 1; seed <= 6; ++seed)
        {
            const auto file = files.file ("random" + juce::String ((int) seed) + ".mp3");
            const auto bytes = randomBytes (20000 * seed, seed);
            writeBytes (file, bytes.getData(), bytes.getSize());
            const auto analysis = analyse (loader, file);

            if (! analysis.valid)
            {
                EXPECT_TRUE (analysis.error == ReferenceFileLoader::unreadableText
                             || analysis.error == ReferenceFileLoader::noAudioText);
                continue;
            }

            loader.requestLoop (0.0, 60.0, 48000.0);
            auto loop = reftest::waitForLoop (loader);
            ASSERT_NE (loop, nullptr);
            EXPECT_TRUE (std::isfinite (loop->audio.getMagnitude (0, loop->audio.getNumSamples())));
        }
    }

    TEST (ReferenceDamagedInput, TruncatedFilesReadWhatIsThereWithoutCrashing)
    {
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        for (const auto kind : { Kind::wav16, Kind::aiff, Kind::flac, Kind::ogg, Kind::mp3, Kind::alac })
        {
            const auto whole = files.writeSine (juce::String ("t-") + reftest::nameOf (kind), kind, 44100.0, 2, 4.0);
            ASSERT_TRUE (whole.existsAsFile()) << reftest::nameOf (kind);

            for (const auto keep : { 0.02, 0.6, 0.97 })
            {
                const auto cut = truncated (files, whole, keep);
                const auto analysis = analyse (loader, cut);

                if (analysis.valid)
                {
                    EXPECT_GT (analysis.durationSeconds, 0.0);
                    loader.requestLoop (0.0, 60.0, 48000.0);
                    auto loop = reftest::waitForLoop (loader);
                    ASSERT_NE (loop, nullptr) << cut.getFileName();
                    EXPECT_LE (loop->audio.getMagnitude (0, loop->audio.getNumSamples()), 1.5f) << cut.getFileName();
                }
                else
                {
                    EXPECT_TRUE (analysis.error == ReferenceFileLoader::unreadableText
                                 || analysis.error == ReferenceFileLoader::noAudioText) << cut.getFileName();
                }
            }
        }
    }

    TEST (ReferenceDamagedInput, FlippedBytesInsideAnM4aStayBounded)
    {
        reftest::Fixtures files;
        const auto source = files.writeSine ("aac", Kind::aac, 44100.0, 2, 3.0);
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        ReferenceFileLoader loader;
        std::mt19937 random (21);

        for (int round = 0; round < 12; ++round)
        {
            auto damaged = data;

            for (int i = 0; i < 40; ++i)
                damaged[random() % damaged.getSize()] = (char) (random() & 0xff);

            const auto file = files.file ("flipped" + juce::String (round) + ".m4a");
            writeBytes (file, damaged.getData(), damaged.getSize());
            const auto analysis = analyse (loader, file);

            if (analysis.valid)
            {
                loader.requestLoop (0.5, 2.5, 48000.0);
                auto loop = reftest::waitForLoop (loader, 2000);

                if (loop != nullptr)
                {
                    EXPECT_TRUE (std::isfinite (loop->audio.getMagnitude (0, loop->audio.getNumSamples())));
                }
            }
        }
    }
}
