#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class GatingHistogram;

/** Loudness after ITU-R BS.1770 / EBU R128 on a stereo stream: momentary, short-term,
    gated integrated loudness, loudness range, the 3-second sample peak, the ratios
    derived from them, the maxima since the last reset and five minutes of short-term
    history.

    prepare() and process() come from one thread at a time; the readings, requestReset()
    and copyShortTermHistory() may be used from any thread. */
class LoudnessMeter
{
public:
    LoudnessMeter();
    ~LoudnessMeter();

    void prepare (double sampleRate);
    void process (const float* left, const float* right, int numSamples) noexcept;
    void requestReset() noexcept { resetRequested.store (true); }
    int copyShortTermHistory (float* destination, int maxCount) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** Every gating block from now on also goes into this histogram, which a reset clears:
        the integrated reading covers the last hour, the histogram the whole programme. Null
        stops it; the histogram must outlive its use here. */
    void setProgrammeHistogram (GatingHistogram* histogram) noexcept { programme = histogram; }

    // Readings: -100 means no value yet; the ratios read 0 when an input has none.
    std::atomic<float> momentaryLufs { -100.0f };
    std::atomic<float> shortTermLufs { -100.0f };
    std::atomic<float> integratedLufs { -100.0f };
    std::atomic<float> peakDb { -100.0f };
    std::atomic<float> psrDb { 0.0f };
    std::atomic<float> crestDb { 0.0f };
    std::atomic<float> loudnessRangeLu { -100.0f };
    std::atomic<float> maxMomentaryLufs { -100.0f };
    std::atomic<float> maxShortTermLufs { -100.0f };
    std::atomic<float> maxPeakDb { -100.0f };
    std::atomic<float> plrDb { 0.0f };
    std::atomic<int> historyCount { 0 };

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    /** A short ring of the newest block values. */
    struct Ring30
    {
        static constexpr int size = 30;
        float values[size] {};
        int position = 0;
        int count = 0;

        void clear() noexcept;
        void push (float value) noexcept;
    };

    /** A long ring of block powers with a counter of pushes since the last evaluation. */
    struct LongRing
    {
        std::vector<float> values;
        int position = 0;
        int count = 0;
        int pushesSinceUpdate = 0;

        void clearCounters() noexcept { position = count = pushesSinceUpdate = 0; }
        /** Stores a value; returns true on every tenth push. */
        bool push (float value) noexcept;
    };

    enum SectionIndex { leftShelf, rightShelf, leftHighPass, rightHighPass };

    static constexpr int gatingCapacity = 36000;      // one hour of 100 ms blocks
    static constexpr int shortTermCapacity = 18000;   // 30 minutes
    static constexpr int historyCapacity = 3000;      // five minutes

    template <bool isMono>
    void measure (const float* left, const float* right, int numSamples) noexcept;
    void clearInvalidState() noexcept;
    void clearReadings() noexcept;
    void finishBlock() noexcept;
    struct GatedMean
    {
        double mean;
        int count;
    };

    /** Mean of the values at or above a power threshold, and how many there were. */
    static GatedMean gatedMean (const float* values, int count, double threshold) noexcept;
    void updateIntegrated() noexcept;
    void updateLoudnessRange() noexcept;

    double sampleRate = 48000.0;
    int blockSize = 4800;
    int samplesInBlock = 0;
    double blockPowerSum = 0.0;
    double blockMeanSquareSum = 0.0;
    float blockPeak = 0.0f;

    Section kFilters[4];

    Ring30 blockPowers;
    double sum4 = 0.0;
    double sum30 = 0.0;
    Ring30 blockPeaks;
    Ring30 blockMeanSquares;
    double meanSquareSum30 = 0.0;

    LongRing gatingBlocks;
    LongRing shortTermPowers;
    std::vector<float> rangeScratch;
    // Atomic elements because other threads copy the history while it is written.
    std::unique_ptr<std::atomic<float>[]> shortTermHistory;

    GatingHistogram* programme = nullptr;

    std::atomic<bool> resetRequested { false };
};
