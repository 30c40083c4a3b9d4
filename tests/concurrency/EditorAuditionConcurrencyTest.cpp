/*
 * Feeds the editor's spectrum audition handlers from the test thread while a second thread runs
 * processBlock continuously. The point is that filter settings written by the gestures and read by
 * the audio thread never race.
 */
#include "core/TessaronAudioProcessor.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The spectrum's audition gestures write the engine's filters while the audio thread reads
// them every block.
TEST (EditorConcurrency, AuditionHandlersWhileBlocksRun)
{
    // Today's date as the last check date in the temporary home makes checkIfDue find the check
    // done, so no version thread starts.
    tessaron::test::TempHome home;
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
    }

    TessaronAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& e = static_cast<TessaronAudioProcessorEditor&> (*editor);

    std::atomic<bool> done { false };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int block = 0; ! done; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.07f * (float) (block * 128 + i)));
            processor.processBlock (buffer, midi);
        }
    });

    for (int gesture = 0; gesture < 3000; ++gesture)
    {
        // gesture % 1000 sweeps 40 to 10030 Hz, and the band is placed at 1.5 times that.
        const float frequency = 40.0f + 10.0f * (float) (gesture % 1000);
        // Switched off on every seventh gesture; the last argument cycles 0.5 to 9.5 in 0.5 steps.
        e.spectrum.onAuditionChanged (gesture % 7 != 6, frequency, 0.5f + (float) (gesture % 19) * 0.5f);
        e.spectrum.onBandAuditionChanged (gesture % 5 != 4, frequency * 1.5f, 2.0f, gesture % 2 == 0);
        if (gesture % 100 == 0)
            std::this_thread::yield();
    }

    // The audio thread is joined before the editor is destroyed, so no block runs during teardown.
    done = true;
    audioThread.join();
    editor.reset();
}
