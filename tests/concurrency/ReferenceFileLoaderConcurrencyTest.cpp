#include "reference/ReferenceTestFiles.h"
#include "reference/ThrottledFormat.h"

#include "reference/FfmpegAudioFormat.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Requests, clears and takes race the worker's decoding and publishing; every result
    // taken must belong to the newest file, and destruction mid-work must be clean.
    TEST (ReferenceFileLoaderConcurrency, RequestsRacingTheWorkerPublishOnlyTheNewest)
    {
        reftest::Fixtures files;
        const juce::String paths[] = {
            files.writeSine ("a", reftest::Kind::wav16, 48000.0, 2, 2.0).getFullPathName(),
            files.writeSine ("b", reftest::Kind::flac, 44100.0, 1, 1.5).getFullPathName(),
            files.writeSine ("c", reftest::Kind::alac, 48000.0, 2, 1.0).getFullPathName(),
        };

        std::mt19937 random (9);

        for (int round = 0; round < 3; ++round)
        {
            ReferenceFileLoader loader;
            juce::String last;

            for (int i = 0; i < 150; ++i)
            {
                switch (random() % 4)
                {
                    case 0:
                        last = paths[random() % 3];
                        loader.loadFile (last);
                        break;
                    case 1: loader.requestLoop (0.2, 0.9, 44100.0 + (double) (random() % 3) * 1000.0); break;
                    case 2: loader.clear(); last.clear(); break;
                    default: break;
                }

                ReferenceAnalysis analysis;
                if (loader.takeAnalysis (analysis))
                {
                    ASSERT_FALSE (last.isEmpty());
                    ASSERT_EQ (analysis.path, last);
                }

                loader.takeLoopBuffer();
                std::this_thread::sleep_for (std::chrono::microseconds (random() % 2000));
            }
        }
    }

    // The destructor asks the worker to stop while it reads a file slowly: opening an MP3
    // (every packet is read at open) and rendering a FLAC loop. The worker leaves by itself
    // at any moment, and the reader goes with it.
    TEST (ReferenceFileLoaderConcurrency, DestroyedWhileReadingSlowlyTheWorkerLeavesByItself)
    {
        reftest::Fixtures files;
        const auto mp3 = files.writeSine ("long", reftest::Kind::mp3, 44100.0, 2, 20.0, 440.0);
        const auto flac = files.write ("noise", reftest::Kind::flac, 48000.0, reftest::noise (2, 4 * 48000, 62));
        const auto slowMp3 = files.file ("long.throttled"), slowFlac = files.file ("noise.throttled");
        ASSERT_TRUE (mp3.copyFileTo (slowMp3));
        ASSERT_TRUE (flac.copyFileTo (slowFlac));

        for (const auto rendering : { false, true })
        {
            for (const auto ms : { 0, 20, 300 })
            {
                auto throttle = std::make_shared<reftest::Throttle>();
                throttle->slow = ! rendering;
                auto loader = std::make_unique<ReferenceFileLoader>();
                loader->getFormatManager().registerFormat (new reftest::ThrottledFormat (rendering ? FfmpegAudioFormat::flac()
                                                                                                   : FfmpegAudioFormat::mp3(),
                                                                                         throttle), false);
                loader->loadFile ((rendering ? slowFlac : slowMp3).getFullPathName());

                if (rendering)
                {
                    ReferenceAnalysis analysis;
                    ASSERT_TRUE (reftest::waitForAnalysis (*loader, analysis, 120000));
                    ASSERT_TRUE (analysis.valid) << analysis.error;
                    throttle->slow = true;
                    loader->requestLoop (1.0, 3.0, 0.0);
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (ms));
                loader.reset();
                // Destroyed at once, the loader may never have opened the file.
                EXPECT_EQ (throttle->released.load(), throttle->opened.load()) << (rendering ? "rendering " : "opening ") << ms << " ms";
            }
        }
    }
}
