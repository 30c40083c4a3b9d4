/*
 * Measures how much of a reference decode survives in another decode. The constructor cuts the
 * reference, outside the sorted windows, into blocks of up to blockLength samples and notes where
 * each block's loudest first-channel sample lies. of() then walks the blocks in order. It first
 * tries the place the previous kept block implies; failing that, it looks up the block's loudest
 * value in a value index of the decode's first channel and tries the nearby places where that
 * value lies. Kept blocks must appear in the decode in their order and without overlap.
 */
#include "reference/KeptAudio.h"

#include <algorithm>
#include <cmath>

namespace damagesweep
{
    namespace
    {
        // Blocks shorter than this, between windows, are too short to place: they count for nothing.
        constexpr int shortestBlock = 64;

        // The candidates tried for a block that is not where the one before leads.
        constexpr int candidatesTried = 64;

        // Samples are found by their value in 16 bits, clamped to ±2.
        constexpr int keyScale = 32768;
        // Keys run from -65536 to 65536, so every sample beyond ±2 shares an end key.
        constexpr int largestKey = 2 * keyScale;

        // For example, 0.5 gives key 16384, and 3.0 is clamped to 65536.
        int keyOf (float sample) { return (int) std::clamp (std::lround (sample * keyScale), (long) -largestKey, (long) largestKey); }

        /** Where each value of a channel lies, found by its key. */
        struct Index
        {
            explicit Index (const float* samples, int count)
            {
                // Counting sort by key: one slot per key plus one, so that starts[k] and starts[k
                // + 1] bound key k's positions once the counts are summed.
                starts.assign ((size_t) (2 * largestKey + 2), 0);

                // Each count goes one slot past its key, so after the running sum starts[k] is the
                // number of samples with a smaller key.
                for (int i = 0; i < count; ++i)
                    ++starts[(size_t) (keyOf (samples[i]) + largestKey + 1)];

                for (size_t k = 1; k < starts.size(); ++k)
                    starts[k] += starts[k - 1];

                positions.resize ((size_t) count);
                // A copy of the starts, advanced as each position is placed; walking i upward
                // leaves every key's positions ascending, which the lower_bound in of() relies on.
                auto next = starts;

                for (int i = 0; i < count; ++i)
                    positions[(size_t) next[(size_t) (keyOf (samples[i]) + largestKey)]++] = i;
            }

            /** The positions of the key, in ascending order. */
            std::pair<const int*, const int*> of (int key) const
            {
                // Keys pushed past the range by the spread in of() have no entry; a null pair
                // marks them.
                if (key < -largestKey || key > largestKey)
                    return { nullptr, nullptr };

                const auto k = (size_t) (key + largestKey);
                return { positions.data() + starts[k], positions.data() + starts[k + 1] };
            }

            std::vector<int> starts;
            std::vector<int> positions;
        };
    }

    KeptAudio::KeptAudio (const juce::AudioBuffer<float>& originalToKeep, std::vector<juce::Range<juce::int64>> windows, float toleranceToUse)
        : original (originalToKeep), tolerance (toleranceToUse)
    {
        const auto length = (juce::int64) original.getNumSamples();
        // Sorting by start lets one pass take the gap before each window, and the added empty
        // window at the length gives the stretch after the last window its blocks.
        std::sort (windows.begin(), windows.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
        windows.push_back ({ length, length });
        juce::int64 from = 0;

        for (const auto& window : windows)
        {
            // Clamping keeps a gap from running backwards where windows overlap or reach past the
            // end.
            const auto to = std::clamp (window.getStart(), from, length);

            // A block starts only with at least shortestBlock samples left, so a shorter tail
            // before a window counts nowhere: with a window at 20000, 39 blocks end at 19968 and
            // the last 32 samples are left out.
            for (auto start = from; to - start >= shortestBlock; start += blockLength)
            {
                Block block { (int) start, (int) std::min ((juce::int64) blockLength, to - start), 0 };

                if (block.length < shortestBlock)
                    break;

                const auto* first = original.getReadPointer (0, block.start);
                // The block-relative offset of the largest absolute value in channel 0.
                block.anchor = (int) (std::max_element (first, first + block.length, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - first);
                blocks.push_back (block);
                total += block.length;
            }

            // max keeps from moving back when a window ends inside an earlier one.
            from = std::max (from, std::min (window.getEnd(), length));
        }
    }

    bool KeptAudio::holds (const juce::AudioBuffer<float>& decode, const Block& block, juce::int64 at) const
    {
        if (at < 0 || at + block.length > decode.getNumSamples())
            return false;

        for (int c = 0; c < original.getNumChannels(); ++c)
        {
            const auto* wanted = original.getReadPointer (c, block.start);
            const auto* found = decode.getReadPointer (c, (int) at);

            // The negated comparison makes a NaN in either buffer a mismatch.
            for (int i = 0; i < block.length; ++i)
                if (! (std::abs (found[i] - wanted[i]) <= tolerance))
                    return false;
        }

        return true;
    }

    KeptAudio::Count KeptAudio::of (const juce::AudioBuffer<float>& decode) const
    {
        Count count;
        count.others = decode.getNumSamples();

        // A decode with other channels or no samples keeps nothing, so all its samples are others.
        if (decode.getNumChannels() != original.getNumChannels() || decode.getNumSamples() == 0)
            return count;

        std::unique_ptr<Index> index;   // made when a block is first not where it was expected
        // Keys on each side of the anchor's key that may hold a sample within tolerance, one more
        // than the tolerance spans because both values are rounded: a tolerance of 0.0001 gives
        // floor(3.28) + 1 = 4. Zero tolerance searches only the exact key.
        const auto spread = tolerance > 0.0f ? (int) std::floor (tolerance * keyScale) + 1 : 0;
        juce::int64 shift = 0, end = 0;   // where the decode holds the last block kept

        for (const auto& block : blocks)
        {
            // First tried where the previous kept block leads, at the same shift between reference
            // and decode.
            auto at = block.start + shift;

            // A place overlapping the last kept block is searched past too, so kept blocks never
            // share decode samples.
            if (at < end || ! holds (decode, block, at))
            {
                if (index == nullptr)
                    index = std::make_unique<Index> (decode.getReadPointer (0), decode.getNumSamples());

                // The nearest places after the last block kept where the block's loudest sample lies.
                const auto expected = at + block.anchor;
                std::vector<juce::int64> candidates;
                const auto key = keyOf (original.getSample (0, block.start + block.anchor));

                for (auto k = key - spread; k <= key + spread; ++k)
                {
                    const auto [first, last] = index->of (k);

                    if (first == nullptr)
                        continue;

                    const auto* middle = std::lower_bound (first, last, expected);

                    // Up to candidatesTried positions are taken after the expected place, and as
                    // many before it, for each key.
                    for (auto* p = middle; p != last && p - middle < candidatesTried; ++p)
                        candidates.push_back (*p);

                    for (auto* p = middle; p != first && middle - p < candidatesTried;)
                        candidates.push_back (*--p);
                }

                // Nearest first, so a block found in several places lands closest to where it was
                // expected.
                std::sort (candidates.begin(), candidates.end(), [expected] (auto a, auto b) { return std::abs (a - expected) < std::abs (b - expected); });
                at = -1;

                for (size_t i = 0; i < candidates.size() && i < (size_t) candidatesTried; ++i)
                {
                    const auto start = candidates[i] - block.anchor;

                    // Only a start at or after the end of the last kept block is taken, which
                    // keeps the kept blocks in their order.
                    if (start >= end && holds (decode, block, start))
                    {
                        at = start;
                        break;
                    }
                }

                // A block found nowhere is not kept, and shift and end stay as they were, so the
                // next block is still looked for after the last block kept.
                if (at < 0)
                    continue;
            }

            count.kept += block.length;
            // The new shift carries any cut or insertion forward to the blocks that follow.
            shift = at - block.start;
            end = at + block.length;
        }

        // Everything not in a kept block: the windows, noise, silence, and music found out of
        // order.
        count.others = decode.getNumSamples() - count.kept;
        return count;
    }
}
