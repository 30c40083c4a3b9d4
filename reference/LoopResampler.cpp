#include "reference/LoopResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
    // The filter's response lasts about a hundred samples at the lower of the two rates.
    constexpr double resamplerContextAtLowerRate = 256.0;

    int contextAtFileRate (double fileRate, double targetRate)
    {
        return (int) std::ceil (resamplerContextAtLowerRate * fileRate / std::min (fileRate, targetRate));
    }
}

int LoopResampler::leadFor (double fileRate, double targetRate)
{
    // Input samples that span a whole number of output samples: the rates' ratio in lowest terms.
    const auto in = std::max ((juce::int64) 1, (juce::int64) std::llround (fileRate));
    const auto out = std::max ((juce::int64) 1, (juce::int64) std::llround (targetRate));
    const auto step = in / std::gcd (in, out);
    const auto wanted = (juce::int64) contextAtFileRate (fileRate, targetRate);
    return (int) (step * ((wanted + step - 1) / step));
}

int LoopResampler::tailFor (double fileRate, double targetRate)
{
    return contextAtFileRate (fileRate, targetRate);
}

bool LoopResampler::render (const juce::AudioBuffer<float>& input, int lead, double fileRate, double targetRate,
                            juce::AudioBuffer<float>& output, int outputLength)
{
    const auto skip = (int) std::llround ((double) lead * targetRate / fileRate);
    const auto capacity = (size_t) std::ceil ((double) input.getNumSamples() * targetRate / fileRate) + 1;
    output.setSize (2, (int) capacity);
    output.clear();

    const float* in[] = { input.getReadPointer (0), input.getReadPointer (1) };
    float* out[] = { output.getWritePointer (0), output.getWritePointer (1) };

    // High quality (about 120 dB of rejection) and linear phase; one thread, as the loader is one.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    size_t consumed = 0, produced = 0;

    if (soxr_oneshot (fileRate, targetRate, 2, in, (size_t) input.getNumSamples(), &consumed,
                      out, capacity, &produced, &io, &quality, &runtime) != nullptr)
        return false;

    // Drop the lead; anything the resampler did not produce stays silent.
    const auto kept = (int) std::clamp ((juce::int64) produced - skip, (juce::int64) 0, (juce::int64) outputLength);

    for (int c = 0; c < 2; ++c)
    {
        auto* samples = output.getWritePointer (c);
        std::memmove (samples, samples + skip, (size_t) kept * sizeof (float));
        std::fill (samples + kept, samples + std::min ((int) capacity, outputLength), 0.0f);
    }

    output.setSize (2, outputLength, true, true, true);
    return true;
}
