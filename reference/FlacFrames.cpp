#include "reference/FlacFrames.h"

#include <algorithm>
#include <vector>

namespace
{
    // The smallest frame there can be: a header of six bytes, a constant subframe of a mono
    // stream of four bits, and the frame's checksum.
    constexpr size_t smallestFrameBytes = 10;
    constexpr int longestBlockSamples = 65535;

    struct Header
    {
        juce::int64 number = 0;   // the frame's, or its first sample's
        int block = 0;
        bool variable = false;
    };

    uint8_t crc8 (const uint8_t* data, size_t size) noexcept
    {
        uint8_t crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        return crc;
    }

    /** The frame header at `at`, checked by its CRC-8; false when there is none. */
    bool readHeader (const uint8_t* bytes, size_t size, size_t at, Header& header) noexcept
    {
        const auto* h = bytes + at;
        const auto left = size - at;

        if (left < 6 || h[0] != 0xff || (h[1] & 0xfe) != 0xf8)
            return false;

        const auto blockCode = h[2] >> 4, rateCode = h[2] & 0x0f;

        if (blockCode == 0 || rateCode == 15 || (h[3] >> 4) >= 11 || ((h[3] >> 1) & 7) == 3 || (h[3] & 1) != 0)
            return false;

        // The number, UTF-8 coded.
        size_t length = 0;

        for (auto lead = h[4]; (lead & 0x80) != 0; lead = (uint8_t) (lead << 1))
            ++length;

        if (length == 1 || length > 7)
            return false;

        length = std::max<size_t> (length, 1);
        juce::int64 number = length == 1 ? h[4] : (h[4] & (0x7f >> length));
        size_t end = 4 + length;

        if (left < end + 4)
            return false;

        for (size_t i = 5; i < end; ++i)
        {
            if ((h[i] & 0xc0) != 0x80)
                return false;

            number = (number << 6) | (h[i] & 0x3f);
        }

        int block = 0;

        if (blockCode == 1)
            block = 192;
        else if (blockCode <= 5)
            block = 576 << (blockCode - 2);
        else if (blockCode == 6)
            block = h[end++] + 1;
        else if (blockCode == 7)
        {
            block = (h[end] << 8 | h[end + 1]) + 1;
            end += 2;
        }
        else
            block = 256 << (blockCode - 8);

        end += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;

        if (left < end + 1 || crc8 (h, end) != h[end])
            return false;

        header = { number, block, (h[1] & 1) != 0 };
        return true;
    }
}

FlacFrames::FlacFrames (const uint8_t* streamInfo, int size) noexcept
    : smallestFrame (smallestFrameBytes), longestBlock (longestBlockSamples), fixedBlock (fixedBlockOf (streamInfo, size))
{
    if (streamInfo == nullptr || size < 34)
        return;

    // Big-endian fields: minimum and maximum block (16 bits each), minimum frame (24 bits).
    const auto maxBlock = (int) (streamInfo[2] << 8 | streamInfo[3]);
    const auto minFrame = (size_t) (streamInfo[4] << 16 | streamInfo[5] << 8 | streamInfo[6]);

    if (maxBlock > 0)
        longestBlock = maxBlock;

    if (minFrame > smallestFrameBytes)
        smallestFrame = minFrame;
}

juce::int64 FlacFrames::mostSamplesIn (size_t bytes) const noexcept
{
    return ((juce::int64) (bytes / smallestFrame) + 1) * longestBlock;
}

int FlacFrames::fixedBlockOf (const uint8_t* streamInfo, int size) noexcept
{
    if (streamInfo == nullptr || size < 34)
        return 0;

    const auto minBlock = (int) (streamInfo[0] << 8 | streamInfo[1]);
    const auto maxBlock = (int) (streamInfo[2] << 8 | streamInfo[3]);
    return minBlock == maxBlock ? maxBlock : 0;
}

bool FlacFrames::frameAt (const uint8_t* bytes, size_t size, juce::int64& firstSample, int& block) const noexcept
{
    Header header;

    if (bytes == nullptr || ! readHeader (bytes, size, 0, header))
        return false;

    // A frame of a stream of one block size counts in blocks of that size, whatever its own
    // header claims (the last is shorter).
    firstSample = header.variable ? header.number : header.number * (fixedBlock > 0 ? fixedBlock : header.block);
    block = header.block;
    return true;
}

size_t FlacFrames::nextFrameIn (const uint8_t* bytes, size_t size) const noexcept
{
    Header first;

    if (bytes == nullptr || ! readHeader (bytes, size, 0, first))
        return 0;

    // Bytes inside a frame can pass for a header; one whose number lies beyond what the bytes
    // before it can hold, or not ahead at all, is not the next frame's.
    for (auto at = smallestFrame; at + 1 < size; ++at)
    {
        Header next;

        if (bytes[at] != 0xff || ! readHeader (bytes, size, at, next) || next.variable != first.variable || next.number <= first.number)
            continue;

        const auto frames = (juce::int64) (at / smallestFrame);

        if (next.number - first.number <= (first.variable ? frames * longestBlock : frames))
            return at;
    }

    return 0;
}

namespace
{
    std::vector<Header> headersIn (const uint8_t* bytes, size_t size)
    {
        std::vector<Header> headers;

        for (size_t at = 0; at + 1 < size; ++at)
        {
            Header header;

            if (readHeader (bytes, size, at, header))
                headers.push_back (header);
        }

        return headers;
    }

    /** Whether `b` is the frame before `h`; then `start` is where `h` starts. */
    bool leadsTo (const Header& b, const Header& h, int fixedBlock, juce::int64& start) noexcept
    {
        if (b.variable != h.variable)
            return false;

        if (h.variable)
        {
            start = h.number;
            return b.number + b.block == h.number;
        }

        const auto block = fixedBlock > 0 ? fixedBlock : b.block;
        start = h.number * block;
        return b.number + 1 == h.number && b.block == block;
    }
}

juce::int64 FlacFrames::endOfLastFrame (const uint8_t* bytes, size_t size, int fixedBlock) noexcept
{
    const auto headers = headersIn (bytes, size);

    // Bytes inside a frame can pass for a header: the last one counts when one before it
    // leads up to it.
    for (auto last = headers.size(); last-- > 1;)
    {
        juce::int64 start = 0;

        for (auto before = last; before-- > 0;)
            if (leadsTo (headers[before], headers[last], fixedBlock, start))
                return start + headers[last].block;
    }

    return -1;
}

juce::int64 FlacFrames::startOfFirstFrame (const uint8_t* bytes, size_t size, int fixedBlock) noexcept
{
    const auto headers = headersIn (bytes, size);

    // The first that leads to one after it.
    for (size_t first = 0; first + 1 < headers.size(); ++first)
    {
        juce::int64 start = 0;

        for (auto after = first + 1; after < headers.size(); ++after)
            if (leadsTo (headers[first], headers[after], fixedBlock, start))
                return headers[first].variable ? headers[first].number
                                               : headers[first].number * (fixedBlock > 0 ? fixedBlock : headers[first].block);
    }

    return -1;
}
