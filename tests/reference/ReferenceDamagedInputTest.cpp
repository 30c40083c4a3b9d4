#include "reference/LibvorbisChecks.h"
#include "reference/OggTestPages.h"
#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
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

    /** The kinds given, then the WAV and AIFF-C codecs only the system's decoders read. */
    std::vector<Kind> withRecorderCodecs (std::initializer_list<Kind> kinds)
    {
        std::vector<Kind> all (kinds);
        all.insert (all.end(), std::begin (reftest::recorderCodecs), std::end (reftest::recorderCodecs));
        return all;
    }

    bool isAiff (Kind kind) { return juce::String (reftest::extensionFor (kind)) == ".aiff"; }

    /** Bytes per stereo frame of the kinds whose data is whole frames of fixed size, else 0. */
    int stereoFrameBytes (Kind kind)
    {
        switch (kind)
        {
            case Kind::wav16: case Kind::aiff:                          return 4;
            case Kind::wavFloat: case Kind::aiffIn32:                   return 8;
            case Kind::wavAlaw: case Kind::wavMulaw:
            case Kind::aiffUlaw: case Kind::aiffAlaw:                   return 2;
            case Kind::aiffFl64:                                        return 16;
            case Kind::aiffIn24:                                        return 6;
            case Kind::wav24: case Kind::flac: case Kind::ogg: case Kind::mp3: case Kind::aac: case Kind::alac:
            case Kind::wavImaAdpcm: case Kind::wavMsAdpcm: case Kind::aiffIma4: case Kind::mp2InMp3:
                break;
        }

        return 0;
    }

    ReferenceAnalysis analyse (ReferenceFileLoader& loader, const juce::File& file)
    {
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;
        EXPECT_TRUE (reftest::waitForAnalysis (loader, analysis)) << file.getFileName();
        return analysis;
    }

    /** Processor time, which a loaded machine does not stretch: what the loader worked. */
    double cpuSeconds() { return (double) std::clock() / CLOCKS_PER_SEC; }

    struct Outcome
    {
        ReferenceAnalysis analysis;
        std::unique_ptr<LoopBuffer> loop;
        double cpu = 0.0;
    };

    /** Loads the file and, when it reads, renders up to 60 s of it at 48 kHz. */
    Outcome loadAndRender (ReferenceFileLoader& loader, const juce::File& file)
    {
        Outcome outcome;
        const auto before = cpuSeconds();
        loader.loadFile (file.getFullPathName());
        EXPECT_TRUE (reftest::waitForAnalysis (loader, outcome.analysis, 60000)) << file.getFileName();

        if (outcome.analysis.valid)
        {
            loader.requestLoop (0.0, 60.0, 48000.0);
            outcome.loop = reftest::waitForLoop (loader, 60000);
            EXPECT_NE (outcome.loop, nullptr) << file.getFileName();
        }

        outcome.cpu = cpuSeconds() - before;
        return outcome;
    }

    bool speakerSafe (const float* samples, size_t count)
    {
        return std::all_of (samples, samples + count, [] (float x) { return std::abs (x) <= 16.0f; });
    }

    /** Everything that may reach the ears or the eyes is finite and within +24 dBFS. */
    void expectSpeakerSafe (const Outcome& outcome, const juce::String& name)
    {
        EXPECT_TRUE (speakerSafe (outcome.analysis.overviewMin.data(), outcome.analysis.overviewMin.size())) << name;
        EXPECT_TRUE (speakerSafe (outcome.analysis.overviewMax.data(), outcome.analysis.overviewMax.size())) << name;
        EXPECT_TRUE (std::isfinite (outcome.analysis.loudnessLufs)) << name;

        if (outcome.loop == nullptr)
            return;

        for (int c = 0; c < outcome.loop->audio.getNumChannels(); ++c)
            EXPECT_TRUE (speakerSafe (outcome.loop->audio.getReadPointer (c), (size_t) outcome.loop->audio.getNumSamples())) << name;
    }

    TEST (ReferenceDamagedInput, EachFailureGivesItsTextAndNothingCrashes)
    {
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        struct Case { juce::File file; const char* error; };
        std::vector<Case> cases;

        for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg", ".m4a", ".mp3" })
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

        // A header claiming 30000 channels, and two frames of them: no music file.
        const auto wide = files.file ("wide.wav");
        auto wideData = wavHeader (44100, 30000, 4 * 30000);
        wideData.append (randomBytes (4 * 30000, 8).getData(), 4 * 30000);
        writeBytes (wide, wideData.getData(), wideData.getSize());
        cases.push_back ({ wide, ReferenceFileLoader::unreadableText });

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

    TEST (ReferenceDamagedInput, TruncatedFilesReadWhatIsThereWithoutCrashing)
    {
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        for (const auto kind : withRecorderCodecs ({ Kind::wav16, Kind::aiff, Kind::flac, Kind::ogg, Kind::mp3, Kind::alac }))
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
                    EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "") << cut.getFileName();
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

                EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "") << file.getFileName();
            }
        }
    }

    //==============================================================================
    int findText (const juce::MemoryBlock& data, const char* text, size_t from = 0)
    {
        const auto length = std::strlen (text);

        for (size_t i = from; i + length <= data.getSize(); ++i)
            if (std::memcmp (static_cast<const char*> (data.getData()) + i, text, length) == 0)
                return (int) i;

        return -1;
    }

    void putBigEndian (juce::MemoryBlock& data, size_t offset, juce::uint32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            data[offset + i] = (char) ((value >> (24 - 8 * i)) & 0xff);
    }

    juce::AudioBuffer<float> sine (double rate, double seconds, float peak)
    {
        juce::AudioBuffer<float> audio (2, (int) (rate * seconds));

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, peak * (float) std::sin (0.05 * i + c));

        return audio;
    }

    TEST (ReferenceDamagedInput, HostileFilesGiveTheErrorTextOrTheirRealDuration)
    {
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        struct Case
        {
            juce::File file;
            const char* error = nullptr;           // null: it reads
            double duration = 0.0;                 // seconds it really holds
            double tolerance = 1.0e-9;
            bool atMost = false;                   // duration is only an upper bound
        };

        std::vector<Case> cases;
        const auto unreadable = ReferenceFileLoader::unreadableText;

        // Random bytes under every name; noise in MP3 clothing several times over.
        for (const auto* extension : { ".mp3", ".m4a", ".flac", ".ogg", ".wav", ".aiff" })
        {
            const auto seeds = juce::String (extension) == ".mp3" ? 10u : 1u;

            for (unsigned seed = 1; seed <= seeds; ++seed)
            {
                const auto file = files.file ("random" + juce::String ((int) seed) + extension);
                const auto bytes = randomBytes (65536, seed * 7);
                writeBytes (file, bytes.getData(), bytes.getSize());
                cases.push_back ({ file, unreadable });
            }
        }

        // A float file with a few non-finite samples reads; one full of huge values does not.
        auto poisoned = sine (48000.0, 2.0, 0.5f);
        const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };

        for (int i = 0; i < 60; ++i)
            poisoned.setSample (i % 2, 1000 + i * 1500, poisons[i % 3]);

        const auto poisonedFile = files.write ("poisoned", Kind::wavFloat, 48000.0, poisoned);
        cases.push_back ({ poisonedFile, nullptr, 2.0 });

        auto huge = sine (48000.0, 1.0, 1.0e8f);
        const auto hugeFile = files.write ("huge", Kind::wavFloat, 48000.0, huge);
        cases.push_back ({ hugeFile, unreadable });

        // The same as 64-bit float, which the system's decoders read, and with a data size
        // claiming 0x7FFFFFF0 bytes.
        const auto poisonedDouble = files.convert (poisonedFile, "poisoned-f64.wav", { "-c:a", "pcm_f64le" });
        cases.push_back ({ poisonedDouble, nullptr, 2.0 });
        cases.push_back ({ files.convert (hugeFile, "huge-f64.wav", { "-c:a", "pcm_f64le" }), unreadable });
        cases.push_back ({ files.rewrite (poisonedDouble, "false-length-f64.wav", [] (juce::MemoryBlock& data)
        {
            reftest::putLittleEndian (data, (size_t) findText (data, "data") + 4, 0x7ffffff0u);
        }), nullptr, 2.0 });

        // A WAV whose data chunk claims 0x7FFFFFFF bytes: 4.8 KB of 16-bit mono at 8 kHz.
        {
            auto data = wavHeader (8000, 1, 0x7fffffffu);
            const auto tone = randomBytes (4800 - data.getSize(), 3);
            data.append (tone.getData(), tone.getSize());
            const auto file = files.file ("false-length.wav");
            writeBytes (file, data.getData(), data.getSize());
            cases.push_back ({ file, nullptr, (double) (tone.getSize() / 2) / 8000.0 });
        }

        // A FLAC whose STREAMINFO claims 2^36 - 1 samples.
        {
            const auto flac = files.write ("flac-source", Kind::flac, 44100.0, sine (44100.0, 1.0, 0.5f));
            cases.push_back ({ files.rewrite (flac, "false-length.flac", [] (juce::MemoryBlock& data)
            {
                ASSERT_EQ (findText (data, "fLaC"), 0);
                ASSERT_EQ (data[4] & 0x7f, 0);   // STREAMINFO first
                data[21] = (char) (data[21] | 0x0f);
                putBigEndian (data, 22, 0xffffffffu);
            }), nullptr, 1.0 });
        }

        // An MP3 whose Info header claims 0x7FFFFFFF frames.
        {
            const auto mp3 = files.write ("mp3-source", Kind::mp3, 44100.0, sine (44100.0, 1.0, 0.5f));
            cases.push_back ({ files.rewrite (mp3, "false-length.mp3", [] (juce::MemoryBlock& data)
            {
                auto tag = findText (data, "Info");
                tag = tag >= 0 ? tag : findText (data, "Xing");
                ASSERT_GE (tag, 0);
                ASSERT_NE (data[(size_t) tag + 7] & 1, 0);   // the frame count is present
                putBigEndian (data, (size_t) tag + 8, 0x7fffffffu);
            }), nullptr, 1.0, 0.03 });
        }

        // Cut copies of every kind: what is left, or the error text; never the length the header claims.
        for (const auto kind : withRecorderCodecs ({ Kind::wav16, Kind::wavFloat, Kind::aiff, Kind::flac, Kind::ogg,
                                                     Kind::mp3, Kind::aac, Kind::alac }))
        {
            const auto whole = files.writeSine (juce::String ("whole-") + reftest::nameOf (kind), kind, 44100.0, 2, 4.0);
            ASSERT_TRUE (whole.existsAsFile()) << reftest::nameOf (kind);
            const auto cut = truncated (files, whole, 0.6);

            if (const auto frameBytes = stereoFrameBytes (kind); frameBytes > 0)
            {
                // Exactly the whole frames after the data offset.
                juce::MemoryBlock data;
                cut.loadFileAsData (data);
                const auto aiff = isAiff (kind);
                const auto dataStart = findText (data, aiff ? "SSND" : "data") + (aiff ? 16 : 8);
                cases.push_back ({ cut, nullptr, (double) (((int) data.getSize() - dataStart) / frameBytes) / 44100.0 });
            }
            else
            {
                // Six tenths of the bytes hold at most six tenths of the audio (headers come first).
                cases.push_back ({ cut, nullptr, 2.4, 0.3, true });
            }
        }

        for (const auto kind : reftest::recorderCodecs)
        {
            const auto name = juce::String (reftest::nameOf (kind));
            const auto source = files.writeSine ("source-" + name, kind, 44100.0, 2, 2.0);
            double rate = 0.0;
            const auto seconds = files.decodeWithFfmpeg (source, rate).getNumSamples() / 44100.0;
            ASSERT_GT (seconds, 1.9) << name;
            juce::MemoryBlock original;
            source.loadFileAsData (original);
            const auto aiff = isAiff (kind);
            const auto dataChunk = (size_t) findText (original, aiff ? "SSND" : "data");

            // Sizes claiming 0x7FFFFFF0 bytes of data, and for AIFF-C as many frames.
            cases.push_back ({ files.rewrite (source, "false-length-" + name + reftest::extensionFor (kind), [&] (juce::MemoryBlock& data)
            {
                if (aiff)
                {
                    putBigEndian (data, dataChunk + 4, 0x7ffffff0u);
                    putBigEndian (data, (size_t) findText (data, "COMM") + 10, 0x7ffffff0u);
                }
                else
                {
                    reftest::putLittleEndian (data, dataChunk + 4, 0x7ffffff0u);
                }
            }), nullptr, seconds, 0.001 });

            // The header of each codec with random bytes for its data: bounded noise or the error text.
            cases.push_back ({ files.rewrite (source, "random-data-" + name + reftest::extensionFor (kind), [&] (juce::MemoryBlock& data)
            {
                const auto dataStart = dataChunk + (aiff ? 16 : 8);
                const auto noise = randomBytes (data.getSize() - dataStart, 17);
                data.copyFrom (noise.getData(), (int) dataStart, noise.getSize());
            }), nullptr, seconds, 0.001, true });
        }

        for (const auto& c : cases)
        {
            const auto name = c.file.getFileName();
            const auto outcome = loadAndRender (loader, c.file);

            EXPECT_LT (outcome.cpu, 2.0) << name;
            expectSpeakerSafe (outcome, name);

            if (c.error != nullptr)
            {
                EXPECT_FALSE (outcome.analysis.valid) << name;
                EXPECT_EQ (outcome.analysis.error, juce::String (c.error)) << name;
            }
            else if (! outcome.analysis.valid && c.atMost)
            {
                // A cut compressed file may have lost what its decoder needs to start.
                EXPECT_EQ (outcome.analysis.error, juce::String (unreadable)) << name;
            }
            else
            {
                ASSERT_TRUE (outcome.analysis.valid) << name << ": " << outcome.analysis.error;

                const auto duration = outcome.analysis.durationSeconds;
                EXPECT_LE (duration, c.duration + c.tolerance) << name;
                EXPECT_GE (duration, c.atMost ? 0.0 : c.duration - c.tolerance) << name;
                ASSERT_NE (outcome.loop, nullptr) << name;
                EXPECT_NEAR (outcome.loop->audio.getNumSamples(), 48000.0 * outcome.analysis.durationSeconds, 2.0) << name;
                EXPECT_EQ (reftest::differenceFromRead (loader, outcome.analysis), "") << name;
            }
        }
    }

    TEST (ReferenceDamagedInput, MutatedSmallFilesNeverCrashStallOrReachTheEarsUnbounded)
    {
        reftest::Fixtures files;
        ReferenceFileLoader loader;
        std::mt19937 random (2024);
        constexpr int mutationsPerKind = 48;

        for (const auto kind : withRecorderCodecs ({ Kind::wav16, Kind::flac, Kind::ogg, Kind::mp3, Kind::aac, Kind::alac }))
        {
            const auto source = files.writeSine (juce::String ("small-") + reftest::nameOf (kind), kind, 44100.0, 2, 1.0, 440.0, -6.0);
            ASSERT_TRUE (source.existsAsFile()) << reftest::nameOf (kind);
            juce::MemoryBlock data;
            source.loadFileAsData (data);

            for (int m = 0; m < mutationsPerKind; ++m)
            {
                auto damaged = data;
                const auto size = damaged.getSize();

                if (m % 3 == 0)
                {
                    // Flipped bytes anywhere.
                    for (auto flips = 1 + random() % 32; flips > 0; --flips)
                        damaged[random() % size] ^= (char) (1 + random() % 255);
                }
                else if (m % 3 == 1)
                {
                    damaged.setSize (random() % size);
                }
                else
                {
                    // A length field lying, in either byte order, somewhere among the headers.
                    const juce::uint32 lies[] = { 0x7fffffffu, 0xffffffffu, 0x00ffffffu, 0x0000ffffu };
                    const auto lie = lies[random() % 4];
                    const auto offset = random() % (std::min (size, (size_t) 2048) - 4);

                    if (random() % 2 == 0)
                        putBigEndian (damaged, offset, lie);
                    else
                        for (size_t i = 0; i < 4; ++i)
                            damaged[offset + i] = (char) ((lie >> (8 * i)) & 0xff);
                }

                const auto file = files.file ("mutant-" + juce::String (m) + "-" + source.getFileName());
                writeBytes (file, damaged.getData(), damaged.getSize());
                const auto outcome = loadAndRender (loader, file);

                EXPECT_LT (outcome.cpu, 5.0) << file.getFileName();
                expectSpeakerSafe (outcome, file.getFileName());

                if (! outcome.analysis.valid)
                {
                    EXPECT_TRUE (outcome.analysis.error == ReferenceFileLoader::unreadableText
                                 || outcome.analysis.error == ReferenceFileLoader::noAudioText) << file.getFileName();
                }
                else
                {
                    EXPECT_EQ (reftest::differenceFromRead (loader, outcome.analysis), "") << file.getFileName();
                }
            }
        }
    }

    TEST (ReferenceDamagedInput, VorbisPositionsNearTheLargestNumberReadAsLibvorbisReadsThem)
    {
        // Adding a packet's samples to the largest position there is, less a few, overflows.
        constexpr auto nearLargest = std::numeric_limits<juce::int64>::max() - 10;
        constexpr double rate = 44100.0;
        reftest::Fixtures files;
        auto music = reftest::bursts (2, (int) (rate * 10.0), rate, 31);
        music.applyGain (0.5f);
        const auto source = files.encodeWithOggenc (libvorbischecks::sourceFor (files, "music", rate, music), "music.ogg", { "-q", "4" });
        ASSERT_TRUE (source.existsAsFile());
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        const auto pages = oggtest::pageStarts (data);
        ASSERT_GT (pages.size(), 8u);

        struct Case { const char* name; std::function<void (juce::MemoryBlock&)> craft; };
        const Case cases[] = {
            { "the last page's", [&] (juce::MemoryBlock& d) { oggtest::setGranule (d, pages.back(), nearLargest); } },
            { "every page's, up to it", [&] (juce::MemoryBlock& d) { oggtest::shiftGranules (d, nearLargest - oggtest::granuleOf (d, pages.back())); } },
            { "a page's in the middle", [&] (juce::MemoryBlock& d) { oggtest::setGranule (d, pages[pages.size() / 2], nearLargest); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto crafted = files.rewrite (source, juce::String ("crafted-") + juce::String (&c - cases) + ".ogg", c.craft);
            libvorbischecks::expectAsLibvorbis (files, crafted, { 1.0, 6.5, 0.0 });
        }
    }
}
