#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** A fourth-order audition filter: two identical second-order band-pass or notch sections.
    The control fields are written by the message thread (enabled last, with release) and
    read once per block by the audio thread (enabled first, with acquire); the audio thread
    designs coefficients itself, in place, only when the controls moved. */
class BandFilterStage
{
public:
    using Section = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                   juce::dsp::IIR::Coefficients<float>>;

    BandFilterStage();

    // Control fields.
    std::atomic<bool> enabled { false };
    std::atomic<float> frequency { 1000.0f };
    std::atomic<float> q { 1.0f };
    std::atomic<bool> notch { false };

    /** Writes the controls in the order the audio thread relies on: enabled last. */
    void setControls (bool shouldBeEnabled, float frequencyHz, float quality, bool isNotch) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Audio-thread state, visible for inspection.
    float getLastFrequency() const noexcept { return lastFrequency; }
    float getLastQ() const noexcept { return lastQ; }
    bool getLastNotch() const noexcept { return lastNotch; }
    const juce::dsp::IIR::Coefficients<float>& getCoefficients() const noexcept { return *stage1.state; }

private:
    void clearDesign();
    void design (float f, float quality, bool isNotch) noexcept;

    Section stage1, stage2;
    double sampleRate = 44100.0;
    float lastFrequency = -1.0f;
    float lastQ = -1.0f;
    bool lastNotch = false;

    JUCE_DECLARE_NON_COPYABLE (BandFilterStage)
};
