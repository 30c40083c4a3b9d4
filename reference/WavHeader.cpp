#include "reference/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    constexpr int mostChunks = 256;

    // The subformat of an extensible header is the tag of the plain header in the first 4
    // bytes of a GUID whose other 12 are one of these.
    constexpr unsigned char mediaSubtype[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    constexpr unsigned char ambisonicSubtype[12] = { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

    constexpr int extensibleTag = 0xfffe;

    bool is (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

    // Exponents of floats from 2^-64 up to 2: every sample of a float file but denormals and
    // peaks past +6 dBFS.
    bool hasFloatExponent (juce::uint32 word)
    {
        const auto exponent = (word >> 23) & 0xff;
        return exponent >= 127 - 64 && exponent <= 127;
    }
}

std::optional<WavHeader> WavHeader::read (juce::InputStream& stream)
{
    const auto position = stream.getPosition();
    std::optional<WavHeader> header;
    char id[4] = {};

    if (stream.setPosition (0) && stream.read (id, 4) == 4 && (is (id, "RIFF") || is (id, "RF64") || is (id, "BW64")))
    {
        const auto wide = ! is (id, "RIFF");
        stream.skipNextBytes (4);

        if (stream.read (id, 4) == 4 && is (id, "WAVE"))
        {
            WavHeader found;
            bool format = false, data = false;
            juce::int64 wideDataBytes = 0;

            for (int chunk = 0; chunk < mostChunks && ! (format && data) && stream.read (id, 4) == 4; ++chunk)
            {
                const auto size = (juce::uint32) stream.readInt();
                const auto body = stream.getPosition();

                if (wide && is (id, "ds64") && size >= 16)
                {
                    stream.skipNextBytes (8);
                    wideDataBytes = stream.readInt64();
                }
                else if (is (id, "fmt ") && ! format)
                {
                    found.readFormat (stream, size);
                    format = true;
                }
                else if (is (id, "data") && ! data)
                {
                    found.dataStart = body;
                    found.dataBytes = wide && size == 0xffffffffu ? std::max ((juce::int64) 0, wideDataBytes) : (juce::int64) size;
                    data = true;

                    // A data size never written leaves nothing to step over.
                    if (size == 0 || size == 0xffffffffu)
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
    const auto tag = (int) (juce::uint16) stream.readShort();
    channels = (juce::uint16) stream.readShort();
    stream.skipNextBytes (8);   // rate and bytes per second
    blockAlign = (juce::uint16) stream.readShort();
    bits = size >= 16 ? (juce::uint16) stream.readShort() : 0;

    // An extensible header names its kind in its subformat, below.
    kind = tag == extensibleTag ? 0 : tag;

    if (tag != extensibleTag || size < 40)
        return;

    stream.skipNextBytes (2);   // the extension's size
    validBits = (juce::uint16) stream.readShort();
    stream.skipNextBytes (4);   // the channel mask
    const auto subformat = (juce::uint32) stream.readInt();
    unsigned char base[12] = {};

    if (stream.read (base, 12) == 12
        && (std::memcmp (base, mediaSubtype, 12) == 0 || std::memcmp (base, ambisonicSubtype, 12) == 0))
        kind = (int) subformat;
}

bool WavHeader::agreesWithItself() const noexcept
{
    if (formatBytes < 16 || channels == 0 || bits == 0)
        return false;

    return blockAlign == channels * ((bits + 7) / 8) && validBits <= bits;
}

bool WavHeader::dataLooksLikeFloats (juce::InputStream& stream) const
{
    constexpr int places = 8;
    constexpr int bytesAtEach = 4096;
    constexpr int fewestWords = 64;

    const auto position = stream.getPosition();
    const auto total = stream.getTotalLength();
    const auto end = dataBytes > 0 ? std::min (total, dataStart + dataBytes) : total;
    const auto words = std::max ((juce::int64) 0, end - dataStart) / 4;
    std::vector<char> bytes (bytesAtEach);
    int nonZero = 0, floatLike = 0;

    for (int place = 0; place < places && words > 0; ++place)
    {
        const auto first = words * place / places;

        if (! stream.setPosition (dataStart + 4 * first))
            break;

        const auto read = stream.read (bytes.data(), (int) std::min ((juce::int64) bytesAtEach, 4 * (words - first)));

        for (int i = 0; i + 4 <= read; i += 4)
        {
            const auto word = juce::ByteOrder::littleEndianInt (bytes.data() + i);

            if (word != 0)
            {
                ++nonZero;
                floatLike += hasFloatExponent (word) ? 1 : 0;
            }
        }
    }

    stream.setPosition (position);
    return nonZero >= fewestWords && floatLike * 100 >= nonZero * 99;
}
