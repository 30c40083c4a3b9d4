/*
 * Converts one part's decoded samples to the whole's rate and channel count through a
 * libswresample context: start builds it, convert and silence feed it, and finish drains and frees
 * it. All three pass through write, which grows the output buffer by what the resampler may give
 * and fills the whole's extra channels from the first.
 */
#include "reference/mpeg/PartConverter.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <numeric>

void PartConverter::Deleter::operator() (SwrContext* context) const
{
    swr_free (&context);
}

PartConverter::PartConverter() = default;
PartConverter::~PartConverter() = default;

juce::int64 PartConverter::landingStep (int rate, int wholeRate) noexcept
{
    // For example, 44100 into 48000 share a gcd of 300, so every 147th sample of the part falls on
    // a sample of the whole.
    return rate / std::gcd (rate, wholeRate);
}

bool PartConverter::start (int sampleFormat, int rate, int partChannels, int wholeRate, int allChannels)
{
    // The old context is dropped first, so after a failed start convert, silence and finish return
    // -1.
    resampler.reset();
    format = sampleFormat;
    channels = partChannels;
    wholeChannels = allChannels;

    // Only upsampling is allowed, and the part may not have more channels than the whole.
    if (channels < 1 || channels > wholeChannels || rate <= 0 || rate > wholeRate)
        return false;

    AVChannelLayout layout {};
    av_channel_layout_default (&layout, channels);
    SwrContext* context = nullptr;
    // The layout is the same on both sides, so only the rate and format change; planar float
    // output matches the buffer's planes.
    const auto allocated = swr_alloc_set_opts2 (&context, &layout, AV_SAMPLE_FMT_FLTP, wholeRate,
                                                &layout, (AVSampleFormat) format, rate, 0, nullptr);
    av_channel_layout_uninit (&layout);
    resampler.reset (context);
    return allocated >= 0 && swr_init (resampler.get()) >= 0;
}

int PartConverter::convert (const uint8_t* const* data, int first, int count, juce::AudioBuffer<float>& out, int used)
{
    if (resampler == nullptr || count <= 0)
        return resampler == nullptr ? -1 : 0;

    const auto planar = av_sample_fmt_is_planar ((AVSampleFormat) format) != 0;
    // Interleaved data holds every channel in each sample step, so the byte offset is multiplied
    // by the channel count; planar data offsets each plane by itself.
    const auto skipped = first * av_get_bytes_per_sample ((AVSampleFormat) format) * (planar ? 1 : channels);
    inputs.resize ((size_t) channels);

    for (int c = 0; c < (planar ? channels : 1); ++c)
        inputs[(size_t) c] = data[c] + skipped;

    return write (inputs.data(), count, out, used);
}

int PartConverter::silence (juce::int64 count, juce::AudioBuffer<float>& out, int used)
{
    if (resampler == nullptr || count < 0)
        return -1;

    // Zero bytes are silence in every format the decoders give: signed and floating point.
    constexpr int block = 4096;
    const auto bytes = (size_t) (block * av_get_bytes_per_sample ((AVSampleFormat) format) * channels);
    zeros.assign (bytes, 0);
    inputs.assign ((size_t) channels, zeros.data());
    int written = 0;

    for (juce::int64 done = 0; done < count;)
    {
        // Silence is fed in blocks of 4096, so long gaps need no larger buffer of zeros.
        const auto n = (int) std::min ((juce::int64) block, count - done);
        const auto made = write (inputs.data(), n, out, used + written);

        if (made < 0)
            return -1;

        written += made;
        done += n;
    }

    return written;
}

int PartConverter::finish (juce::AudioBuffer<float>& out, int used)
{
    if (resampler == nullptr)
        return -1;

    int written = 0;

    for (;;)
    {
        // A null input flushes the resampler, and repeating this until nothing comes out drains
        // its delay.
        const auto made = write (nullptr, 0, out, used + written);

        if (made <= 0)
        {
            resampler.reset();
            return made < 0 ? -1 : written;
        }

        written += made;
    }
}

int PartConverter::write (const uint8_t** input, int count, juce::AudioBuffer<float>& out, int used)
{
    // This is an upper bound on the output for `count` more inputs, including what the resampler
    // already buffers.
    const auto room = swr_get_out_samples (resampler.get(), count);

    if (room < 0)
        return -1;

    // The buffer keeps its earlier content and grows to hold `room` more samples after `used`.
    out.setSize (wholeChannels, used + room, true, false, true);
    outputs.resize ((size_t) channels);

    for (int c = 0; c < channels; ++c)
        outputs[(size_t) c] = reinterpret_cast<uint8_t*> (out.getWritePointer (c, used));

    const auto written = swr_convert (resampler.get(), outputs.data(), room, input, count);

    // A mono part on both sides.
    for (int c = channels; c < wholeChannels && written > 0; ++c)
        out.copyFrom (c, used, out, 0, used, written);

    return written;
}
