#include "reference/mpeg/Mp3Reservoir.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
    // Bits a stream may leave between one frame's granules and the next frame's main data
    // without stuffing: each frame's main data begins on a byte.
    constexpr int slackOfAStream = 16;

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
    previousHeld = false;
    inTag = false;
    lastWasFrame = lastWasSilent = lastInDoubt = false;
}

void Mp3Reservoir::lose() noexcept
{
    afresh = true;
    previousHeld = false;
}

Mp3Reservoir::Verdict Mp3Reservoir::admit (const uint8_t* data, int size, const uint8_t* next, int nextSize) noexcept
{
    lastWasFrame = lastWasSilent = lastInDoubt = false;

    // A tag between the parts of a joined file holds no audio and breaks no frame's reservoir;
    // the demuxer may hand it over in several packets, up to the next frame.
    if (isTag (data, size))
    {
        inTag = true;
        previousHeld = false;
        return Verdict::decode;
    }

    // The decoder passes over zero bytes before a header; what they stand in place of is lost,
    // unless they pad a tag.
    int zeros = 0;

    while (zeros < size && data[zeros] == 0)
        ++zeros;

    if (zeros > 0 && ! inTag)
        lose();

    SideInfo info;

    // Layers I and II keep no reservoir; anything else is junk, which the decoder refuses.
    if (! readSideInfo (data + zeros, size - zeros, info))
    {
        previousHeld = false;

        if (isFrameHeader (data + zeros, size - zeros))
            inTag = false;
        else if (! inTag)
            lose();

        return Verdict::decode;
    }

    inTag = false;
    lastWasFrame = true;

    // Decoded for its place; what it leaves in the decoder is no frame's, so the next one
    // goes to an emptied decoder.
    if (info.impossible)
    {
        lose();
        lastWasSilent = true;
        return Verdict::decodeSilent;
    }

    const auto verdict = std::exchange (afresh, false) ? Verdict::decodeAfresh : Verdict::decode;
    const auto before = std::exchange (previous, info);
    const auto hadBefore = std::exchange (previousHeld, true);
    SideInfo after;

    if (next == nullptr || ! readSideInfo (next, nextSize, after) || after.channels != info.channels || after.rate != info.rate)
        return verdict;

    // In one stream a frame's granules end before the next frame's main data begins; the
    // standard forbids the overlap, and either frame can be at fault.
    if (const auto overlap = -gapBetween (info, after); overlap > 0)
    {
        // A main data begin of its own that is off moves its granules on by as much as they
        // overlap the next frame's, and leaves as wide a gap behind the frame before: its
        // Huffman data lies on the wrong bits.
        const auto inOneRun = hadBefore && before.channels == info.channels && before.rate == info.rate;

        if (inOneRun && gapBetween (before, info) - overlap >= 0 && gapBetween (before, info) - overlap < slackOfAStream)
        {
            lose();
            lastWasSilent = true;
            return Verdict::decodeSilent;
        }

        // Else the next frame comes from elsewhere (the start of another file joined on, or
        // a main data begin of its own that is off), or this frame's lengths are off: the next
        // goes to an emptied decoder, which leaves silent what it cannot have.
        lose();
        lastInDoubt = true;
    }

    return verdict;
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

bool Mp3Reservoir::startsWithLayerThree (const uint8_t* data, int size) noexcept
{
    SideInfo info;
    return readSideInfo (data, size, info);
}

bool Mp3Reservoir::readSideInfo (const uint8_t* data, int size, SideInfo& info) noexcept
{
    if (! isFrameHeader (data, size) || ((data[1] >> 1) & 3) != 1)
        return false;

    static constexpr int kbits[2][15] = { { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
                                          { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } };
    static constexpr int rates[3] = { 44100, 48000, 32000 };

    const auto version = (data[1] >> 3) & 3;
    const auto mpeg1 = version == 3;
    const auto channels = (data[3] >> 6) == 3 ? 1 : 2;
    const auto sideInfoBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    const auto first = 4 + ((data[1] & 1) == 0 ? 2 : 0);   // after the checksum, if any
    const auto bitRate = kbits[mpeg1 ? 1 : 0][data[2] >> 4] * 1000;

    if (size < first + sideInfoBytes || bitRate == 0)   // free format: its size is not in its header
        return false;

    info = {};
    info.channels = channels;
    info.granules = mpeg1 ? 2 : 1;
    info.rate = rates[(data[2] >> 2) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    info.mainDataBytes = (mpeg1 ? 144 : 72) * bitRate / info.rate + ((data[2] >> 1) & 1) - first - sideInfoBytes;

    BitReader bits (data + first, sideInfoBytes);
    info.mainDataBegin = bits.take (mpeg1 ? 9 : 8);
    bits.take (mpeg1 ? (channels == 1 ? 5 : 3) : channels);   // private bits
    int shareInfo[2] {};

    for (int c = 0; c < (mpeg1 ? channels : 0); ++c)
        shareInfo[c] = bits.take (4);   // scale factor bands that granule 1 takes from granule 0

    for (int g = 0; g < info.granules; ++g)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto length = bits.take (12);
            const auto bigValues = bits.take (9);
            info.length[g][c] = length;
            bits.take (8);   // global gain: every value is the standard's
            const auto compress = bits.take (mpeg1 ? 4 : 9);
            auto blockType = 0, mixed = 0;

            if (bits.take (1) != 0)   // window switching
            {
                blockType = bits.take (2);
                mixed = bits.take (1);
                bits.take (10 + 9);   // tables, sub-block gains

                if (blockType == 0)
                    info.impossible = true;
            }
            else
            {
                bits.take (15 + 7);   // tables, region counts
            }

            bits.take (mpeg1 ? 3 : 2);   // preflag, scalefac_scale, count1table_select

            if (bigValues > 288)   // more than the 576 lines of a granule
                info.impossible = true;

            if (! mpeg1 || length == 0)
                continue;

            // The bits of its scale factors alone, which part2_3_length holds too.
            static constexpr int slen1[16] = { 0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4 };
            static constexpr int slen2[16] = { 0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3 };
            int scaleFactorBits = 0;

            if (blockType == 2)
            {
                scaleFactorBits = (mixed != 0 ? 17 : 18) * slen1[compress] + 18 * slen2[compress];
            }
            else
            {
                static constexpr int bands[4] = { 6, 5, 5, 5 };

                for (int group = 0; group < 4; ++group)
                    if (g == 0 || ((shareInfo[c] >> (3 - group)) & 1) == 0)
                        scaleFactorBits += bands[group] * (group < 2 ? slen1[compress] : slen2[compress]);
            }

            if (length < scaleFactorBits)
                info.impossible = true;
        }
    }

    // Whatever the next frame holds, its granules end within the frame.
    if (info.lengthInBits() > 8 * (info.mainDataBegin + info.mainDataBytes))
        info.impossible = true;

    return true;
}

int Mp3Reservoir::SideInfo::lengthInBits() const noexcept
{
    int bits = 0;

    for (int g = 0; g < granules; ++g)
        for (int c = 0; c < channels; ++c)
            bits += length[g][c];

    return bits;
}

int Mp3Reservoir::gapBetween (const SideInfo& frame, const SideInfo& after) noexcept
{
    return 8 * (frame.mainDataBegin + frame.mainDataBytes - after.mainDataBegin) - frame.lengthInBits();
}
