#include "core/TessaronAudioProcessor.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// Hosts open and close the editor while audio runs; every close must leave the processor
// with no view registered, the reference unheard and the window geometry stored.
// The race checker runs the editor about ten times slower, so it takes fewer rounds.
#if defined(__SANITIZE_THREAD__)
static constexpr int openCloseRounds = 20;
#else
static constexpr int openCloseRounds = 200;
#endif

TEST (EditorConcurrency, OpensAndClosesWhileBlocksRun)
{
    tessaron::test::TempHome home;
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
    }

    for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE ((int) wrapper);
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        TessaronAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (processor.wrapperType, wrapper);
        processor.prepareToPlay (48000.0, 256);

        std::atomic<bool> done { false };
        std::thread audioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; ! done; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (block * 256 + i)));
                processor.processBlock (buffer, midi);

                // At a host's pace: a thread that spins takes a core from the editor it races
                // with, and each round still overlaps many blocks.
                std::this_thread::sleep_for (std::chrono::microseconds (256 * 1000000 / 48000));
            }
        });

        for (int round = 0; round < openCloseRounds; ++round)
        {
            {
                ScopedSettings settings;
                settings->removeValue ("editorWidth");
                settings->removeValue ("meteringVisible");
                settings->removeValue ("lufsVisible");
            }

            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (dynamic_cast<TessaronAudioProcessorEditor*> (editor.get()), nullptr);
            EXPECT_EQ (processor.sinks.getNumAudioSinks(), 5);
            EXPECT_EQ (processor.sinks.getNumGhostSinks(), 3);

            auto& e = static_cast<TessaronAudioProcessorEditor&> (*editor);
            e.setReferenceListen (true);
            e.timerCallback();
            if (round % 20 == 0)
                uitest::pumpMessages (20);
            editor.reset();

            EXPECT_EQ (processor.sinks.getNumAudioSinks(), 0);
            EXPECT_EQ (processor.sinks.getNumGhostSinks(), 0);
            EXPECT_FALSE (processor.listenToReference.load());
            ScopedSettings settings;
            EXPECT_EQ (settings->getIntValue ("editorWidth"), 1100);
            EXPECT_TRUE (settings->containsKey ("meteringVisible"));
            EXPECT_TRUE (settings->containsKey ("lufsVisible"));
            if (HasFailure())
                break;
        }

        done = true;
        audioThread.join();
        uitest::pumpMessages (50);
    }
}
