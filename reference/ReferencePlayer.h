#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

/** One rendered reference loop at the host sample rate. Owned by whoever holds its
    pointer; never deleted on the audio thread. */
struct LoopBuffer
{
    juce::AudioBuffer<float> audio;   // left and right; its length is the loop length
    double loopStartSeconds = 0.0;    // where the loop begins in the file
    float loudnessLufs = -100.0f;     // integrated loudness of the whole file, -100 unknown

private:
    friend class ReferencePlayer;
    LoopBuffer* nextRetired = nullptr;   // link while the player's spill list holds it
};

/** Plays the rendered reference loop on the audio thread.

    Buffers arrive from the message thread through an atomic pending slot and leave through
    retire slots that only the message thread empties, so process() never locks, waits,
    allocates or frees. The scalar fields are single-writer atomics read by the other thread
    without a lock. */
class ReferencePlayer
{
public:
    /** The loudness read when no loop is loaded, and the floor of the gain conversion. */
    static constexpr float silenceDb = -100.0f;

    ReferencePlayer();
    ~ReferencePlayer();

    //==============================================================================
    // Message thread

    /** Hands over an owned loop (or nothing); a loop handed over earlier and not yet taken
        is deleted here. Also frees what the audio thread has retired. */
    void setBuffer (std::unique_ptr<LoopBuffer> buffer);

    /** Drops the pending loop, marks the player empty and asks the audio thread to drop
        what it plays at its next block. */
    void clear();

    /** Deletes every loop the audio thread has finished with. */
    void freeRetired();

    /** The published read position, in seconds from the start of the file. */
    double getPlayPositionSeconds() const;

    //==============================================================================
    // Processor side: prepare never overlaps process

    void prepare (double rate);

    /** Writes numSamples of the loop into channels 0 and 1 of out. Returns false, writing
        nothing, when numSamples < 1, out has fewer than 2 channels or fewer samples than
        numSamples, or no playable loop is current. Audio thread. */
    bool process (juce::AudioBuffer<float>& out, int numSamples);

    /** Passes a loop the audio thread no longer needs to the message thread for deletion.
        Audio thread only. */
    void retire (LoopBuffer* buffer) noexcept;

private:
    std::atomic<LoopBuffer*> pending { nullptr };
    std::atomic<bool> clearRequested { false };
    std::atomic<LoopBuffer*> retired { nullptr };

public:
    // Shared scalars: written by one thread, read by the other. Use relaxed loads and stores.
    std::atomic<bool> playing { false };              // message thread
    std::atomic<float> trimDb { 0.0f };               // message thread; -100 or below is silence
    std::atomic<int> hasBuffer { 0 };                 // message thread; > 0 while a loop is loaded
    std::atomic<float> loudnessLufs { -100.0f };      // message thread; of the last loop handed over
    std::atomic<int> playPositionSamples { 0 };       // audio thread, end of each block
    std::atomic<double> loopStartSeconds { 0.0 };     // audio thread, end of each block

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr int overflowSlots = 4;

    // Audio thread only
    LoopBuffer* current = nullptr;
    LoopBuffer* next = nullptr;
    std::array<LoopBuffer*, overflowSlots> retireOverflow {};
    int readPosition = 0;
    bool fadingOver = false;

    std::atomic<double> sampleRate { 44100.0 };   // prepare; read by the message thread
    Ramp playRamp { 0.0f };
    Ramp gainRamp { 0.0f };

    // Retired loops that found the slot and every overflow slot occupied: a lock-free stack
    // linked through the loops themselves, pushed by the audio thread and taken whole by
    // the message thread, so retiring never needs memory and never fails.
    std::atomic<LoopBuffer*> retiredSpill { nullptr };

    bool isSilent() const noexcept;
    void renderLoop (const LoopBuffer& loop, float* left, float* right, int numSamples, int fadeLength) noexcept;
    static float gainForTrim (float dB) noexcept;
    static void deleteChain (LoopBuffer* head);

    static_assert (std::atomic<LoopBuffer*>::is_always_lock_free);
    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (std::atomic<double>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferencePlayer)
};
