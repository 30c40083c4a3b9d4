#include "core/TessaronAudioProcessor.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "support/ComponentTestSupport.h"
#include "support/TestAudio.h"
#include "ui/ScopedSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

// The whole editor at 1100 x 600 in a window on the display, run in real time: every 16 ms
// one new block of stereo noise (and a reference on the sidechain) goes through the
// processor, then the message loop runs until the next block is due, so the views' timers,
// the panels and the window's own repaints all take their usual share.
//
// "cpu_ms" is the process CPU time per frame less the time spent in processBlock, which
// in a host runs on the audio thread. At 60 frames a second, 3 ms is a fifth of a core
// (goal for the spectrum with reference: < 3 ms; the other states no slower than before).
// A full run takes several hundred frames per state; TESSARON_EDITOR_FRAMES overrides it.
namespace
{
    using TestAudio::testRate;
    constexpr int blockSize = 768;
    constexpr auto framePeriod = std::chrono::microseconds (16000);

    int framesPerState()
    {
        const auto* env = std::getenv ("TESSARON_EDITOR_FRAMES");
        const auto frames = env != nullptr ? std::atoi (env) : 0;
        return frames > 0 ? frames : 360;
    }

    double cpuMs (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    }

    enum class State { spectrum, oscilloscope, waterfall, spectrumStereo, spectrumLoudness };

    struct LiveEditor
    {
        explicit LiveEditor (State state)
        {
            {
                ScopedSettings settings;
                if (settings)
                {
                    settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
                    settings->setValue ("editorWidth", 1100);
                    settings->setValue ("editorHeight", 600);
                    settings->setValue ("uiScale", 1.0);
                    settings->setValue ("meteringVisible", false);
                    settings->setValue ("lufsVisible", false);
                }
            }

            auto layout = processor.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            processor.setBusesLayout (layout);
            processor.setRateAndBufferSizeDetails (testRate, blockSize);
            processor.prepareToPlay (testRate, blockSize);

            editor.reset (static_cast<TessaronAudioProcessorEditor*> (processor.createEditorIfNeeded()));
            editor->setSize (1100, 600);

            const auto mode = state == State::oscilloscope ? 1 : state == State::waterfall ? 2 : 0;
            editor->footer.setViewMode (mode);
            editor->setViewMode (mode);

            if (state == State::spectrumStereo || state == State::spectrumLoudness)
            {
                auto& button = state == State::spectrumStereo ? editor->footer.stereoButton : editor->footer.lufsButton;
                button.setToggleState (true, juce::dontSendNotification);
                button.onClick();
            }

            editor->addToDesktop (0);
            editor->setVisible (true);
            uitest::pumpMessages (300);
        }

        ~LiveEditor()
        {
            editor.reset();
            processor.releaseResources();
        }

        /** One block through the processor; returns the CPU time it took on this thread. */
        double feedBlock()
        {
            const auto before = cpuMs (CLOCK_THREAD_CPUTIME_ID);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto l = random.nextFloat() - 0.5f;
                const auto r = random.nextFloat() - 0.5f;
                // Pink-ish reference: a leaky integral of another noise.
                reference = 0.97f * reference + 0.05f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, 0.4f * l);
                buffer.setSample (1, i, 0.3f * l + 0.1f * r);
                buffer.setSample (2, i, reference);
                buffer.setSample (3, i, 0.7f * reference);
            }
            processor.processBlock (buffer, midi);
            return cpuMs (CLOCK_THREAD_CPUTIME_ID) - before;
        }

        /** Runs the message loop until the given time, waiting for events as a host's loop
            does (the timers of the editor bring one every few milliseconds). */
        static void runUntil (std::chrono::steady_clock::time_point deadline)
        {
            while (std::chrono::steady_clock::now() < deadline)
                juce::dispatchNextMessageOnSystemQueue (false);
        }

        TessaronAudioProcessor processor;
        std::unique_ptr<TessaronAudioProcessorEditor> editor;
        juce::AudioBuffer<float> buffer { 4, blockSize };
        juce::MidiBuffer midi;
        juce::Random random { 7 };
        float reference = 0.0f;
    };

    void runFrames (benchmark::State& benchState, State state)
    {
        juce::ScopedJuceInitialiser_GUI gui;

        if (! uitest::hasDisplay())
        {
            benchState.SkipWithError ("needs a display");
            return;
        }

        LiveEditor live (state);
        auto next = std::chrono::steady_clock::now();

        // A second to fill the analysis windows and let the editor find the reference.
        for (int frame = 0; frame < 60; ++frame)
        {
            live.feedBlock();
            next += framePeriod;
            LiveEditor::runUntil (next);
        }

        if ((state == State::spectrum || state == State::spectrumStereo || state == State::spectrumLoudness)
            && ! live.editor->spectrum.isGhostVisible())
        {
            benchState.SkipWithError ("the reference traces are not shown");
            return;
        }

        double feeding = 0.0;
        const auto curveDrawsBefore = live.editor->spectrum.getLayerDrawCount (1);
        const auto start = cpuMs (CLOCK_PROCESS_CPUTIME_ID);
        next = std::chrono::steady_clock::now();

        for (auto _ : benchState)
        {
            feeding += live.feedBlock();
            next += framePeriod;
            LiveEditor::runUntil (next);
        }

        const auto editorCpu = cpuMs (CLOCK_PROCESS_CPUTIME_ID) - start - feeding;
        benchState.counters["cpu_ms"] = benchmark::Counter (editorCpu, benchmark::Counter::kAvgIterations);
        benchState.counters["core_share"] = benchmark::Counter (editorCpu / 16.0, benchmark::Counter::kAvgIterations);
        // Frames in which the spectrum drew its traces (at 8192 / 4x a hop spans 2.7 blocks).
        benchState.counters["curve_frames"] = benchmark::Counter (live.editor->spectrum.getLayerDrawCount (1) - curveDrawsBefore,
                                                                  benchmark::Counter::kAvgIterations);
    }
}

static void BM_EditorFrameSpectrumWithReference (benchmark::State& s) { runFrames (s, State::spectrum); }
static void BM_EditorFrameOscilloscope (benchmark::State& s)          { runFrames (s, State::oscilloscope); }
static void BM_EditorFrameWaterfall (benchmark::State& s)             { runFrames (s, State::waterfall); }
static void BM_EditorFrameSpectrumStereoPanel (benchmark::State& s)   { runFrames (s, State::spectrumStereo); }
static void BM_EditorFrameSpectrumLoudnessPanel (benchmark::State& s) { runFrames (s, State::spectrumLoudness); }

BENCHMARK (BM_EditorFrameSpectrumWithReference)->Iterations (framesPerState())->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFrameOscilloscope)->Iterations (framesPerState())->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFrameWaterfall)->Iterations (framesPerState())->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFrameSpectrumStereoPanel)->Iterations (framesPerState())->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFrameSpectrumLoudnessPanel)->Iterations (framesPerState())->UseRealTime()->Unit (benchmark::kMillisecond);
