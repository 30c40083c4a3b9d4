#include "views/StereoSampleFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

// The audio thread pushes a counting ramp (left = running sample number, right = position in
// its block) while the message thread reads, discards and resets with new capacities. A
// block enters the queue as a prefix of itself, so every segment read starts a block and
// either continues it sample by sample or starts a later block; a push that overlapped a
// reset must never publish into the new queue, and no index may leave the capacity.
TEST (StereoSampleFifoConcurrency, ResetsWhilePushingKeepIndicesInRangeAndSegmentsContiguous)
{
    constexpr int allocated = 4096;
    constexpr int historyLength = 8192;
    constexpr int rampLimit = 1 << 24; // floats count exactly up to here

    StereoSampleFifo fifo (allocated, historyLength);
    std::atomic<bool> done { false }, rampEnded { false };
    std::atomic<int> pushes { 0 }, consumed { 0 };

    std::thread audioThread ([&]
    {
        std::minstd_rand random (7);
        juce::AudioBuffer<float> block (2, 600);
        int counter = 0;

        while (! done.load() && counter < rampLimit - 600)
        {
            const auto size = 1 + (int) (random() % 600);
            block.setSize (2, size, false, false, true);
            for (int i = 0; i < size; ++i)
            {
                block.setSample (0, i, (float) (counter + i));
                block.setSample (1, i, (float) i);
            }
            fifo.push (block);
            counter += size;
            pushes.fetch_add (1);

            // Stay near the consumer however the scheduler treats the two threads, so the
            // ramp cannot run out before the consumer has done its share of reads and resets.
            // Only reads that took samples count: resets and discards while the queue was
            // empty would let a burst overrun it. An empty queue always takes more.
            while (! done.load() && pushes.load() > 2 * consumed.load() + 64
                   && fifo.getReadIndex() != fifo.getWriteIndex())
                std::this_thread::yield();
        }
        rampEnded = true;
    });

    std::minstd_rand random (11);
    float lastSeen = -1.0f;
    int segments = 0, resets = 0, failures = 0;

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    for (int round = 0; failures == 0 && ! rampEnded; ++round)
    {
        if (pushes.load() >= 20000 && segments >= 5000 && resets >= 1000)
            break;
        if (juce::Time::getMillisecondCounter() > deadline)
            break;

        const auto action = random() % 16;

        if (action == 0)
        {
            fifo.reset (2 + (int) (random() % (allocated - 1)));
            ++resets;
        }
        else if (action == 1)
        {
            fifo.discardAll();
        }
        else
        {
            const auto n = fifo.readIntoHistory();
            if (n > 0)
            {
                ++segments;
                consumed.fetch_add (1);
                const auto& left = fifo.getHistoryLeft();
                const auto& right = fifo.getHistoryRight();
                const auto first = (fifo.getHistoryWritePos() - n + historyLength) % historyLength;

                for (int i = 0; i < n && failures == 0; ++i)
                {
                    const auto index = (size_t) ((first + i) % historyLength);
                    const auto value = left[index];
                    const auto offset = right[index];
                    const auto previous = (size_t) ((first + i - 1 + historyLength) % historyLength);

                    const bool startsBlock = offset == 0.0f && value > lastSeen;
                    const bool continuesBlock = i > 0 && value == left[previous] + 1.0f && offset == right[previous] + 1.0f;

                    if (! (startsBlock || continuesBlock))
                    {
                        ADD_FAILURE() << "segment " << segments << " sample " << i << " of " << n << ": value " << value
                                      << " offset " << offset << " after " << lastSeen;
                        ++failures;
                    }
                    lastSeen = value;
                }
            }
        }

        const auto capacity = fifo.getCapacity();
        const auto read = fifo.getReadIndex();
        const auto write = fifo.getWriteIndex();
        if (read < 0 || read >= capacity || write < 0 || write >= capacity)
        {
            ADD_FAILURE() << "indices " << read << ", " << write << " outside capacity " << capacity;
            ++failures;
        }

        if (round % 8 == 0)
            std::this_thread::yield();
    }

    done = true;
    audioThread.join();

    EXPECT_GE (pushes.load(), 1000);
    EXPECT_GE (segments, 1000);
    EXPECT_GE (resets, 200);
}
