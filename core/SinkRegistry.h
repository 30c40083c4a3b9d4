#pragma once

#include "core/IAudioDataSink.h"
#include "core/IGhostDataSink.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The views' audio sinks (each with a tap) and ghost sinks. The audio thread only tries
    the lock and skips a pass when it is busy; the message thread edits under it. */
class SinkRegistry
{
public:
    struct Entry
    {
        IAudioDataSink* sink = nullptr;
        int32_t tap = 0;
    };

    SinkRegistry();

    // Message thread.
    void addAudioSink (IAudioDataSink* sink, int32_t tap);
    void removeAudioSink (IAudioDataSink* sink);
    void addGhostSink (IGhostDataSink* sink);
    void removeGhostSink (IGhostDataSink* sink);
    void broadcastSampleRate (double sampleRate);

    // Audio thread: each returns whether its pass ran.
    bool broadcastBlock (const juce::AudioBuffer<float>& monitored, const juce::AudioBuffer<float>& live);
    bool broadcastTransport (double position, bool playing, double loopLength, double loopStart);
    bool broadcastGhostBlock (const juce::AudioBuffer<float>& reference, bool available);

    int getNumAudioSinks() const;
    int getNumGhostSinks() const;

    juce::SpinLock lock;

private:
    /** The blocking take of the framework's spin lock, written out over its inline try so
        that race checkers see the acquisition. */
    struct BlockingLock
    {
        explicit BlockingLock (const juce::SpinLock& l);
        ~BlockingLock() { lock.exit(); }
        const juce::SpinLock& lock;
    };

    std::vector<Entry> audioSinks;
    std::vector<IGhostDataSink*> ghostSinks;

    JUCE_DECLARE_NON_COPYABLE (SinkRegistry)
};
