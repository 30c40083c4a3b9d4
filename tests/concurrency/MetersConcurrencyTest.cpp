/*
 * Runs the processor on an audio thread with both panels registered as sinks, and changes their
 * sample rates, while the test thread ticks, paints and switches the goniometer mode. At the end
 * it checks that the correlation stays finite and within -1 to 1.
 */
#include "core/TessaronAudioProcessor.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "views/meters/LufsMeterPanel.h"
#include "views/meters/StereoMeteringPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The audio thread runs the processor (meter and both taps) and hands over sample rates while
// the message thread polls, analyses and paints both side panels, as the editor's timers would.
TEST (MetersConcurrency, AudioThreadFeedsBothPanelsWhileTheyTickAndPaint)
{
    constexpr int blockSize = 256;
    tessaron::test::TempHome home;
    {
        // Today's check is done: no version-check thread joins this test.
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
    }

    TessaronAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    LufsMeterPanel lufs (processor);
    StereoMeteringPanel stereo;
    // With their timers stopped, only this loop calls timerCallback, so every tick happens on the
    // test thread at a known pace.
    lufs.stopTimer();
    stereo.stopTimer();
    lufs.setSize (200, 450);
    stereo.setSize (180, 400);
    // The LUFS panel takes tap 0 and the stereo panel tap 1.
    processor.addAudioSink (&lufs, 0);
    processor.addAudioSink (&stereo, 1);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (5);
        const double rates[] = { 48000.0, 192000.0, 44100.0, 768000.0 };

        for (int b = 0; ! done.load() && b < 4000; ++b, ++blocks)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = random.nextFloat() - 0.5f;
                buffer.setSample (0, i, s);
                // For 100 blocks the channels are equal, for the next 100 one is inverted, so the
                // correlation swings between the two extremes.
                buffer.setSample (1, i, (b / 100) % 2 == 0 ? s : -s);
            }

            processor.processBlock (buffer, midi);

            if (b % 500 == 0)
            {
                // Every 500 blocks, cycling through four rates up to 768000 Hz.
                stereo.setSampleRate (rates[(size_t) (b / 500) % 4]);
                lufs.setSampleRate (rates[(size_t) (b / 500) % 4]);
            }
        }
    });

    juce::Image lufsImage (juce::Image::ARGB, 200, 450, true);
    juce::Image stereoImage (juce::Image::ARGB, 180, 400, true);

    // Stops after 400 ticks or once the audio thread has finished its 4000 blocks.
    for (int tick = 0; tick < 400 && blocks.load() < 4000; ++tick)
    {
        lufs.timerCallback();
        stereo.timerCallback();

        if (tick % 10 == 0)
        {
            juce::Graphics g1 (lufsImage);
            lufs.paintEntireComponent (g1, false);
            juce::Graphics g2 (stereoImage);
            stereo.paintEntireComponent (g2, false);
            stereo.setGoniometerMode ((tick / 10) % 2);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    done = true;
    audioThread.join();
    // The panels are declared after the processor and are destroyed first, so they are
    // unregistered here.
    processor.removeAudioSink (&lufs);
    processor.removeAudioSink (&stereo);

    EXPECT_TRUE (std::isfinite (stereo.getCorrelation()));
    EXPECT_GE (stereo.getCorrelation(), -1.0f);
    EXPECT_LE (stereo.getCorrelation(), 1.0f);
    EXPECT_GT (blocks.load(), 0);
}
