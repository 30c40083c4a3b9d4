#include "reference/ogg/LibvorbisDecoder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

namespace
{
    /** FFmpeg's Vorbis decoder's layout of 1 to 8 channels, and the Vorbis channel each of its
        planes takes: Vorbis puts the centre between left and right and the LFE last. */
    struct Layout
    {
        uint64_t mask;
        int vorbisChannel[8];
    };

    const Layout layouts[] = {
        { AV_CH_LAYOUT_MONO,         { 0 } },
        { AV_CH_LAYOUT_STEREO,       { 0, 1 } },
        { AV_CH_LAYOUT_SURROUND,     { 0, 2, 1 } },
        { AV_CH_LAYOUT_QUAD,         { 0, 1, 2, 3 } },
        { AV_CH_LAYOUT_5POINT0_BACK, { 0, 2, 1, 3, 4 } },
        { AV_CH_LAYOUT_5POINT1_BACK, { 0, 2, 1, 5, 3, 4 } },
        { AV_CH_LAYOUT_6POINT1,      { 0, 2, 1, 6, 5, 3, 4 } },
        { AV_CH_LAYOUT_7POINT1,      { 0, 2, 1, 7, 5, 6, 3, 4 } },
    };

    /** The header's kind (1 identification, 3 comment, 5 setup), or 0 for a packet that is none. */
    int headerKind (const uint8_t* data, int size)
    {
        const auto kind = size >= 7 ? data[0] : 0;
        return (kind == 1 || kind == 3 || kind == 5) && std::memcmp (data + 1, "vorbis", 6) == 0 ? kind : 0;
    }
}

//==============================================================================
struct LibvorbisDecoder::Link
{
    Link()
    {
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~Link()
    {
        if (decoding)
        {
            vorbis_block_clear (&block);
            vorbis_dsp_clear (&dsp);
        }

        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
    }

    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    int headers = 0;
    bool decoding = false;       // all three headers taken
    int samplesHeld = 0;         // given by libvorbis for the packet last sent, not yet read out

    JUCE_DECLARE_NON_COPYABLE (Link)
};

//==============================================================================
LibvorbisDecoder::LibvorbisDecoder (Trim trimming, AVRational packetTimeBase)
    : trim (trimming), timeBase (packetTimeBase)
{
}

LibvorbisDecoder::~LibvorbisDecoder() = default;

bool LibvorbisDecoder::open (const uint8_t* extraData, int size)
{
    // Xiph lacing: the count of packets less one, the sizes of all but the last in runs of
    // bytes ending below 255, then the packets.
    if (extraData == nullptr || size < 1 || extraData[0] != 2)
        return false;

    int position = 1;
    juce::int64 sizes[3] = {};

    for (int i = 0; i < 2; ++i)
    {
        for (; position < size && extraData[position] == 255; ++position)
            sizes[i] += 255;

        if (position >= size)
            return false;

        sizes[i] += extraData[position++];
    }

    sizes[2] = size - position - sizes[0] - sizes[1];

    if (sizes[2] <= 0)
        return false;

    for (const auto headerSize : sizes)
    {
        if (! takeHeader (extraData + position, (int) headerSize))
            return false;

        position += (int) headerSize;
    }

    return link != nullptr && link->decoding;
}

int LibvorbisDecoder::send (const AVPacket* packet, juce::int64 granule, bool endsStream, bool countLost)
{
    if (ended)
        return AVERROR_EOF;

    if (count > 0)
        return AVERROR (EAGAIN);

    if (packet == nullptr || (packet->data == nullptr && packet->size == 0))
    {
        ended = true;
        return 0;
    }

    // The demuxer asks FFmpeg's decoders to drop samples at a stream's start or end.
    juce::int64 padding = 0;

    if (trim == Trim::asTheDemuxerAsks)
    {
        size_t sideSize = 0;

        if (const auto* side = av_packet_get_side_data (packet, AV_PKT_DATA_SKIP_SAMPLES, &sideSize); side != nullptr && sideSize >= 10)
        {
            skip = std::max ((juce::int64) 0, (juce::int64) (int32_t) juce::ByteOrder::littleEndianInt (side));
            padding = (juce::int64) juce::ByteOrder::littleEndianInt (side + 4);
        }
    }

    stamp = packet->pts;
    ++packetNumber;

    if (packet->data == nullptr || packet->size <= 0)
        return AVERROR_INVALIDDATA;

    if (headerKind (packet->data, packet->size) != 0)
        return takeHeader (packet->data, packet->size) ? 0 : AVERROR_INVALIDDATA;

    if (! takeAudio (packet->data, packet->size))
        return AVERROR_INVALIDDATA;

    cut (link->samplesHeld, granule, endsStream, countLost, padding);

    if (count == 0)
    {
        vorbis_synthesis_read (&link->dsp, link->samplesHeld);
        link->samplesHeld = 0;
    }

    return 0;
}

int LibvorbisDecoder::receive (AVFrame& frame)
{
    if (count == 0)
        return ended ? AVERROR_EOF : AVERROR (EAGAIN);

    const auto channels = link->info.channels;
    const auto samples = std::exchange (count, 0);
    float** pcm = nullptr;
    vorbis_synthesis_pcmout (&link->dsp, &pcm);

    av_frame_unref (&frame);
    frame.format = AV_SAMPLE_FMT_FLTP;
    frame.sample_rate = (int) link->info.rate;
    frame.nb_samples = samples;
    frame.pts = stamp;

    // More than eight channels have no layout in FFmpeg's decoder: they stay in Vorbis order.
    const auto* layout = channels <= (int) std::size (layouts) ? &layouts[channels - 1] : nullptr;

    if (layout != nullptr)
    {
        av_channel_layout_from_mask (&frame.ch_layout, layout->mask);
    }
    else
    {
        frame.ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        frame.ch_layout.nb_channels = channels;
    }

    const auto allocated = av_frame_get_buffer (&frame, 0);

    if (allocated >= 0)
        for (int c = 0; c < channels; ++c)
            std::memcpy (frame.extended_data[c], pcm[layout != nullptr ? layout->vorbisChannel[c] : c] + front,
                         (size_t) samples * sizeof (float));

    vorbis_synthesis_read (&link->dsp, std::exchange (link->samplesHeld, 0));

    if (allocated < 0)
    {
        av_frame_unref (&frame);
        return allocated;
    }

    return 0;
}

bool LibvorbisDecoder::takeHeader (const uint8_t* data, int size)
{
    const auto kind = headerKind (data, size);

    // An identification header starts a link; a comment where none is awaited is passed over,
    // as FFmpeg's decoder passes every comment over.
    if (kind == 1)
        link = std::make_unique<Link>();
    else if (link == nullptr || link->decoding || (kind == 3) != (link->headers == 1))
        return kind == 3;

    ogg_packet header {};
    header.packet = const_cast<unsigned char*> (data);
    header.bytes = size;
    header.b_o_s = kind == 1 ? 1 : 0;
    header.granulepos = -1;
    header.packetno = link->headers++;

    if (vorbis_synthesis_headerin (&link->info, &link->comment, &header) != 0)
    {
        link.reset();
        return false;
    }

    if (kind != 5)
        return true;

    if (vorbis_synthesis_init (&link->dsp, &link->info) != 0)
    {
        link.reset();
        return false;
    }

    vorbis_block_init (&link->dsp, &link->block);
    link->decoding = true;
    return true;
}

bool LibvorbisDecoder::takeAudio (const uint8_t* data, int size)
{
    if (link == nullptr || ! link->decoding)
        return false;

    // Positions are left out: the trim is this class's own, by the pages or by the demuxer.
    ogg_packet audio {};
    audio.packet = const_cast<unsigned char*> (data);
    audio.bytes = size;
    audio.granulepos = -1;
    audio.packetno = packetNumber;

    if (vorbis_synthesis (&link->block, &audio) != 0 || vorbis_synthesis_blockin (&link->dsp, &link->block) != 0)
        return false;

    float** pcm = nullptr;
    link->samplesHeld = std::max (0, vorbis_synthesis_pcmout (&link->dsp, &pcm));
    return true;
}

void LibvorbisDecoder::cut (juce::int64 held, juce::int64 granule, bool endsStream, bool countLost, juce::int64 padding)
{
    front = 0;
    count = 0;

    if (held <= 0)
        return;

    if (trim == Trim::byPagePositions)
    {
        const auto [first, last] = pageTrim.next (held, granule, granule >= 0 && endsStream, granule >= 0 && countLost);
        front = (int) first;
        count = (int) std::max ((juce::int64) 0, held - first - last);
        return;
    }

    // As FFmpeg's decoders drop what the demuxer asks: from the start, across frames, and
    // then the padding at the end of this packet's, when it holds no more.
    auto kept = held;

    if (skip > 0)
    {
        if (kept <= skip)
        {
            skip -= kept;
            return;
        }

        front = (int) skip;
        kept -= skip;

        if (timeBase.num > 0 && link->info.rate > 0 && stamp != AV_NOPTS_VALUE)
            stamp += av_rescale_q (skip, AVRational { 1, (int) link->info.rate }, timeBase);

        skip = 0;
    }

    if (padding > 0 && padding <= kept)
        kept -= padding;

    count = (int) kept;
}
