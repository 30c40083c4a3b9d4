#include "reference/wav/WavAdpcmBlocks.h"

#include <algorithm>
#include <vector>

namespace
{
    // The blocks of a stretch: on a grid off the real one, a block's header holds by chance,
    // often in quiet music (a Microsoft ADPCM header's predictor numbers are small code
    // bytes there), but not all of them.
    constexpr int stretchBlocks = 64;
    constexpr int fewestBlocks = 16;
    constexpr int stretchBytes = 1 << 20;
}

WavAdpcmBlocks::WavAdpcmBlocks (Codec adpcm, int channelCount, int bytesPerBlock) noexcept
    : codec (adpcm), channels (channelCount), blockAlign (bytesPerBlock)
{
}

int WavAdpcmBlocks::headerBytes() const noexcept
{
    return (codec == Codec::ima ? 4 : 7) * channels;
}

bool WavAdpcmBlocks::holds (const juce::uint8* header) const noexcept
{
    // IMA: a step index of 16 bits (the high byte reserved) of the 89 steps; Microsoft: the
    // number of one of the seven predictors, a byte for each channel first.
    for (int c = 0; c < channels; ++c)
        if (codec == Codec::ima ? header[4 * c + 2] > 88 || header[4 * c + 3] != 0 : header[c] > 6)
            return false;

    return true;
}

bool WavAdpcmBlocks::offGridAfter (juce::InputStream& stream, juce::int64 position, juce::int64& judgedUpTo) const
{
    judgedUpTo = position;

    if (channels <= 0 || blockAlign < headerBytes() || position < 0)
        return false;

    const auto step = (size_t) blockAlign;
    const auto blocks = (size_t) std::clamp (stretchBytes / blockAlign, fewestBlocks, stretchBlocks);

    // The packet's blocks up to the refused one, and a stretch after it on every grid.
    std::vector<juce::uint8> bytes ((2 * blocks + 1) * step);
    const auto kept = stream.getPosition();
    const auto read = stream.setPosition (position) ? stream.read (bytes.data(), (int) bytes.size()) : 0;
    stream.setPosition (kept);
    bytes.resize ((size_t) std::max (0, read));

    const auto whole = [&] (size_t at) { return at + (size_t) headerBytes() <= bytes.size(); };

    size_t refused = 0;

    while (refused < blocks * step && whole (refused) && holds (bytes.data() + refused))
        refused += step;

    // Refused for what no header tells (a last block cut short).
    if (refused >= blocks * step || ! whole (refused))
    {
        judgedUpTo = position + (juce::int64) refused;
        return false;
    }

    // As many blocks on each grid: those whose headers the bytes read hold on the last.
    const auto from = refused + step;
    size_t count = 0;

    while (count < blocks && whole (from + count * step + step - 1))
        ++count;

    judgedUpTo = position + (juce::int64) (from + count * step);

    // Whether every header on the grid from `first` holds; `told`: not all of them are zero
    // bytes (digital silence), which hold on any grid.
    const auto gridHolds = [&] (size_t first, bool& told)
    {
        told = false;

        for (size_t b = 0; b < count; ++b)
        {
            const auto* header = bytes.data() + first + b * step;

            if (! holds (header))
                return false;

            told = told || std::any_of (header, header + headerBytes(), [] (juce::uint8 x) { return x != 0; });
        }

        return true;
    };

    bool told = false;

    // A damaged block in its place: the blocks after it hold on their grid.
    if (count < (size_t) fewestBlocks || gridHolds (from, told))
        return false;

    for (size_t offset = 1; offset < step; ++offset)
        if (gridHolds (from + offset, told) && told)
            return true;

    return false;
}
