#include "reference/wav/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    constexpr int mostChunks = 256;

    constexpr int extensibleTag = 0xfffe;
    constexpr int msAdpcmTag = 0x0002;
    constexpr int imaAdpcmTag = 0x0011;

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
    tag = (juce::uint16) stream.readShort();
    channels = (juce::uint16) stream.readShort();
    stream.skipNextBytes (8);   // rate and bytes per second
    blockAlign = (juce::uint16) stream.readShort();
    bits = size >= 16 ? (juce::uint16) stream.readShort() : 0;

    if (size < 18)
        return;

    // The extension's size, within the chunk.
    const auto extensionBytes = std::min ((int) (juce::uint16) stream.readShort(), formatBytes - 18);

    if (tag == extensibleTag)
    {
        if (size < 40)
            return;

        extensible = true;
        validBits = (juce::uint16) stream.readShort();
        stream.skipNextBytes (4);   // the channel mask
        tag = (juce::uint16) stream.readShort();   // the subformat's first field
        return;
    }

    if (tag == imaAdpcmTag || tag == msAdpcmTag)
        readAdpcmExtension (stream, extensionBytes);
}

/** The samples per block. Microsoft ADPCM's extension goes on with a table of predictor pairs,
    which starts with the seven every writer puts there; its decoder uses those seven whatever
    the table says, so a damaged table changes nothing that is read. */
void WavHeader::readAdpcmExtension (juce::InputStream& stream, int extensionBytes)
{
    if (extensionBytes >= 2)
        samplesPerBlock = (juce::uint16) stream.readShort();
}

bool WavHeader::agreesWithItself() const noexcept
{
    if (formatBytes < 16 || channels == 0 || bits == 0)
        return false;

    if (tag == imaAdpcmTag || tag == msAdpcmTag)
        return adpcmAgrees();

    return blockAlign == channels * ((bits + 7) / 8) && validBits <= bits;
}

bool WavHeader::adpcmAgrees() const noexcept
{
    // FFmpeg takes an extensible header's samples per block for a sample size, and refuses
    // the stream; no writer puts ADPCM under that header.
    if (extensible || bits != 4)
        return false;

    // IMA: a 4-byte header a channel holds the first sample, and the channels' codes follow
    // in turns of 4 bytes (8 samples) each.
    if (tag == imaAdpcmTag)
    {
        const auto headers = 4 * channels;
        return blockAlign >= headers && (blockAlign - headers) % headers == 0
            && samplesPerBlock == (blockAlign - headers) * 8 / (4 * channels) + 1;
    }

    // Microsoft: a 7-byte header a channel holds the first two samples, and the codes
    // follow a sample of each channel at a time.
    const auto headers = 7 * channels;
    return blockAlign >= headers && (blockAlign - headers) * 8 % (4 * channels) == 0
        && samplesPerBlock == (blockAlign - headers) * 8 / (4 * channels) + 2;
}
