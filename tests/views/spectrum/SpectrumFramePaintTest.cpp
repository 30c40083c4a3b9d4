#include "SpectrumTestRig.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using tessaron::test::SpectrumRig;

// New curves are drawn straight into the frame; repaints that only move an overlay show the
// cached curve image. Both must give the same picture.
namespace
{
    /** Share of pixels where some channel differs by more than `levels`. */
    double differingShare (const juce::Image& a, const juce::Image& b, int levels)
    {
        if (a.getBounds() != b.getBounds())
            return 1.0;

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        long long differing = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            const auto* pa = da.getLinePointer (y);
            const auto* pb = db.getLinePointer (y);

            for (int x = 0; x < a.getWidth() * da.pixelStride; x += da.pixelStride)
                for (int c = 0; c < da.pixelStride; ++c)
                    if (std::abs ((int) pa[x + c] - (int) pb[x + c]) > levels)
                    {
                        ++differing;
                        break;
                    }
        }

        return (double) differing / ((double) a.getWidth() * (double) a.getHeight());
    }

    /** Stands for the editor's scaled content: the view inside it reports that UI scale. */
    struct ScaledHost : public juce::Component
    {
        ScaledHost (juce::Component& view, float scale)
        {
            setSize (juce::roundToInt ((float) view.getWidth() * scale), juce::roundToInt ((float) view.getHeight() * scale));
            addAndMakeVisible (view);
            view.setTransform (juce::AffineTransform::scale (scale));
        }
    };

    void feed (SpectrumRig& rig, int ticks)
    {
        juce::Random random (3);
        juce::AudioBuffer<float> reference (2, 768);
        for (int t = 0; t < ticks; ++t)
        {
            for (int i = 0; i < 768; ++i)
            {
                const auto tone = (float) std::sin (0.0654 * (double) (rig.pushed + i));
                reference.setSample (0, i, 0.5f * tone);
                reference.setSample (1, i, 0.3f * (random.nextFloat() - 0.5f));
            }
            rig.view.pushGhostBlock (reference);
            rig.tick (768, [&random] (long long i, int c)
            {
                return 0.3f * (random.nextFloat() - 0.5f) + (c == 0 ? 0.2f * (float) std::sin (0.1309 * (double) i) : 0.0f);
            });
        }
    }
}

TEST (SpectrumFramePaint, NewCurvesInTheFrameLookLikeTheCachedImage)
{
    tessaron::test::TempHome home;

    struct Case { int fill; bool split; };
    const Case looks[] { { 0, false }, { 1, false }, { 2, false }, { 1, true } };

    for (const auto uiScale : { 1.0f, 1.5f })
        for (const auto highDpi : { false, true })
            for (const auto& look : looks)
            {
                const auto name = "scale " + juce::String (uiScale) + (highDpi ? " hidpi" : "") + " fill " + juce::String (look.fill)
                                + (look.split ? " split" : "");
                SpectrumRig rig (48000.0, 1100, 600);
                auto& view = rig.view;
                view.setHighDpi (highDpi);
                view.setFillMode (look.fill);
                view.setSplitSpectrum (look.split);
                view.setGhostVisible (true);
                view.setPeakHold (true);
                for (int i = 0; i < 4; ++i)
                    view.setEnabled (i, true);
                ScaledHost host (view, uiScale);
                feed (rig, 24);
                ASSERT_FALSE (view.getGhost().primaryPath.isEmpty()) << name;

                const auto direct = uitest::render (host);
                // With high DPI off at 1.5 the curves have a coarser grid than the frame: the image stays.
                const auto expectDirect = ! (uiScale > 1.0f && ! highDpi);
                EXPECT_EQ (! view.getCurveImage().isValid(), expectDirect) << name;
                EXPECT_FALSE (view.curvesDirty) << name;

                const auto cached = uitest::render (host);
                EXPECT_TRUE (view.getCurveImage().isValid()) << name;
                EXPECT_LE (differingShare (direct, cached, 2), 0.001) << name;

                if (uiScale == 1.0f && highDpi && look.fill == 1 && ! look.split)
                    uitest::savePng (direct, "spectrum-direct-loaded");
            }
}

TEST (SpectrumFramePaint, OverlayRepaintsUseTheImageAndNewCurvesReturnToTheFrame)
{
    tessaron::test::TempHome home;
    SpectrumRig rig (48000.0, 1100, 600);
    auto& view = rig.view;
    feed (rig, 16);

    uitest::render (view);
    EXPECT_FALSE (view.getCurveImage().isValid());
    const auto draws = view.getLayerDrawCount (1);

    // Only the hover moved: the image is made once and then reused.
    const auto plot = view.getPlotArea();
    view.setHoverReadout (plot.getCentreX(), plot.getCentreY());
    uitest::render (view);
    ASSERT_TRUE (view.getCurveImage().isValid());
    EXPECT_EQ (view.getLayerDrawCount (1), draws + 1);
    view.setHoverReadout (plot.getCentreX() + 40.0f, plot.getCentreY());
    uitest::render (view);
    EXPECT_EQ (view.getLayerDrawCount (1), draws + 1);

    // New curves while the hover moves between frames: the image, kept current, serves both.
    feed (rig, 3);
    uitest::render (view);
    EXPECT_EQ (view.getLayerDrawCount (1), draws + 2);
    uitest::render (view);
    EXPECT_EQ (view.getLayerDrawCount (1), draws + 2);

    // The hover rests: new curves go into the frame again and leave the image stale, so the
    // next overlay-only repaint redraws it before showing it.
    feed (rig, 3);
    uitest::render (view);
    feed (rig, 3); // at least one new analysis
    const auto before = view.getCurveImage().createCopy();
    uitest::render (view);
    EXPECT_EQ (view.getLayerDrawCount (1), draws + 4);
    EXPECT_EQ (differingShare (before, view.getCurveImage(), 0), 0.0);
    uitest::render (view);
    EXPECT_EQ (view.getLayerDrawCount (1), draws + 5);
    EXPECT_GT (differingShare (before, view.getCurveImage(), 0), 0.0);
}

TEST (SpectrumFramePaint, TicksRepaintThePlotAndOnlyWhenTheCurvesMove)
{
    tessaron::test::TempHome home;
    SpectrumRig rig (48000.0, 1100, 600);
    auto& view = rig.view;
    view.setGhostVisible (true);
    auto& screen = tessaron::test::ScreenBuffer::installOn (view);
    feed (rig, 16);
    screen.flush();

    // At 8192 / 4x a hop spans 2048 samples: most 768-sample ticks complete none.
    const auto plot = view.getPlotArea().toNearestInt();
    int withHop = 0, withoutHop = 0;
    for (int t = 0; t < 12; ++t)
    {
        const auto analyses = view.getLiveAnalysisCount() + view.getGhostAnalysisCount();
        feed (rig, 1);

        if (view.getLiveAnalysisCount() + view.getGhostAnalysisCount() > analyses)
        {
            ++withHop;
            EXPECT_TRUE (screen.dirty.getBounds().contains (plot)) << t;
            EXPECT_FALSE (screen.dirty.containsPoint ({ 10, 300 })) << "the level labels stay " << t;
        }
        else
        {
            ++withoutHop;
            EXPECT_TRUE (screen.dirty.isEmpty()) << t;
        }

        screen.flush();
    }
    EXPECT_GT (withHop, 2);
    EXPECT_GT (withoutHop, 2);

    // What the partial repaints left on screen is the whole picture.
    EXPECT_LE (differingShare (screen.screen, uitest::render (view), 2), 0.001);

    // Gliding curves move on every tick.
    view.setInterpolation (true);
    for (int t = 0; t < 4; ++t)
    {
        screen.flush();
        feed (rig, 1);
        EXPECT_FALSE (screen.dirty.isEmpty()) << t;
    }
}
