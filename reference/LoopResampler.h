#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Renders a stretch of a file at another sample rate through a band-limited, linear-phase
    resampler: what lies above the lower rate's Nyquist frequency is filtered away instead
    of folding back as aliases, and output sample k falls exactly on the file's time
    (first sample) / fileRate + k / targetRate.

    The filter needs the file's own samples on both sides of the stretch; the caller reads
    `leadFor` samples before it and `tailFor` after it (zeros beyond the file's ends, which is
    what the file holds there). */
class LoopResampler
{
public:
    /** Samples to read before the stretch: enough for the filter, and (for whole-number rates)
        a whole number of output samples long, so the stretch's first sample lands exactly on
        an output sample; otherwise within half a sample of one. */
    static int leadFor (double fileRate, double targetRate);

    /** Samples to read after the stretch. */
    static int tailFor (double fileRate, double targetRate);

    /** Resamples the two channels of `input`, which holds lead + the stretch + tail samples,
        into `output` of two channels and `outputLength` samples starting at the stretch.
        False when the resampler refuses the rates, or the thread is asked to stop. */
    static bool render (const juce::AudioBuffer<float>& input, int lead, double fileRate, double targetRate,
                        juce::AudioBuffer<float>& output, int outputLength);
};
