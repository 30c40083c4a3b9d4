#pragma once

#include "reference/ReferenceFileLoader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace damagesweep
{
    /** A whole file as a decoder decodes it. */
    struct Decode
    {
        std::string decoder;
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
    };

    /** The undamaged file the damaged ones are copies of: its decode by its codec's own decoder,
        how far a read may stray from that, and the reader's cost of it. */
    struct Original
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        float tolerance = 0.0f;
        juce::int64 size = 0;
        double readSeconds = 0.0;   // processor time of the reader's open and read
    };

    /** What the reader gives a thread that opens a file and reads it whole, as the loader reads
        (in blocks, leaving when the thread is asked to stop). */
    struct Read
    {
        bool opened = false;
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        juce::int64 bytes = 0;      // read from the file
        double seconds = 0.0;       // of the thread's processor time
    };

    /** Opens and reads the file through the loader's formats, on the calling thread; with
        `stopAt` at or above zero, that thread is asked to stop once so many bytes were read. */
    Read readThroughTheFormats (const juce::File& file, juce::int64 stopAt = -1, juce::int64* bytesAtStop = nullptr,
                                double* secondsAtStop = nullptr);

    /** Checks what the loader and the reader make of damaged copies of an original:
        - the loader answers, with a result or its refusal text, and its loops equal its analysis;
        - the reader's work is bounded by the file's size: the bytes it reads, and its processor
          time against the original's;
        - a thread asked to stop at a byte the seed picks reads at most one buffer more and ends;
        - it keeps no less of the music outside the windows the damage may change than the
          reference decoders keep, and gives no more that is not the music than they do (where
          they disagree, either is followed). A refusal is a loss of all, allowed only where a
          reference loses a real share of the music too. */
    class DamageChecker
    {
    public:
        explicit DamageChecker (const Original& original);
        ~DamageChecker();

        /** The faults found, empty when none; what each read kept into `summary`. */
        std::vector<std::string> check (const juce::File& damaged, const std::vector<juce::Range<juce::int64>>& windows,
                                        const std::vector<Decode>& references, unsigned seed, std::string& summary);

        /** What the reader read of the file last checked (nothing where the loader refused it). */
        const Read& lastRead() const noexcept { return read; }

        /** How much of the original's music the decode keeps, beside all it has, as text. */
        static std::string describe (juce::int64 kept, juce::int64 others, double rate);

    private:
        /** Checks a stop at the byte; what followed it, as text. */
        std::string checkStop (const juce::File& damaged, juce::int64 stopAt, std::vector<std::string>& faults) const;

        const Original& original;
        std::unique_ptr<ReferenceFileLoader> loader;
        Read read;
        std::vector<std::unique_ptr<ReferenceFileLoader>> stuckLoaders;   // left to end their work
    };
}
