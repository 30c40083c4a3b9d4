#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Edits of an Ogg file's pages in memory, as streaming captures, damage and crafted files
    leave them. The checksum is computed here from its definition, apart from the reader's. */
namespace oggtest
{
    constexpr size_t headerSize = 27;

    inline size_t pageSize (const juce::MemoryBlock& data, size_t start)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data.getData()) + start;
        size_t size = headerSize + bytes[26];

        for (int i = 0; i < bytes[26]; ++i)
            size += bytes[headerSize + (size_t) i];

        return size;
    }

    /** Where each page starts, for a file of whole pages. */
    inline std::vector<size_t> pageStarts (const juce::MemoryBlock& data)
    {
        std::vector<size_t> starts;

        for (size_t start = 0; start + headerSize <= data.getSize(); start += pageSize (data, start))
            starts.push_back (start);

        return starts;
    }

    /** Where the page that ends the stream's third packet ends: behind it lie the Vorbis
        headers (identification, comment, setup), which encoders put on pages of their own. */
    inline size_t endOfHeaders (const juce::MemoryBlock& data)
    {
        int packets = 0;

        for (const auto start : pageStarts (data))
        {
            const auto* bytes = static_cast<const juce::uint8*> (data.getData()) + start;

            for (int i = 0; i < bytes[26]; ++i)
                packets += bytes[headerSize + (size_t) i] < 255 ? 1 : 0;

            if (packets >= 3)
                return start + pageSize (data, start);
        }

        return 0;
    }

    /** The page's CRC-32 (polynomial 0x04c11db7, most significant bit first, starting at 0),
        taken with its checksum field as zeros. */
    inline juce::uint32 checksumOf (const juce::MemoryBlock& data, size_t start)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data.getData()) + start;
        const auto size = pageSize (data, start);
        juce::uint32 crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= (juce::uint32) (i >= 22 && i < 26 ? 0 : bytes[i]) << 24;

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        return crc;
    }

    inline void setChecksum (juce::MemoryBlock& data, size_t start)
    {
        const auto crc = checksumOf (data, start);

        for (size_t i = 0; i < 4; ++i)
            data[start + 22 + i] = (char) ((crc >> (8 * i)) & 0xff);
    }

    inline juce::int64 granuleOf (const juce::MemoryBlock& data, size_t start)
    {
        return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (data.getData()) + start + 6);
    }

    /** Gives the page another granule position, with its checksum to match. */
    inline void setGranule (juce::MemoryBlock& data, size_t start, juce::int64 granule)
    {
        for (size_t i = 0; i < 8; ++i)
            data[start + 6 + i] = (char) (((juce::uint64) granule >> (8 * i)) & 0xff);

        setChecksum (data, start);
    }

    /** Changes the page's header fields through `change`, given its header's bytes, with its
        checksum to match: a page whose fields were rewritten, and which a checksum cannot tell. */
    inline void rewriteHeader (juce::MemoryBlock& data, size_t start, const std::function<void (juce::uint8*)>& change)
    {
        change (static_cast<juce::uint8*> (data.getData()) + start);
        setChecksum (data, start);
    }

    /** Moves every position after the headers' (those above 0) by `offset`: a recording of a
        running stream, whose positions count from where the stream began. */
    inline void shiftGranules (juce::MemoryBlock& data, juce::int64 offset)
    {
        for (const auto start : pageStarts (data))
            if (const auto granule = granuleOf (data, start); granule > 0)
                setGranule (data, start, granule + offset);
    }

    /** The page's first packet is of 255 bytes or more, and begins on it. */
    inline bool beginsALongPacket (const juce::MemoryBlock& data, size_t start)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data.getData()) + start;
        return (bytes[5] & 1) == 0 && bytes[26] > 1 && bytes[headerSize] == 255;
    }

    /** Splits a page that begins a long packet after its first segment: a page on which no
        packet ends (position -1), and the rest going on with that packet. Later pages are
        numbered on. */
    inline void splitAfterFirstSegment (juce::MemoryBlock& data, size_t start)
    {
        const auto size = pageSize (data, start);
        const auto* page = static_cast<const juce::uint8*> (data.getData()) + start;
        const int segments = page[26];
        juce::MemoryOutputStream out;
        out.write (data.getData(), start);

        // The first segment alone, ending no packet.
        out.write (page, 26);
        out.writeByte (1);
        out.writeByte ((char) 255);
        out.write (page + headerSize + segments, 255);

        // The rest, going on with it.
        const auto second = (size_t) out.getPosition();
        out.write (page, 26);
        out.writeByte ((char) (segments - 1));
        out.write (page + headerSize + 1, (size_t) segments - 1);
        out.write (page + headerSize + segments + 255, size - headerSize - (size_t) segments - 255);
        out.write (static_cast<const char*> (data.getData()) + start + size, data.getSize() - start - size);
        data = out.getMemoryBlock();

        data[start + 5] = (char) (data[start + 5] & ~4);
        data[second + 5] = (char) (data[second + 5] | 1);

        for (size_t i = 0; i < 8; ++i)
            data[start + 6 + i] = (char) 0xff;

        for (const auto later : pageStarts (data))
        {
            if (later >= second)
            {
                auto* sequence = static_cast<juce::uint8*> (data.getData()) + later + 18;
                const auto number = juce::ByteOrder::littleEndianInt (sequence) + 1;

                for (size_t i = 0; i < 4; ++i)
                    sequence[i] = (juce::uint8) ((number >> (8 * i)) & 0xff);
            }

            if (later >= start)
                setChecksum (data, later);
        }
    }

    /** Changes one byte in the middle of the page's body, leaving its checksum as it was. */
    inline void damageBody (juce::MemoryBlock& data, size_t start)
    {
        const auto size = pageSize (data, start);
        const auto bodyStart = headerSize + (size_t) static_cast<const juce::uint8*> (data.getData())[start + 26];
        data[start + (bodyStart + size) / 2] = (char) (data[start + (bodyStart + size) / 2] ^ 0x5a);
    }
}
