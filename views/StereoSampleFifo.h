#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** Carries stereo samples from the audio thread (the single producer: push, pushArrays) to
    the message thread (the single consumer: everything else) without locks or allocation,
    and keeps on the consumer side a circular analysis history of the newest samples.

    Both indices carry the generation of the last reset beside the position, so a push that
    overlapped a reset can neither publish into the new generation nor leave an index
    beyond the new capacity. */
class StereoSampleFifo
{
public:
    StereoSampleFifo (int capacity, int historyLength);

    // Producer side. A block that does not fit is cut: its newest samples are dropped.
    void push (const juce::AudioBuffer<float>& block) noexcept;
    void pushArrays (const float* left, const float* right, int numSamples) noexcept;

    // Consumer side.
    int readIntoHistory() noexcept;
    void discardAll() noexcept;
    /** Empties the queue and sets its logical length, limited to 1..the constructed capacity. */
    void reset (int newCapacity) noexcept;
    void resizeHistory (int newLength);

    const std::vector<float>& getHistoryLeft() const noexcept   { return historyLeft; }
    const std::vector<float>& getHistoryRight() const noexcept  { return historyRight; }
    /** Where the next sample goes; once the history is full, the oldest sample. */
    int getHistoryWritePos() const noexcept                     { return historyWritePos; }
    int getHistoryLength() const noexcept                       { return historyLength; }

    int getCapacity() const noexcept        { return capacity.load (std::memory_order_acquire); }
    int getAllocatedCapacity() const noexcept { return (int) ringLeft.size(); }
    int getReadIndex() const noexcept       { return positionOf (readIndex.load (std::memory_order_acquire)); }
    int getWriteIndex() const noexcept      { return positionOf (writeIndex.load (std::memory_order_acquire)); }

private:
    using Index = std::uint64_t;
    static_assert (std::atomic<Index>::is_always_lock_free);

    static constexpr Index makeIndex (std::uint32_t generation, int position) noexcept
    {
        return ((Index) generation << 32) | (Index) (std::uint32_t) position;
    }
    static constexpr std::uint32_t generationOf (Index index) noexcept { return (std::uint32_t) (index >> 32); }
    static constexpr int positionOf (Index index) noexcept { return (int) (std::uint32_t) (index & 0xffffffffu); }

    /** Readable samples, or -1 when the indices do not describe a queue of this capacity. */
    static int readableCount (Index read, Index write, int cap) noexcept;

    struct ConsumerView
    {
        Index read, write;
        int capacity, available;
    };

    /** The consumer's view of the queue. Indices that do not belong together count as an
        empty queue, which then starts over so that the producer can continue. */
    ConsumerView takeConsumerView() noexcept;
    void advanceReadIndex (Index read, int count, int cap) noexcept;
    void copyToHistory (int ringStart, int count) noexcept;

    std::atomic<bool> valid { true };
    std::atomic<int> capacity;
    std::atomic<Index> readIndex { 0 };
    std::atomic<Index> writeIndex { 0 };
    std::vector<float> ringLeft, ringRight;
    std::vector<float> historyLeft, historyRight;
    int historyWritePos = 0;
    int historyLength = 0;

    JUCE_DECLARE_NON_COPYABLE (StereoSampleFifo)
};
