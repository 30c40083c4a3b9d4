#pragma once

#include "reference/ogg/OggPage.h"

#include <vector>

/** The pages of an Ogg stream one after another from a byte position, as a decoder takes them
    in: bytes that are no whole page with a matching checksum (a damaged page, or anything
    between pages) are passed over up to the next capture pattern. */
class OggPageReader
{
public:
    OggPageReader (juce::InputStream& stream, juce::int64 firstByte);

    /** Reads the next page; false at the end of the stream. */
    bool next();

    const juce::uint8* header() const noexcept { return page.data(); }
    int segments() const noexcept              { return OggPage::segments (page.data()); }
    const juce::uint8* lacing() const noexcept { return page.data() + OggPage::headerSize; }
    const juce::uint8* body() const noexcept   { return lacing() + segments(); }
    int bodySize() const noexcept              { return (int) page.size() - OggPage::headerSize - segments(); }

    /** The byte after the page. */
    juce::int64 end() const noexcept { return position; }

private:
    bool readPage();
    bool findCapture (juce::int64 from);

    juce::InputStream& stream;
    juce::int64 position;
    std::vector<juce::uint8> page;
};
