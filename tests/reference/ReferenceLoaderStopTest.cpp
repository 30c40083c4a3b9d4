#include "reference/ReferenceTestFiles.h"
#include "reference/ThrottledFormat.h"

#include "reference/FfmpegAudioFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{
    /** Takes the framework's log in the test's process: a thread stopped by force is logged there. */
    class ForcedStopWatch final : public juce::Logger
    {
    public:
        ForcedStopWatch() { juce::Logger::setCurrentLogger (this); }
        ~ForcedStopWatch() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override
        {
            if (message.containsIgnoreCase ("killing thread"))
                forced = true;
        }

        std::atomic<bool> forced { false };
    };

    enum class Stage { opening, analysing, rendering };

    struct StopCase
    {
        const char* name;
        Stage stage;
        reftest::Kind kind;
        int msAfterSlowed;   // how long the loader works at the slow pace before it is destroyed
    };

    void PrintTo (const StopCase& c, std::ostream* out) { *out << c.name; }

    enum StopOutcome
    {
        stopped = 0,
        notStarted = 1,     // the slow stretch never began: no stop was tried
        ranOn = 2,          // the work ran on instead of stopping
        keptTheFile = 3,    // the reader outlived the loader
        forcedStop = 4,     // the thread was killed
        hung = 5            // the destructor had not come back long after any stop
    };

    bool waitFor (const std::function<bool()>& condition, std::chrono::seconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    /** Loads the file through a throttled copy of the format, lets the loader work at the slow
        pace for the case's time in its stage, destroys it and tells what happened. Run in a
        process of its own: a loader that kills its thread there ends that process. */
    int destroyWhileSlowed (const StopCase& c, const juce::File& file, std::unique_ptr<juce::AudioFormat> format)
    {
        ForcedStopWatch watch;
        auto throttle = std::make_shared<reftest::Throttle>();
        throttle->slow = c.stage != Stage::rendering;

        juce::int64 slowFrom = 0;   // bytes read before the slow stretch

        auto loader = std::make_unique<ReferenceFileLoader>();
        loader->getFormatManager().registerFormat (new reftest::ThrottledFormat (std::move (format), throttle), false);
        loader->loadFile (file.getFullPathName());

        if (c.stage == Stage::rendering)
        {
            ReferenceAnalysis analysis;

            if (! reftest::waitForAnalysis (*loader, analysis, 60000) || ! analysis.valid)
                return notStarted;

            slowFrom = throttle->delivered.load();
            throttle->slow = true;
            loader->requestLoop (1.0, 3.0, 0.0);
        }

        if (! waitFor ([&] { return throttle->slowReads > 0; }, std::chrono::seconds (60)))
            return notStarted;

        std::this_thread::sleep_for (std::chrono::milliseconds (c.msAfterSlowed));
        const auto deliveredBefore = throttle->delivered.load();   // when the stop is asked

        // A bound only to end a hang: any stop comes long before it.
        std::promise<void> destroyed;
        auto returned = destroyed.get_future();
        std::thread watchdog ([&returned]
        {
            if (returned.wait_for (std::chrono::seconds (120)) != std::future_status::ready)
            {
                std::fprintf (stderr, "the destructor had not come back after 120 s\n");
                std::_Exit (hung);
            }
        });

        const auto before = std::chrono::steady_clock::now();
        loader.reset();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - before);
        destroyed.set_value();
        watchdog.join();

        const auto delivered = throttle->delivered.load() - slowFrom;
        // On the test's own output, which shows it whatever the outcome.
        std::printf ("%s: destructor back after %lld ms; %lld bytes of %lld read at the slow pace, %lld of them after the stop was asked\n",
                     c.name, (long long) took.count(), (long long) delivered, (long long) file.getSize(),
                     (long long) (throttle->delivered.load() - deliveredBefore));
        std::fflush (stdout);

        if (watch.forced)
            return forcedStop;

        if (! throttle->released)
            return keptTheFile;

        // Each stage, run to its end, reads at least half the file (the loop is half of it);
        // at the slow pace, the case's time is enough for a few per cent.
        if (delivered >= file.getSize() / 4)
            return ranOn;

        return stopped;
    }

    class ReferenceLoaderStop : public testing::TestWithParam<StopCase> {};

    // Closing the editor, or the plug-in, while a long file opens, is analysed or renders a
    // loop: the loader's thread leaves its work and ends by itself, the process goes on.
    TEST_P (ReferenceLoaderStop, DestroyedMidWorkTheThreadEndsByItselfAndTheProcessLives)
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");

        const auto& c = GetParam();
        reftest::Fixtures files;
        std::unique_ptr<juce::AudioFormat> format;
        juce::File encoded;

        if (c.kind == reftest::Kind::mp3)
        {
            // Its packets are all read at open, about 2 MB: over a minute at the slow pace.
            encoded = files.writeSine ("long", c.kind, 44100.0, 2, 60.0, 440.0);
            format = FfmpegAudioFormat::mp3();
        }
        else if (c.kind == reftest::Kind::ogg)
        {
            // Its pages are all read at open, about 1 MB.
            encoded = files.write ("long", c.kind, 44100.0, reftest::noise (2, 30 * 44100, 61));
            format = FfmpegAudioFormat::ogg();
        }
        else
        {
            // Noise keeps every block of 32768 samples near 190 kB: about 8 s each at the slow pace.
            encoded = files.write ("noise", c.kind, 48000.0, reftest::noise (2, 4 * 48000, 60));
            format = FfmpegAudioFormat::flac();
        }

        ASSERT_TRUE (encoded.existsAsFile());
        const auto file = files.file ("reference.throttled");
        ASSERT_TRUE (encoded.copyFileTo (file));

        EXPECT_EXIT (std::_Exit (destroyWhileSlowed (c, file, std::move (format))), testing::ExitedWithCode (stopped), "");
    }

    INSTANTIATE_TEST_SUITE_P (Stages, ReferenceLoaderStop, testing::Values (
        StopCase { "mp3Opening300ms", Stage::opening, reftest::Kind::mp3, 300 },
        StopCase { "mp3Opening1500ms", Stage::opening, reftest::Kind::mp3, 1500 },
        StopCase { "oggOpening1500ms", Stage::opening, reftest::Kind::ogg, 1500 },
        StopCase { "flacAnalysing", Stage::analysing, reftest::Kind::flac, 2500 },
        StopCase { "flacRendering", Stage::rendering, reftest::Kind::flac, 1500 }),
        [] (const testing::TestParamInfo<StopCase>& param) { return std::string (param.param.name); });
}

namespace
{
    /** Destroys a loader that opens a FLAC of nothing but frame headers after `ms`; tells what happened. */
    int destroyWhileScanning (const juce::File& file, int ms)
    {
        ForcedStopWatch watch;
        auto loader = std::make_unique<ReferenceFileLoader>();
        loader->loadFile (file.getFullPathName());
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));

        // A bound only to tell a look that runs on from one that stopped: a stop comes within
        // milliseconds, a look that runs on takes minutes.
        std::promise<void> destroyed;
        auto returned = destroyed.get_future();
        std::thread watchdog ([&returned]
        {
            if (returned.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
                std::_Exit (ranOn);
        });

        loader.reset();
        destroyed.set_value();
        watchdog.join();
        return watch.forced ? forcedStop : stopped;
    }

    // Closing while a hostile FLAC is looked through at open: the look ends at the stop,
    // wherever it is.
    TEST (ReferenceLoaderStopWhileScanning, AFileOfFrameHeadersEndsAtTheStop)
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        reftest::Fixtures files;

        for (const auto withMarker : { true, false })
        {
            for (const auto megabytes : { 64, 16 })
            {
                const auto file = files.file (juce::String (withMarker ? "headers" : "bareHeaders") + juce::String (megabytes) + ".flac");
                const auto bytes = reftest::flacOfHeaders ((size_t) megabytes << 20, withMarker);
                ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

                for (const auto ms : megabytes == 64 ? std::vector<int> { 20, 400, 1000 } : std::vector<int> { 5000 })
                {
                    SCOPED_TRACE ((withMarker ? "with STREAMINFO, " : "bare, ") + std::to_string (megabytes) + " MB, "
                                  + std::to_string (ms) + " ms in");
                    EXPECT_EXIT (std::_Exit (destroyWhileScanning (file, ms)), testing::ExitedWithCode (stopped), "");
                }
            }
        }
    }
}
