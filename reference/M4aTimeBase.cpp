#include "reference/M4aTimeBase.h"

extern "C"
{
#include <libavformat/avformat.h>
}

#include <climits>

M4aTimeBase M4aTimeBase::judge (AVStream& stream, juce::int64 frameSamples, int rate)
{
    M4aTimeBase judged;
    judged.base = stream.time_base;
    const auto entries = avformat_index_get_entries_count (&stream);

    // Every packet but the last has its duration in the table as the step to the next one.
    if (entries < 2 || frameSamples <= 0 || rate <= 0)
        return judged;

    const auto first = avformat_index_get_entry (&stream, 0)->timestamp;
    const auto last = avformat_index_get_entry (&stream, entries - 1)->timestamp;
    int64_t step = 0;
    bool even = ! __builtin_sub_overflow (avformat_index_get_entry (&stream, 1)->timestamp, first, &step) && step > 0;

    for (int i = 2; i < entries && even; ++i)
    {
        int64_t taken = 0;
        even = ! __builtin_sub_overflow (avformat_index_get_entry (&stream, i)->timestamp,
                                         avformat_index_get_entry (&stream, i - 1)->timestamp, &taken)
               && taken == step;
    }

    // The header agrees when the packets together last as long as their frames, within a tick:
    // a timescale other than the rate may round each packet's duration, but not their sum.
    const auto stated = judged.base;
    int64_t ticks = 0, difference = 0;

    if (stated.num > 0 && stated.den > 0 && ! __builtin_sub_overflow (last, first, &ticks))
    {
        const auto framed = av_rescale_q ((int64_t) (entries - 1) * frameSamples, AVRational { 1, rate }, stated);

        if (! __builtin_sub_overflow (ticks, framed, &difference) && difference >= -1 && difference <= 1)
            return judged;
    }

    judged.source = Source::none;

    // Packets that step evenly count in their frame's length over that many ticks.
    int64_t span = 0;
    int num = 0, den = 0;

    if (even && ! __builtin_mul_overflow ((int64_t) rate, step, &span)
        && av_reduce (&num, &den, frameSamples, span, INT_MAX) != 0 && num > 0 && den > 0)
    {
        judged.base = { num, den };
        judged.source = Source::packets;
    }

    return judged;
}
