#include "reference/ReferenceTestFiles.h"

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
}
