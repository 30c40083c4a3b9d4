/*
 * Checks KeptAudio against decodes made by splicing a noise buffer. Each decode loses, inserts or
 * cuts samples inside or after a window, or has a different channel count. Each is checked for the
 * kept and other samples it should yield.
 */
#include "reference/KeptAudio.h"
#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

// The damage sweep's measure: what a decode keeps of the music, wherever it moved, and what
// it gives besides.
namespace keptaudio
{
    using damagesweep::KeptAudio;

    constexpr int length = 44100;
    // With this window, the blocks cover 42068 samples: 39 whole blocks before it, then 43 whole
    // blocks and one of 84 after it.
    const juce::Range<juce::int64> window { 20000, 22000 };

    /** The music with the samples from `from` to `to` replaced by `inserted` others. */
    juce::AudioBuffer<float> replaced (const juce::AudioBuffer<float>& music, int from, int to, const juce::AudioBuffer<float>& inserted)
    {
        // The music's length, less the replaced stretch, plus what is inserted: for example, 44100
        // - 500 + 3000.
        juce::AudioBuffer<float> decode (music.getNumChannels(), music.getNumSamples() - (to - from) + inserted.getNumSamples());

        for (int c = 0; c < music.getNumChannels(); ++c)
        {
            decode.copyFrom (c, 0, music, c, 0, from);
            decode.copyFrom (c, from, inserted, c, 0, inserted.getNumSamples());
            decode.copyFrom (c, from + inserted.getNumSamples(), music, c, to, music.getNumSamples() - to);
        }

        return decode;
    }

    TEST (KeptAudio, CountsTheMusicWhereverItMovedAndWhatIsNotTheMusic)
    {
        const auto music = reftest::noise (2, length, 5);
        // Zero tolerance: each block must match exactly, and the search looks up only its anchor's
        // own key.
        const KeptAudio kept (music, { window }, 0.0f);
        const auto outside = kept.comparable();
        juce::AudioBuffer<float> silence (2, 3000);
        silence.clear();

        struct Case
        {
            const char* name;
            juce::AudioBuffer<float> decode;
            juce::int64 kept, others;
        };

        // A change outside the window also loses each block it touches. Losing 30000 to 31024
        // breaks the blocks starting at 29680, 30192 and 30704, which is 1024 + 512 samples. The
        // 320 + 192 samples of those blocks that survive go to the others.
        const Case cases[] = {
            { "the music itself", music, outside, window.getLength() },
            { "the window lost, what follows earlier", replaced (music, 20000, 22000, {}), outside, 0 },
            { "silence in the window, what follows later", replaced (music, 20500, 21000, silence), outside, window.getLength() + 2500 },
            { "1024 samples lost after the window", replaced (music, 30000, 31024, {}), outside - 1024 - KeptAudio::blockLength, window.getLength() + KeptAudio::blockLength },
            { "silence after the window", replaced (music, 40000, 40000, silence), outside - KeptAudio::blockLength, window.getLength() + 3000 + KeptAudio::blockLength },
            { "cut short", replaced (music, 30000, length, {}), 30000 - window.getLength(), window.getLength() },
            { "other channels", reftest::noise (1, length, 5), 0, length },
        };

        for (const auto& c : cases)
        {
            const auto count = kept.of (c.decode);
            // Within a block, since tails shorter than a block go uncounted and blocks straddling
            // a change are lost whole.
            EXPECT_NEAR ((double) count.kept, (double) c.kept, (double) KeptAudio::blockLength) << c.name;
            EXPECT_NEAR ((double) count.others, (double) c.others, (double) KeptAudio::blockLength) << c.name;
        }
    }
}
