/*
 * Races a processor's audio thread against host-side state saves and meter reads and against
 * editor-side sink registration and display changes. The first test checks that enough blocks and
 * state loads happened. The second compares audio from blocks longer than prepared with audio from
 * prepared-size blocks, rendered while readers poll.
 */
#include "core/TessaronAudioProcessor.h"
#include "support/BlockPatternRender.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    // One object serves as both an audio sink and a ghost sink; the counter is atomic because
    // pushAudioBlock is called on the audio thread.
    struct CountingSink final : IAudioDataSink, IGhostDataSink
    {
        std::atomic<int> blocks { 0 };
        void pushAudioBlock (const juce::AudioBuffer<float>&) override { ++blocks; }
        void setSampleRate (double) override {}
        void setTransportInfo (double, bool, double, double) override {}
        void pushGhostBlock (const juce::AudioBuffer<float>&) override {}
    };
}

// What the editor and a host do on other threads while the audio thread runs blocks:
// sink registration, channel modes, display state, state save and restore, meter resets.
TEST (ProcessorConcurrency, EditorAndHostCallsWhileProcessing)
{
    tessaron::test::TempHome home;
    {
        // Today's check is done: no version-check thread joins this test.
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
    }

    TessaronAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    // A stereo second input bus makes four channels, hence the four-channel buffer below.
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 256);

    // Captured before any thread starts and restored every 50 iterations.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (4, 256);
        juce::MidiBuffer midi;
        for (int block = 0; ! done; ++block, ++blocks)
        {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.01f * (float) (block * 256 + i) * (float) (c + 1)));
            processor.processBlock (buffer, midi);
        }
    });

    std::thread hostThread ([&]
    {
        juce::MemoryBlock block;
        for (int i = 0; ! done; ++i)
        {
            processor.getStateInformation (block);
            (void) processor.getIntegratedLufs();
            (void) processor.cpuStats.loadPercent.load();
            if ((i % 4) == 0)
                std::this_thread::yield();
        }
    });

    CountingSink sinks[3];
    for (int i = 0; i < 400 || blocks.load() < 200; ++i)
    {
        auto& sink = sinks[i % 3];
        // Each iteration registers one of three sinks, alternating taps 0 and 1, and removes it
        // again at the end.
        processor.addAudioSink (&sink, i % 2);
        processor.addGhostSink (&sink);
        processor.setChannelMode (i % 4);
        processor.setPrimaryVisible ((i % 3) != 0);
        processor.listenToReference = (i % 5) < 3;
        processor.referenceSource = i % 2;
        // At i = 0, 50, ..., 350 in the at least 400 iterations, that is at least 8 restores, as
        // checked by stateLoadCounter below.
        if ((i % 50) == 0)
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        if ((i % 7) == 0)
            processor.requestReset();
        processor.removeAudioSink (&sink);
        processor.removeGhostSink (&sink);
        std::this_thread::yield();
    }

    done = true;
    audioThread.join();
    hostThread.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_GE (processor.stateLoadCounter.load(), 8);
}

// Blocks longer than prepared, rendered while the host saves the state and the editor reads
// the meters: memory stays intact and the audio is that of prepared-size blocks.
TEST (ProcessorConcurrency, OversizeBlocksWhileTheHostSavesAndTheEditorReads)
{
    namespace bp = tessaron::test::blockPattern;
    tessaron::test::TempHome home;
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
    }

    for (const auto& pattern : bp::oversizePatterns())
    {
        SCOPED_TRACE (pattern.name);

        TessaronAudioProcessor prepared, oversize;
        // The reference render is always given the prepared size.
        const auto expected = bp::render (prepared, pattern.preparedSize, [size = pattern.preparedSize] { return size; });

        std::atomic<bool> blocksRun { false }, done { false };
        bp::Render actual;
        std::thread audioThread ([&]
        {
            // The callback marks that rendering has begun, so the readers below only start once
            // blocks run.
            actual = bp::render (oversize, pattern.preparedSize, pattern.next, [&] { blocksRun = true; });
            done = true;
        });

        // Preparing is the host's message-thread work; the readers start once blocks run.
        while (! blocksRun)
            std::this_thread::yield();

        juce::MemoryBlock block;
        float history[64];
        // The readers poll until the render has finished.
        while (! done)
        {
            oversize.getStateInformation (block);
            (void) oversize.getIntegratedLufs();
            (void) oversize.copyShortTermHistory (history, 64);
            std::this_thread::yield();
        }
        audioThread.join();

        // -1 means no sample differs.
        EXPECT_EQ (bp::firstDifference (actual.output, expected.output), -1) << "output";
        EXPECT_EQ (bp::firstDifference (actual.live, expected.live), -1) << "live input on tap 0";
        EXPECT_EQ (bp::firstDifference (actual.heard, expected.heard), -1) << "heard signal on tap 1";
    }
}
