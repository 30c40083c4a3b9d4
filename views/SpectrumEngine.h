#pragma once

#include "views/FftOrder.h"
#include "views/ISmoothingStrategy.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

/** Turns the newest fftSize samples of a stereo history into two smoothed magnitude
    spectra in dB: channel split, 4-term Blackman-Harris window, FFT, tilt, optional
    tonal/transient separation, dB with a floor, attack/decay ballistics and smoothing.
    Message thread only. process() allocates nothing itself; only FFTW's real transform, as
    the framework plans it, takes a scratch buffer inside each call. */
class SpectrumEngine
{
public:
    SpectrumEngine();

    /** Reconfigures for 2^order points (order limited to 8..16); clears the work buffers
        and the tonal envelope. */
    void setup (int order, float floorDb);
    /** Ignores rates that are not finite and positive. */
    void setSampleRate (double rate);
    /** 0 none, 1..3 fractional-octave (1/3, 1/6, 1/12 octave); other values keep the
        current smoothing but are stored. */
    void setSmoothingMode (int mode);
    /** Rebuilds the tilt gains after slopeDbPerOctave was changed. */
    void updateTiltTable();

    /** Analyses one frame: the histories hold exactly fftSize samples, the oldest at
        `start`; outA and outB (numBins values each, the previous frame) are updated in
        place. Their storage may be exchanged by the smoothing. Outputs of another size are
        left untouched. */
    void process (const std::vector<float>& historyLeft, const std::vector<float>& historyRight,
                  int start, std::vector<float>& outA, std::vector<float>& outB) noexcept;

    /** The same over a longer circular history of historyLength samples: the frame is the
        fftSize samples from `start` on, wrapping at historyLength. */
    void process (const std::vector<float>& historyLeft, const std::vector<float>& historyRight,
                  int historyLength, int start, std::vector<float>& outA, std::vector<float>& outB) noexcept;

    int getOrder() const noexcept                 { return order; }
    int getFftSize() const noexcept               { return fftSize; }
    int getNumBins() const noexcept               { return numBins; }
    int getSmoothingMode() const noexcept         { return smoothingMode; }
    double getSampleRate() const noexcept         { return sampleRate; }
    const ISmoothingStrategy& getSmoothing() const noexcept { return *smoothing; }
    const std::vector<float>& getWindow() const noexcept    { return window; }
    const std::vector<float>& getTiltGains() const noexcept { return tiltGains; }
    const std::vector<SmoothingRange>& getSmoothingRanges() const noexcept { return smoothingRanges; }

    /** 2 / coherent gain of the window: a full-scale sine on a bin centre reads about 0 dB. */
    static constexpr float magnitudeScale = 5.5749f;

    // Set directly by the owner.
    int channelMode = 0;            // 0 mid/side, 1 left/right, 2 tonal/transient, 3 mono
    float slopeDbPerOctave = 0.0f;  // tilt around 1 kHz; call updateTiltTable() after a change
    float decay = 0.95f;            // ballistics blend factor 0..1
    float floorDb = -90.0f;         // lowest level produced

private:
    void splitAndWindow (const float* left, const float* right, int start, int historyLength) noexcept;
    void toMagnitudes (float* spectrum) const noexcept;
    void toDecibels (const float* magnitudes, std::vector<float>& out) const noexcept;

    int order = FftOrder::defaultOrder;
    int fftSize = 1 << FftOrder::defaultOrder;
    int numBins = (1 << FftOrder::defaultOrder) / 2 + 1;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<float> bufferA, bufferB;
    std::vector<SmoothingRange> smoothingRanges;
    std::vector<float> smoothingScratch;
    std::vector<float> smoothingPrefix;
    std::unique_ptr<ISmoothingStrategy> smoothing;
    std::vector<float> tiltGains;
    std::vector<float> tonalEnvelope;
    int smoothingMode = 0;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE (SpectrumEngine)
};
