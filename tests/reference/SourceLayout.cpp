/*
 * Maps an undamaged test file by reading its bytes and asking ffprobe for the packets of its first
 * audio stream. SourceLayout::of turns the packets into units, merging packets that report the
 * same byte position, gives each unit a run of samples at the given rate, and only then picks
 * header fields by file extension, since the MP3 case needs the first unit's position. unitAt maps
 * a byte offset back to a unit index, with sentinels before the first unit and past the last.
 */
#include "reference/SourceLayout.h"
#include "reference/OggTestPages.h"

#include <algorithm>
#include <cstring>

namespace damagesweep
{
    namespace
    {
        juce::uint32 bigEndian32 (const juce::uint8* bytes)
        {
            return ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) | ((juce::uint32) bytes[2] << 8) | bytes[3];
        }

        juce::uint32 littleEndian32 (const juce::uint8* bytes)
        {
            return ((juce::uint32) bytes[3] << 24) | ((juce::uint32) bytes[2] << 16) | ((juce::uint32) bytes[1] << 8) | bytes[0];
        }

        using Fields = std::vector<juce::Range<juce::int64>>;

        /** A RIFF or IFF file's form header, the whole format chunk and the data chunk's header. */
        Fields chunkFields (const juce::MemoryBlock& data, bool bigEndian, const char* formatChunk, const char* dataChunk, int dataHeader)
        {
            const auto* bytes = static_cast<const juce::uint8*> (data.getData());
            const auto size = (juce::int64) data.getSize();
            // The first field is the 12-byte form header: form id, length and form type; chunks
            // follow it.
            Fields fields { { 0, 12 } };

            for (juce::int64 at = 12; at + 8 <= size;)
            {
                const auto length = (juce::int64) (bigEndian ? bigEndian32 (bytes + at + 4) : littleEndian32 (bytes + at + 4));

                if (std::memcmp (bytes + at, dataChunk, 4) == 0)
                {
                    // Only the data chunk's header is a field: 8 bytes for WAV, 16 for an AIFF
                    // SSND with its offset and block-size words. The walk stops here, so chunks
                    // after the audio are not visited.
                    fields.push_back ({ at, std::min (size, at + dataHeader) });
                    break;
                }

                if (std::memcmp (bytes + at, formatChunk, 4) == 0)
                    fields.push_back ({ at, std::min (size, at + 8 + length) });

                // Chunks are padded to even length: a 17-byte chunk moves the walk 8 + 17 + 1 = 26
                // bytes.
                at += 8 + length + (length & 1);
            }

            return fields;
        }

        /** The boxes of an MP4 file's index that tell its stream's shape, its timing and where
            its packets lie. */
        Fields mp4Fields (const juce::MemoryBlock& data)
        {
            const auto* bytes = static_cast<const juce::uint8*> (data.getData());
            const auto size = (juce::int64) data.getSize();
            const auto* end = bytes + size;
            // Boxes are found by byte search for their four-letter type, moov anywhere, then each
            // listed type from moov on; the first match is taken.
            const auto* moov = static_cast<const juce::uint8*> (memmem (bytes, (size_t) size, "moov", 4));
            Fields fields;

            if (moov == nullptr)
                return fields;

            for (const auto* box : { "mvhd", "tkhd", "elst", "mdhd", "stsd", "stts", "stsc", "stsz", "stco" })
            {
                const auto* found = static_cast<const juce::uint8*> (memmem (moov, (size_t) (end - moov), box, 4));

                // A box's big-endian size sits in the 4 bytes before its type, so the match needs
                // 4 bytes ahead of it; a size of 32 for a type at 1004 gives 1000..1032, clamped
                // to the file.
                if (found != nullptr && found - bytes >= 4)
                {
                    const auto start = (juce::int64) (found - bytes) - 4;
                    fields.push_back ({ start, std::min (size, start + (juce::int64) bigEndian32 (found - 4)) });
                }
            }

            return fields;
        }

        Fields headerFieldsOf (const juce::File& file, const juce::MemoryBlock& data, const std::vector<Unit>& units)
        {
            const auto size = (juce::int64) data.getSize();

            if (file.hasFileExtension ("wav"))
                return chunkFields (data, false, "fmt ", "data", 8);

            if (file.hasFileExtension ("aiff"))
                return chunkFields (data, true, "COMM", "SSND", 16);

            if (file.hasFileExtension ("m4a"))
                return mp4Fields (data);

            // 42 = 4 bytes of "fLaC", a 4-byte block header and the 34-byte STREAMINFO.
            if (file.hasFileExtension ("flac"))
                return { { 0, std::min (size, (juce::int64) 42) } };   // "fLaC" and STREAMINFO

            if (file.hasFileExtension ("ogg"))
            {
                Fields pages;
                const auto headers = (juce::int64) oggtest::endOfHeaders (data);

                for (const auto start : oggtest::pageStarts (data))
                    if ((juce::int64) start < headers)
                        pages.push_back ({ (juce::int64) start, (juce::int64) (start + oggtest::pageSize (data, start)) });

                return pages;
            }

            // MP3: the tags and the encoder's header frame before the first audio frame.
            if (! units.empty() && units.front().position > 0)
                return { { 0, units.front().position } };

            return {};
        }

        /** Each packet of the first audio stream: its place, its bytes and its length in seconds. */
        struct Packet
        {
            juce::int64 position = -1;
            juce::int64 size = 0;
            double seconds = 0.0;
        };

        std::vector<Packet> packetsOf (const juce::File& file)
        {
            juce::ChildProcess probe;
            std::vector<Packet> packets;

            // If the tool can't start, the list is empty and the layout gets no units.
            if (! probe.start ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pos,size,duration_time",
                                 "-of", "compact=p=0", file.getFullPathName() }, juce::ChildProcess::wantStdOut))
                return packets;

            for (const auto& line : juce::StringArray::fromLines (probe.readAllProcessOutput()))
            {
                Packet packet;

                for (const auto& field : juce::StringArray::fromTokens (line, "|", ""))
                {
                    const auto key = field.upToFirstOccurrenceOf ("=", false, false);
                    const auto value = field.fromFirstOccurrenceOf ("=", false, false);

                    // Compact lines read like pos=..|size=..|duration_time=..; a pos that is empty
                    // or not all digits leaves position at -1, and such packets are dropped below.
                    if (key == "pos" && value.containsOnly ("0123456789") && value.isNotEmpty())
                        packet.position = value.getLargeIntValue();
                    else if (key == "size")
                        packet.size = value.getLargeIntValue();
                    else if (key == "duration_time")
                        packet.seconds = value.getDoubleValue();
                }

                if (packet.position >= 0)
                    packets.push_back (packet);
            }

            return packets;
        }
    }

    SourceLayout SourceLayout::of (const juce::File& file, double rate)
    {
        SourceLayout layout;
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        layout.size = (juce::int64) data.getSize();
        juce::int64 sample = 0;

        // An Ogg page's packets all name the page's place: they make one unit.
        for (const auto& packet : packetsOf (file))
        {
            // 1152/44100 s at 44100 Hz rounds to 1152 samples.
            const auto samples = (juce::int64) std::llround (packet.seconds * rate);

            // Only a packet matching the previous unit's position merges into it, adding bytes and
            // samples.
            if (! layout.units.empty() && layout.units.back().position == packet.position)
            {
                layout.units.back().size += packet.size;
                layout.units.back().samples += samples;
            }
            else
            {
                layout.units.push_back ({ packet.position, packet.size, sample, samples });
            }

            sample += samples;
        }

        layout.headerFields = headerFieldsOf (file, data, layout.units);
        return layout;
    }

    int SourceLayout::unitAt (juce::int64 byte) const noexcept
    {
        // Compared with the first unit in list order, not the lowest position.
        if (units.empty() || byte < units.front().position)
            return -1;

        // Units lie in the order of their bytes, but for the parts of an appended file.
        int found = -1;

        // Picks the unit with the highest position not past the byte; among equal positions the
        // later index wins. With units at 100 and 150, byte 160 gives 1.
        for (size_t i = 0; i < units.size(); ++i)
            if (units[i].position <= byte && (found < 0 || units[i].position >= units[(size_t) found].position))
                found = (int) i;

        const auto& unit = units[(size_t) found];
        const auto last = std::max_element (units.begin(), units.end(), [] (const Unit& a, const Unit& b) { return a.position < b.position; });

        // Only the unit with the largest position reports past the end, a zero-size one counting
        // as 1 byte: with both units 50 bytes long, byte 200 gives 2, while a byte in a gap after
        // an earlier unit returns that unit.
        if (&unit == &*last && byte >= unit.position + std::max (unit.size, (juce::int64) 1))
            return (int) units.size();

        return found;
    }
}
