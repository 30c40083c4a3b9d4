#include "reference/LoopResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace
{
    // The filter's response lasts about a hundred samples at the lower of the two rates.
    constexpr double resamplerContextAtLowerRate = 256.0;

    constexpr int resamplerPiece = 8192;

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
    // High quality (about 120 dB of rejection) and linear phase; one thread, as the loader is one.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    std::unique_ptr<soxr, decltype (&soxr_delete)> resampler (soxr_create (fileRate, targetRate, 2, &error, &io, &quality, &runtime),
                                                              &soxr_delete);

    if (resampler == nullptr || error != nullptr)
        return false;

    output.setSize (2, outputLength, false, false, true);

    // In pieces: handed the whole input at once, the resampler would copy it into a queue
    // that grows by reallocation.
    juce::AudioBuffer<float> stage (2, resamplerPiece);
    auto toSkip = (juce::int64) std::llround ((double) lead * targetRate / fileRate);
    const auto inputLength = (size_t) input.getNumSamples();
    size_t consumed = 0;
    int written = 0;

    while (written < outputLength)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const auto count = std::min ((size_t) resamplerPiece, inputLength - consumed);
        const float* in[] = { input.getReadPointer (0) + consumed, input.getReadPointer (1) + consumed };
        float* out[] = { stage.getWritePointer (0), stage.getWritePointer (1) };
        size_t taken = 0, produced = 0;

        // No input left: the resampler gives out what it still holds.
        if (soxr_process (resampler.get(), count > 0 ? in : nullptr, count, &taken, out, (size_t) resamplerPiece, &produced) != nullptr)
            return false;

        consumed += taken;
        const auto skipped = (int) std::min (toSkip, (juce::int64) produced);
        toSkip -= skipped;
        const auto kept = std::min ((int) produced - skipped, outputLength - written);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, written, stage, c, skipped, kept);

        written += kept;

        // Flushed, or (never seen) stuck.
        if (produced == 0 && (count == 0 || taken == 0))
            break;
    }

    // Anything the resampler did not produce stays silent.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (output.getWritePointer (c, written), outputLength - written);

    return true;
}
