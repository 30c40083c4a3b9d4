#include "reference/Mp3Reservoir.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
    // A granule's global gain sets its quantiser's step: at 210 a value of 1 is at full scale,
    // and each 4 doubles it. Encoders stay below about 216 even for square waves at full
    // scale; from here on even the smallest value would lie 48 dB above it, which only a
    // flipped bit writes.
    constexpr int highestPlausibleGain = 210 + 4 * 8;

    class BitReader
    {
    public:
        BitReader (const uint8_t* bytes, int size) noexcept : data (bytes), bits (size * 8) {}

        int take (int count) noexcept
        {
            int value = 0;

            for (int i = 0; i < count; ++i, ++position)
                value = (value << 1) | (position < bits ? (data[position >> 3] >> (7 - (position & 7))) & 1 : 0);

            return value;
        }

    private:
        const uint8_t* data;
        int bits;
        int position = 0;
    };

    /** An MPEG audio frame header as the decoder accepts it: sync, a layer, a bit rate other
        than the forbidden one, a known sample rate. */
    bool isFrameHeader (const uint8_t* data, int size) noexcept
    {
        return size >= 4 && data[0] == 0xff && (data[1] & 0xe0) == 0xe0
            && ((data[1] >> 3) & 3) != 1 && ((data[1] >> 1) & 3) != 0
            && (data[2] >> 4) != 15 && ((data[2] >> 2) & 3) != 3;
    }

    bool startsWith (const uint8_t* data, int size, const char* text) noexcept
    {
        const auto length = (int) std::strlen (text);
        return size >= length && std::memcmp (data, text, (size_t) length) == 0;
    }

    bool isTag (const uint8_t* data, int size) noexcept
    {
        return startsWith (data, size, "ID3") || startsWith (data, size, "TAG")
            || startsWith (data, size, "APETAGEX") || startsWith (data, size, "LYRICSBEGIN");
    }
}

void Mp3Reservoir::restart() noexcept
{
    afresh = false;
    inTag = false;
    lastWasFrame = false;
}

void Mp3Reservoir::lose() noexcept
{
    afresh = true;
}

Mp3Reservoir::Verdict Mp3Reservoir::admit (const uint8_t* data, int size) noexcept
{
    lastWasFrame = false;

    // A tag between the parts of a joined file holds no audio and breaks no frame's reservoir;
    // the demuxer may hand it over in several packets, up to the next frame.
    if (isTag (data, size))
    {
        inTag = true;
        return Verdict::decode;
    }

    // The decoder passes over zero bytes before a header; what they stand in place of is lost,
    // unless they pad a tag.
    int zeros = 0;

    while (zeros < size && data[zeros] == 0)
        ++zeros;

    if (zeros > 0 && ! inTag)
        lose();

    const auto gain = highestGainOf (data + zeros, size - zeros);

    // Layers I and II keep no reservoir; anything else is junk, which the decoder refuses.
    if (gain < 0)
    {
        if (! isFrameHeader (data + zeros, size - zeros))
        {
            if (! inTag)
                lose();

            return Verdict::decode;
        }

        inTag = false;
        return Verdict::decode;
    }

    inTag = false;
    lastWasFrame = true;

    if (gain > highestPlausibleGain)
    {
        lose();
        return Verdict::refuse;
    }

    return std::exchange (afresh, false) ? Verdict::decodeAfresh : Verdict::decode;
}

void Mp3Reservoir::refused() noexcept
{
    if (! inTag)
        lose();
}

bool Mp3Reservoir::startsWithJunk (const uint8_t* data, int size) noexcept
{
    int zeros = 0;

    while (zeros < size && data[zeros] == 0)
        ++zeros;

    return size > 0 && ! isTag (data, size) && ! isFrameHeader (data + zeros, size - zeros);
}

int Mp3Reservoir::highestGainOf (const uint8_t* data, int size) noexcept
{
    if (! isFrameHeader (data, size) || ((data[1] >> 1) & 3) != 1)
        return -1;

    const auto mpeg1 = ((data[1] >> 3) & 3) == 3;
    const auto channels = (data[3] >> 6) == 3 ? 1 : 2;
    const auto sideInfoBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    const auto first = 4 + ((data[1] & 1) == 0 ? 2 : 0);   // after the checksum, if any

    if (size < first + sideInfoBytes)
        return -1;

    BitReader bits (data + first, sideInfoBytes);
    bits.take (mpeg1 ? 9 : 8);                                 // main_data_begin
    bits.take (mpeg1 ? (channels == 1 ? 5 : 3) : channels);   // private bits

    if (mpeg1)
        bits.take (4 * channels);   // scale factor selection

    int highest = 0;

    for (int g = 0; g < (mpeg1 ? 2 : 1); ++g)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto length = bits.take (12);   // part2_3_length
            bits.take (9);                        // big_values
            const auto gain = bits.take (8);
            bits.take (mpeg1 ? 4 : 9);            // scalefac_compress
            bits.take (1 + 22);                   // block type and tables, or tables and regions
            bits.take (mpeg1 ? 3 : 2);            // preflag, scalefac_scale, count1table_select

            if (length > 0)
                highest = std::max (highest, gain);
        }
    }

    return highest;
}
