/*
 * Folds a reader's channels into two 32-bit float channels. The constructor takes rate and length
 * from the source and gives each source channel a left and a right weight from its layout.
 * readSamples reads the source a piece at a time into scratch and builds each output as the
 * weighted sum of the source channels. toStereo decides whether a reader is wrapped at all.
 */
#include "reference/StereoDownmixReader.h"

#include <algorithm>
#include <initializer_list>

namespace
{
    // Amplitude gains: -3 dB is 1/√2, so a channel at this weight keeps half its power on that
    // side; -6 dB halves the amplitude.
    constexpr float downmixMinus3dB = 0.70710678f;
    constexpr float downmixMinus6dB = 0.5f;

    // Reads of the source in pieces of at most this many samples keep the scratch small.
    constexpr int downmixPiece = 32768;

    bool isDownmixOneOf (juce::AudioChannelSet::ChannelType type,
                         std::initializer_list<juce::AudioChannelSet::ChannelType> types)
    {
        return std::find (types.begin(), types.end(), type) != types.end();
    }

    // The first group that holds the type sets its weights. LFE gets zero on both sides, which
    // readSamples then skips. For a 5.1 file of L R C LFE Ls Rs, the left output is L + 0.7071 C +
    // 0.7071 Ls.
    StereoDownmixReader::Weights downmixWeightOf (juce::AudioChannelSet::ChannelType type)
    {
        using Set = juce::AudioChannelSet;

        if (type == Set::left)
            return { 1.0f, 0.0f };

        if (type == Set::right)
            return { 0.0f, 1.0f };

        if (isDownmixOneOf (type, { Set::LFE, Set::LFE2 }))
            return {};

        if (isDownmixOneOf (type, { Set::leftSurround, Set::leftSurroundSide, Set::leftSurroundRear, Set::leftCentre,
                                    Set::wideLeft, Set::topFrontLeft, Set::topRearLeft, Set::topSideLeft }))
            return { downmixMinus3dB, 0.0f };

        if (isDownmixOneOf (type, { Set::rightSurround, Set::rightSurroundSide, Set::rightSurroundRear, Set::rightCentre,
                                    Set::wideRight, Set::topFrontRight, Set::topRearRight, Set::topSideRight }))
            return { 0.0f, downmixMinus3dB };

        if (isDownmixOneOf (type, { Set::centreSurround, Set::topMiddle, Set::topFrontCentre, Set::topRearCentre }))
            return { downmixMinus6dB, downmixMinus6dB };

        // The centre, and any channel whose place the file does not tell.
        return { downmixMinus3dB, downmixMinus3dB };
    }
}

// The source is dereferenced for its format name before it is moved into the member, so it must
// not be null; toStereo hands over only non-null readers.
StereoDownmixReader::StereoDownmixReader (std::unique_ptr<juce::AudioFormatReader> sourceReader)
    : juce::AudioFormatReader (nullptr, sourceReader->getFormatName()),
      source (std::move (sourceReader))
{
    sampleRate = source->sampleRate;
    lengthInSamples = source->lengthInSamples;
    // The output is always two float channels, whatever the source's depth, which is why
    // readSamples writes floats through the int pointers it is given.
    numChannels = 2;
    bitsPerSample = 32;
    usesFloatingPointData = true;

    const auto layout = source->getChannelLayout();
    // A layout whose size differs from the channel count is replaced by discrete channels.
    // downmixWeightOf names none of them, so each is heard at -3 dB on both sides.
    weights = layout.size() == (int) source->numChannels ? weightsFor (layout)
                                                         : weightsFor (juce::AudioChannelSet::discreteChannels ((int) source->numChannels));
}

StereoDownmixReader::~StereoDownmixReader() = default;

std::unique_ptr<juce::AudioFormatReader> StereoDownmixReader::toStereo (std::unique_ptr<juce::AudioFormatReader> reader)
{
    // Null, and readers of one or two channels, come back unchanged.
    if (reader == nullptr || reader->numChannels <= 2)
        return reader;

    if (reader->numChannels > maxChannels)
        return nullptr;

    return std::make_unique<StereoDownmixReader> (std::move (reader));
}

std::vector<StereoDownmixReader::Weights> StereoDownmixReader::weightsFor (const juce::AudioChannelSet& layout)
{
    std::vector<Weights> result;

    for (int c = 0; c < layout.size(); ++c)
        result.push_back (downmixWeightOf (layout.getTypeOfChannel (c)));

    return result;
}

bool StereoDownmixReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                       juce::int64 startSampleInFile, int numSamples)
{
    const auto sourceChannels = (int) source->numChannels;
    // Holds every source channel for one piece and keeps its allocation between calls; its old
    // contents are not kept.
    scratch.setSize (sourceChannels, std::min (numSamples, downmixPiece), false, false, true);

    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (numSamples - done, downmixPiece);
        source->read (&scratch, 0, n, startSampleInFile + done, true, true);

        for (int out = 0; out < std::min (numDestChannels, 2); ++out)
        {
            if (destSamples[out] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destSamples[out]) + startOffsetInDestBuffer + done;
            // Cleared first, because each source channel with a positive weight is then added into
            // it.
            juce::FloatVectorOperations::clear (dest, n);

            for (int c = 0; c < sourceChannels; ++c)
            {
                const auto w = out == 0 ? weights[(size_t) c].left : weights[(size_t) c].right;

                if (w > 0.0f)
                    juce::FloatVectorOperations::addWithMultiply (dest, scratch.getReadPointer (c), w, n);
            }
        }

        done += n;
    }

    // A source that found its real end early is shorter now, and so is the fold-down.
    lengthInSamples = std::min (lengthInSamples, source->lengthInSamples);
    return true;
}
