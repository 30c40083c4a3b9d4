/*
 * Exercises ReferencePlayer the way its audio callback sees it: prepare sets the rate, setBuffer
 * hands over a loop, and process renders blocks that are checked against hand-computed fades, seam
 * crossfades and gain ramps. At 48 kHz the play and stop fade is 480 samples and the trim ramp
 * 2400, so tests often render 480 samples first to get past the fade-in. The fixture fills its
 * output with a sentinel before each block, so any sample process leaves unwritten shows up.
 * Hand-over, replacement, clear and refused calls are checked through hasBuffer, loudnessLufs, the
 * play position and the return value of process. Two tests count heap traffic with
 * AllocationCounter.
 */
#include "reference/ReferencePlayer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using tessaron::test::AllocationCounter;

    // Slope never produces this value, so an output sample still equal to it was never written by
    // process.
    constexpr float sentinel = 7.0f;

    // Builds a LoopBuffer of channels × length samples, each set to sample (channel, index). The
    // default loudness of -100 LUFS matches what the player reports once it has no loop.
    template <typename SampleFn>
    std::unique_ptr<LoopBuffer> makeLoop (int length, SampleFn sample, double start = 0.0,
                                          float lufs = -100.0f, int channels = 2)
    {
        auto loop = std::make_unique<LoopBuffer>();
        loop->audio.setSize (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                loop->audio.setSample (c, i, sample (c, i));

        loop->loopStartSeconds = start;
        loop->loudnessLufs = lufs;
        return loop;
    }

    // Left positive, right negative, every sample of the first 500 distinct.
    float slope (int channel, int i)
    {
        // Repeats every 500 samples: slope (0, 120) and slope (0, 620) are both 0.22, and slope
        // (1, 120) is -0.22. Magnitudes run from 0.1 to 0.599.
        return (channel == 0 ? 1.0f : -1.0f) * (0.1f + 0.001f * (float) (i % 500));
    }

    // Gives every sample of a channel the same level, for tests that measure gain rather than read
    // position.
    auto constant (float left, float right)
    {
        return [left, right] (int channel, int) { return channel == 0 ? left : right; };
    }

    class ReferencePlayerTest : public ::testing::Test
    {
    protected:
        ReferencePlayer player;
        juce::AudioBuffer<float> out { 2, 4096 };

        bool render (int numSamples)
        {
            // Keeps at least one sample, so left (0) can still be read after a call with a count
            // of 0. avoidReallocating keeps the storage across blocks of changing size.
            out.setSize (2, std::max (numSamples, 1), false, false, true);
            for (int c = 0; c < out.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (out.getWritePointer (c), sentinel, out.getNumSamples());

            // Returns the verdict of process itself. False means the block was refused or there
            // was nothing to play, and the sentinel then stays in place.
            return player.process (out, numSamples);
        }

        float left (int i) const { return out.getSample (0, i); }
        float right (int i) const { return out.getSample (1, i); }

        // Prepares first, starts playing, and hands over the loop last. Every test here relies on
        // this order so that the first rendered block starts the fade-in.
        void startPlaying (std::unique_ptr<LoopBuffer> loop, double rate = 48000.0)
        {
            player.prepare (rate);
            player.playing = true;
            player.setBuffer (std::move (loop));
        }
    };
}

//==============================================================================
TEST_F (ReferencePlayerTest, EightSampleLoopCrossfadesItsLastTwoSamplesWithItsFirstTwo)
{
    // At 48 kHz the 5 ms seam is limited to a quarter of the loop: 2 samples, period 6.
    startPlaying (makeLoop (8, [] (int c, int i) { return (c == 0 ? 1.0f : 10.0f) * (float) (i + 1); }, 1.5));
    ASSERT_TRUE (render (480));   // 10 ms fade-in; read position ends at 6

    // From output index 2 on, positions 2 to 7 repeat with period 6. (480 - 2) mod 6 = 4 puts
    // output 480 at position 6, so the next block starts with the untouched value 7.
    ASSERT_TRUE (render (12));
    // The head weight is sin (k / fade × π/2) and the tail weight is cos of the same angle, with k
    // counting from the first seam sample. With a fade of 2, the second seam sample has k = 1, so
    // x is π/4.
    const float x = 0.5f * 1.5707964f;
    const float expectedLeft[] = { 7.0f, std::sin (x) * 2.0f + std::cos (x) * 8.0f, 3.0f, 4.0f, 5.0f, 6.0f };

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        // At position 6 the head weight is sin 0, so the tail sample 7 plays alone. At position 7,
        // head sample 2 is mixed with tail sample 8.
        EXPECT_FLOAT_EQ (left (i), expectedLeft[i % 6]);
        EXPECT_FLOAT_EQ (right (i), 10.0f * expectedLeft[i % 6]);
    }

    // Twelve samples are two full periods, so the read position is back at 6. The reported
    // position adds the loop start of 1.5 s.
    EXPECT_DOUBLE_EQ (player.getPlayPositionSeconds(), 6.0 / 48000.0 + 1.5);
}

TEST_F (ReferencePlayerTest, LoopSeamLengthAndPeriodFollowLoopLength)
{
    // fade is the seam length the player must pick: a quarter of the loop, truncated, capped at
    // 220 samples (5 ms at 44.1 kHz). So a 3-sample loop gets no seam, and 1000 or 5000 samples
    // get 220.
    struct Case { int length, fade; };

    // Rate 0 prepares for 44100 Hz with ramps that jump, so the first sample is at full level.
    for (auto [length, fade] : { Case { 3, 0 }, Case { 4, 1 }, Case { 8, 2 }, Case { 1000, 220 }, Case { 5000, 220 } })
    {
        SCOPED_TRACE (length);
        ReferencePlayer p;
        p.prepare (0.0);
        p.playing = true;
        auto loop = makeLoop (length, slope);
        const auto* source = loop->audio.getReadPointer (0);
        std::vector<float> expectedStart (source, source + length);
        p.setBuffer (std::move (loop));

        // After the first seam the loop repeats every length - fade samples, because the first
        // fade samples of the head were already heard inside the crossfade.
        const int period = length - fade;
        // One full first pass plus three periods checks the repetition at least three times.
        const int total = length + 3 * period;
        juce::AudioBuffer<float> buffer (2, total);
        // This buffer is not filled with the sentinel, but every sample must be written anyway.
        ASSERT_TRUE (p.process (buffer, total));
        const auto* l = buffer.getReadPointer (0);

        // First pass untouched up to and including the first seam sample (weight sin 0).
        for (int i = 0; i <= std::min (length - fade, length - 1); ++i)
            ASSERT_FLOAT_EQ (l[i], expectedStart[(size_t) i]) << "at " << i;

        // After the seam playback resumes at the end of the faded-in head.
        EXPECT_FLOAT_EQ (l[length], expectedStart[(size_t) fade]);

        // Periodicity is checked from the first seam sample on, so it covers the crossfade itself
        // and the jump back to position fade.
        for (int i = length - fade; i + period < total; ++i)
            ASSERT_FLOAT_EQ (l[i + period], l[i]) << "at " << i;
    }
}

TEST_F (ReferencePlayerTest, SeamMixIsEqualPower)
{
    // Long loop at 48 kHz: 240-sample seam. Halfway through it both weights are sin(pi/4).
    startPlaying (makeLoop (1000, slope));
    // Gets past the fade-in, so the next block plays at full level from read position 480.
    ASSERT_TRUE (render (480));
    ASSERT_TRUE (render (1000));

    // Read positions run 480..999 in this block, the seam starting at 760.
    const float x = (120.0f / 240.0f) * 1.5707964f;
    // Block index 400 is read position 880, the 120th seam sample: head sample 120 is weighted by
    // sin and tail sample 880 by cos. Because sin² + cos² = 1, the mix keeps the power of
    // uncorrelated material.
    EXPECT_FLOAT_EQ (left (280 + 120), std::sin (x) * slope (0, 120) + std::cos (x) * slope (0, 880));
    EXPECT_FLOAT_EQ (right (280 + 120), std::sin (x) * slope (1, 120) + std::cos (x) * slope (1, 880));
    // Index 520 is the first sample after the seam, where reading resumes at position 240, the end
    // of the faded-in head.
    EXPECT_FLOAT_EQ (left (520), slope (0, 240));
}

//==============================================================================
TEST_F (ReferencePlayerTest, PlayAndStopRampOverTenMillisecondsAndRestartAtLoopStart)
{
    // The loop start of 2.0 s only shows in the reported position; reading starts at sample 0.
    startPlaying (makeLoop (48000, slope, 2.0));

    ASSERT_TRUE (render (480));
    // The fade-in gain at block sample i is (i + 1) / 480, which reaches 1 at sample 479.
    for (int i = 0; i < 480; i += 60)
        EXPECT_NEAR (left (i), slope (0, i) * (float) (i + 1) / 480.0f, 1.0e-5f) << i;
    EXPECT_FLOAT_EQ (left (479), slope (0, 479));

    ASSERT_TRUE (render (20));
    // The fade is done, so position 480 plays at full level.
    EXPECT_FLOAT_EQ (left (0), slope (0, 480));

    player.playing = false;
    ASSERT_TRUE (render (480));
    // The fade-out starts from read position 500 at gain 479/480 and loses 1/480 per sample:
    // 240/480 at index 239 and 0 at index 479.
    EXPECT_NEAR (left (0), slope (0, 500) * 479.0f / 480.0f, 1.0e-5f);
    EXPECT_NEAR (left (239), slope (0, 739) * 240.0f / 480.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (left (479), 0.0f);

    // Stopped and silent: zeros, still rendered, position back at the loop start.
    ASSERT_TRUE (render (64));
    // Once faded out, process still returns true and writes zeros over the sentinel. The read
    // position returns to the loop's first sample.
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (left (i), 0.0f);
        ASSERT_EQ (right (i), 0.0f);
    }
    EXPECT_DOUBLE_EQ (player.getPlayPositionSeconds(), 2.0);

    player.playing = true;
    ASSERT_TRUE (render (2));
    // A restart plays from sample 0 with a fresh fade-in: gain 1/480 at index 0 and 2/480 at index
    // 1.
    EXPECT_NEAR (left (0), slope (0, 0) / 480.0f, 1.0e-7f);
    EXPECT_NEAR (right (1), slope (1, 1) * 2.0f / 480.0f, 1.0e-7f);
}

TEST_F (ReferencePlayerTest, GainFollowsTrimOverFiftyMillisecondsWithSilenceFloor)
{
    // gain is 10^(trimDb / 20), so +6 dB gives 1.995 and -99 dB gives 1.12e-5. At -100 dB and
    // below the output is silent instead of the tiny value the formula would give.
    struct Case { float trimDb, gain; };

    for (auto [trimDb, gain] : { Case { 6.0f, 1.9952623f }, Case { -6.0f, 0.5011872f }, Case { -99.0f, 1.1220185e-5f },
                                 Case { -100.0f, 0.0f }, Case { -140.0f, 0.0f } })
    {
        SCOPED_TRACE (trimDb);
        ReferencePlayer p;
        p.prepare (48000.0);
        p.playing = true;
        p.setBuffer (makeLoop (48000, constant (0.5f, -0.25f)));

        juce::AudioBuffer<float> buffer (2, 2400);
        // The first 480 samples cover the fade-in at unity gain, so the trim ramp starts from 1.
        ASSERT_TRUE (p.process (buffer, 480));
        EXPECT_FLOAT_EQ (buffer.getSample (0, 479), 0.5f);

        p.trimDb = trimDb;
        ASSERT_TRUE (p.process (buffer, 2400));
        // The gain moves linearly over 2400 samples (50 ms): at index k it is 1 + (g - 1)(k +
        // 1)/2400. So index 1199 sits halfway and index 2399 reaches g.
        EXPECT_NEAR (buffer.getSample (0, 1199), 0.5f * (1.0f + (gain - 1.0f) * 1200.0f / 2400.0f), 1.0e-4f);
        EXPECT_NEAR (buffer.getSample (0, 2399), 0.5f * gain, 1.0e-6f);
        EXPECT_NEAR (buffer.getSample (1, 2399), -0.25f * gain, 1.0e-6f);

        // A later short block shows the gain holding at its target.
        ASSERT_TRUE (p.process (buffer, 10));
        EXPECT_NEAR (buffer.getSample (0, 9), 0.5f * gain, 1.0e-6f);
    }
}

TEST_F (ReferencePlayerTest, PrepareSnapsGainToTrimAndRateZeroFallsBackWithoutRamps)
{
    // The trim is set before prepare, so prepare takes -6 dB at once instead of ramping from
    // unity.
    player.trimDb = -6.0f;
    startPlaying (makeLoop (100000, constant (0.5f, 0.5f), 0.25), 48000.0);
    ASSERT_TRUE (render (480));
    // Only the fade-in ramps during these 480 samples. At index 479 the fade is complete and the
    // gain is already 0.501.
    EXPECT_NEAR (left (479), 0.5f * 0.5011872f, 1.0e-6f);   // no gain ramp after prepare

    player.trimDb = 0.0f;
    // A rate of 0 falls back to 44.1 kHz with ramps that jump, so the trim change to 0 dB applies
    // from the very next sample.
    player.prepare (0.0);
    // 480 + 3930 = 4410 samples in all, a tenth of a second at 44.1 kHz.
    ASSERT_TRUE (render (4410 - 480));
    EXPECT_FLOAT_EQ (left (0), 0.5f);                   // both ramps jump
    // The read position, counted in samples, survives prepare and is converted with the new rate:
    // 4410 / 44100 plus the loop start of 0.25.
    EXPECT_DOUBLE_EQ (player.getPlayPositionSeconds(), 4410.0 / 44100.0 + 0.25);   // position kept
}

//==============================================================================
TEST_F (ReferencePlayerTest, NewLoopWhilePlayingFadesOldOutThenNewInFromItsStart)
{
    startPlaying (makeLoop (48000, constant (0.5f, 0.5f), 1.0, -20.0f));
    ASSERT_TRUE (render (580));

    // The new loop's presence and loudness are published as soon as setBuffer returns, before the
    // audio side takes the loop.
    player.setBuffer (makeLoop (48000, [] (int c, int i) { return -slope (c, i); }, 2.0, -14.0f));
    EXPECT_EQ (player.hasBuffer.load(), 1);
    EXPECT_FLOAT_EQ (player.loudnessLufs.load(), -14.0f);

    ASSERT_TRUE (render (480));
    // The old loop plays on under a 480-sample fade-out. Only at the end of that fade is the new
    // loop swapped in, which the position then shows as the new start of 2.0 s.
    EXPECT_NEAR (left (0), 0.5f * 479.0f / 480.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (left (479), 0.0f);
    EXPECT_DOUBLE_EQ (player.getPlayPositionSeconds(), 2.0);   // swapped at the end of the fade

    ASSERT_TRUE (render (480));
    // The new loop then starts from its first sample with its own fade-in.
    EXPECT_NEAR (left (0), -slope (0, 0) / 480.0f, 1.0e-7f);
    EXPECT_FLOAT_EQ (left (479), -slope (0, 479));
}

TEST_F (ReferencePlayerTest, SecondLoopArrivingDuringFadeSupersedesTheWaitingOne)
{
    startPlaying (makeLoop (48000, constant (0.5f, 0.5f)));
    ASSERT_TRUE (render (600));

    // Starts a fade-out towards this loop, which is still waiting when the next hand-over arrives
    // 100 samples later.
    player.setBuffer (makeLoop (48000, constant (-0.3f, -0.3f)));
    ASSERT_TRUE (render (100));
    // This replaces the waiting loop, so only the 0.7 loop may follow the fade-out. Any negative
    // output would come from the superseded loop.
    player.setBuffer (makeLoop (48000, constant (0.7f, 0.7f)));

    for (int block = 0; block < 10; ++block)
    {
        ASSERT_TRUE (render (256));
        for (int i = 0; i < 256; ++i)
            ASSERT_GE (left (i), 0.0f) << "superseded loop was heard, block " << block;
    }
    // 2560 samples cover the remaining 380 of the fade-out and the 480-sample fade-in, ending at
    // 0.7 at full level.
    EXPECT_FLOAT_EQ (left (255), 0.7f);
}

TEST_F (ReferencePlayerTest, LoopHandedOverWhileStoppedIsSwappedInAtTheNextBlock)
{
    startPlaying (makeLoop (48000, constant (0.5f, 0.5f), 1.0));
    ASSERT_TRUE (render (600));
    player.playing = false;
    // After 600 stopped samples the fade-out is complete and the player is silent.
    ASSERT_TRUE (render (600));

    player.setBuffer (makeLoop (48000, slope, 3.0));
    // While stopped, the hand-over is taken at the next block without a fade. Zeros are written
    // and the position jumps to the new loop's start.
    ASSERT_TRUE (render (64));
    EXPECT_EQ (left (0), 0.0f);
    EXPECT_DOUBLE_EQ (player.getPlayPositionSeconds(), 3.0);

    player.playing = true;
    ASSERT_TRUE (render (480));
    EXPECT_NEAR (left (0), slope (0, 0) / 480.0f, 1.0e-7f);
    EXPECT_FLOAT_EQ (left (479), slope (0, 479));
}

//==============================================================================
TEST_F (ReferencePlayerTest, ClearDropsThePlayingLoopAtTheNextBlock)
{
    startPlaying (makeLoop (48000, constant (0.5f, 0.5f), 0.0, -9.0f));
    ASSERT_TRUE (render (600));
    EXPECT_FLOAT_EQ (player.loudnessLufs.load(), -9.0f);

    // clear reports no loop and -100 LUFS at once. The loop is dropped at the next block, which
    // process refuses, leaving the buffer untouched.
    player.clear();
    EXPECT_EQ (player.hasBuffer.load(), 0);
    EXPECT_FLOAT_EQ (player.loudnessLufs.load(), -100.0f);

    EXPECT_FALSE (render (64));
    EXPECT_EQ (left (0), sentinel);

    // The next loop starts from its first sample with a fresh fade-in.
    player.setBuffer (makeLoop (48000, slope));
    ASSERT_TRUE (render (2));
    EXPECT_NEAR (left (0), slope (0, 0) / 480.0f, 1.0e-7f);
}

TEST_F (ReferencePlayerTest, ClearFollowedByHandOverPlaysOnlyTheNewLoop)
{
    startPlaying (makeLoop (48000, constant (0.5f, 0.5f)));
    ASSERT_TRUE (render (600));
    player.setBuffer (makeLoop (48000, constant (0.9f, 0.9f)));   // waiting, never taken

    // clear also discards the waiting loop. The next hand-over plays at once with a fade-in, with
    // no fade-out of an old loop first.
    player.clear();
    player.setBuffer (makeLoop (48000, slope, 4.0));
    ASSERT_TRUE (render (480));
    EXPECT_NEAR (left (0), slope (0, 0) / 480.0f, 1.0e-7f);
    EXPECT_FLOAT_EQ (left (479), slope (0, 479));
    // 480 samples have played from the new loop, plus its start of 4 s.
    EXPECT_DOUBLE_EQ (player.getPlayPositionSeconds(), 480.0 / 48000.0 + 4.0);
}

TEST_F (ReferencePlayerTest, MessageThreadDeletesWhatTheAudioThreadNeverTook)
{
    // The counter hooks the global allocator, which a sanitizer replaces; under a sanitizer the
    // counts would mean nothing.
    if (! AllocationCounter::available())
        GTEST_SKIP() << "allocator is owned by a sanitizer";

    player.prepare (48000.0);
    // No block is rendered here, so the audio side takes none of these loops and the message-side
    // calls must free them.
    player.setBuffer (makeLoop (64, slope));

    auto replacement = makeLoop (64, slope, 0.0, -11.0f);
    {
        AllocationCounter::Scope scope;
        player.setBuffer (std::move (replacement));
        // Handing over a replacement frees the waiting loop it supersedes, within the same call.
        EXPECT_GT (scope.frees(), 0);
    }
    {
        AllocationCounter::Scope scope;
        // A null hand-over frees the waiting loop too and reports no loop, as clear does.
        player.setBuffer (nullptr);
        EXPECT_GT (scope.frees(), 0);
    }
    EXPECT_EQ (player.hasBuffer.load(), 0);
    EXPECT_FLOAT_EQ (player.loudnessLufs.load(), -100.0f);

    player.setBuffer (makeLoop (64, slope));
    {
        AllocationCounter::Scope scope;
        player.clear();
        EXPECT_GT (scope.frees(), 0);
    }
    // After clear there is nothing to play, so the first block is refused.
    EXPECT_FALSE (render (64));
}

//==============================================================================
TEST_F (ReferencePlayerTest, ProcessReturnRules)
{
    struct Case { const char* name; int channels, size, count; };

    startPlaying (makeLoop (48000, slope));
    ASSERT_TRUE (render (100));

    // Refused calls write nothing and leave position and ramps where they were.
    for (auto [name, channels, size, count] : { Case { "count 0", 2, 64, 0 }, Case { "negative count", 2, 64, -3 },
                                                Case { "one channel", 1, 64, 64 }, Case { "short destination", 2, 63, 64 } })
    {
        SCOPED_TRACE (name);
        juce::AudioBuffer<float> refused (channels, size);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (refused.getWritePointer (c), sentinel, size);

        // Each case is refused: the count is not positive, the destination has fewer than two
        // channels, or the destination is shorter than the count.
        EXPECT_FALSE (player.process (refused, count));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ (refused.getSample (c, i), sentinel);
    }

    ASSERT_TRUE (render (1));
    // The refused calls advanced nothing. The next sample is position 100 at fade-in step 101.
    EXPECT_NEAR (left (0), slope (0, 100) * 101.0f / 480.0f, 1.0e-7f);

    // No loop, or loops that cannot play.
    ReferencePlayer empty;
    empty.prepare (48000.0);
    empty.playing = true;
    juce::AudioBuffer<float> buffer (2, 64);
    EXPECT_FALSE (empty.process (buffer, 64));

    // A one-channel loop here, and a loop with no samples below, cannot be played, so process
    // keeps refusing.
    empty.setBuffer (makeLoop (100, slope, 0.0, -100.0f, 1));
    EXPECT_FALSE (empty.process (buffer, 64));
    empty.setBuffer (makeLoop (0, slope));
    EXPECT_FALSE (empty.process (buffer, 64));

    // A playable loop takes over from an unplayable one at once.
    empty.setBuffer (makeLoop (100, slope));
    // An unplayable loop needs no fade-out, so the playable one is heard in the first block after
    // its hand-over.
    EXPECT_TRUE (empty.process (buffer, 64));
}

//==============================================================================
TEST (ReferencePlayerAllocation, ProcessNeitherAllocatesNorFreesEvenWithEveryRetireSlotFull)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "allocator is owned by a sanitizer";

    // The audio-side counts come only from onAudioThread scopes. Allocations made by makeLoop and
    // setBuffer on the test's side therefore do not count against process.
    std::int64_t audioAllocations = 0, audioFrees = 0, allocations = 0, frees = 0;
    int rendered = 0;

    {
        // Wraps the player's whole lifetime, so the frees its destructor does are counted against
        // every allocation made.
        AllocationCounter::Scope whole;
        {
            auto player = std::make_unique<ReferencePlayer>();
            juce::AudioBuffer<float> out (2, 256);

            const auto onAudioThread = [&] (auto&& work)
            {
                AllocationCounter::Scope scope;
                work();
                audioAllocations += scope.allocations();
                audioFrees += scope.frees();
            };

            const auto blocks = [&] (int count)
            {
                onAudioThread ([&]
                {
                    for (int b = 0; b < count; ++b)
                        rendered += player->process (out, 256) ? 1 : 0;
                });
            };

            // Fills the retired slot, the free overflow slots and the spill stack.
            const auto fillRetirement = [&] (int count)
            {
                std::vector<LoopBuffer*> loops;
                for (int i = 0; i < count; ++i)
                    loops.push_back (makeLoop (300, slope).release());

                // Releasing the pointers passes ownership to the player. retire runs inside an
                // audio-thread scope, so storing the loops must not allocate.
                onAudioThread ([&] { for (auto* loop : loops) player->retire (loop); });
            };

            player->prepare (48000.0);
            player->playing = true;
            player->setBuffer (makeLoop (1000, slope));
            blocks (20);                              // fade-in, seam, steady loop

            // Nine retired loops fill every place the player can park them before any message-side
            // call frees them.
            fillRetirement (9);
            for (int round = 0; round < 4; ++round)
            {
                player->setBuffer (makeLoop (700 + round, slope));   // frees the slot and the stack
                fillRetirement (3);
                blocks (1);                                          // fade-out begins
                player->setBuffer (makeLoop (500, slope));
                fillRetirement (3);
                blocks (4);                                          // supersede, swap, retire

                // Alternating playing lets clear be served both while sound plays and while
                // silent. Changing trimDb by -6 dB each round keeps a gain ramp running.
                player->playing = (round % 2) == 0;
                player->trimDb = -6.0f * (float) round;
                player->clear();
                player->setBuffer (makeLoop (900, slope));
                fillRetirement (3);
                blocks (6);                                          // clear served with full slots
            }

            // This frees on the message side, outside any audio scope. The overflow left
            // afterwards is drained one loop per block.
            player->freeRetired();
            blocks (8);                                              // overflow drains one per block
        }
        allocations = whole.allocations();
        frees = whole.frees();
    }

    EXPECT_EQ (audioAllocations, 0);
    EXPECT_EQ (audioFrees, 0);
    EXPECT_GT (rendered, 40);
    // Equal totals mean every loop that was handed over or retired was freed once.
    EXPECT_EQ (allocations, frees) << "a loop buffer was lost";
}
