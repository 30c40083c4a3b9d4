#include "reference/m4a/M4aTimeBase.h"

extern "C"
{
#include <libavformat/avformat.h>
}

#include <climits>

namespace
{
    /** Whether `packets` frames of `frameSamples` at `rate` last `ticks` of the base, within a
        tick: a timescale other than the rate may round each packet's duration, but not their sum. */
    bool lastAsLong (int64_t ticks, int64_t packets, juce::int64 frameSamples, int rate, AVRational base)
    {
        int64_t samples = 0, difference = 0;

        return base.num > 0 && base.den > 0 && ! __builtin_mul_overflow (packets, frameSamples, &samples)
               && ! __builtin_sub_overflow (ticks, av_rescale_q (samples, AVRational { 1, rate }, base), &difference)
               && difference >= -1 && difference <= 1;
    }
}

M4aTimeBase M4aTimeBase::judge (AVStream& stream, juce::int64 frameSamples, int rate)
{
    M4aTimeBase judged;
    judged.base = stream.time_base;
    const auto entries = avformat_index_get_entries_count (&stream);

    // Every packet but the last has its duration in the table as the step to the next one.
    if (entries < 2 || frameSamples <= 0 || rate <= 0)
        return judged;

    const auto stampOf = [&] (int i) { return avformat_index_get_entry (&stream, i)->timestamp; };
    const auto stepBefore = [&] (int i, int64_t& step) { return ! __builtin_sub_overflow (stampOf (i), stampOf (i - 1), &step); };

    // The step most packets take, if one does, and whether all take it.
    int64_t first = 0, common = 0, step = 0, ticks = 0;
    int votes = 0, taking = 0;
    bool even = true;

    for (int i = 1; i < entries; ++i)
    {
        if (! stepBefore (i, step))
        {
            even = false;
            continue;
        }

        first = i == 1 ? step : first;
        even = even && step == first && step > 0;
        common = votes == 0 ? step : common;
        votes += step == common ? 1 : -1;
    }

    for (int i = 1; i < entries; ++i)
        taking += stepBefore (i, step) && step == common ? 1 : 0;

    // The header agrees when the packets last as long as their frames: all of them, or those
    // of the common step (a join's first part ends with a shorter packet).
    const auto packets = entries - 1;

    if ((! __builtin_sub_overflow (stampOf (entries - 1), stampOf (0), &ticks) && lastAsLong (ticks, packets, frameSamples, rate, judged.base))
        || (2 * taking > packets && ! __builtin_mul_overflow (common, (int64_t) taking, &ticks)
            && lastAsLong (ticks, taking, frameSamples, rate, judged.base)))
        return judged;

    judged.source = Source::none;

    // Packets that step evenly count in their frame's length over that many ticks.
    int64_t span = 0;
    int num = 0, den = 0;

    if (even && common > 0 && ! __builtin_mul_overflow ((int64_t) rate, common, &span)
        && av_reduce (&num, &den, frameSamples, span, INT_MAX) != 0 && num > 0 && den > 0)
    {
        judged.base = { num, den };
        judged.source = Source::packets;
    }

    return judged;
}
