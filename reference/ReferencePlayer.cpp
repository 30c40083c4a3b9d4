#include "reference/ReferencePlayer.h"

#include "reference/SampleBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double playRampSeconds = 0.01;
    constexpr double gainRampSeconds = 0.05;
    constexpr double seamFadeSeconds = 0.005;
    constexpr float quarterTurn = 1.5707964f;

    bool isPlayable (const LoopBuffer& loop) noexcept
    {
        return loop.audio.getNumChannels() >= 2 && loop.audio.getNumSamples() > 0;
    }

    int rampSteps (double rate, double seconds) noexcept
    {
        if (! (rate > 0.0))
            return 0;

        return (int) std::floor (std::min (rate * seconds, (double) std::numeric_limits<int>::max()));
    }

    bool sameTarget (float a, float b) noexcept
    {
        return std::abs (a - b) <= 1.0e-6f * std::max (1.0f, std::abs (b));
    }
}

ReferencePlayer::ReferencePlayer() = default;

ReferencePlayer::~ReferencePlayer()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
    delete next;

    for (auto* buffer : retireOverflow)
        delete buffer;

    deleteChain (retiredSpill.exchange (nullptr));
}

//==============================================================================
void ReferencePlayer::setBuffer (std::unique_ptr<LoopBuffer> buffer)
{
    freeRetired();
    loudnessLufs.store (buffer != nullptr ? buffer->loudnessLufs : silenceDb, std::memory_order_relaxed);
    hasBuffer.store (buffer != nullptr ? 1 : 0, std::memory_order_relaxed);

    // The audio thread never took a loop that is displaced here, so it is ours to delete.
    delete pending.exchange (buffer.release());
}

void ReferencePlayer::clear()
{
    freeRetired();
    hasBuffer.store (0, std::memory_order_relaxed);
    loudnessLufs.store (silenceDb, std::memory_order_relaxed);
    delete pending.exchange (nullptr);
    clearRequested.store (true);
}

void ReferencePlayer::freeRetired()
{
    delete retired.exchange (nullptr);
    deleteChain (retiredSpill.exchange (nullptr));
}

double ReferencePlayer::getPlayPositionSeconds() const
{
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    const auto start = loopStartSeconds.load (std::memory_order_relaxed);

    if (rate <= 0.0)
        return start;

    return (double) playPositionSamples.load (std::memory_order_relaxed) / rate + start;
}

//==============================================================================
void ReferencePlayer::prepare (double rate)
{
    sampleRate.store (rate > 0.0 ? rate : 44100.0, std::memory_order_relaxed);

    // A rate of 0 or below gives ramps without steps, which jump.
    playRamp.reset (rampSteps (rate, playRampSeconds));
    playRamp.setCurrentAndTargetValue (0.0f);

    gainRamp.reset (rampSteps (rate, gainRampSeconds));
    gainRamp.setCurrentAndTargetValue (gainForTrim (trimDb.load (std::memory_order_relaxed)));
}

bool ReferencePlayer::process (juce::AudioBuffer<float>& out, int numSamples)
{
    if (numSamples < 1 || out.getNumChannels() < 2 || out.getNumSamples() < numSamples)
        return false;

    // One overflowed loop per block moves back into the slot the message thread empties.
    for (auto& slot : retireOverflow)
    {
        if (slot != nullptr)
        {
            LoopBuffer* expected = nullptr;
            if (retired.compare_exchange_strong (expected, slot))
                slot = nullptr;
            break;
        }
    }

    if (clearRequested.exchange (false))
    {
        retire (next);
        retire (current);
        next = nullptr;
        current = nullptr;
        readPosition = 0;
        fadingOver = false;
        playRamp.setCurrentAndTargetValue (0.0f);
    }

    if (auto* incoming = pending.exchange (nullptr))
    {
        // A loop still waiting for the fade-out is superseded unplayed.
        retire (next);
        next = nullptr;

        // With nothing audible there is nothing to fade out: the new loop takes over now.
        if (current == nullptr || ! isPlayable (*current) || isSilent())
        {
            retire (current);
            current = incoming;
            readPosition = 0;
            fadingOver = false;
        }
        else
        {
            next = incoming;
            fadingOver = true;
        }
    }

    if (current == nullptr || ! isPlayable (*current))
        return false;

    const int loopLength = current->audio.getNumSamples();
    if (readPosition >= loopLength)
        readPosition = 0;

    const float playTarget = playing.load (std::memory_order_relaxed) && ! fadingOver ? 1.0f : 0.0f;
    if (! sameTarget (playRamp.getTargetValue(), playTarget))
        playRamp.setTargetValue (playTarget);

    const float gainTarget = gainForTrim (trimDb.load (std::memory_order_relaxed));
    if (! sameTarget (gainRamp.getTargetValue(), gainTarget))
        gainRamp.setTargetValue (gainTarget);

    // 5 ms of crossfade at the seam, at most a quarter of the loop.
    const int fadeLength = (int) std::max (0.0, std::min ((double) (loopLength / 4),
                                                          sampleRate.load (std::memory_order_relaxed) * seamFadeSeconds));

    auto* left = out.getWritePointer (0);
    auto* right = out.getWritePointer (1);

    if (playTarget <= 0.0f && isSilent())
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
        gainRamp.skip (numSamples);

        // Stopped and silent: the next start begins at the loop start.
        if (! fadingOver)
            readPosition = 0;
    }
    else
    {
        renderLoop (*current, left, right, numSamples, fadeLength);

        // Loops come checked from the loader; this keeps anything else from the host's output.
        SampleBounds::replaceNonFinite (left, numSamples);
        SampleBounds::replaceNonFinite (right, numSamples);
    }

    if (fadingOver && isSilent())
    {
        retire (current);
        current = next;
        next = nullptr;
        readPosition = 0;
        fadingOver = false;
    }

    playPositionSamples.store (readPosition, std::memory_order_relaxed);
    if (current != nullptr)
        loopStartSeconds.store (current->loopStartSeconds, std::memory_order_relaxed);

    return true;
}

void ReferencePlayer::retire (LoopBuffer* buffer) noexcept
{
    if (buffer == nullptr)
        return;

    LoopBuffer* expected = nullptr;
    if (retired.compare_exchange_strong (expected, buffer))
        return;

    for (auto& slot : retireOverflow)
    {
        if (slot == nullptr)
        {
            slot = buffer;
            return;
        }
    }

    // Everything is occupied: push onto the spill stack. Its only other writer takes the
    // whole stack at once, so a failed exchange means the stack was just emptied.
    buffer->nextRetired = retiredSpill.load();
    while (! retiredSpill.compare_exchange_weak (buffer->nextRetired, buffer))
    {
    }
}

//==============================================================================
bool ReferencePlayer::isSilent() const noexcept
{
    return ! playRamp.isSmoothing() && playRamp.getCurrentValue() <= 0.0f;
}

void ReferencePlayer::renderLoop (const LoopBuffer& loop, float* left, float* right,
                                  int numSamples, int fadeLength) noexcept
{
    const auto* source0 = loop.audio.getReadPointer (0);
    const auto* source1 = loop.audio.getReadPointer (1);
    const int loopLength = loop.audio.getNumSamples();
    const int seamStart = loopLength - fadeLength;

    int p = readPosition;
    int i = 0;

    while (i < numSamples)
    {
        if (p < seamStart)
        {
            // Plain stretch up to the seam.
            const int count = std::min (numSamples - i, seamStart - p);

            if (playRamp.isSmoothing() || gainRamp.isSmoothing())
            {
                for (int j = 0; j < count; ++j)
                {
                    const float g = gainRamp.getNextValue();
                    const float e = playRamp.getNextValue();
                    left[i + j] = (e * g) * source0[p + j];
                    right[i + j] = (e * g) * source1[p + j];
                }
            }
            else
            {
                const float weight = playRamp.getCurrentValue() * gainRamp.getCurrentValue();
                juce::FloatVectorOperations::multiply (left + i, source0 + p, weight, count);
                juce::FloatVectorOperations::multiply (right + i, source1 + p, weight, count);
            }

            i += count;
            p += count;
        }
        else
        {
            // Seam: the tail fades out on a cosine while the loop's first samples fade in
            // on a sine, so the power stays even across the join.
            const int k = p - seamStart;
            const float x = ((float) k / (float) fadeLength) * quarterTurn;
            const float fadeIn = std::sin (x);
            const float fadeOut = std::cos (x);
            const float l = fadeIn * source0[k] + fadeOut * source0[p];
            const float r = fadeIn * source1[k] + fadeOut * source1[p];

            const float g = gainRamp.getNextValue();
            const float e = playRamp.getNextValue();
            left[i] = (e * g) * l;
            right[i] = (e * g) * r;

            ++i;
            ++p;
        }

        // After the seam playback goes on at the end of the faded-in head.
        if (p >= loopLength)
            p -= seamStart;
    }

    readPosition = p;
}

float ReferencePlayer::gainForTrim (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB, silenceDb);
}

void ReferencePlayer::deleteChain (LoopBuffer* head)
{
    while (head != nullptr)
    {
        auto* following = head->nextRetired;
        delete head;
        head = following;
    }
}
