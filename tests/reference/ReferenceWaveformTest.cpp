/*
 * Drives a ReferenceWaveform through its public calls and synthetic mouse events, then checks the
 * loop, hit-test, playhead and drawing rules it keeps. The fixture sizes the component at 1000 by
 * 40 px and loads a 300 s overview, so one second spans 3.33 px and x = 500 is 150 s; most
 * expected numbers below follow from that scale. Each loop change the component reports is
 * recorded in order with its final flag, so tests can count notices and tell drag steps from the
 * final one.
 */
#include "reference/ReferenceWaveform.h"
#include "support/ComponentTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // One call of onLoopChanged: the loop's bounds in seconds and whether the change is final.
    struct Change
    {
        double start, end;
        bool final;
    };

    struct WaveformFixture : testing::Test
    {
        uitest::ThemeGuard theme;
        ReferenceWaveform waveform;
        std::vector<Change> changes;

        explicit WaveformFixture (double duration = 300.0)
        {
            waveform.setSize (1000, 40);
            load (duration);
            // The callback is set after the first load, so whatever that load reports is not
            // recorded.
            waveform.onLoopChanged = [this] (double s, double e, bool f) { changes.push_back ({ s, e, f }); };
        }

        void load (double duration)
        {
            // 2048 columns whose lows reach the full level and highs only 0.8 of it, the level
            // swinging between 0.2 and 0.9 with |sin|, so the shape is neither flat nor symmetric.
            std::vector<float> lows (2048), highs (2048);

            for (size_t i = 0; i < lows.size(); ++i)
            {
                const auto level = 0.2f + 0.7f * (float) std::abs (std::sin ((double) i * 0.01));
                lows[i] = -level;
                highs[i] = level * 0.8f;
            }

            waveform.setOverview (lows, highs, duration);
        }

        void press (float x) { waveform.mouseDown (uitest::mouseEvent (waveform, { x, 20.0f })); }
        void drag (float x) { waveform.mouseDrag (uitest::mouseEvent (waveform, { x, 20.0f })); }
        void release (float x) { waveform.mouseUp (uitest::mouseEvent (waveform, { x, 20.0f })); }
    };

    TEST_F (WaveformFixture, SetLoopClampsToTheFileAndTheLengthLimits)
    {
        struct Case { double duration, start, end, wantStart, wantEnd; };
        // A negative start clamps to 0; 10..200 keeps its start and is cut to 70; 299.8..330 ends
        // at the file's 300 s and its start moves back to 299 so the loop still lasts 1 s.
        const Case cases[] = {
            { 300.0,  -5.0,  10.0,   0.0,  10.0 },
            { 300.0, 100.0, 100.2, 100.0, 101.0 },   // at least 1 s
            { 300.0,  10.0, 200.0,  10.0,  70.0 },   // at most 60 s
            { 300.0, 299.8, 330.0, 299.0, 300.0 },
            {   0.4,   0.1,   0.2,   0.0,   0.4 },   // a short file is always looped whole
        };

        for (const auto& c : cases)
        {
            load (c.duration);
            waveform.setLoop (c.start, c.end, false);
            EXPECT_NEAR (waveform.getLoopStart(), c.wantStart, 1.0e-9) << c.start << ".." << c.end;
            EXPECT_NEAR (waveform.getLoopEnd(), c.wantEnd, 1.0e-9) << c.start << ".." << c.end;
        }

        // An unchanged loop notifies only when final.
        changes.clear();
        // Passing the current bounds back with final false is silent, but with final true it
        // notifies once.
        waveform.setLoop (waveform.getLoopStart(), waveform.getLoopEnd(), false);
        EXPECT_TRUE (changes.empty());
        waveform.setLoop (waveform.getLoopStart(), waveform.getLoopEnd(), true);
        ASSERT_EQ (changes.size(), 1u);
        EXPECT_TRUE (changes[0].final);

        // Without a file nothing changes.
        load (0.0);
        changes.clear();
        waveform.setLoop (1.0, 2.0, true);
        EXPECT_TRUE (changes.empty());
    }

    TEST_F (WaveformFixture, MovingAgainstTheEndShortensTheLoopAndMovingBackKeepsIt)
    {
        waveform.setLoop (100.0, 120.0, true);
        // The loop spans 333 to 400 px, so 20 px past its start is inside, a move. Dragging to
        // 986.7 px shifts it by 633 px, 190 s, which would end at 310 s, so the end stops at 300
        // and the loop shrinks to 10 s.
        press (waveform.getLoopStart() / 300.0 * 1000.0 + 20.0);   // inside: a move
        drag (290.0 / 300.0 * 1000.0 + 20.0);
        EXPECT_NEAR (waveform.getLoopStart(), 290.0, 0.01);
        EXPECT_NEAR (waveform.getLoopEnd(), 300.0, 0.01);

        // Dragging back keeps the shortened 10 s length rather than restoring 20 s.
        drag (100.0 / 300.0 * 1000.0 + 20.0);
        EXPECT_NEAR (waveform.getLoopEnd() - waveform.getLoopStart(), 10.0, 0.01);

        changes.clear();
        release (100.0);
        ASSERT_EQ (changes.size(), 1u);
        EXPECT_TRUE (changes[0].final);
    }

    TEST_F (WaveformFixture, StartEdgeDraggedPastTheEndPushesTheEndOut)
    {
        waveform.setLoop (100.0, 110.0, true);
        // The start edge at 100 s dragged to 200 s stops 1 ms short of the old 110 s end, and the
        // end is pushed out to stay 1 s past it.
        press (100.0f / 300.0f * 1000.0f);   // on the start edge
        drag (200.0f / 300.0f * 1000.0f);
        EXPECT_NEAR (waveform.getLoopStart(), 110.0 - 0.001, 1.0e-6);
        EXPECT_NEAR (waveform.getLoopEnd(), 111.0 - 0.001, 1.0e-6);
        release (0.0f);
    }

    TEST_F (WaveformFixture, ClickOutsideStartsTheLoopThereAndNotifiesTwice)
    {
        waveform.setLoop (0.0, 20.0, true);
        changes.clear();
        press (500.0f);   // 150 s
        drag (520.0f);    // moves with the start under the pointer
        EXPECT_NEAR (waveform.getLoopStart(), 156.0, 0.01);
        EXPECT_NEAR (waveform.getLoopEnd(), 176.0, 0.01);
        release (520.0f);

        // Three or more notices: the click's final one at 150 s, non-final ones while dragging, a
        // final one on release. 20 px is 6 s, hence 156..176 with the 20 s length kept.
        ASSERT_GE (changes.size(), 3u);
        EXPECT_TRUE (changes.front().final);
        EXPECT_NEAR (changes.front().start, 150.0, 0.01);
        EXPECT_TRUE (changes.back().final);
        EXPECT_FALSE (changes[1].final);
    }

    TEST_F (WaveformFixture, HitTestPrefersTheStartEdgeOnANarrowLoop)
    {
        waveform.setLoop (150.0, 151.0, false);   // about 3.3 px wide
        // hitTest returns 0 for nothing, 1 inside, 2 the start edge, 3 the end edge; the end at
        // about 503.3 px still catches 5 px beyond it but not 7 px, and 400 px is 120 s, inside
        // 100..160.
        const auto xs = 500.0f;
        EXPECT_EQ (waveform.hitTest (xs + 1.6f), 2);          // near both: the start wins
        EXPECT_EQ (waveform.hitTest (xs - 2.0f), 2);
        EXPECT_EQ (waveform.hitTest (xs + 3.3f + 5.0f), 3);
        EXPECT_EQ (waveform.hitTest (xs + 3.3f + 7.0f), 0);
        EXPECT_EQ (waveform.hitTest (100.0f), 0);

        waveform.setLoop (100.0, 160.0, false);
        EXPECT_EQ (waveform.hitTest (400.0f), 1);
    }

    TEST_F (WaveformFixture, TinyPlayheadChangesAreIgnored)
    {
        // A change of 0.00005 s is dropped while one of 0.0002 s is taken.
        waveform.setPlayhead (12.0);
        waveform.setPlayhead (12.00005);
        EXPECT_DOUBLE_EQ (waveform.getPlayhead(), 12.0);
        waveform.setPlayhead (12.0002);
        EXPECT_DOUBLE_EQ (waveform.getPlayhead(), 12.0002);
    }

    TEST_F (WaveformFixture, WithoutAFileAClickBrowses)
    {
        int browses = 0;
        waveform.onBrowseRequested = [&browses] { ++browses; };
        load (0.0);
        press (100.0f);
        EXPECT_EQ (browses, 1);
    }

    TEST_F (WaveformFixture, LoopUnderFourPixelsIsDrawnFourWide)
    {
        // At 1100 px one second is 3.67 px: 150 s falls at 550 and 151 s at 553.67, so columns 550
        // to 553 carry the loop and 554 must be clear; the playhead at 30 s sits at x = 110.
        waveform.setSize (1100, 40);
        waveform.setLoop (150.0, 151.0, false);   // 3.7 px
        waveform.setPlayhead (30.0);   // x = 110
        const auto image = uitest::render (waveform);
        uitest::savePng (image, "reference-waveform-narrow-loop", 4);

        // The loop's edge lines: x = 550 and x = 553, full height, in the loop colour.
        const juce::Colour loopColour (Theme::lightBlue);
        EXPECT_TRUE (uitest::near (image.getPixelAt (550, 3), loopColour, 3));
        EXPECT_TRUE (uitest::near (image.getPixelAt (553, 3), loopColour, 3));
        EXPECT_FALSE (uitest::near (image.getPixelAt (554, 3), loopColour, 3));
        EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::accentGreen), 3), 20);
    }

    // At x = 100.5 (and its physical equivalents) the line must not smear into two
    // half-strength columns.
    TEST_F (WaveformFixture, PlayheadIsOneFullStrengthColumn)
    {
        const juce::Colour green (Theme::accentGreen);

        for (const auto scale : { 1.0f, 2.0f })
        {
            waveform.setPlayhead (30.15);   // 30.15 / 300 × 1000 = 100.5
            const auto image = uitest::render (waveform, scale);
            // At scale 2, logical x = 100.5 is physical column 201 and row 40 is still mid-height;
            // exactly scale full-strength columns are expected.
            const auto row = (int) (20.0f * scale);
            int full = 0, partial = 0;

            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, row);
                // A pixel whose green beats red and blue by more than 10 yet isn't near the accent
                // green counts as a smeared column.
                const auto greenness = c.getGreen() - std::max (c.getRed(), c.getBlue());

                if (uitest::near (c, green, 3))
                    ++full;
                else if (greenness > 10)
                    ++partial;
            }

            EXPECT_EQ (full, (int) scale) << "scale " << scale;
            EXPECT_EQ (partial, 0) << "scale " << scale;
            // Moves the playhead away so the next pass's setPlayhead (30.15) is a change, not a
            // repeat of the current value.
            waveform.setPlayhead (-1.0);
        }
    }

    TEST_F (WaveformFixture, EmptyWaveformHasNoBorder)
    {
        load (0.0);
        waveform.setMessage ("Drop a file");
        const auto image = uitest::render (waveform);
        const juce::Colour border (Theme::border);

        // With no file and a message shown, neither the top row nor the left column at mid-height
        // may carry the border colour.
        EXPECT_EQ (uitest::countPixels (image, border, 3, { 0, 0, 1000, 1 }), 0);
        EXPECT_EQ (uitest::countPixels (image, border, 3, { 0, 20, 1, 1 }), 0);
        EXPECT_TRUE (uitest::near (image.getPixelAt (500, 0), juce::Colour (Theme::pillBackground), 3));
    }
}
