/*
 * Turns each decoded frame of a joined stream into the whole's samples through one PartConverter,
 * one part at a time. restart or land sets where decoding begins. take is then called once per
 * frame: placeOf finds the frame's part and sample, by counting from the start or by its stamp
 * after a jump. take then feeds the frame to the converter, first flushing the previous part's
 * tail when the part changes. finish flushes the last part's tail. The fields expected,
 * converting, fed and next carry this state from one call to the next, and agree is left as it is
 * by restart.
 */
#include "reference/mpeg/JoinedParts.h"

extern "C"
{
#include <libavutil/frame.h>
}

#include <algorithm>

JoinedParts::JoinedParts (MpegAudioParts joinedParts)
    : parts (std::move (joinedParts))
{
}

void JoinedParts::restart() noexcept
{
    fromStart = true;
    placed = false;
    landing = {};
    expected = { 0, 0 };
    converting = -1;
    fed = 0;
    next = 0;
}

JoinedParts::Landing JoinedParts::landingFor (juce::int64 target, juce::int64 preRoll, juce::int64 settle) const
{
    const auto index = parts.partAt (target);
    const auto perSample = parts.ticksPerSample();

    if (index < 0 || perSample <= 0)
        return {};

    const auto& part = parts.getParts()[(size_t) index];
    const auto wholeRate = parts.getRate();
    const auto step = PartConverter::landingStep (part.rate, wholeRate);
    // Whole samples past the part's start, in the part's samples, rounded down: at part rate 22050
    // in a 44100 whole, target part.start + 1000 gives 500.
    const auto inPart = (target - part.start) * part.rate / wholeRate;

    Landing result;
    result.part = index;
    // Backs off by the converter's settle and rounds down to a multiple of step, never below 0; if
    // step were 4 and inPart minus settle 397, the landing is 396.
    result.partSample = std::max ((juce::int64) 0, (inPart - PartConverter::settle) / step * step);
    result.sample = part.start + result.partSample * wholeRate / part.rate;

    const auto tick = parts.tickOf (index, result.partSample);
    // The first frame decoded must start by latestTick, so the decoder gets at least settle whole
    // samples before the landing.
    result.latestTick = tick - settle * perSample;
    result.seekTick = tick - preRoll * perSample;

    // Decoding resumes at a frame stamped as a pass from the start stamps it and those after
    // it: not among the first frames after a change of rate, which a pass over the change
    // times at the rate before, nor on what lies between two parts' frames.
    const auto landed = parts.partAtTick (result.seekTick);

    // A seek among a part's first frames after a change of rate moves back to the part before's
    // last frame; otherwise the seek is held to the landed part's last frame.
    if (landed > 0 && result.seekTick < parts.getParts()[(size_t) landed].steadyTick)
        result.seekTick = parts.getParts()[(size_t) landed - 1].lastFrameTick;
    else if (landed >= 0)
        result.seekTick = std::min (result.seekTick, parts.getParts()[(size_t) landed].lastFrameTick);

    // Nearer the start, only a decode from it drops the encoder's delay exactly.
    if (landed < 0 || result.seekTick <= parts.tickOf (0, 0))
        return {};

    return result;
}

bool JoinedParts::resumesAt (juce::int64 tick) const noexcept
{
    const auto place = parts.placeOf (tick);
    // Part 0 resumes anywhere; later parts only from their steadyTick on; an unplaced tick (part
    // -1) gives false.
    return place.part == 0 || (place.part > 0 && tick >= parts.getParts()[(size_t) place.part].steadyTick);
}

void JoinedParts::land (const Landing& where) noexcept
{
    restart();
    fromStart = false;
    landing = where;
    next = where.sample;
}

bool JoinedParts::withinLost (const MpegAudioParts::Place& earlier, const MpegAudioParts::Place& later, juce::int64 lost) const noexcept
{
    const auto& all = parts.getParts();

    if (lost <= 0 || later.part < 0 || earlier.part < 0 || later.part >= (int) all.size() || later.part < earlier.part)
        return false;

    // Counts samples across part boundaries: earlier {1, 1000}, later {2, 200}, part 1 holding
    // 2000 gives 1200.
    auto between = later.sample - earlier.sample;

    for (auto p = earlier.part; p < later.part; ++p)
        between += all[(size_t) p].samples;

    return between > 0 && between <= lost;
}

MpegAudioParts::Place JoinedParts::placeOf (const AVFrame& frame, juce::int64 lost, bool& afterLoss)
{
    afterLoss = false;
    const auto stamped = frame.pts != AV_NOPTS_VALUE ? parts.placeOf (frame.pts) : MpegAudioParts::Place();

    // After a jump, the first frame must leave the decoder time to settle.
    if (! fromStart && ! placed)
        return frame.pts <= landing.latestTick ? stamped : MpegAudioParts::Place();

    // Counted: a part's frames follow each other until it holds all its samples.
    auto counted = expected;

    // A full part hands the count on to the next part's sample 0.
    if (counted.part < (int) parts.getParts().size() && counted.sample == parts.getParts()[(size_t) counted.part].samples)
        counted = { counted.part + 1, 0 };

    // Frames the decoder refused leave their place to their stamps.
    if (withinLost (counted, stamped, lost))
    {
        afterLoss = true;
        return stamped;
    }

    if (fromStart)
    {
        // From the start the count always wins; agree only records whether every stamp matched it.
        agree = agree && stamped == counted;
        return counted;
    }

    return stamped == counted ? counted : MpegAudioParts::Place();
}

JoinedParts::Outcome JoinedParts::take (const AVFrame& frame, juce::int64 lost, juce::AudioBuffer<float>& out, juce::int64& start, int& count)
{
    bool afterLoss = false;
    const auto place = placeOf (frame, lost, afterLoss);
    // Set even when the frame is refused, so the frames after it are placed by count.
    placed = true;

    if (place.part < 0 || place.part >= (int) parts.getParts().size())
        return Outcome::refused;

    const auto& part = parts.getParts()[(size_t) place.part];
    const auto samples = (juce::int64) frame.nb_samples;

    if (samples <= 0 || frame.ch_layout.nb_channels != part.channels || place.sample + samples > part.samples)
        return Outcome::refused;

    // Updated before the settling test, so frames before the landing still advance the count.
    expected = { place.part, place.sample + samples };

    if (! fromStart && (place.part < landing.part || (place.part == landing.part && place.sample + samples <= landing.partSample)))
        return Outcome::settling;

    int written = 0;

    if (place.part != converting)
    {
        // The part sample the conversion begins at: the landing's in the landed part, else 0.
        const auto first = fromStart || place.part != landing.part ? 0 : landing.partSample;

        // The part before ends where this one starts, its tail converted: silent where its
        // last frames were refused.
        if (converting >= 0)
        {
            const auto rest = parts.getParts()[(size_t) converting].samples - fed;
            int tail = 0;

            // The new part must directly follow a part fed in full, or one whose missing rest was
            // lost, which is made silent. The converter's tail must then reach exactly part.start.
            if (place.part != converting + 1 || (rest != 0 && ! afterLoss)
                || (written = converter.silence (rest, out, 0)) < 0
                || (tail = converter.finish (out, written)) < 0 || next + (written += tail) != part.start)
                return Outcome::refused;
        }
        else
        {
            // e.g. first 396 at 22050 in a 44100 whole gives part.start + 792.
            next = part.start + first * parts.getRate() / part.rate;
        }

        // A frame past first with no loss means frames went missing unnoticed.
        if ((place.sample > first && ! afterLoss)
            || ! converter.start (frame.format, part.rate, part.channels, parts.getRate(), parts.getChannels()))
            return Outcome::refused;

        converting = place.part;
        fed = first;
    }
    else if (frame.format != converter.getFormat())
    {
        return Outcome::refused;
    }

    // Refused frames before this one in its part.
    if (place.sample > fed)
    {
        // Silence for frames refused earlier in this part, written after any tail.
        const auto silent = converter.silence (place.sample - fed, out, written);

        if (silent < 0)
            return Outcome::refused;

        written += silent;
        fed = place.sample;
    }

    // Samples at the frame's start already covered, e.g. a frame at 0 straddling a landing at 396
    // skips 396.
    const auto skipped = (int) (fed - place.sample);
    const auto made = converter.convert (frame.extended_data, skipped, (int) samples - skipped, out, written);

    if (made < 0)
        return Outcome::refused;

    fed = place.sample + samples;
    start = next;
    count = written + made;
    next += count;
    return Outcome::converted;
}

JoinedParts::Outcome JoinedParts::finish (juce::AudioBuffer<float>& out, juce::int64& start, int& count)
{
    if (converting < 0)
        return Outcome::refused;

    const auto& part = parts.getParts()[(size_t) converting];
    // The tail is flushed only after the whole part was fed; resetting converting makes a second
    // finish refuse.
    const auto made = fed == part.samples ? converter.finish (out, 0) : -1;
    converting = -1;

    // The part's converted samples must end exactly at its length in whole samples.
    if (made < 0 || next + made != part.start + part.length)
        return Outcome::refused;

    start = next;
    count = made;
    next += made;
    return Outcome::converted;
}
