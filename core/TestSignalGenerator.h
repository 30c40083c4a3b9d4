#pragma once

#include "core/PinkNoiseFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The known signal that replaces the input for checking the chain: sine, sweep, white or
    pink noise or silence, at a level, with a DC offset, in one of six stereo arrangements.
    Touched only by the audio thread while blocks run. */
struct TestSignalGenerator
{
    enum SignalType { sine = 0, sweep, whiteNoise, pinkNoise, silence };
    enum StereoMode { mono = 0, antiPhase, leftOnly, rightOnly, decorrelated, quadrature };

    bool active = false;
    int32_t signalType = sine;
    int32_t stereoMode = mono;
    float frequencyHz = 1000.0f;
    float levelDb = -18.0f;
    float sweepRate = 10.0f;
    float dcOffsetPercent = 0.0f;
    double sampleRate = 44100.0;
    double phase = 0.0;
    double secondPhase = 0.0;
    double sweepFrequency = 0.0;
    uint64_t noiseState = 0x12345679u;
    uint64_t secondNoiseState = 0x7abcdef1u;
    uint64_t phaseSeed = 0x5eed1ce5u;
    PinkNoiseFilter pinkFilter;
    PinkNoiseFilter secondPinkFilter;

    void prepare (double newSampleRate);
    void reset();
    void generate (juce::AudioBuffer<float>& buffer) noexcept;

    /** One step of the 48-bit generator; returns its 32-bit output. */
    static uint32_t nextRandom (uint64_t& state) noexcept;
    static float whiteSample (uint64_t& state) noexcept;
};
