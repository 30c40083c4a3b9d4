#include "reference/ogg/OggPageReader.h"

#include <ogg/ogg.h>

#include <cstring>

OggPageReader::OggPageReader (juce::InputStream& source, juce::int64 firstByte)
    : stream (source), position (firstByte)
{
}

bool OggPageReader::next()
{
    for (;;)
    {
        // The pages are read straight from the file, past the decoder library's reads: a
        // thread asked to stop reads no further, here or in a long stretch without pages.
        if (juce::Thread::currentThreadShouldExit())
            return false;

        if (readPage())
        {
            position += (juce::int64) page.size();
            return true;
        }

        if (! findCapture (position + 1))
            return false;
    }
}

bool OggPageReader::readPage()
{
    page.resize (OggPage::headerSize);

    if (! stream.setPosition (position) || stream.read (page.data(), OggPage::headerSize) != OggPage::headerSize
        || ! OggPage::isHeader (page.data()))
        return false;

    const auto segmentCount = OggPage::segments (page.data());
    page.resize ((size_t) (OggPage::headerSize + segmentCount));

    if (stream.read (page.data() + OggPage::headerSize, segmentCount) != segmentCount)
        return false;

    int size = 0;

    for (int i = 0; i < segmentCount; ++i)
        size += page[(size_t) (OggPage::headerSize + i)];

    page.resize (page.size() + (size_t) size);

    if (stream.read (page.data() + OggPage::headerSize + segmentCount, size) != size)
        return false;

    // libogg writes the checksum it computes into the header: the one stated is kept apart.
    const auto stated = juce::ByteOrder::littleEndianInt (page.data() + 22);
    ogg_page checked { page.data(), OggPage::headerSize + segmentCount, page.data() + OggPage::headerSize + segmentCount, size };
    ogg_page_checksum_set (&checked);
    return juce::ByteOrder::littleEndianInt (page.data() + 22) == stated;
}

bool OggPageReader::findCapture (juce::int64 from)
{
    juce::uint8 block[4096];

    for (auto start = from;;)
    {
        if (! stream.setPosition (start) || juce::Thread::currentThreadShouldExit())
            return false;

        const auto got = stream.read (block, (int) sizeof (block));

        if (got < 4)
            return false;

        for (int i = 0; i + 4 <= got; ++i)
        {
            if (std::memcmp (block + i, "OggS", 4) == 0)
            {
                position = start + i;
                return true;
            }
        }

        // A pattern may straddle two blocks.
        start += got - 3;
    }
}
