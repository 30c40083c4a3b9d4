#include "reference/wav/BoundedPcmAudioFormat.h"

#include "reference/wav/WavHeader.h"

#include <algorithm>

BoundedPcmAudioFormat::BoundedPcmAudioFormat (std::unique_ptr<juce::AudioFormat> framework,
                                              std::unique_ptr<juce::AudioFormat> unfinished)
    : ReadOnlyAudioFormat (framework->getFormatName(), framework->getFileExtensions()),
      readsWav (dynamic_cast<juce::WavAudioFormat*> (framework.get()) != nullptr),
      format (std::move (framework)),
      unfinishedFormat (std::move (unfinished))
{
}

BoundedPcmAudioFormat::~BoundedPcmAudioFormat() = default;

std::unique_ptr<BoundedPcmAudioFormat> BoundedPcmAudioFormat::wav (std::unique_ptr<juce::AudioFormat> unfinished)
{
    return std::unique_ptr<BoundedPcmAudioFormat> (new BoundedPcmAudioFormat (std::make_unique<juce::WavAudioFormat>(),
                                                                              std::move (unfinished)));
}

std::unique_ptr<BoundedPcmAudioFormat> BoundedPcmAudioFormat::aiff()
{
    return std::unique_ptr<BoundedPcmAudioFormat> (new BoundedPcmAudioFormat (std::make_unique<juce::AiffAudioFormat>(), nullptr));
}

namespace
{
    bool copiesSamplesOf (unsigned int bits)
    {
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    /** Whether the framework reads the WAV on the stream as all of its header says. It takes
        a frame's size from the channel count and sample size alone: where a damaged field
        makes the others say otherwise, it reads the data out of step. */
    bool readsAsItsHeaderSays (juce::InputStream& stream)
    {
        const auto header = WavHeader::read (stream);
        return header && header->agreesWithItself();
    }
}

juce::AudioFormatReader* BoundedPcmAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                 bool deleteStreamIfOpeningFails)
{
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (sourceStream, deleteStreamIfOpeningFails));

    if (reader == nullptr)
        return nullptr;

    // The framework copies only samples of whole bytes and reads any other size (12 or 20
    // bits in a 16- or 24-bit container) as silence, at a false length in a WAV; the
    // system's decoders, tried next, read them left-justified in their containers. They also
    // judge a WAV whose header the framework would read out of step.
    if (! copiesSamplesOf (reader->bitsPerSample) || (readsWav && ! readsAsItsHeaderSays (*reader->input)))
    {
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;

        return nullptr;
    }

    // Only a file tells where its data ends; any other stream is trusted no further than its length.
    if (auto* fileStream = dynamic_cast<juce::FileInputStream*> (reader->input))
    {
        const auto file = fileStream->getFile();

        if (reader->lengthInSamples == 0 && unfinishedFormat != nullptr)
            if (auto* unfinished = unfinishedFormat->createReaderFor (file.createInputStream().release(), true))
                return unfinished;

        reader->lengthInSamples = samplesHeld (file, reader->lengthInSamples);
    }
    else
    {
        const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) std::max (1u, reader->bitsPerSample / 8);
        const auto streamBytes = reader->input != nullptr ? reader->input->getTotalLength() : 0;
        reader->lengthInSamples = std::min (reader->lengthInSamples, std::max ((juce::int64) 0, streamBytes) / frameBytes);
    }

    return reader.release();
}

juce::int64 BoundedPcmAudioFormat::samplesHeld (const juce::File& file, juce::int64 claimed)
{
    if (claimed <= 0)
        return 0;

    // The framework's mapped reader parses the same header and maps the data section cut
    // to the file's size; mapping reads nothing, and the map goes with the reader.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));

    if (mapped == nullptr || ! mapped->mapEntireFile())
        return 0;

    return std::min (claimed, std::max ((juce::int64) 0, mapped->getMappedSection().getEnd()));
}
