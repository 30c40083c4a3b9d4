/*
 * Gives the first three packets to libvorbis as headers, then reads each later packet's block
 * size. The first audio packet only primes. Each one after adds a quarter of its own block and the
 * previous one, less what the trim cuts.
 */
#include "reference/ogg/VorbisSampleCount.h"

#include <algorithm>

VorbisSampleCount::VorbisSampleCount()
{
    vorbis_info_init (&info);
    vorbis_comment_init (&comment);
}

VorbisSampleCount::~VorbisSampleCount()
{
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
}

void VorbisSampleCount::add (const OggPacketAssembler::Packet& packet)
{
    ogg_packet bytes {};
    bytes.packet = const_cast<unsigned char*> (packet.data.data());
    bytes.bytes = (long) packet.data.size();
    bytes.b_o_s = headers == 0 ? 1 : 0;
    bytes.granulepos = -1;

    if (headers < headerPackets)
    {
        headersRefused = headersRefused || vorbis_synthesis_headerin (&info, &comment, &bytes) != 0;
        ++headers;
        return;
    }

    const auto block = headersRefused ? -1 : vorbis_packet_blocksize (&info, &bytes);

    // The decoder refuses what is no audio packet, and it changes nothing.
    if (block <= 0)
        return;

    if (previousBlock < 0)
    {
        previousBlock = block;
        return;
    }

    // A block of 256 after one of 2048 gives 512 + 64 = 576 samples.
    const auto count = (juce::int64) (previousBlock / 4 + block / 4);
    previousBlock = block;
    const auto cut = trim.next (count, packet.granule, packet.endsStream, packet.countLost);
    total += std::max ((juce::int64) 0, count - cut.front - cut.back);
}
