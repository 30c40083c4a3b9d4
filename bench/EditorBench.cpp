/*
 * Timings for the whole plugin editor, driven without a window. A rig writes the editor size and
 * panel flags into the settings, prepares the processor and creates the editor. It opens the
 * reference panel, then feeds a second of two-tone stereo signal block by block. Between blocks it
 * pumps the message queue so the editor's timers and async updates have data to show. One
 * benchmark paints everything into a software image per view mode. The other times a single idle
 * timer poll.
 */
#include "core/TessaronAudioProcessor.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "support/ComponentTestSupport.h"
#include "ui/ScopedSettings.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
    // Dispatches queued messages for about the given number of milliseconds. When nothing is
    // waiting it sleeps 1 ms, so the loop does not spin while it runs out the clock.
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // A processor fed with a second of stereo music-like signal, and its editor at 1600 x 900
    // with the stereo panel and the reference strip shown.
    struct EditorRig
    {
        EditorRig()
        {
            {
                // The settings are written and released in this block before the editor is
                // created, so they are already stored when the editor starts up. If no settings
                // object is available, nothing is written.
                ScopedSettings settings;
                if (settings)
                {
                    settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
                    settings->setValue ("editorWidth", 1600);
                    settings->setValue ("editorHeight", 900);
                    settings->setValue ("meteringVisible", true);
                }
            }

            processor.prepareToPlay (48000.0, 512);
            // The processor hands back a base-class editor pointer. It is cast to the concrete
            // type so the footer and the editor's own methods can be reached, and the rig owns it
            // from here on.
            editor.reset (static_cast<TessaronAudioProcessorEditor*> (processor.createEditorIfNeeded()));
            editor->footer.setReferencePanelVisible (true);
            editor->footer.onReferencePanelToggled (true);
            // One second at 48 kHz, so the analysis views have real content before anything is
            // timed.
            feed (48000);
        }

        ~EditorRig()
        {
            editor.reset();
        }

        void feed (int samples)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            // Whole 512-sample blocks only, so the count rounds up. For example, feed (48000) runs
            // 94 blocks (48128 samples), while feed (8192) runs exactly 16.
            for (int done = 0; done < samples; done += 512)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                    {
                        // The time is taken from done + i, so the sine phase carries on across
                        // blocks within one call. Each new call starts again from zero.
                        const auto t = (float) (done + i) / 48000.0f;
                        // Both channels share a 220 Hz tone at 0.3. The left adds 3000 Hz and the
                        // right 3100 Hz at 0.1, so the channels differ and the stereo view has
                        // something to show. Peaks stay at or below 0.4.
                        buffer.setSample (c, i, 0.3f * std::sin (6.2832f * 220.0f * t) + 0.1f * std::sin (6.2832f * (c == 0 ? 3000.0f : 3100.0f) * t));
                    }
                processor.processBlock (buffer, midi);
                // A 2 ms pump after every block lets the editor's timers and posted messages pick
                // up each block before the next one arrives. The final 100 ms lets the last
                // updates settle.
                pump (2);
            }
            pump (100);
        }

        TessaronAudioProcessor processor;
        std::unique_ptr<TessaronAudioProcessorEditor> editor;
    };
}

// Everything the editor shows, painted into a software image; argument: view mode
// (goal < 12 ms).
static void BM_EditorFullPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EditorRig rig;
    auto& editor = *rig.editor;
    editor.footer.setViewMode ((int) state.range (0));
    // The footer and the editor are both switched to the same mode, so the footer's controls match
    // the view being painted.
    editor.setViewMode ((int) state.range (0));
    // Another 16 blocks after the mode change, so the newly selected view holds fresh data.
    rig.feed (8192);

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Here the second argument is true, unlike the bar benchmarks. It asks JUCE to ignore the
        // component's own alpha level when painting.
        editor.paintEntireComponent (g, true);
        // Samples the centre of a 1600 × 900 editor, the size the rig writes into the settings.
        benchmark::DoNotOptimize (image.getPixelAt (800, 450));
    }
}
BENCHMARK (BM_EditorFullPaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// One 200 ms poll when nothing changed: it still captures and stores the display state
// (goal < 0.2 ms).
static void BM_EditorIdleTimer (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EditorRig rig;
    auto& editor = *rig.editor;
    // One untimed call first, so any one-off work on the first poll is kept out of the
    // measurement.
    editor.timerCallback();

    for (auto _ : state)
        editor.timerCallback();
}
BENCHMARK (BM_EditorIdleTimer)->Unit (benchmark::kMicrosecond);
