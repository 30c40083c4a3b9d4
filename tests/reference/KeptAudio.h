#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace damagesweep
{
    /** How much of an undamaged file's music a decode of a damaged copy keeps, and how much it
        gives that is not the music (noise, silence, or music out of its order).

        The undamaged decode is cut into blocks, leaving out the windows the damage may change;
        each block counts as kept where the decode holds it, within the tolerance, after the
        block kept before it: anywhere, as a cut or a lost frame moves what follows. */
    class KeptAudio
    {
    public:
        static constexpr int blockLength = 512;

        KeptAudio (const juce::AudioBuffer<float>& original, std::vector<juce::Range<juce::int64>> windows, float tolerance);

        struct Count
        {
            juce::int64 kept = 0;     // samples of the music outside the windows that the decode holds
            juce::int64 others = 0;   // samples of the decode that are none of those
        };

        Count of (const juce::AudioBuffer<float>& decode) const;

        /** The samples of the music outside the windows. */
        juce::int64 comparable() const noexcept { return total; }

        /** The samples inside the windows. */
        juce::int64 windowed() const noexcept { return (juce::int64) original.getNumSamples() - total; }

    private:
        struct Block
        {
            int start = 0;
            int length = 0;
            int anchor = 0;   // its loudest sample in the first channel, where a search looks for it
        };

        bool holds (const juce::AudioBuffer<float>& decode, const Block& block, juce::int64 at) const;

        const juce::AudioBuffer<float>& original;
        float tolerance;
        std::vector<Block> blocks;
        juce::int64 total = 0;
    };
}
