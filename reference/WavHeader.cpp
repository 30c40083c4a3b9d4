/*
 * Reads the format fields of a RIFF, RF64 or BW64 WAVE file by walking its chunks, and checks that
 * they describe one sample layout. read looks for the first format chunk and a data chunk, has
 * readFormat fill the fields, and puts the stream back where it was. agreesWithItself then
 * compares the fields.
 */
#include "reference/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Caps the chunks visited, so damaged sizes cannot keep the walk going through a long file.
    constexpr int mostChunks = 256;

    constexpr int extensibleTag = 0xfffe;

    bool is (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }
}

std::optional<WavHeader> WavHeader::read (juce::InputStream& stream)
{
    const auto position = stream.getPosition();
    std::optional<WavHeader> header;
    char id[4] = {};

    if (stream.setPosition (0) && stream.read (id, 4) == 4 && (is (id, "RIFF") || is (id, "RF64") || is (id, "BW64")))
    {
        stream.skipNextBytes (4);

        if (stream.read (id, 4) == 4 && is (id, "WAVE"))
        {
            WavHeader found;
            bool format = false, data = false;

            for (int chunk = 0; chunk < mostChunks && ! (format && data) && stream.read (id, 4) == 4; ++chunk)
            {
                const auto size = (juce::uint32) stream.readInt();
                const auto body = stream.getPosition();

                if (is (id, "fmt ") && ! format)
                {
                    found.readFormat (stream, size);
                    format = true;
                }
                else if (is (id, "data"))
                {
                    // A data size never written (0, or RF64's placeholder) leaves nothing to step over.
                    data = true;
                    break;
                }

                // Chunk bodies are padded to an even length: a size of 17 steps over 18 bytes.
                if (! stream.setPosition (body + size + (size & 1)))
                    break;
            }

            if (format && data)
                header = found;
        }
    }

    stream.setPosition (position);
    return header;
}

void WavHeader::readFormat (juce::InputStream& stream, juce::uint32 size)
{
    formatBytes = (int) std::min (size, (juce::uint32) 0xffff);
    const auto tag = (int) (juce::uint16) stream.readShort();
    channels = (juce::uint16) stream.readShort();
    stream.skipNextBytes (8);   // rate and bytes per second
    blockAlign = (juce::uint16) stream.readShort();
    bits = size >= 16 ? (juce::uint16) stream.readShort() : 0;

    // The valid-bits field exists only in an extensible chunk of 40 bytes or more. Elsewhere it
    // stays 0, which never exceeds bits.
    if (tag != extensibleTag || size < 40)
        return;

    stream.skipNextBytes (2);   // the extension's size
    validBits = (juce::uint16) stream.readShort();
}

bool WavHeader::agreesWithItself() const noexcept
{
    if (formatBytes < 16 || channels == 0 || bits == 0)
        return false;

    // For 2 channels of 24 bits a block is 2 × 3 = 6 bytes; a depth of 12 bits rounds up to 2
    // bytes per sample.
    return blockAlign == channels * ((bits + 7) / 8) && validBits <= bits;
}
