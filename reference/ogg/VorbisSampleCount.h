#pragma once

#include "reference/ogg/LibvorbisTrim.h"
#include "reference/ogg/OggPacketAssembler.h"

#include <vorbis/codec.h>

/** The samples a Vorbis stream decodes to, counted from its packets' block sizes without
    decoding them: libvorbis reads the block size of each packet by its headers, the first
    packet primes the decoder, each later one gives a quarter of its own and the previous
    block, and the pages' positions trim them as libvorbis trims them. */
class VorbisSampleCount
{
public:
    // Identification, comment and setup come before the audio packets.
    static constexpr int headerPackets = 3;

    VorbisSampleCount();
    ~VorbisSampleCount();

    /** The stream's next packet, its three headers first. */
    void add (const OggPacketAssembler::Packet& packet);

    /** The samples of the packets added; -1 when the headers are no Vorbis headers. */
    juce::int64 samples() const noexcept { return headersRefused ? -1 : total; }

private:
    vorbis_info info;
    vorbis_comment comment;
    int headers = 0;
    bool headersRefused = false;
    long previousBlock = -1;
    LibvorbisTrim trim;
    juce::int64 total = 0;

    JUCE_DECLARE_NON_COPYABLE (VorbisSampleCount)
};
