#include "reference/FrameTimeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Where frames land from the packets and stamps a pass from the start sees, as the files that
// come in make them: whole and cut FLAC, damaged first frames and runs, an m4a's refused first
// packet, a tag between joined MP3 parts.
namespace frametimeline
{
    constexpr auto none = FrameTimeline::noStamp;
    constexpr juce::int64 stated = (juce::int64) 1 << 40;
    constexpr juce::int64 settle = 16384;

    struct Step
    {
        enum Kind { send, refuse, frame } kind;
        juce::int64 stamp = none;
        juce::int64 samples = 0;      // a packet's most, or a frame's
        juce::int64 duration = 0;     // declared, of a packet
        juce::int64 skip = 0;
        juce::int64 start = 0;        // expected of a frame
        juce::int64 silent = 0;
    };

    Step packet (juce::int64 holds, juce::int64 stamp, juce::int64 duration = 0, juce::int64 skip = 0)
    {
        return { Step::send, stamp, holds, duration, skip };
    }

    Step refused() { return { Step::refuse }; }

    Step frame (juce::int64 stamp, juce::int64 samples, juce::int64 start, juce::int64 silent = 0)
    {
        return { Step::frame, stamp, samples, 0, 0, start, silent };
    }

    /** A packet with its frame, decoded. */
    std::vector<Step> good (juce::int64 stamp, juce::int64 samples, juce::int64 start, juce::int64 silent = 0)
    {
        return { packet (samples, stamp, samples), frame (stamp, samples, start, silent) };
    }

    struct PassCase
    {
        const char* name;
        bool ownStamps, numberedFromZero;
        std::vector<std::vector<Step>> steps;
        juce::int64 origin;
        bool agree;
    };

    void PrintTo (const PassCase& c, std::ostream* out) { *out << c.name; }

    /** Runs a pass from the start through the steps, checking each frame's place. */
    void runPass (FrameTimeline& timeline, const PassCase& c)
    {
        timeline.startPass();
        juce::int64 holds = 0;
        int index = 0;

        for (const auto& group : c.steps)
        {
            for (const auto& step : group)
            {
                ++index;

                if (step.kind == Step::send)
                {
                    holds = step.samples;
                    timeline.sent ({ step.samples, step.stamp, step.duration, step.skip, -1 });
                }
                else if (step.kind == Step::refuse)
                {
                    timeline.refused (holds);
                }
                else
                {
                    juce::int64 start = -1, silent = -1;
                    ASSERT_TRUE (timeline.place (step.stamp, stated, settle, start, silent)) << "step " << index;
                    EXPECT_EQ (start, step.start) << "step " << index;
                    EXPECT_EQ (silent, step.silent) << "step " << index;
                    timeline.took (start + silent, start + silent + step.samples, c.numberedFromZero, timeline.stampsAgree());
                }
            }
        }
    }

    class FrameTimelinePass : public testing::TestWithParam<PassCase> {};

    TEST_P (FrameTimelinePass, PlacesEachFrameAndTakesTheOrigin)
    {
        FrameTimeline timeline (GetParam().ownStamps, GetParam().numberedFromZero);

        // A second pass from the start finds every frame where the first did.
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE (testing::Message() << "pass " << pass);
            runPass (timeline, GetParam());
            EXPECT_EQ (timeline.origin(), GetParam().origin);
            EXPECT_EQ (timeline.stampsAgree(), GetParam().agree);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Streams, FrameTimelinePass, testing::Values (
        PassCase { "wholeFlac", true, true, { good (0, 4096, 0), good (4096, 4096, 4096), good (8192, 4096, 8192) }, 0, true },
        // Cut by stream copy: its first frame is the whole file's second.
        PassCase { "cutFlac", true, true, { good (4096, 4096, 0), good (8192, 4096, 4096), good (12288, 2000, 8192) }, 4096, true },
        PassCase { "wholeFlacFirstFrameLostWithItsHeader", true, true,
                   { { packet (8192, none), refused() }, good (4096, 4096, 0, 4096), good (8192, 4096, 8192) }, 0, true },
        PassCase { "cutFlacFirstFrameDamagedBehindItsHeader", true, true,
                   { { packet (65535, 4096, 4096), refused() }, good (8192, 4096, 0, 4096), good (12288, 4096, 8192) }, 4096, true },
        // What was lost before the first frame read cannot have held its number: dropped.
        PassCase { "cutFlacFirstFrameLostBeyondWhatItHeld", true, true,
                   { { packet (4096, none), refused() }, good (20480, 4096, 0), good (24576, 4096, 4096) }, 20480, true },
        PassCase { "flacRunOfDamagedFrames", true, true,
                   { good (0, 4096, 0), good (4096, 4096, 4096), { packet (4096, none), refused(), packet (4096, none), refused(),
                     packet (4096, none), refused() }, good (20480, 4096, 8192, 12288) }, 0, true },
        // A stamp further on than the refused packets can have held is not believed.
        PassCase { "stampBeyondWhatWasLost", false, false,
                   { good (0, 1024, 0), { packet (1024, 1024), refused() }, good (8192, 1024, 1024) }, 0, false },
        // AAC in MP4: the first packet is the encoder's delay, which the decoder is told to skip.
        PassCase { "aacFirstPacketRefused", true, false,
                   { { packet (1024, -1024, 1024, 1024), refused() }, good (1024, 1024, 0, 1024), good (2048, 1024, 2048) }, 0, true },
        PassCase { "aacWhole", true, false,
                   { { packet (1024, -1024, 1024, 1024) }, good (0, 1024, 0), good (1024, 1024, 1024) }, 0, true },
        PassCase { "alacFirstPacketRefused", true, false,
                   { { packet (4096, 0, 4096), refused() }, good (4096, 4096, 0, 4096), good (8192, 4096, 8192) }, 0, true },
        // MP3 stamps count the packets' declared durations; the first packet asks for the
        // encoder's delay to be skipped. Refused, it keeps its place whether or not the decoder
        // took the skip from it (then the next frame's stamp moves past what it skips).
        PassCase { "mp3FirstFrameRefused", false, false,
                   { { packet (1152, 0, 1152, 1105), refused() }, good (1152, 1152, 0, 47), good (2304, 1152, 1199) }, 1105, true },
        PassCase { "mp3FirstFrameRefusedAfterItsSkipWasTaken", false, false,
                   { { packet (1152, 0, 1152, 1105), refused() }, { packet (1152, 1152, 1152), frame (2257, 47, 0, 1152) },
                     good (2304, 1152, 1199) }, 1105, true },
        // A tag between two joined parts: no samples, but its declared duration moves the stamps.
        PassCase { "tagBetweenParts", false, false,
                   { good (0, 1152, 0), good (1152, 1152, 1152), { packet (0, 2304, 1152), refused() }, good (3456, 1152, 2304),
                     good (4608, 1152, 3456) }, 0, true },
        PassCase { "twoTagPacketsBetweenParts", false, false,
                   { good (0, 1152, 0), { packet (0, 1152, 1152), packet (0, 2304, 1152) }, good (3456, 1152, 1152),
                     { packet (0, 4608, 1152) }, good (5760, 1152, 2304) }, 0, true },
        // A stamp moved by more than the tags declared: the stamps cannot be trusted.
        PassCase { "stampMovedBeyondTheTag", false, false,
                   { good (0, 1152, 0), { packet (0, 1152, 1152) }, good (4608, 1152, 1152) }, 0, false }),
        [] (const testing::TestParamInfo<PassCase>& info) { return std::string (info.param.name); });

    //==============================================================================
    /** A pass over the file the case makes, then a jump placed by its first frame's stamp. */
    TEST (FrameTimelineJump, StampsSeekAndPlaceThroughACutAndATag)
    {
        {
            SCOPED_TRACE ("cut FLAC");
            FrameTimeline timeline (true, true);
            runPass (timeline, { "cut", true, true, { good (4096, 4096, 0), good (8192, 4096, 4096), good (12288, 4096, 8192) }, 4096, true });
            EXPECT_EQ (timeline.stampOf (5000), 9096);
            EXPECT_EQ (timeline.agreedUpTo(), 12288);

            timeline.startJump (8000, 4096);
            juce::int64 start = 0, silent = 0;
            ASSERT_TRUE (timeline.place (8192, stated, 2000, start, silent));
            EXPECT_EQ (start, 4096);
            timeline.took (4096, 8192, true, true);
            ASSERT_TRUE (timeline.place (12288, stated, 2000, start, silent));
            EXPECT_EQ (start, 8192);

            // A frame stamped later than the settling allows, or out of turn, is no place to land.
            timeline.startJump (8000, 4096);
            EXPECT_FALSE (timeline.place (12288, stated, 2000, start, silent));
            timeline.startJump (8000, 0);
            ASSERT_TRUE (timeline.place (4096, stated, 2000, start, silent));
            timeline.took (0, 4096, true, true);
            EXPECT_FALSE (timeline.place (12288, stated, 2000, start, silent));
        }
        {
            SCOPED_TRACE ("tag between joined parts");
            FrameTimeline timeline (false, false);
            runPass (timeline, { "tag", false, false, { good (0, 1152, 0), good (1152, 1152, 1152), { packet (0, 2304, 1152) },
                                                        good (3456, 1152, 2304), good (4608, 1152, 3456) }, 0, true });
            EXPECT_EQ (timeline.stampOf (1152), 1152);
            EXPECT_EQ (timeline.stampOf (2304), 3456);
            EXPECT_EQ (timeline.stampOf (3500), 4652);

            // Landing before the tag, the frames on either side of it follow one another.
            timeline.startJump (4000, 0);
            juce::int64 start = 0, silent = 0;

            for (const auto& [stamp, place] : { std::pair<juce::int64, juce::int64> { 0, 0 }, { 1152, 1152 }, { 3456, 2304 }, { 4608, 3456 } })
            {
                ASSERT_TRUE (timeline.place (stamp, stated, 0, start, silent)) << "stamp " << stamp;
                EXPECT_EQ (start, place);
                EXPECT_EQ (silent, 0);
                timeline.took (start, start + 1152, false, true);
            }
        }
    }

    TEST (FrameTimelineGaps, RefusedStretchesAreSilentAndJumpsNearThemLandBefore)
    {
        FrameTimeline timeline (true, false);
        runPass (timeline, { "run", true, false,
                             { good (0, 4096, 0), good (4096, 4096, 4096),
                               { packet (4096, 8192, 4096), refused(), packet (4096, 12288, 4096), refused() },
                               good (16384, 4096, 8192, 8192), good (20480, 4096, 20480) }, 0, true });

        EXPECT_EQ (timeline.gapEndAt (8191), -1);
        EXPECT_EQ (timeline.gapEndAt (8192), 16384);
        EXPECT_EQ (timeline.gapEndAt (16383), 16384);
        EXPECT_EQ (timeline.gapEndAt (16384), -1);

        // A pre-roll over the refused stretch starts before it, so the decoder passes it as
        // the pass from the start did; clear of it, the pre-roll stands.
        EXPECT_EQ (timeline.landingFor (20000, 6000), 8192 - 6000);
        EXPECT_EQ (timeline.landingFor (30000, 6000), 24000);
        EXPECT_EQ (timeline.landingFor (8000, 6000), 2000);

        // Frames from the start are noted by their packets' bytes for jumps that cannot trust
        // the container's seeking.
        FrameTimeline marked (true, true);
        marked.startPass();
        juce::int64 position = -1;

        for (juce::int64 f = 0; f < 64; ++f)
        {
            marked.sent ({ 4096, f * 4096, 4096, 0, 1000 + f * 100 });
            juce::int64 start = 0, silent = 0;
            ASSERT_TRUE (marked.place (f * 4096, stated, settle, start, silent));
            marked.took (start, start + 4096, true, true);
        }

        EXPECT_EQ (marked.frameBefore (100000, position), 24 * 4096);
        EXPECT_EQ (position, 1000 + 24 * 100);
        EXPECT_EQ (marked.frameBefore (10, position), 0);
        EXPECT_EQ (position, 1000);
    }
}
