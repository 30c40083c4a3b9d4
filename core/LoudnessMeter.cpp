/*
 * Measures K-weighted loudness, sample peak and crest factor on the audio thread and publishes
 * every reading through relaxed atomics. prepare must run first: it sets the filter coefficients,
 * sizes the rings and resets the readings. process feeds samples to measure, and at each 100 ms
 * block boundary finishBlock turns the sums into momentary (4 blocks) and short-term (30 blocks)
 * readings, peaks and ratios. Once a second it re-evaluates integrated loudness and loudness range
 * from longer rings. A reset request is honoured at the start of the next process call.
 */
#include "core/LoudnessMeter.h"

#include "core/GatingHistogram.h"
#include "core/LoudnessUnits.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
    constexpr float noValue = -100.0f;
    // Powers and peaks at or below this read as noValue rather than as a level.
    constexpr double silenceFloor = 1.0e-12;

    // Converts a mean power to LUFS, or returns noValue for silence, so zero power never reaches
    // the conversion.
    float lufsFromPower (double power) noexcept
    {
        return power > silenceFloor ? (float) loudnessOfPower (power) : noValue;
    }

    // -70 LUFS as a mean power.
    const double absoluteGatePower = powerFromLufs (-70.0);

    // The difference of two readings when both exist, and 0 otherwise, which is the same value
    // prepare gives psr, crest and plr.
    float differenceOrZero (float a, float b) noexcept
    {
        return a > noValue && b > noValue ? a - b : 0.0f;
    }

    bool isFiniteState (double s1, double s2) noexcept
    {
        return std::isfinite (s1) && std::isfinite (s2);
    }
}

//==============================================================================
void LoudnessMeter::Ring30::clear() noexcept
{
    std::fill (std::begin (values), std::end (values), 0.0f);
    position = count = 0;
}

// Overwrites the oldest slot once the ring is full. position wraps at size and count stops at
// size, so values[0..count) always holds the stored blocks.
void LoudnessMeter::Ring30::push (float value) noexcept
{
    values[position] = value;
    position = (position + 1) % size;
    count = std::min (count + 1, size);
}

bool LoudnessMeter::LongRing::push (float value) noexcept
{
    const auto capacity = (int) values.size();
    values[(size_t) position] = value;
    position = (position + 1) % capacity;
    count = std::min (count + 1, capacity);

    // Returns true on every tenth push counted since pushesSinceUpdate was last zeroed, which
    // tells finishBlock when to re-evaluate.
    if (++pushesSinceUpdate < 10)
        return false;

    pushesSinceUpdate = 0;
    return true;
}

//==============================================================================
LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // One gating block is a tenth of a second, so 48000 Hz gives 4800 samples. A rate that gives
    // fewer than 2, or is not a number, falls back to 1.
    const double blocks = std::round (newSampleRate / 10.0);
    blockSize = blocks >= 2.0 && blocks < 1.0e9 ? (int) blocks : 1;

    const double pi = 3.14159265358979323846;
    {
        // High-frequency shelf of the K-weighting.
        const double k = std::tan (pi * 1681.974450955533 / newSampleRate);
        const double vh = std::pow (10.0, 3.999843853973 / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double q = 0.7071752369554196;
        // All coefficients are divided by a0, so the difference equation in measure assumes a
        // leading coefficient of 1.
        const double a0 = 1.0 + k / q + k * k;

        for (auto index : { leftShelf, rightShelf })
        {
            auto& s = kFilters[index];
            s.b0 = (vh + vb * k / q + k * k) / a0;
            s.b1 = 2.0 * (k * k - vh) / a0;
            s.b2 = (vh - vb * k / q + k * k) / a0;
            s.a1 = 2.0 * (k * k - 1.0) / a0;
            s.a2 = (1.0 - k / q + k * k) / a0;
            s.s1 = s.s2 = 0.0;
        }
    }
    {
        // High-pass stage. Its numerator stays 1, -2, 1 (undivided): the -0.691
        // calibration of the loudness formula is made for exactly that filter.
        const double k = std::tan (pi * 38.13547087602444 / newSampleRate);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;

        for (auto index : { leftHighPass, rightHighPass })
        {
            auto& s = kFilters[index];
            s.b0 = 1.0;
            s.b1 = -2.0;
            s.b2 = 1.0;
            s.a1 = 2.0 * (k * k - 1.0) / a0;
            s.a2 = (1.0 - k / q + k * k) / a0;
            s.s1 = s.s2 = 0.0;
        }
    }

    samplesInBlock = 0;
    blockPowerSum = 0.0;
    blockMeanSquareSum = 0.0;
    blockPeak = 0.0f;

    blockPowers.clear();
    blockPeaks.clear();
    blockMeanSquares.clear();
    sum4 = sum30 = meanSquareSum30 = 0.0;

    // assign() keeps the storage of an earlier prepare, so a re-prepare allocates nothing.
    gatingBlocks.values.assign ((size_t) gatingCapacity, 0.0f);
    gatingBlocks.clearCounters();
    shortTermPowers.values.assign ((size_t) shortTermCapacity, 0.0f);
    shortTermPowers.clearCounters();
    rangeScratch.assign ((size_t) shortTermCapacity, 0.0f);

    // The history is allocated only once. Later prepares just zero the same atomics, which
    // copyShortTermHistory reads.
    if (shortTermHistory == nullptr)
        shortTermHistory = std::make_unique<std::atomic<float>[]> ((size_t) historyCapacity);

    for (int i = 0; i < historyCapacity; ++i)
        shortTermHistory[(size_t) i].store (0.0f, relaxed);

    historyCount.store (0, relaxed);
    resetRequested.store (false);

    // Level readings start at noValue and the three ratios at 0, which is also what
    // differenceOrZero yields while a reading is missing.
    for (auto* reading : { &momentaryLufs, &shortTermLufs, &integratedLufs, &peakDb, &loudnessRangeLu,
                           &maxMomentaryLufs, &maxShortTermLufs, &maxPeakDb })
        reading->store (noValue, relaxed);

    for (auto* ratio : { &psrDb, &crestDb, &plrDb })
        ratio->store (0.0f, relaxed);
}

//==============================================================================
void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    // The plain load keeps the locked exchange off the common path.
    if (resetRequested.load (relaxed) && resetRequested.exchange (false))
        clearReadings();

    // Unprepared: there is nowhere to keep the gating blocks yet.
    if (left == nullptr || numSamples <= 0 || gatingBlocks.values.empty())
        return;

    // Splits the call at block boundaries. With blockSize 4800, samplesInBlock 4000 and 1024
    // samples, the first pass measures 800 and finishes the block, and the second measures the
    // remaining 224.
    int done = 0;

    while (done < numSamples)
    {
        // Checked again at every block boundary, so invalid samples inside a long call
        // cost only the block they fall in.
        clearInvalidState();

        const int count = std::min (numSamples - done, blockSize - samplesInBlock);

        // With no right channel, the left one is measured as both, through the mono instantiation
        // that skips the second peak.
        if (right != nullptr)
            measure<false> (left + done, right + done, count);
        else
            measure<true> (left + done, left + done, count);

        done += count;
        samplesInBlock += count;

        if (samplesInBlock >= blockSize)
            finishBlock();
    }
}

// Zeroes any filter state or running sum that a NaN or infinite sample has made non-finite.
// Without this, the recursive filter state would stay non-finite.
void LoudnessMeter::clearInvalidState() noexcept
{
    for (auto& section : kFilters)
        if (! isFiniteState (section.s1, section.s2))
            section.s1 = section.s2 = 0.0;

    if (! std::isfinite (blockPowerSum))
        blockPowerSum = 0.0;

    if (! std::isfinite (blockMeanSquareSum))
        blockMeanSquareSum = 0.0;
}

// Runs each channel through the shelf and then the high-pass, both as transposed direct form II
// biquads. It adds the filtered squares to the block's power, the raw squares to its mean square,
// and the magnitudes to its peak.
template <bool isMono>
void LoudnessMeter::measure (const float* left, const float* right, int numSamples) noexcept
{
    // Everything in locals so that the loop keeps it in registers.
    auto ls = kFilters[leftShelf], rs = kFilters[rightShelf];
    auto lh = kFilters[leftHighPass], rh = kFilters[rightHighPass];
    double power = blockPowerSum, meanSquare = blockMeanSquareSum;
    float peak = blockPeak;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = isMono ? inL : right[i];
        const double xL = inL, xR = inR;

        double y = ls.b0 * xL + ls.s1;
        ls.s1 = ls.b1 * xL - ls.a1 * y + ls.s2;
        ls.s2 = ls.b2 * xL - ls.a2 * y;
        const double shelvedL = (float) y;

        y = rs.b0 * xR + rs.s1;
        rs.s1 = rs.b1 * xR - rs.a1 * y + rs.s2;
        rs.s2 = rs.b2 * xR - rs.a2 * y;
        const double shelvedR = (float) y;

        y = lh.b0 * shelvedL + lh.s1;
        lh.s1 = lh.b1 * shelvedL - lh.a1 * y + lh.s2;
        lh.s2 = lh.b2 * shelvedL - lh.a2 * y;
        const double yL = (float) y;

        y = rh.b0 * shelvedR + rh.s1;
        rh.s1 = rh.b1 * shelvedR - rh.a1 * y + rh.s2;
        rh.s2 = rh.b2 * shelvedR - rh.a2 * y;
        const double yR = (float) y;

        // The power sums both channels' filtered squares, while the mean square averages the raw
        // ones. A mono call therefore adds twice the left channel's power.
        power += yL * yL + yR * yR;
        meanSquare += (xL * xL + xR * xR) * 0.5;

        // Written so that a NaN sample leaves the peak alone.
        const float magnitudeL = std::abs (inL);
        peak = magnitudeL > peak ? magnitudeL : peak;

        if constexpr (! isMono)
        {
            const float magnitudeR = std::abs (inR);
            peak = magnitudeR > peak ? magnitudeR : peak;
        }
    }

    kFilters[leftShelf] = ls;
    kFilters[rightShelf] = rs;
    kFilters[leftHighPass] = lh;
    kFilters[rightHighPass] = rh;
    blockPowerSum = power;
    blockMeanSquareSum = meanSquare;
    blockPeak = peak;
}

// Clears the long-term readings, the maxima and the history. It leaves the filters, the momentary
// and short-term windows, and the 3-second peak and crest rings running.
void LoudnessMeter::clearReadings() noexcept
{
    gatingBlocks.clearCounters();

    if (programme != nullptr)
        programme->clear();

    integratedLufs.store (noValue, relaxed);
    shortTermPowers.clearCounters();
    loudnessRangeLu.store (noValue, relaxed);

    if (shortTermHistory != nullptr)
        for (int i = 0; i < historyCapacity; ++i)
            shortTermHistory[(size_t) i].store (0.0f, relaxed);

    historyCount.store (0, relaxed);
    maxMomentaryLufs.store (noValue, relaxed);
    maxShortTermLufs.store (noValue, relaxed);
    maxPeakDb.store (noValue, relaxed);
    plrDb.store (0.0f, relaxed);
}

//==============================================================================
void LoudnessMeter::finishBlock() noexcept
{
    // Momentary (4 blocks) and short-term (30 blocks) windows.
    double blockPower = (float) (blockPowerSum / blockSize);
    // The block's mean power per sample; a non-finite or negative result counts as silence.
    if (! (std::isfinite (blockPower) && blockPower >= 0.0))
        blockPower = 0.0;

    {
        // Keeps sliding sums: before the push overwrites writePosition, the value leaving each
        // window is subtracted. With writePosition 5, the momentary window drops slot 1, the
        // oldest of slots 1 to 4.
        const int filled = blockPowers.count;
        const int writePosition = blockPowers.position;

        if (filled >= Ring30::size)
            sum30 -= blockPowers.values[writePosition];

        if (filled >= 4)
            sum4 -= blockPowers.values[(writePosition + Ring30::size - 4) % Ring30::size];

        blockPowers.push ((float) blockPower);
        sum4 += blockPower;
        sum30 += blockPower;
    }

    const int filled = blockPowers.count;
    // Until four blocks exist, the momentary mean divides by the number of blocks there are, so
    // the first reading appears after one block.
    const double momentaryPower = sum4 / std::min (filled, 4);
    const double shortTermPower = sum30 / filled;

    const float momentary = lufsFromPower (momentaryPower);
    const float shortTerm = lufsFromPower (shortTermPower);
    momentaryLufs.store (momentary, relaxed);
    shortTermLufs.store (shortTerm, relaxed);

    // A window that is not yet full reads high after silence, so only full windows
    // count towards the maxima.
    if (filled >= 4 && momentary > noValue)
    {
        const float currentMax = maxMomentaryLufs.load (relaxed);
        if (currentMax <= noValue || momentary > currentMax)
            maxMomentaryLufs.store (momentary, relaxed);
    }

    if (filled >= Ring30::size && shortTerm > noValue)
    {
        const float currentMax = maxShortTermLufs.load (relaxed);
        if (currentMax <= noValue || shortTerm > currentMax)
            maxShortTermLufs.store (shortTerm, relaxed);
    }

    if (shortTerm > noValue && shortTermHistory != nullptr)
    {
        // historyCount keeps counting past the capacity, so slot number % historyCapacity holds
        // the newest value and copyShortTermHistory can locate the oldest.
        const int number = historyCount.load (relaxed);
        shortTermHistory[(size_t) (number % historyCapacity)].store (shortTerm, relaxed);
        historyCount.store (number + 1, relaxed);
    }

    // 3-second sample peak. A non-finite sample is not a level.
    const float peak = std::isfinite (blockPeak) ? blockPeak : 0.0f;
    blockPeaks.push (peak);

    // The largest magnitude in the peak ring, which holds up to 30 blocks, or 3 seconds.
    float largest = 0.0f;
    for (int i = 0; i < blockPeaks.count; ++i)
        largest = std::max (largest, blockPeaks.values[i]);

    const float peakLevel = largest > silenceFloor ? std::max ((float) (20.0 * std::log10 ((double) largest)), noValue)
                                                   : noValue;
    peakDb.store (peakLevel, relaxed);

    // The maximum peak is taken from this block alone rather than the 3-second window, and only
    // when it is above the silence floor.
    if (peak > silenceFloor)
    {
        const float level = std::max ((float) (20.0 * std::log10 ((double) peak)), noValue);
        const float currentMax = maxPeakDb.load (relaxed);
        if (currentMax <= noValue || level > currentMax)
            maxPeakDb.store (level, relaxed);
    }

    psrDb.store (differenceOrZero (peakLevel, shortTerm), relaxed);

    // Crest factor over the same 3 seconds, from the unweighted mean square.
    double meanSquare = blockMeanSquareSum / blockSize;
    if (! (std::isfinite (meanSquare) && meanSquare >= 0.0))
        meanSquare = 0.0;

    // Uses the same sliding-sum scheme as sum30, applied to the raw mean squares.
    if (blockMeanSquares.count >= Ring30::size)
        meanSquareSum30 -= blockMeanSquares.values[blockMeanSquares.position];

    blockMeanSquares.push ((float) meanSquare);
    meanSquareSum30 += (float) meanSquare;

    const double meanSquare30 = meanSquareSum30 / blockMeanSquares.count;
    // 10·log10 of a mean square is the RMS level in dB, so the crest factor is how far the peak
    // sits above it.
    const float rmsLevel = meanSquare30 > silenceFloor ? (float) (10.0 * std::log10 (meanSquare30)) : noValue;
    crestDb.store (differenceOrZero (peakLevel, rmsLevel), relaxed);

    // From the fourth block on, each 100 ms step adds the latest 4-block momentary power, so
    // successive gating blocks overlap by three quarters.
    if (filled >= 4 && programme != nullptr)
        programme->add ((float) momentaryPower);

    // Long-term measurements, re-evaluated once a second.
    if (filled >= 4 && gatingBlocks.push ((float) momentaryPower))
    {
        updateIntegrated();
        plrDb.store (differenceOrZero (maxPeakDb.load (relaxed), integratedLufs.load (relaxed)), relaxed);
    }

    // Short-term powers enter their ring only once the 30-block window is full.
    if (filled >= Ring30::size && shortTermPowers.push ((float) shortTermPower))
        updateLoudnessRange();

    samplesInBlock = 0;
    blockPowerSum = 0.0;
    blockMeanSquareSum = 0.0;
    blockPeak = 0.0f;
}

// Returns the mean and count of the values at or above threshold. With none, the mean is 0 and a
// count of 0 signals that to the caller.
LoudnessMeter::GatedMean LoudnessMeter::gatedMean (const float* values, int count, double threshold) noexcept
{
    double sum = 0.0;
    int above = 0;
    for (int i = 0; i < count; ++i)
    {
        if (values[i] >= threshold)
        {
            sum += values[i];
            ++above;
        }
    }
    return { above > 0 ? sum / above : 0.0, above };
}

// Applies two-stage gating to whatever the gating ring holds. The mean of blocks above the
// absolute gate sets a relative gate 10 LU below it, and the mean of blocks above both gates is
// the reading.
void LoudnessMeter::updateIntegrated() noexcept
{
    const float* values = gatingBlocks.values.data();
    const int count = gatingBlocks.count;

    const auto ungated = gatedMean (values, count, absoluteGatePower);
    if (ungated.count == 0)
    {
        integratedLufs.store (noValue, relaxed);
        return;
    }

    // Both means lie at or above the absolute gate, far above the silence floor.
    const double ungatedLufs = loudnessOfPower (ungated.mean);
    const auto gated = gatedMean (values, count, std::max (powerFromLufs (ungatedLufs - 10.0), absoluteGatePower));

    integratedLufs.store (gated.count > 0 ? lufsFromPower (gated.mean) : (float) ungatedLufs, relaxed);
}

// Computes loudness range over the short-term ring. Values above the absolute gate give a mean,
// and those within 20 LU below it are kept. The reading is the spread between their 10th and 95th
// percentiles.
void LoudnessMeter::updateLoudnessRange() noexcept
{
    const float* values = shortTermPowers.values.data();
    const int count = shortTermPowers.count;

    if (count < 30)
    {
        loudnessRangeLu.store (noValue, relaxed);
        return;
    }

    const auto ungated = gatedMean (values, count, absoluteGatePower);
    if (ungated.count == 0)
    {
        loudnessRangeLu.store (noValue, relaxed);
        return;
    }

    const double ungatedLufs = loudnessOfPower (ungated.mean);
    const double relativeGatePower = std::max (powerFromLufs (ungatedLufs - 20.0), absoluteGatePower);

    float* scratch = rangeScratch.data();
    int k = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] >= relativeGatePower)
            scratch[k++] = values[i];

    if (k < 2)
    {
        loudnessRangeLu.store (0.0f, relaxed);
        return;
    }

    // Ranks are found by rounding down: with k = 101 kept values, lowIndex is 10 and highIndex is
    // 95.
    const int lowIndex = std::clamp ((int) std::floor ((k - 1) * 0.10), 0, k - 1);
    const int highIndex = std::clamp ((int) std::floor ((k - 1) * 0.95), 0, k - 1);

    std::nth_element (scratch, scratch + lowIndex, scratch + k);
    const double low = scratch[lowIndex];
    // Everything past the low rank is already no smaller, so the high rank is found there.
    std::nth_element (scratch + lowIndex, scratch + highIndex, scratch + k);
    const double high = scratch[highIndex];

    // A power ratio of 10 between the two ranks gives 10 LU, while equal or zero ranks give 0.
    if (low <= 0.0 || low >= high)
        loudnessRangeLu.store (0.0f, relaxed);
    else
        loudnessRangeLu.store ((float) std::max (10.0 * std::log10 (high / low), 0.0), relaxed);
}

//==============================================================================
int LoudnessMeter::copyShortTermHistory (float* destination, int maxCount) const noexcept
{
    // Copies up to maxCount of the newest values, oldest first. With 10 stored, a capacity of at
    // least 10 and maxCount 3, numbers 7, 8 and 9 are copied, each read from slot number %
    // historyCapacity.
    if (destination == nullptr || maxCount <= 0 || shortTermHistory == nullptr)
        return 0;

    const int total = historyCount.load (relaxed);
    const int count = std::min (maxCount, std::min (total, historyCapacity));

    for (int i = 0; i < count; ++i)
    {
        const int number = total - count + i;
        destination[i] = shortTermHistory[(size_t) (number % historyCapacity)].load (relaxed);
    }

    return count;
}
