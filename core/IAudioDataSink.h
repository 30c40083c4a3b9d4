#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Receives every audio block and the transport from the audio thread. Calls from the
    audio thread must not lock, wait, allocate or call back into the registry. */
class IAudioDataSink
{
public:
    virtual ~IAudioDataSink() = default;
    virtual void pushAudioBlock (const juce::AudioBuffer<float>& block) = 0;
    virtual void setSampleRate (double sampleRate) = 0;
    virtual void setTransportInfo (double positionQuarterNotes, bool isPlaying,
                                   double loopLengthQuarterNotes, double loopStartQuarterNotes) = 0;
};
