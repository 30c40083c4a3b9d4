#pragma once

#include "views/FrequencyAxis.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <memory>
#include <vector>

/** Renders one waterfall row with each bin's energy moved to the bin's reassigned
    frequency (from a second transform taken with the time derivative of the window), so
    that steady tones draw as thin lines. Message thread only; nothing is allocated after
    setup() except the row and column vectors when the width grows. */
class ReassignmentAnalyzer
{
public:
    /** Order limited to 8..16. */
    void setup (int order, double sampleRate, float floorDb);

    /** Transforms one frame of fftSize samples and computes every bin's magnitude and
        reassigned frequency. */
    void analyseFrame (const float* frame) noexcept;

    /** One row of `width` dB values; the histories hold exactly fftSize samples, the oldest
        at `start`. Channel mode 1 analyses the left channel, every other mode the mid. */
    void renderRow (const std::vector<float>& historyLeft, const std::vector<float>& historyRight,
                    int start, int channelMode, int width, const FrequencyAxis& axis, std::vector<float>& row);

    int getOrder() const noexcept       { return order; }
    int getFftSize() const noexcept     { return fftSize; }
    int getNumBins() const noexcept     { return numBins; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getFloorDb() const noexcept   { return floorDb; }
    const std::vector<float>& getBinFrequency() const noexcept { return binFrequency; }
    const std::vector<float>& getBinMagnitude() const noexcept { return binMagnitude; }

private:
    using Complex = std::complex<float>;

    int order = 0;
    int fftSize = 0;
    int numBins = 0;
    double sampleRate = 48000.0;
    float floorDb = -100.0f;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<float> windowSlope;
    std::vector<Complex> spectrumIn, spectrumOut;
    std::vector<Complex> slopeIn, slopeOut;
    std::vector<float> input;
    std::vector<float> binFrequency;
    std::vector<float> binMagnitude;
    std::vector<float> columnMagnitude;
};
