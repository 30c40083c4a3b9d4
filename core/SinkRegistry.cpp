/*
 * Holds the audio and ghost sinks under one spin lock. Adding, removing, counting and the
 * sample-rate broadcast wait for the lock; the block, transport and ghost broadcasts only try it
 * and return false when it is held, dropping that delivery so their caller never waits.
 */
#include "core/SinkRegistry.h"

#include <algorithm>

SinkRegistry::BlockingLock::BlockingLock (const juce::SpinLock& l) : lock (l)
{
    // Tries the lock up to 21 times in a row before yielding between tries, so a short hold costs
    // no thread switch.
    if (lock.tryEnter())
        return;

    for (int i = 0; i < 20; ++i)
        if (lock.tryEnter())
            return;

    while (! lock.tryEnter())
        juce::Thread::yield();
}

SinkRegistry::SinkRegistry()
{
    // Reserved so the first few adds need no reallocation.
    audioSinks.reserve (8);
    ghostSinks.reserve (4);
}

void SinkRegistry::addAudioSink (IAudioDataSink* sink, int32_t tap)
{
    if (sink == nullptr)
        return;

    const BlockingLock sl (lock);
    audioSinks.push_back ({ sink, tap });
}

void SinkRegistry::removeAudioSink (IAudioDataSink* sink)
{
    const BlockingLock sl (lock);
    audioSinks.erase (std::remove_if (audioSinks.begin(), audioSinks.end(),
                                      [sink] (const Entry& e) { return e.sink == sink; }),
                      audioSinks.end());
}

void SinkRegistry::addGhostSink (IGhostDataSink* sink)
{
    if (sink == nullptr)
        return;

    const BlockingLock sl (lock);
    ghostSinks.push_back (sink);
}

void SinkRegistry::removeGhostSink (IGhostDataSink* sink)
{
    const BlockingLock sl (lock);
    ghostSinks.erase (std::remove (ghostSinks.begin(), ghostSinks.end(), sink), ghostSinks.end());
}

void SinkRegistry::broadcastSampleRate (double sampleRate)
{
    const BlockingLock sl (lock);
    for (auto& entry : audioSinks)
        entry.sink->setSampleRate (sampleRate);
}

bool SinkRegistry::broadcastBlock (const juce::AudioBuffer<float>& monitored, const juce::AudioBuffer<float>& live)
{
    const juce::SpinLock::ScopedTryLockType sl (lock);
    if (! sl.isLocked())
        return false;

    // Tap 1 sinks receive the monitored buffer; every other tap gets the live one.
    for (auto& entry : audioSinks)
        entry.sink->pushAudioBlock (entry.tap == 1 ? monitored : live);
    return true;
}

bool SinkRegistry::broadcastTransport (double position, bool playing, double loopLength, double loopStart)
{
    const juce::SpinLock::ScopedTryLockType sl (lock);
    if (! sl.isLocked())
        return false;

    for (auto& entry : audioSinks)
        entry.sink->setTransportInfo (position, playing, loopLength, loopStart);
    return true;
}

bool SinkRegistry::broadcastGhostBlock (const juce::AudioBuffer<float>& reference, bool available)
{
    const juce::SpinLock::ScopedTryLockType sl (lock);
    if (! sl.isLocked())
        return false;

    // The lock is taken even when nothing is available, so true means only that the lock was free.
    if (available)
        for (auto* sink : ghostSinks)
            sink->pushGhostBlock (reference);
    return true;
}

int SinkRegistry::getNumAudioSinks() const
{
    const BlockingLock sl (lock);
    return (int) audioSinks.size();
}

int SinkRegistry::getNumGhostSinks() const
{
    const BlockingLock sl (lock);
    return (int) ghostSinks.size();
}
