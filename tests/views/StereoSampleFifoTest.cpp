/*
 * Tests a stereo sample queue that callers fill with push or pushArrays and drain with
 * readIntoHistory into per-channel history rings. The first constructor argument sizes the queue
 * ring and the second the history length. The tests cover a full queue holding one sample less
 * than its capacity, wrap-around of the read, write and history positions, reset clamping the
 * capacity, discarding when the history is empty, ignoring empty or null input, and push making no
 * heap allocation. Ramps put the negated values on the right channel, so a swapped channel or a
 * wrong order fails the comparisons.
 */
#include "views/StereoSampleFifo.h"
#include "support/AllocationCounter.h"
#include "views/FifoHistory.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
    // Returns count values that rise by one from first; (4, 27.0f) gives 27, 28, 29, 30.
    std::vector<float> risingRamp (int count, float first)
    {
        std::vector<float> values ((size_t) count);
        std::iota (values.begin(), values.end(), first);
        return values;
    }

    /** Pushes left = first, first + 1, ... and right = the negated values. */
    void pushRamp (StereoSampleFifo& fifo, int count, float first)
    {
        const auto left = risingRamp (count, first);
        std::vector<float> right (left.size());
        for (size_t i = 0; i < left.size(); ++i)
            right[i] = -left[i];
        // Both arrays are locals, so the queue has to copy the samples during this call.
        fifo.pushArrays (left.data(), right.data(), count);
    }

    /** The newest n history samples of one channel, oldest first. */
}

TEST (StereoSampleFifo, FullQueueKeepsCapacityMinusOneAndDropsTheRest)
{
    // A ring of 8 holds at most 7 queued samples, because one slot stays free to tell a full queue
    // from an empty one.
    StereoSampleFifo fifo (8, 16);
    // Only 1 to 7 fit, so 8, 9 and 10 are dropped and the write index stops at 7.
    pushRamp (fifo, 10, 1.0f);
    EXPECT_EQ (fifo.getWriteIndex(), 7);

    pushRamp (fifo, 3, 100.0f); // nothing fits any more
    EXPECT_EQ (fifo.readIntoHistory(), 7);
    EXPECT_EQ (tessaron::test::newestHistory (fifo, 7), risingRamp (7, 1.0f));
    EXPECT_EQ (tessaron::test::newestHistory (fifo, 7, false), (std::vector<float> { -1, -2, -3, -4, -5, -6, -7 }));
    // The first read drained the queue, so nothing is left.
    EXPECT_EQ (fifo.readIntoHistory(), 0);
}

TEST (StereoSampleFifo, MonoBlockFillsBothChannels)
{
    // The history length of 3 matches the block exactly, so its write position wraps back to 0.
    StereoSampleFifo fifo (16, 3);
    juce::AudioBuffer<float> block (1, 3);
    for (int i = 0; i < 3; ++i)
        block.setSample (0, i, (float) (i + 1));

    // A one-channel block is copied into both histories, so left and right read 1, 2, 3.
    fifo.push (block);
    ASSERT_EQ (fifo.readIntoHistory(), 3);
    EXPECT_EQ (fifo.getHistoryLeft(), (std::vector<float> { 1, 2, 3 }));
    EXPECT_EQ (fifo.getHistoryRight(), (std::vector<float> { 1, 2, 3 }));
    EXPECT_EQ (fifo.getHistoryWritePos(), 0);
}

TEST (StereoSampleFifo, PushAndReadWrapAroundTheRing)
{
    StereoSampleFifo fifo (8, 32);
    pushRamp (fifo, 6, 0.0f);
    ASSERT_EQ (fifo.readIntoHistory(), 6);
    // Read and write indices are equal once the queue is empty.
    ASSERT_EQ (fifo.getReadIndex(), 6);
    ASSERT_EQ (fifo.getWriteIndex(), 6);

    pushRamp (fifo, 5, 10.0f); // ring positions 6, 7, 0, 1, 2
    // 6 + 5 = 11, and 11 mod 8 leaves the write index at 3.
    EXPECT_EQ (fifo.getWriteIndex(), 3);
    EXPECT_EQ (fifo.readIntoHistory(), 5);
    EXPECT_EQ (fifo.getReadIndex(), 3);
    EXPECT_EQ (tessaron::test::newestHistory (fifo, 5), risingRamp (5, 10.0f));
    EXPECT_EQ (tessaron::test::newestHistory (fifo, 5, false), (std::vector<float> { -10, -11, -12, -13, -14 }));
}

TEST (StereoSampleFifo, HistoryKeepsTheNewestSamplesOldestAtTheWritePosition)
{
    // The history is only 4 samples long, so later pushes overwrite its oldest entries.
    StereoSampleFifo fifo (16, 4);
    pushRamp (fifo, 3, 0.0f);
    ASSERT_EQ (fifo.readIntoHistory(), 3);
    ASSERT_EQ (fifo.getHistoryWritePos(), 3);

    // Five samples starting at position 3 land at 3, 0, 1, 2, 3.
    pushRamp (fifo, 5, 10.0f);
    EXPECT_EQ (fifo.readIntoHistory(), 5);
    EXPECT_EQ (fifo.getHistoryWritePos(), 0);
    // 10 went to position 3 and was then overwritten by 14, so the oldest sample, 11, sits at
    // write position 0.
    EXPECT_EQ (fifo.getHistoryLeft(), (std::vector<float> { 11, 12, 13, 14 }));

    // More than the history holds at once, across the ring's end.
    pushRamp (fifo, 11, 20.0f);
    // All 11 samples fit, since the ring of 16 holds up to 15. They start at history position 0
    // and end at (0 + 11) mod 4 = 3.
    EXPECT_EQ (fifo.readIntoHistory(), 11);
    EXPECT_EQ (fifo.getHistoryWritePos(), 3);
    // Of 20 to 30, only the newest four (27 to 30) remain in the history.
    EXPECT_EQ (tessaron::test::newestHistory (fifo, 4), risingRamp (4, 27.0f));
}

TEST (StereoSampleFifo, ResetEmptiesTheQueueAndLimitsItsCapacity)
{
    StereoSampleFifo fifo (64, 128);
    pushRamp (fifo, 20, 0.0f);
    ASSERT_EQ (fifo.readIntoHistory(), 20);
    pushRamp (fifo, 10, 100.0f);

    // The reset drops the 10 samples queued before it and caps the usable capacity at 16 slots, 15
    // samples.
    fifo.reset (16);
    EXPECT_EQ (fifo.getCapacity(), 16);
    EXPECT_EQ (fifo.readIntoHistory(), 0);

    pushRamp (fifo, 40, 200.0f);
    // Of 40 samples only 200 to 214 fit; the rest are dropped.
    EXPECT_EQ (fifo.getWriteIndex(), 15);
    EXPECT_EQ (fifo.readIntoHistory(), 15);
    EXPECT_EQ (tessaron::test::newestHistory (fifo, 15), risingRamp (15, 200.0f));

    // A capacity beyond the allocated ring would make the producer write past its end.
    fifo.reset (1000);
    EXPECT_EQ (fifo.getCapacity(), 64);
    fifo.reset (0);
    // A capacity of 0 is raised to 1. That leaves no usable slot, so the next five pushes are all
    // dropped.
    EXPECT_EQ (fifo.getCapacity(), 1);
    pushRamp (fifo, 5, 0.0f);
    EXPECT_EQ (fifo.readIntoHistory(), 0);
}

TEST (StereoSampleFifo, EmptyHistoryDiscardsSoTheQueueNeverFills)
{
    StereoSampleFifo fifo (8, 8);
    // With no history, a read still advances the read index to the write index, so each round of 7
    // pushes finds the queue empty again.
    fifo.resizeHistory (0);

    for (int round = 0; round < 5; ++round)
    {
        pushRamp (fifo, 7, 0.0f);
        // Rounds end at 7, 14, 21, 28 and 35 samples pushed, so the write index is 7, 6, 5, 4, 3.
        EXPECT_EQ (fifo.getWriteIndex(), (7 * (round + 1)) % 8);
        EXPECT_EQ (fifo.readIntoHistory(), 0);
        EXPECT_EQ (fifo.getReadIndex(), fifo.getWriteIndex());
    }
}

TEST (StereoSampleFifo, DiscardAllDropsWhatIsQueued)
{
    StereoSampleFifo fifo (8, 8);
    pushRamp (fifo, 5, 0.0f);
    // Without this, 5 queued samples would leave room for only 2 of the next 6.
    fifo.discardAll();
    EXPECT_EQ (fifo.readIntoHistory(), 0);

    pushRamp (fifo, 6, 50.0f); // wraps: the whole ring is free again
    EXPECT_EQ (fifo.readIntoHistory(), 6);
    EXPECT_EQ (tessaron::test::newestHistory (fifo, 6), risingRamp (6, 50.0f));
}

TEST (StereoSampleFifo, IgnoresEmptyOrMissingInput)
{
    StereoSampleFifo fifo (8, 8);
    // Each call passes a null channel, a zero or negative count, or a buffer with no samples or no
    // channels. Each must leave the write index at 0.
    const float samples[] { 1, 2, 3 };
    fifo.pushArrays (nullptr, samples, 3);
    fifo.pushArrays (samples, nullptr, 3);
    fifo.pushArrays (samples, samples, 0);
    fifo.pushArrays (samples, samples, -2);
    fifo.push (juce::AudioBuffer<float> (2, 0));
    fifo.push (juce::AudioBuffer<float> (0, 16));
    EXPECT_EQ (fifo.getWriteIndex(), 0);
    EXPECT_EQ (fifo.readIntoHistory(), 0);
}

TEST (StereoSampleFifo, PushDoesNotAllocate)
{
    // The counter cannot observe allocations under a sanitizer, so the test is skipped there.
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "no allocation counter under a sanitizer";

    StereoSampleFifo fifo (4096, 4096);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();

    // The scope counts allocations and frees only while it is alive, so the fifo's own setup above
    // is not counted.
    tessaron::test::AllocationCounter::Scope scope;
    // 20 stereo blocks of 512 samples exceed the 4095 free slots, so the later pushes hit a full
    // queue. Dropping samples must not allocate either.
    for (int i = 0; i < 20; ++i)
        fifo.push (block);
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.frees(), 0);
}
