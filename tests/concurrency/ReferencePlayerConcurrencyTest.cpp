#include "reference/ReferencePlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <thread>

// Provided by the sanitizer runtime this program is built with.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
    thread_local bool watchedThread = false;
    thread_local long watchedAllocations = 0;
    thread_local long watchedFrees = 0;

    __attribute__ ((no_sanitize_address, no_sanitize_thread))
    void noteAllocation (const volatile void*, std::size_t)
    {
        if (watchedThread)
            ++watchedAllocations;
    }

    __attribute__ ((no_sanitize_address, no_sanitize_thread))
    void noteFree (const volatile void* p)
    {
        if (watchedThread && p != nullptr)
            ++watchedFrees;
    }

    std::unique_ptr<LoopBuffer> makeLoop (int length, int channels, float value, float lufs)
    {
        auto loop = std::make_unique<LoopBuffer>();
        loop->audio.setSize (channels, length);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (loop->audio.getWritePointer (c), value, length);

        loop->loopStartSeconds = 0.001 * length;
        loop->loudnessLufs = lufs;
        return loop;
    }
}

// The message thread hands over, replaces and clears loops and changes trim and play state
// while the audio thread renders: under AddressSanitizer nothing leaks or is used after it
// was freed, under ThreadSanitizer nothing races, and the audio thread neither allocates
// nor frees.
TEST (ReferencePlayerConcurrency, HandOversClearsAndSettingsWhileRendering)
{
    ASSERT_GT (__sanitizer_install_malloc_and_free_hooks (noteAllocation, noteFree), 0);

    ReferencePlayer player;
    player.prepare (48000.0);

    std::atomic<bool> done { false };
    std::atomic<long> audioAllocations { -1 }, audioFrees { -1 };
    std::atomic<int> renderedBlocks { 0 };

    // Loops the audio thread retires in bursts, so the retired slot, every overflow slot and
    // the spill stack fill up while the message thread empties them.
    std::array<std::atomic<LoopBuffer*>, 8> burst {};

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> out (2, 512);
        int rendered = 0;

        watchedThread = true;
        for (int block = 0; ! done.load(); ++block)
        {
            const int n = 1 + (block * 37) % 512;

            for (auto& slot : burst)
                player.retire (slot.exchange (nullptr));

            // Mostly as the processor calls it; sometimes regardless, so clears are served.
            if (player.hasBuffer.load (std::memory_order_relaxed) > 0 || block % 5 == 0)
                rendered += player.process (out, n) ? 1 : 0;
        }
        watchedThread = false;

        audioAllocations = watchedAllocations;
        audioFrees = watchedFrees;
        renderedBlocks = rendered;
    });

    double positionSum = 0.0;
    for (int i = 0; i < 4000; ++i)
    {
        const int channels = i % 13 == 0 ? 1 : 2;
        const int length = (i * 7919) % 3000;   // includes empty and very short loops
        player.setBuffer (makeLoop (length, channels, 0.25f, -10.0f - (float) (i % 20)));

        if (i % 7 == 0)
            player.clear();
        if (i % 11 == 0)
            player.setBuffer (nullptr);
        if (i % 3 == 0)
            player.freeRetired();

        player.playing.store (i % 5 != 0, std::memory_order_relaxed);
        player.trimDb.store (i % 17 == 0 ? -120.0f : (float) (i % 30) - 20.0f, std::memory_order_relaxed);
        positionSum += player.getPlayPositionSeconds() + player.loudnessLufs.load (std::memory_order_relaxed);

        if (i % 4 == 0)
        {
            for (auto& slot : burst)
            {
                auto* loop = makeLoop (64, 2, 0.1f, -20.0f).release();
                LoopBuffer* expected = nullptr;
                if (! slot.compare_exchange_strong (expected, loop))
                    delete loop;
            }
        }

        if (i % 50 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        else
            std::this_thread::yield();
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    done = true;
    audioThread.join();

    for (auto& slot : burst)
        delete slot.exchange (nullptr);

    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_EQ (audioFrees.load(), 0);
    EXPECT_GT (renderedBlocks.load(), 100);
    EXPECT_TRUE (std::isfinite (positionSum));

    // Whatever the storm left behind, the next loop handed over plays (3 samples: no seam).
    player.trimDb.store (0.0f, std::memory_order_relaxed);
    player.playing.store (true, std::memory_order_relaxed);
    player.setBuffer (makeLoop (3, 2, 0.5f, -12.0f));

    juce::AudioBuffer<float> out (2, 512);
    for (int block = 0; block < 12; ++block)
        ASSERT_TRUE (player.process (out, 512));
    EXPECT_FLOAT_EQ (out.getSample (0, 511), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 511), 0.5f);
}
