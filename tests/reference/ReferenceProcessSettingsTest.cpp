// A plug-in shares its process with its host and other plug-ins, which use the same FFmpeg
// libraries: opening, reading and jumping in reference files of every kind leaves the
// settings those libraries keep for the whole process as they were.

#include "reference/Maker.h"

#include <gtest/gtest.h>

extern "C"
{
#include <libavutil/cpu.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <thread>

namespace processsettings
{
    using reftest::Maker;

    /** Another thread of the process, which polls FFmpeg's processor features and the
        alignment they ask of buffers while it lives, and counts the polls that find either
        other than when it started. */
    class SettingsWatch
    {
    public:
        SettingsWatch()
            : flags (av_get_cpu_flags()), alignment (av_cpu_max_align()),
              poller ([this]
              {
                  while (! done)
                  {
                      if (av_get_cpu_flags() != flags || av_cpu_max_align() != alignment)
                          ++changed;

                      ++polls;
                  }
              })
        {
            while (polls == 0)
                std::this_thread::yield();
        }

        ~SettingsWatch() { stop(); }

        void stop()
        {
            done = true;

            if (poller.joinable())
                poller.join();
        }

        std::atomic<long long> polls { 0 }, changed { 0 };

    private:
        const int flags;
        const size_t alignment;
        std::atomic<bool> done { false };
        std::thread poller;
    };

    TEST (ReferenceProcessSettings, OpeningReadingAndJumpingLeaveFfmpegsProcessorFeaturesAlone)
    {
        reftest::Fixtures files;
        Maker maker (files);
        const auto music = maker.music (44100.0, 2, 3.0);
        const auto surround = maker.music (48000.0, 6, 3.0);
        const auto oggenc = maker.oggenc (music, { "-q", "3" });

        // Vorbis from every encoder, chained, in 5.1; and a file of each other kind.
        const std::vector<juce::File> made {
            oggenc,
            maker.ffmpeg (music, ".ogg", { "-c:a", "libvorbis" }),
            maker.ffmpeg (music, ".ogg", { "-c:a", "vorbis", "-strict", "-2" }),
            maker.join ({ oggenc, maker.oggenc (music, { "-q", "6" }) }),
            maker.oggenc (surround, { "-q", "2" }),
            maker.flac (music),
            maker.lame (music, { "-b", "128" }),
            maker.ffmpeg (music, ".m4a", { "-c:a", "aac" }),
            maker.ffmpeg (music, ".wav", { "-c:a", "adpcm_ms" }),
        };

        // The library's log level is the whole process's too.
        const auto logLevel = av_log_get_level();
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        SettingsWatch watch;
        int opened = 0;

        for (int round = 0; round < 12; ++round)
        {
            for (const auto& file : made)
            {
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

                if (reader == nullptr)
                    continue;

                ++opened;
                const auto whole = reftest::readAll (*reader);
                juce::AudioBuffer<float> part ((int) reader->numChannels, 4096);
                reader->read (&part, 0, part.getNumSamples(), whole.getNumSamples() / 2, true, true);
            }
        }

        watch.stop();
        EXPECT_EQ (opened, 12 * (int) made.size());
        EXPECT_EQ (watch.changed.load(), 0) << "of " << watch.polls.load() << " polls";
        EXPECT_EQ (av_log_get_level(), logLevel);
    }
}
