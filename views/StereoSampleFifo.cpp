/*
 * Moves stereo samples from the audio thread into a lock-free ring, and from the ring into a
 * circular history that the analysers read. The ring is allocated once; capacity is its logical
 * length and never exceeds the allocation. Each index packs a 32-bit reset generation above a
 * 32-bit position. pushArrays copies, then publishes the write index with a compare-exchange.
 * readIntoHistory copies what is readable into the history and then advances the read index.
 * reset() bumps the generation twice around the new capacity, so a producer holding indices from
 * before the reset cannot publish.
 */
#include "views/StereoSampleFifo.h"

#include <algorithm>
#include <cstring>

// Both the capacity and the ring allocation are at least 1, so positions always have a valid
// range.
StereoSampleFifo::StereoSampleFifo (int initialCapacity, int initialHistoryLength)
    : capacity (std::max (initialCapacity, 1)),
      ringLeft ((size_t) std::max (initialCapacity, 1), 0.0f),
      ringRight ((size_t) std::max (initialCapacity, 1), 0.0f)
{
    resizeHistory (initialHistoryLength);
}

void StereoSampleFifo::push (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    const auto* left = block.getReadPointer (0);
    // A mono block feeds the same samples to both channels.
    const auto* right = numChannels > 1 ? block.getReadPointer (1) : left;
    pushArrays (left, right, numSamples);
}

void StereoSampleFifo::pushArrays (const float* left, const float* right, int numSamples) noexcept
{
    // valid is false while reset() runs, so blocks arriving during a reset are dropped.
    if (left == nullptr || right == nullptr || numSamples <= 0 || ! valid.load (std::memory_order_acquire))
        return;

    // The read index first: when it shows a new generation, the capacity stored before
    // it is the one that goes with it.
    const auto read = readIndex.load (std::memory_order_acquire);
    const auto write = writeIndex.load (std::memory_order_acquire);
    const auto cap = capacity.load (std::memory_order_acquire);

    if (generationOf (read) != generationOf (write))
        return; // a reset is under way

    const auto r = positionOf (read);
    const auto w = positionOf (write);

    // Positions beyond the capacity belong to a capacity that has since shrunk, so this block is
    // dropped.
    if (r >= cap || w >= cap)
        return;

    // One slot always stays empty so that r == w means empty. With cap 8, r 2 and w 5, free is 5
    // and at most 4 samples fit; pushing 10 keeps the oldest 4.
    const auto free = r - w + (w >= r ? cap : 0);
    const auto count = std::min (numSamples, free - 1);
    const auto allocated = (int) ringLeft.size();
    int copied = 0;

    if (count > 0)
    {
        const auto first = std::min (count, cap - w);
        // The copy runs to the end of the ring, then wraps to 0 without passing r. With cap 8, w 6
        // and r 3, a count of 4 fills slots 6 and 7, then 0 and 1, and next becomes 2.
        const auto second = std::max (0, std::min (count - first, r));

        if (w + first <= allocated)
        {
            std::memcpy (ringLeft.data() + w, left, (size_t) first * sizeof (float));
            std::memcpy (ringRight.data() + w, right, (size_t) first * sizeof (float));
            copied = first;

            if (second > 0 && second <= allocated)
            {
                std::memcpy (ringLeft.data(), left + first, (size_t) second * sizeof (float));
                std::memcpy (ringRight.data(), right + first, (size_t) second * sizeof (float));
                copied += second;
            }
        }
    }

    auto next = w + copied;
    if (next >= cap)
        next -= cap;

    // Publishing fails when a reset replaced the index meanwhile: the block is then dropped,
    // and a block computed against a stale capacity never reaches the new generation.
    auto expected = write;
    // The compare-exchange has sequentially consistent ordering, so the copied samples become
    // visible before the new write position does.
    writeIndex.compare_exchange_strong (expected, makeIndex (generationOf (write), next));
}

int StereoSampleFifo::readableCount (Index read, Index write, int cap) noexcept
{
    if (generationOf (read) != generationOf (write))
        return -1;

    const auto r = positionOf (read);
    const auto w = positionOf (write);

    if (r >= cap || w >= cap)
        return -1;

    // With cap 8, r 6 and w 2, 2 - 6 + 8 = 4 samples are readable.
    return w - r + (w < r ? cap : 0);
}

void StereoSampleFifo::advanceReadIndex (Index read, int count, int cap) noexcept
{
    auto next = positionOf (read) + count;
    if (next >= cap)
        next -= cap;

    // Advancing the read index after the copy frees the slots; the producer only reuses them once
    // it sees the new position.
    readIndex.exchange (makeIndex (generationOf (read), next));
}

StereoSampleFifo::ConsumerView StereoSampleFifo::takeConsumerView() noexcept
{
    const auto read = readIndex.load (std::memory_order_acquire);
    const auto write = writeIndex.load (std::memory_order_acquire);
    const auto cap = capacity.load (std::memory_order_acquire);
    const auto available = readableCount (read, write, cap);

    if (available < 0)
    {
        reset (cap);
        // The old indices return with nothing available, so the caller copies nothing and the
        // queue restarts empty.
        return { read, write, cap, 0 };
    }

    return { read, write, cap, available };
}

int StereoSampleFifo::readIntoHistory() noexcept
{
    const auto [read, write, cap, available] = takeConsumerView();

    if (available == 0)
        return 0;

    // With no usable history, the samples are discarded rather than left to fill the ring.
    if (historyLength <= 0 || historyWritePos < 0 || historyWritePos >= historyLength)
    {
        advanceReadIndex (read, available, cap);
        return 0;
    }

    const auto r = positionOf (read);
    const auto w = positionOf (write);
    const auto allocated = (int) ringLeft.size();
    const auto first = std::min (available, cap - r);
    // The read side mirrors the producer's split: up to the end of the ring, then from 0 up to w.
    const auto second = std::max (0, std::min (available - first, w));
    int moved = 0;

    if (r + first <= allocated)
    {
        copyToHistory (r, first);
        moved = first;

        if (second > 0 && second <= allocated)
        {
            copyToHistory (0, second);
            moved += second;
        }
    }

    // If the bounds check skipped the copy, moved is 0 and the samples stay in the ring.
    advanceReadIndex (read, moved, cap);
    return moved;
}

void StereoSampleFifo::copyToHistory (int ringStart, int count) noexcept
{
    // Only the newest historyLength samples of a run can survive in the history.
    const auto skip = std::max (0, count - historyLength);
    auto source = ringStart + skip;
    auto remaining = count - skip;
    // The skipped samples still advance the position, so it matches the total number of samples
    // received. With a history of 4096 and a run of 5000, 904 are skipped. The 64-bit sum cannot
    // overflow, and readIntoHistory has already ensured historyLength > 0.
    historyWritePos = (int) (((juce::int64) historyWritePos + skip) % historyLength);

    while (remaining > 0)
    {
        // Each chunk stops at the end of the history, where the position wraps to 0.
        const auto chunk = std::min (remaining, historyLength - historyWritePos);
        std::memcpy (historyLeft.data() + historyWritePos, ringLeft.data() + source, (size_t) chunk * sizeof (float));
        std::memcpy (historyRight.data() + historyWritePos, ringRight.data() + source, (size_t) chunk * sizeof (float));
        source += chunk;
        remaining -= chunk;
        historyWritePos += chunk;
        if (historyWritePos == historyLength)
            historyWritePos = 0;
    }
}

void StereoSampleFifo::discardAll() noexcept
{
    const auto view = takeConsumerView();

    // Mismatched indices have already reset the queue inside takeConsumerView, leaving nothing to
    // advance.
    if (view.available > 0)
        advanceReadIndex (view.read, view.available, view.capacity);
}

void StereoSampleFifo::reset (int newCapacity) noexcept
{
    // With an allocation of 8192, a request of 0 becomes 1 and a request of 10000 becomes 8192.
    newCapacity = juce::jlimit (1, (int) ringLeft.size(), newCapacity);

    valid.exchange (false);

    // Each zeroing opens a new generation, so a push that loaded the indices before either
    // of them can no longer publish (its compare-exchange fails or is overwritten here).
    const auto generation = generationOf (readIndex.load (std::memory_order_acquire));
    writeIndex.exchange (makeIndex (generation + 1, 0));
    readIndex.exchange (makeIndex (generation + 1, 0));

    // The capacity is stored between the two generation bumps. pushArrays loads the read index
    // before the capacity, so a push that sees generation + 2 also sees this capacity.
    capacity.store (newCapacity, std::memory_order_release);

    writeIndex.exchange (makeIndex (generation + 2, 0));
    readIndex.exchange (makeIndex (generation + 2, 0));

    valid.store (true, std::memory_order_release);
}

void StereoSampleFifo::resizeHistory (int newLength)
{
    // A negative length becomes 0, which makes readIntoHistory discard incoming samples. The
    // history is zeroed and writing restarts at 0.
    historyLength = std::max (newLength, 0);
    historyLeft.assign ((size_t) historyLength, 0.0f);
    historyRight.assign ((size_t) historyLength, 0.0f);
    historyWritePos = 0;
}
