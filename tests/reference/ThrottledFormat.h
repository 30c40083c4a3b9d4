#pragma once

#include "reference/ReadOnlyAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace reftest
{
    /** What a throttled stream did, shared with the test that watches it; it outlives the stream. */
    struct Throttle
    {
        std::atomic<bool> slow { true };            // reads pause before they deliver
        std::atomic<int> pauseMs { 40 };            // for each kilobyte while slow
        std::atomic<juce::int64> delivered { 0 };   // bytes, slow or not
        std::atomic<int> slowReads { 0 };           // reads begun while slow
        std::atomic<bool> opened { false };         // a stream was made
        std::atomic<bool> released { false };       // the stream has been deleted
    };

    /** A file's stream as a slow disk or network share gives it: while slowed, at most a
        kilobyte a read, each after a pause. */
    class ThrottledStream final : public juce::InputStream
    {
    public:
        ThrottledStream (juce::InputStream* sourceToUse, std::shared_ptr<Throttle> throttleToUse)
            : source (sourceToUse, true), throttle (std::move (throttleToUse))
        {
            throttle->opened = true;
        }

        /** Lets go of the source without deleting it. */
        void disown() { source.release(); }

        ~ThrottledStream() override { throttle->released = true; }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            if (throttle->slow)
            {
                ++throttle->slowReads;
                std::this_thread::sleep_for (std::chrono::milliseconds (throttle->pauseMs.load()));
                maxBytesToRead = std::min (maxBytesToRead, 1024);
            }

            const auto n = source->read (destBuffer, maxBytesToRead);
            throttle->delivered += std::max (n, 0);
            return n;
        }

    private:
        juce::OptionalScopedPointer<juce::InputStream> source;
        std::shared_ptr<Throttle> throttle;
    };

    /** One of the loader's own formats reading files named *.throttled through a throttled
        stream: its whole code path, at the pace of a slow disk. */
    class ThrottledFormat final : public ReadOnlyAudioFormat
    {
    public:
        ThrottledFormat (std::unique_ptr<juce::AudioFormat> formatToThrottle, std::shared_ptr<Throttle> throttleToUse)
            : ReadOnlyAudioFormat ("Throttled", ".throttled"), format (std::move (formatToThrottle)), throttle (std::move (throttleToUse))
        {
        }

        juce::Array<int> getPossibleSampleRates() override { return {}; }
        juce::Array<int> getPossibleBitDepths() override { return {}; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override
        {
            if (sourceStream == nullptr)
                return nullptr;

            auto throttled = std::make_unique<ThrottledStream> (sourceStream, throttle);

            if (auto* reader = format->createReaderFor (throttled.get(), false))
            {
                throttled.release();
                return reader;
            }

            if (! deleteStreamIfOpeningFails)
                throttled->disown();

            return nullptr;
        }

    private:
        std::unique_ptr<juce::AudioFormat> format;
        std::shared_ptr<Throttle> throttle;
    };
}
