/*
 * Checks the spectrum view's mouse handling: the band table and the Q it derives, label texts, the
 * right-button point audition in the plot, pass and reject band auditions in the strip above it,
 * ctrl-wheel zoom of the level range, hover zones with their hints, and that hover dots and strip
 * marks leave no trace once they end. InteractionFixture records every onBandAuditionChanged and
 * onAuditionChanged call as a tuple, in order. Tests call mouseDown, mouseDrag and mouseUp on the
 * view directly, then check both the values sent and the number of calls. ScreenBuffer tests
 * compare whole flushed screens against a baseline taken first.
 */
#include "SpectrumTestRig.h"
#include "support/ComponentTestSupport.h"
#include "ui/Theme.h"
#include "views/spectrum/HoverReadout.h"
#include "views/spectrum/SpectrumBands.h"

#include <gtest/gtest.h>

using tessaron::test::SpectrumRig;

namespace
{
    using Mods = juce::ModifierKeys;
    // Button sets for the synthetic events; tests add ctrlModifier through withFlags to make a
    // band audition kept.
    const Mods left (Mods::leftButtonModifier);
    const Mods right (Mods::rightButtonModifier);

    struct InteractionFixture : public ::testing::Test
    {
        SpectrumRig rig;
        SpectrumAnalyzer& view = rig.view;
        // One tuple per callback (active, frequency, Q, reject), so a test can check both the
        // values and how many calls a gesture made.
        std::vector<std::tuple<bool, float, float, bool>> band;
        std::vector<std::tuple<bool, float, float>> point;

        InteractionFixture()
        {
            view.onBandAuditionChanged = [this] (bool a, float f, float q, bool r) { band.emplace_back (a, f, q, r); };
            view.onAuditionChanged = [this] (bool a, float f, float q) { point.emplace_back (a, f, q); };
        }

        // frequencyToX measures from the plot's left edge, so the plot's X is added to get a
        // component coordinate.
        float xAt (float frequency) const
        {
            return view.getPlotArea().getX() + view.getAxis().frequencyToX (frequency, view.getPlotArea().getWidth());
        }

        juce::MouseEvent at (float x, float y, Mods mods = {}) { return uitest::mouseEvent (view, { x, y }, mods); }

        // Frequency is checked to 1e-3 and Q to 1e-5, since band values come straight from the
        // table.
        void expectBand (size_t i, bool active, float f, float q, bool reject)
        {
            ASSERT_LT (i, band.size());
            EXPECT_EQ (std::get<0> (band[i]), active);
            EXPECT_NEAR (std::get<1> (band[i]), f, 1.0e-3f);
            EXPECT_NEAR (std::get<2> (band[i]), q, 1.0e-5f);
            EXPECT_EQ (std::get<3> (band[i]), reject);
        }
    };
}

TEST (SpectrumBands, TableAndQ)
{
    // A band takes its low edge and not its high one: 20 Hz is band 0, while 19.9 Hz and 20000 Hz
    // lie in none (-1).
    EXPECT_EQ (bandForFrequency (19.9f), -1);
    EXPECT_EQ (bandForFrequency (20.0f), 0);
    EXPECT_EQ (bandForFrequency (600.0f), 3);
    EXPECT_EQ (bandForFrequency (19999.0f), 6);
    EXPECT_EQ (bandForFrequency (20000.0f), -1);

    // Each Q is the band's arithmetic centre over its width. Band 3 spans 600 to 2000 Hz, so 1300
    // / 1400 = 0.928571: the pair a left click on that band reports.
    const float qs[] { 0.833333f, 0.863636f, 1.5f, 0.928571f, 1.0f, 1.5f, 2.0f };
    for (int i = 0; i < numSpectrumBands; ++i)
        EXPECT_NEAR ((spectrumBands[i].loHz + spectrumBands[i].hiHz) / 2.0f / (spectrumBands[i].hiHz - spectrumBands[i].loHz), qs[i], 1.0e-5f);

    // Q falls linearly with the distance below the plot's top, from 10 at 0 to 0.5 at the full
    // height, and is clamped beyond it. For example, 50 of 100 gives 10 - 9.5 × 0.5 = 5.25.
    EXPECT_FLOAT_EQ (qFromHeight (50.0f, 100.0f), 5.25f);
    EXPECT_FLOAT_EQ (qFromHeight (0.0f, 100.0f), 10.0f);
    EXPECT_FLOAT_EQ (qFromHeight (100.0f, 100.0f), 0.5f);
    EXPECT_FLOAT_EQ (qFromHeight (400.0f, 100.0f), 0.5f);
}

TEST (SpectrumBands, LabelTexts)
{
    struct Case { float hz; const char* marker; const char* readout; };
    // The marker shows kHz with one decimal and the readout with two. Below 1000 both show whole
    // Hz, so 999.9 stays "999 Hz" and never becomes "1.0 kHz".
    const Case cases[] { { 999.9f, "999 Hz", "999 Hz" }, { 1000.0f, "1.0 kHz", "1.00 kHz" },
                         { 1500.0f, "1.5 kHz", "1.50 kHz" }, { 1250.0f, "1.2 kHz", "1.25 kHz" }, { 440.7f, "440 Hz", "440 Hz" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (AuditionMarker::formatFrequency (c.hz), c.marker);
        EXPECT_EQ (HoverReadout::formatFrequency (c.hz), c.readout);
    }
    EXPECT_EQ (HoverReadout::formatLevel (-12.345f), "-12.3 dB");
}

TEST_F (InteractionFixture, PointAuditionFollowsTheRightButton)
{
    const auto plot = view.getPlotArea();
    // A right press halfway down the plot starts a point audition; that height gives Q 5.25.
    view.mouseDown (at (xAt (1000.0f), plot.getY() + plot.getHeight() / 2.0f, right));
    ASSERT_EQ (point.size(), 1u);
    EXPECT_TRUE (std::get<0> (point[0]));
    EXPECT_NEAR (std::get<1> (point[0]), 1000.0f, 1.0f);
    EXPECT_FLOAT_EQ (std::get<2> (point[0]), 5.25f);
    EXPECT_TRUE (view.getAuditionMarker().active);
    EXPECT_FALSE (view.getAuditionMarker().responsePath.isEmpty());

    // At the plot's top the Q reaches its maximum of 10.
    view.mouseDrag (at (xAt (1500.0f), plot.getY(), right));
    EXPECT_FLOAT_EQ (std::get<2> (point.back()), 10.0f);
    EXPECT_EQ (view.getAuditionMarker().labelText, "1.5 kHz");

    // Fifty pixels below the plot, the Q stays clamped at 0.5.
    view.mouseDrag (at (xAt (1500.0f), plot.getBottom() + 50.0f, right));
    EXPECT_FLOAT_EQ (std::get<2> (point.back()), 0.5f);

    // The release sends one "off" call carrying 1000 Hz and the last Q. Gestures in the plot never
    // touch the band callback.
    view.mouseUp (at (xAt (1500.0f), plot.getBottom(), right));
    EXPECT_EQ (point.back(), std::make_tuple (false, 1000.0f, 0.5f));
    EXPECT_FALSE (view.getAuditionMarker().active);
    EXPECT_TRUE (band.empty());
}

TEST_F (InteractionFixture, PressAtTheFrequencyJustBelowOneKilohertz)
{
    const auto plot = view.getPlotArea();
    const auto& axis = view.getAxis();
    // The x taken from 999.9 Hz must map back below 1000, so the label does not round up into kHz.
    const auto x = plot.getX() + axis.frequencyToX (999.9f, plot.getWidth());
    view.mouseDown (at (x, plot.getCentreY(), right));
    EXPECT_LT (view.getAuditionMarker().frequencyHz, 1000.0f);
    EXPECT_EQ (view.getAuditionMarker().labelText, "999 Hz");
}

TEST_F (InteractionFixture, BandClickPassesUntilReleased)
{
    // y 10 lies in the strip above the plot. 1000 Hz falls in band 3, and a left press passes it,
    // reporting centre 1300 and Q 0.928571.
    view.mouseDown (at (xAt (1000.0f), 10.0f, left));
    expectBand (0, true, 1300.0f, 0.928571f, false);
    EXPECT_EQ (view.getBandAudition().index, 3);

    // Only a release ends an unkept audition; the test expects the off call to carry 1000 Hz and Q
    // 1.
    view.mouseUp (at (xAt (1000.0f), 10.0f, left));
    expectBand (1, false, 1000.0f, 1.0f, false);
    EXPECT_EQ (band.size(), 2u);
}

TEST_F (InteractionFixture, KeptRejectEndsAtTheNextLeftClickInThePlot)
{
    view.setPeakHold (true);
    // Ctrl with the right button keeps a reject of band 6 (12 to 20 kHz, centre 16000, Q 2); its
    // release sends nothing.
    view.mouseDown (at (xAt (15000.0f), 10.0f, right.withFlags (Mods::ctrlModifier)));
    expectBand (0, true, 16000.0f, 2.0f, true);
    view.mouseUp (at (xAt (15000.0f), 10.0f, right.withFlags (Mods::ctrlModifier)));
    EXPECT_EQ (band.size(), 1u);

    // These ticks build a trace, so the later click can be seen to clear it.
    for (int t = 0; t < 12; ++t)
        rig.tick (768, SpectrumRig::sine (1000.0, 48000.0));
    ASSERT_FALSE (view.getPrimaryPath().isEmpty());

    // A left press in the plot ends the kept band. It also empties the trace and resets every held
    // peak to the floor.
    view.mouseDown (at (xAt (1000.0f), view.getPlotArea().getCentreY(), left));
    expectBand (1, false, 1000.0f, 1.0f, false);
    EXPECT_TRUE (view.getPrimaryPath().isEmpty());
    EXPECT_FLOAT_EQ (*std::max_element (view.getPeaks().peakPrimary.begin(), view.getPeaks().peakPrimary.end()), view.getMinDb());
}

TEST_F (InteractionFixture, DraggingAlongTheStripMovesToNeighbouringBands)
{
    // 150 and 200 Hz share a band, so no call is sent. Reaching 400 Hz reports band 2 (300 to 600
    // Hz, centre 450, Q 1.5) as a reject, and 500 Hz stays in it.
    view.mouseDown (at (xAt (150.0f), 10.0f, right));
    view.mouseDrag (at (xAt (200.0f), 10.0f, right));
    EXPECT_EQ (band.size(), 1u);
    view.mouseDrag (at (xAt (400.0f), 10.0f, right));
    expectBand (1, true, 450.0f, 1.5f, true);
    view.mouseDrag (at (xAt (500.0f), 10.0f, right));
    EXPECT_EQ (band.size(), 2u);
}

TEST_F (InteractionFixture, CtrlWheelZoomsTheLevelRange)
{
    int saved = 0;
    view.onLevelRangeChanged = [&] { ++saved; };
    const auto inside = view.getPlotArea().getCentre();
    const auto wheel = [&] (float delta, juce::Point<float> p, Mods mods)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = delta;
        view.mouseWheelMove (at (p.x, p.y, mods), details);
    };
    const Mods ctrl (Mods::ctrlModifier);

    // The changing cases fit both ends scaled by 1 - 0.08 × delta. A delta of 0.25 gives 0.98, so
    // -90 becomes -88.2 and 3 becomes 2.94; a delta of -37.5 gives 4, so -12 becomes -48 and -1
    // becomes -4. Cases marked false expect no change and no onLevelRangeChanged call, for example
    // narrowing a 12 dB span.
    struct Case { float fromMin, fromMax, delta, toMin, toMax; bool changes; };
    const Case cases[] {
        { -90.0f, 3.0f, 0.25f, -88.2f, 2.94f, true },
        { -60.0f, 0.0f, -2.0f, -69.6f, 0.0f, true },
        { -12.0f, 0.0f, 1.0f, -12.0f, 0.0f, false },
        { -12.0f, -1.0f, -0.25f, -12.0f, -1.0f, false },
        { -12.0f, -1.0f, -37.5f, -48.0f, -4.0f, true },
        { -50.0f, 0.0f, 0.000001f, -50.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        view.setLevelRange (c.fromMin, c.fromMax);
        const auto before = saved;
        wheel (c.delta, inside, ctrl);
        EXPECT_NEAR (view.getMinDb(), c.toMin, 1.0e-3f) << c.fromMin << " " << c.delta;
        EXPECT_NEAR (view.getMaxDb(), c.toMax, 1.0e-3f) << c.fromMax << " " << c.delta;
        EXPECT_EQ (saved - before, c.changes ? 1 : 0);
    }

    // A wheel outside the plot, or one without ctrl, leaves the range as it is.
    view.setLevelRange (-90.0f, 3.0f);
    wheel (1.0f, { 5.0f, 5.0f }, ctrl);
    wheel (1.0f, inside, {});
    EXPECT_FLOAT_EQ (view.getMinDb(), -90.0f);
    EXPECT_FLOAT_EQ (view.getMaxDb(), 3.0f);
}

TEST_F (InteractionFixture, HintsAndCursorFollowTheZone)
{
    HintManager hints;
    view.hintManager = &hints;
    const auto plot = view.getPlotArea();

    // Zone 2 is the plot, 1 the strip and 0 outside. The hover readout is active only in the plot,
    // while the strip shows a pointing hand and the hovered band.
    view.mouseMove (at (plot.getCentreX(), plot.getCentreY()));
    EXPECT_EQ (view.getHoverZone(), 2);
    EXPECT_EQ (hints.getTop().text, "Audition freq  |  Change Q");
    EXPECT_EQ (hints.getTop().gesture, "R CLICK | DRAG");
    EXPECT_TRUE (view.getHover().active);

    view.mouseMove (at (xAt (1000.0f), 10.0f));
    EXPECT_EQ (view.getHoverZone(), 1);
    EXPECT_EQ (hints.getTop().text, "L: pass  R: reject  |  Cmd: keep");
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (view.getHoveredBand(), 3);
    EXPECT_FALSE (view.getHover().active);

    view.mouseExit (at (-5.0f, -5.0f));
    EXPECT_EQ (hints.getTop().text, hints.defaultContent.text);
    EXPECT_EQ (view.getHoveredBand(), -1);
    EXPECT_EQ (view.getHoverZone(), 0);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (InteractionFixture, HoverReadoutLevelsInSplitView)
{
    const auto plot = view.getPlotArea();
    // The plot's top row reads exactly getMaxDb.
    view.setHoverReadout (plot.getCentreX(), plot.getY());
    EXPECT_FLOAT_EQ (view.getHover().levelDb, view.getMaxDb());

    // In split view each half spans the whole level range. Three quarters down is the middle of
    // the lower half, so it reads the mean of the floor and the top.
    view.setSplitSpectrum (true);
    view.setHoverReadout (plot.getCentreX(), plot.getY() + plot.getHeight() * 0.75f);
    EXPECT_NEAR (view.getHover().levelDb, (view.getMinDb() + view.getMaxDb()) / 2.0f, 1.0e-3f);
}

TEST_F (InteractionFixture, TheHoverDotsLeaveWithThePointer)
{
    // Silence: both traces lie on the floor, so their dots reach below the plot.
    auto& screen = tessaron::test::ScreenBuffer::installOn (view);
    // The baseline is taken before any hover, after a repaint and a flush.
    view.repaint();
    const auto before = screen.flush().createCopy();

    const auto plot = view.getPlotArea();
    view.mouseMove (at (xAt (1000.0f), plot.getCentreY()));
    // Some repaint is needed for the hover dots to reach the screen copy at all.
    view.repaint(); // as any other change of the view does meanwhile
    screen.flush();
    // These are the four rows just below the plot, where dots on traces lying at the floor
    // overhang.
    const auto below = juce::Rectangle<int> ((int) plot.getX(), (int) plot.getBottom(), (int) plot.getWidth(), 4);
    const auto differing = [&] (const juce::Image& image) { return uitest::countDifferingPixels (image, before, 8, below); };
    ASSERT_GT (differing (screen.screen), 0) << "the dots reach below the plot";

    view.mouseExit (at (-1.0f, -1.0f));
    // Once the pointer leaves, those rows must match the baseline again, including the pixel under
    // 1 kHz.
    EXPECT_EQ (differing (screen.flush()), 0);
    EXPECT_TRUE (uitest::near (screen.screen.getPixelAt ((int) xAt (1000.0f), (int) plot.getBottom() + 1),
                               before.getPixelAt ((int) xAt (1000.0f), (int) plot.getBottom() + 1), 2));
}

/** Every way a band audition ends, and a grid rebuilt while the pointer is on a band name:
    once the pointer has left, the window shows the view as before, and while a band is
    auditioned the strip marks that band's edges. */
TEST_F (InteractionFixture, TheStripLooksAsBeforeOnceABandAuditionEnds)
{
    // No traces (a click in the plot clears them) and no analysis tick: only the strip and
    // the overlays can change.
    view.resetCurves();
    auto& screen = tessaron::test::ScreenBuffer::installOn (view);
    view.repaint();
    const auto before = screen.flush().createCopy();

    // The geometric centre always lies inside the band, away from both of its edges.
    const auto xOfBand = [&] (int b) { return xAt (std::sqrt (spectrumBands[b].loHz * spectrumBands[b].hiHz)); };
    // The strip covers rows 3 to 18, one column wider than the plot.
    const auto strip = juce::Rectangle<int> ((int) view.getPlotArea().getX(), 3, (int) view.getPlotArea().getWidth() + 1, 16);
    // A band counts as marked when the one-pixel column at each edge frequency holds 16 pixels
    // near the interactive blue: the strip's full height.
    const auto marksEdgesOf = [&] (int b)
    {
        const juce::Colour blue (Theme::interactiveBlue);
        const auto edge = [&] (float hz) { return uitest::countPixels (screen.flush(), blue, 2, strip.withX ((int) xAt (hz)).withWidth (1)) == 16; };
        return edge (spectrumBands[b].loHz) && edge (spectrumBands[b].hiHz);
    };
    // The pointer moves before pressing, so the hover state matches what a real pointer would
    // leave.
    const auto press = [&] (int b, Mods mods)
    {
        view.mouseMove (at (xOfBand (b), 10.0f));
        view.mouseDown (at (xOfBand (b), 10.0f, mods));
    };
    const auto leave = [&] { view.mouseExit (at (-5.0f, -5.0f)); };

    struct Case { juce::String name; std::function<void()> gesture; };
    std::vector<Case> cases;
    for (int b = 0; b < numSpectrumBands; ++b)
        for (const auto mods : { left, right })
            cases.push_back ({ juce::String (spectrumBands[b].name) + (mods == left ? " pass" : " reject"), [&, b, mods]
            {
                press (b, mods);
                view.mouseUp (at (xOfBand (b), 10.0f, mods));
                leave();
            } });

    cases.push_back ({ "kept, ended by a click in the plot", [&]
    {
        press (1, left.withFlags (Mods::ctrlModifier));
        view.mouseUp (at (xOfBand (1), 10.0f, left.withFlags (Mods::ctrlModifier)));
        leave();
        EXPECT_TRUE (marksEdgesOf (1)) << "a kept band is still auditioned";
        const auto inPlot = view.getPlotArea().getCentre();
        view.mouseMove (at (inPlot.x, inPlot.y));
        view.mouseDown (at (inPlot.x, inPlot.y, left));
        view.mouseUp (at (inPlot.x, inPlot.y, left));
        leave();
    } });

    cases.push_back ({ "dragged along the strip", [&]
    {
        press (1, left);
        for (int b = 2; b <= 4; ++b)
            view.mouseDrag (at (xOfBand (b), 10.0f, left));
        EXPECT_EQ (view.getBandAudition().index, 4);
        EXPECT_TRUE (marksEdgesOf (4)) << "the strip marks the band auditioned now";
        view.mouseUp (at (xOfBand (4), 10.0f, left));
        leave();
    } });

    // Rebuilds the grid while a band name is hovered, without any press.
    cases.push_back ({ "grid rebuilt under the pointer", [&]
    {
        view.mouseMove (at (xOfBand (3), 10.0f));
        view.setFftOrder (12);
        leave();
    } });

    // Each gesture must end with no band auditioned and a screen identical to the baseline; any
    // differing picture is saved as a PNG.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        c.gesture();
        EXPECT_EQ (view.getBandAudition().index, -1);
        const auto& after = screen.flush();
        EXPECT_EQ (uitest::countDifferingPixels (after, before), 0);
        if (! uitest::samePixels (after, before))
            uitest::savePng (after, "spectrum-strip-after-" + c.name.replace (" ", "-").replace (",", ""));
    }

    // After all the cases, a fresh press still marks the band's edges.
    press (3, left);
    EXPECT_TRUE (marksEdgesOf (3));
}
