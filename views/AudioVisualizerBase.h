#pragma once

#include "core/IAudioDataSink.h"
#include "views/StereoSampleFifo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** Common base of the analysis views.

    The audio thread only ever touches the sample queue (pushAudioBlock) and the pending
    sample rate (setSampleRate). A 16 ms message-thread timer moves queued samples into the
    analysis history, takes over a new rate, lets the view analyse and repaints only when
    something changed. The shared paint either lets the view draw directly or passes its
    drawing through a fading phosphor look (green tint, vignette, scan lines, flicker). */
class AudioVisualizerBase : public juce::Component,
                            public juce::Timer,
                            public IAudioDataSink
{
public:
    static constexpr int timerIntervalMs = 16;
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    AudioVisualizerBase (int fifoCapacity, int historyLength);
    ~AudioVisualizerBase() override;

    /** Audio thread: queues channels 0 and 1 (a mono block twice); what does not fit is dropped. */
    void pushAudioBlock (const juce::AudioBuffer<float>& block) override;

    /** Any thread: hands the rate to the next timer tick, which accepts 1000..768000 Hz. */
    void setSampleRate (double newSampleRate) override;

    void setTransportInfo (double positionQuarterNotes, bool isPlaying,
                           double loopLengthQuarterNotes, double loopStartQuarterNotes) override;

    /** The view draws itself. */
    virtual void renderContent (juce::Graphics& g) = 0;

    /** The view consumes the n samples just appended to the history (n may be 0). */
    virtual void processNewSamples (int n) = 0;

    /** Called after sampleRate took a new value. */
    virtual void sampleRateChanged() {}

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Fades the phosphor look in (on) or out over 20 ticks. */
    void setFadeActive (bool on);
    void resetOverlayFrame() noexcept     { overlayFrame = 0; }

    float getFadeAmount() const noexcept  { return fadeAmount; }

protected:
    void stepFade() noexcept;
    void resetFifo (int newCapacity) noexcept;
    void resizeHistory (int n);

    StereoSampleFifo fifo;
    double sampleRate = 44100.0;
    std::atomic<double> pendingSampleRate { 0.0 };
    bool needsRepaint = false;
    /** Set by processNewSamples when the view itself asked for the repaint the tick needs, if
        any; the whole view is repainted otherwise. */
    bool tickRepaintHandled = false;

private:
    static_assert (std::atomic<double>::is_always_lock_free);

    void applyPhosphorOverlay (juce::Image& image, float strength);

    std::vector<float> columnFalloff;
    std::array<float, 256> contrastTable {};
    bool contrastTableBuilt = false;
    juce::Random overlayRandom;
    int overlayFrame = 0;
    juce::Image overlayImage;
    float fadeAmount = 0.0f;
    float fadeTarget = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualizerBase)
};
