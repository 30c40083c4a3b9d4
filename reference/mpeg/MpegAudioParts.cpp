#include "reference/mpeg/MpegAudioParts.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <limits>
#include <memory>

bool MpegAudioParts::readHeader (const uint8_t* data, int size, Header& header)
{
    // The decoder passes over zero bytes before the header.
    while (size > 0 && *data == 0)
    {
        ++data;
        --size;
    }

    if (size < 4)
        return false;

    const auto word = (uint32_t) data[0] << 24 | (uint32_t) data[1] << 16 | (uint32_t) data[2] << 8 | (uint32_t) data[3];
    const auto version = (word >> 19) & 3;       // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const auto layer = 4 - (int) ((word >> 17) & 3);
    const auto bitRate = (word >> 12) & 15;
    const auto rateIndex = (word >> 10) & 3;

    // No frame sync (an ID3 tag), a reserved field, or a free bit rate, which the decoder refuses.
    if ((word & 0xffe00000) != 0xffe00000 || version == 1 || layer == 4 || bitRate == 0 || bitRate == 15 || rateIndex == 3)
        return false;

    constexpr int mpeg1Rates[] = { 44100, 48000, 32000 };
    header.rate = mpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    header.channels = ((word >> 6) & 3) == 3 ? 1 : 2;
    header.samples = layer == 1 ? 384 : (layer == 3 && version != 3 ? 576 : 1152);
    return true;
}

namespace
{
    bool sameShape (const MpegAudioParts::Header& a, const MpegAudioParts::Header& b) noexcept
    {
        return a.rate == b.rate && a.channels == b.channels && a.samples == b.samples;
    }
}

MpegAudioParts MpegAudioParts::scan (AVFormatContext& container, int streamIndex)
{
    MpegAudioParts result;
    auto& parts = result.parts;
    auto& anchors = result.anchors;
    const auto timeBase = container.streams[streamIndex]->time_base;
    auto timed = timeBase.num == 1 && timeBase.den > 0;

    std::unique_ptr<AVPacket, void (*) (AVPacket*)> packet (av_packet_alloc(), [] (AVPacket* p) { av_packet_free (&p); });
    juce::int64 skip = 0;   // still to be skipped at the start, as the decoder skips it
    juce::int64 lastTick = std::numeric_limits<juce::int64>::min();

    struct Frame
    {
        Header header;
        juce::int64 count = 0;     // samples decoded of it
        juce::int64 pts = AV_NOPTS_VALUE;
        juce::int64 dropped = 0;   // skipped at its start
        juce::int64 position = -1;
    };

    Header last;              // of the frame counted last
    Frame odd;                // of another shape than the frame before, until the next tells what it is
    bool held = false;
    juce::int64 packetsAfterOdd = 0;

    const auto take = [&] (const Frame& frame)
    {
        const auto& header = frame.header;
        const auto newPart = parts.empty() || parts.back().rate != header.rate || parts.back().channels != header.channels;

        if (newPart)
            parts.push_back ({ header.rate, header.channels });

        auto& part = parts.back();
        timed = timed && frame.pts != AV_NOPTS_VALUE && timeBase.den % header.rate == 0;

        if (timed)
        {
            // The decoder moves a frame's stamp past what it skips of it.
            const auto perSample = timeBase.den / header.rate;
            const auto tick = frame.pts + frame.dropped * perSample;
            timed = tick > lastTick;
            lastTick = tick;

            if (newPart || anchors.back().tick + (part.samples - anchors.back().sample) * perSample != tick)
            {
                anchors.push_back ({ tick, (int) parts.size() - 1, part.samples });
                part.steadyTick = tick;
            }

            part.lastFrameTick = tick;
        }

        part.samples += frame.count;
        last = header;
    };

    // A stray's place, in samples of the frames around it: up to the next frame's stamp, but
    // no more than a frame for each packet up to it (what a damaged size cut off comes with
    // the frame after it); without stamps, its own frame's.
    const auto placeOfStray = [&] (const Frame& next)
    {
        const auto own = (juce::int64) last.samples;

        if (! timed || odd.pts == AV_NOPTS_VALUE || next.pts == AV_NOPTS_VALUE)
            return own;

        const auto perSample = timeBase.den / last.rate;
        const auto gap = next.pts + next.dropped * perSample - odd.pts;
        return gap > 0 && gap % perSample == 0 ? std::min (gap / perSample, packetsAfterOdd * own) : own;
    };

    while (packet != nullptr && av_read_frame (&container, packet.get()) >= 0)
    {
        Header header;
        const auto ours = packet->stream_index == streamIndex && readHeader (packet->data, packet->size, header);
        size_t sideSize = 0;
        const auto* side = av_packet_get_side_data (packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &sideSize);
        const auto pts = packet->pts;
        const auto position = packet->pos;
        juce::int64 count = header.samples, padding = 0;

        if (held && packet->stream_index == streamIndex)
            ++packetsAfterOdd;

        // The decoder takes a packet's skip in place of what it still had to skip.
        if (ours && side != nullptr && sideSize >= 8)
        {
            skip = (juce::int64) juce::ByteOrder::littleEndianInt (side);
            padding = (juce::int64) juce::ByteOrder::littleEndianInt (side + 4);
        }

        av_packet_unref (packet.get());

        if (! ours)
            continue;

        if (skip >= count)
        {
            skip -= count;
            continue;
        }

        const auto dropped = skip;
        count -= skip;
        skip = 0;

        // Padding the frame has not room for is not dropped at all.
        if (padding <= count)
            count -= padding;

        if (count <= 0)
            continue;

        const Frame frame { header, count, pts, dropped, position };

        // A lone frame between frames of one shape is a damaged header: it keeps its place in
        // their part, and the decoder never gets it.
        if (std::exchange (held, false))
        {
            if (sameShape (header, last) && odd.position >= 0)
            {
                const auto place = placeOfStray (frame);
                result.strays.add (odd.position, place);
                parts.back().samples += place;
            }
            else
            {
                take (odd);
            }
        }

        if (! parts.empty() && ! sameShape (header, last))
        {
            odd = frame;
            held = true;
            packetsAfterOdd = 0;
            continue;
        }

        take (frame);
    }

    if (held)
        take (odd);

    for (const auto& part : parts)
    {
        result.rate = std::max (result.rate, part.rate);
        result.channels = std::max (result.channels, part.channels);
    }

    juce::int64 start = 0;

    for (auto& part : parts)
    {
        part.start = start;
        part.length = lengthAt (part.samples, part.rate, result.rate);
        start += part.length;
    }

    result.ticksPerSecond = timed ? timeBase.den : 0;
    return result;
}

juce::int64 MpegAudioParts::lengthAt (juce::int64 samples, int rate, int wholeRate) noexcept
{
    return rate > 0 ? (samples * wholeRate + rate - 1) / rate : 0;
}

bool MpegAudioParts::differInShape() const noexcept
{
    return std::any_of (parts.begin(), parts.end(), [this] (const Part& part)
    {
        return part.rate != rate || part.channels != channels;
    });
}

int MpegAudioParts::partAt (juce::int64 sample) const noexcept
{
    if (sample < 0 || sample >= getLength())
        return -1;

    const auto after = std::upper_bound (parts.begin(), parts.end(), sample,
                                         [] (juce::int64 s, const Part& part) { return s < part.start; });
    return (int) (after - parts.begin()) - 1;
}

MpegAudioParts::Place MpegAudioParts::placeOf (juce::int64 tick) const noexcept
{
    if (ticksPerSecond <= 0)
        return {};

    const auto after = anchorAfter (tick);

    if (after == anchors.begin())
        return {};

    const auto& anchor = *(after - 1);
    const auto perSample = ticksPerSampleOf (anchor.part);
    const auto offset = tick - anchor.tick;
    const auto sample = anchor.sample + offset / perSample;
    const auto end = after != anchors.end() && after->part == anchor.part ? after->sample
                                                                          : parts[(size_t) anchor.part].samples;

    if (offset % perSample != 0 || sample >= end)
        return {};

    return { anchor.part, sample };
}

int MpegAudioParts::partAtTick (juce::int64 tick) const noexcept
{
    const auto after = anchorAfter (tick);
    return after == anchors.begin() ? -1 : (after - 1)->part;
}

juce::int64 MpegAudioParts::tickOf (int part, juce::int64 sample) const noexcept
{
    const auto after = std::upper_bound (anchors.begin(), anchors.end(), Place { part, sample },
                                         [] (const Place& place, const Anchor& anchor)
                                         {
                                             return place.part < anchor.part || (place.part == anchor.part && place.sample < anchor.sample);
                                         });
    const auto& anchor = *(after - 1);
    return anchor.tick + (sample - anchor.sample) * ticksPerSampleOf (part);
}

juce::int64 MpegAudioParts::ticksPerSample() const noexcept
{
    return rate > 0 ? ticksPerSecond / rate : 0;
}

std::vector<MpegAudioParts::Anchor>::const_iterator MpegAudioParts::anchorAfter (juce::int64 tick) const noexcept
{
    return std::upper_bound (anchors.begin(), anchors.end(), tick,
                             [] (juce::int64 t, const Anchor& anchor) { return t < anchor.tick; });
}

juce::int64 MpegAudioParts::ticksPerSampleOf (int part) const noexcept
{
    return ticksPerSecond / parts[(size_t) part].rate;
}
