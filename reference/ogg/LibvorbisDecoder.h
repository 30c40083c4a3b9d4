#pragma once

#include "reference/ogg/LibvorbisTrim.h"

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavutil/rational.h>
}

#include <memory>

struct AVFrame;
struct AVPacket;

/** A Vorbis stream decoded by libvorbis, the format's reference decoder, in the shape of an
    FFmpeg decoder: packets in as the demuxer or the page reader gives them, frames of float
    planes out, at most one right after each packet, in the channel layout and order FFmpeg's
    own Vorbis decoder gives.

    The stream's three headers come from the demuxer's extra data. A chained file's later link
    sends its headers as packets: the identification header starts the link afresh, and the
    link's first audio packet, whose block overlaps nothing before it, gives no samples, as the
    stream's first does.

    Nothing here touches a setting of the process: a plug-in shares it with its host. */
class LibvorbisDecoder
{
public:
    /** How a packet's samples are cut. */
    enum class Trim
    {
        byPagePositions,   // as libvorbis cuts them by the positions of their pages (LibvorbisTrim)
        asTheDemuxerAsks   // as FFmpeg's decoders cut them by what the demuxer asks in the packet
    };

    /** `timeBase`: the packets' stamps, which the frames' stamps follow. */
    LibvorbisDecoder (Trim trim, AVRational timeBase);
    ~LibvorbisDecoder();

    /** Takes the identification, comment and setup headers, laced one after another as
        FFmpeg's Ogg demuxer gives them. False when they are not three headers libvorbis takes. */
    bool open (const uint8_t* extraData, int size);

    /** As avcodec_send_packet: 0 when taken; AVERROR_INVALIDDATA for a packet libvorbis
        refuses, which changes nothing; AVERROR (EAGAIN) while a frame waits. Null ends the
        stream. With Trim::byPagePositions, `granule` is the packet's page's position when it
        is the last packet to end on that page (else -1), `endsStream` when that page ends the
        stream, `countLost` when the pages' numbers skipped one since the last such position. */
    int send (const AVPacket* packet, juce::int64 granule = -1, bool endsStream = false, bool countLost = false);

    /** As avcodec_receive_frame: 0 with the frame the packet last sent gave, AVERROR (EAGAIN)
        when it gave none, AVERROR_EOF once the stream has ended. */
    int receive (AVFrame& frame);

private:
    /** Takes a header packet: an identification header starts a link afresh. False when refused. */
    bool takeHeader (const uint8_t* data, int size);

    /** Decodes an audio packet; false when refused. */
    bool takeAudio (const uint8_t* data, int size);

    /** Which of the `held` samples libvorbis gave for the packet just decoded make its frame:
        cut by its page's position, or by the demuxer's `padding` at its end and what is left
        to skip. */
    void cut (juce::int64 held, juce::int64 granule, bool endsStream, bool countLost, juce::int64 padding);

    struct Link;

    Trim trim;
    AVRational timeBase;
    std::unique_ptr<Link> link;        // null until a link's headers are taken, and after a refused one
    juce::int64 packetNumber = 0;
    bool ended = false;

    // Of the samples libvorbis holds for the packet last sent: those given as a frame.
    int front = 0, count = 0;
    int64_t stamp = 0;

    LibvorbisTrim pageTrim;
    juce::int64 skip = 0;              // asked of the decoder by the demuxer, left to drop

    JUCE_DECLARE_NON_COPYABLE (LibvorbisDecoder)
};
