#include "reference/FrameTimeline.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace
{
    // Samples between the frames noted for jumps by their bytes.
    constexpr juce::int64 markSpacing = 1 << 15;
}

FrameTimeline::FrameTimeline (bool framesCarryOwnStamps, bool firstFrameIsZero) noexcept
    : ownStamps (framesCarryOwnStamps), numberedFromZero (firstFrameIsZero)
{
}

void FrameTimeline::startPass() noexcept
{
    startJump (0, 0);
    fromStart = true;
}

void FrameTimeline::startJump (juce::int64 target, juce::int64 from) noexcept
{
    fromStart = false;
    placed = false;
    jumpTarget = target;
    nextSample = from;
    lost = 0;
    refusedReach = 0;
    declaredSkips = 0;
    refusedPackets = 0;
    sentPacket = {};
    firstPacket = {};
    firstSent = false;
}

void FrameTimeline::sent (const Packet& packet) noexcept
{
    sentPacket = packet;

    if (! std::exchange (firstSent, true))
        firstPacket = packet;

    if (packet.holds == 0 && packet.duration > 0)
        declaredSkips += packet.duration;
}

void FrameTimeline::refused (juce::int64 holds) noexcept
{
    ++refusedPackets;
    lost += holds;

    // A frame that states its own place tells how far the damage reaches, once it is known
    // where the stamps start.
    if (ownStamps && originKnown && sentPacket.stamp != noStamp && sentPacket.stamp >= 0 && sentPacket.duration > 0)
        refusedReach = std::max (refusedReach, sampleOf (sentPacket.stamp) + sentPacket.duration);
}

void FrameTimeline::takeOrigin (juce::int64 firstFrameStamp) noexcept
{
    if (originKnown || firstFrameStamp == noStamp)
        return;

    originKnown = true;
    originStamp = firstFrameStamp;

    if (refusedPackets == 0)
        return;

    // Refused packets before the first good frame hold the stream's start when they can have
    // held the samples up to it: where the first of them says (its own stamp, or the
    // demuxer's count of the frames before it), or else the stream's first.
    if (firstPacket.stamp != noStamp)
    {
        const auto start = firstPacket.stamp + firstPacket.skip;

        if (start <= firstFrameStamp && firstFrameStamp - start <= lost)
            originStamp = start;
    }
    else if (numberedFromZero && firstFrameStamp > 0 && firstFrameStamp <= lost)
    {
        originStamp = 0;
    }
}

juce::int64 FrameTimeline::sampleOf (juce::int64 stamp) const noexcept
{
    const auto fromOrigin = stamp - originStamp;
    juce::int64 offset = 0;

    for (const auto& shift : shifts)
    {
        if (shift.from + shift.offset > fromOrigin)
            break;

        offset = shift.offset;
    }

    return fromOrigin - offset;
}

juce::int64 FrameTimeline::stampOf (juce::int64 sample) const noexcept
{
    juce::int64 offset = 0;

    for (const auto& shift : shifts)
    {
        if (shift.from > sample)
            break;

        offset = shift.offset;
    }

    return originStamp + sample + offset;
}

bool FrameTimeline::place (juce::int64 stamp, juce::int64 length, juce::int64 settle, juce::int64& start, juce::int64& silent)
{
    silent = 0;

    // The frame that opens the stream may come before the demuxer knows where the stream
    // starts (layer II without a header): the origin is taken in a pass from the start.
    if (fromStart && nextSample == 0)
        takeOrigin (stamp);

    const auto told = stamp == noStamp ? noStamp : sampleOf (stamp);

    // After refused packets, the stamp tells where decoding resumes, when it lies no further
    // on than those packets can have held, and within the file.
    if ((fromStart || placed) && told != noStamp && told > nextSample && told - nextSample <= lost && told < length)
    {
        silent = told - nextSample;
        start = nextSample;

        if (fromStart && (gaps.empty() || gaps.back().from < start))
            gaps.push_back ({ start, silent });

        return true;
    }

    if (fromStart)
    {
        if (told != nextSample)
        {
            const auto byTheSkipped = told != noStamp && told > nextSample && lost == 0 && told - nextSample == declaredSkips
                                   && (shifts.empty() || shifts.back().from < nextSample);

            if (byTheSkipped)
                shifts.push_back ({ nextSample, (shifts.empty() ? 0 : shifts.back().offset) + told - nextSample });
            else
                agree = false;
        }

        start = nextSample;
        return true;
    }

    if (told == noStamp || (placed ? told != nextSample : told > jumpTarget - settle))
        return false;

    placed = true;
    start = told;
    return true;
}

void FrameTimeline::took (juce::int64 first, juce::int64 end, bool packetHoldsMore, bool agreed)
{
    nextSample = end;

    if (fromStart && agreed)
    {
        agreedEnd = std::max (agreedEnd, end);

        if (sentPacket.position >= 0 && first >= (marks.empty() ? 0 : marks.back().sample + markSpacing))
            marks.push_back ({ first, sentPacket.position });
    }

    lost = packetHoldsMore ? sentPacket.holds : 0;
    refusedReach = 0;
    declaredSkips = 0;
}

juce::int64 FrameTimeline::frameBefore (juce::int64 sample, juce::int64& position) const noexcept
{
    const auto after = std::upper_bound (marks.begin(), marks.end(), sample, [] (juce::int64 s, const Mark& m) { return s < m.sample; });

    if (after == marks.begin())
        return -1;

    position = std::prev (after)->position;
    return std::prev (after)->sample;
}

juce::int64 FrameTimeline::landingFor (juce::int64 target, juce::int64 preRoll) const noexcept
{
    auto landing = target - preRoll;

    for (auto gap = gaps.rbegin(); gap != gaps.rend(); ++gap)
        if (gap->from < target && gap->from + gap->length > landing)
            landing = std::min (landing, gap->from - preRoll);

    return landing;
}

juce::int64 FrameTimeline::gapEndAt (juce::int64 sample) const noexcept
{
    for (const auto& gap : gaps)
        if (gap.from <= sample && sample < gap.from + gap.length)
            return gap.from + gap.length;

    return -1;
}

juce::int64 FrameTimeline::takeLost() noexcept
{
    return std::exchange (lost, 0);
}

juce::int64 FrameTimeline::silentEnd (juce::int64 length) const noexcept
{
    if (! fromStart || refusedReach <= nextSample)
        return 0;

    return std::max ((juce::int64) 0, std::min ({ nextSample + lost, refusedReach, length }) - nextSample);
}
