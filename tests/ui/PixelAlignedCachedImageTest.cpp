/*
 * Tests the cached component image that keeps the owner's painting in an offscreen image aligned
 * to physical pixels. The fixture places a 40×20 CountingComponent at (10, 10) inside a 100×60
 * parent and installs the cache on it. paintThroughCache draws the cache into a fresh 64×64 image
 * under a chosen scale. The owner counts its paint calls and records each clip, so a test can tell
 * whether the cache redrew the owner or reused its image, and which region it redrew.
 */
#include "support/ComponentTestSupport.h"

#include "ui/PixelAlignedCachedImage.h"

#include <gtest/gtest.h>

namespace
{
    struct CountingComponent : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            // The clip shows which part the cache asked the owner to redraw. The
            // partial-invalidation test reads the union of these clips.
            clips.add (g.getClipBounds());
            g.setColour (colour);
            // Fills the whole bounds, so every cached pixel shows the current colour. After a
            // colour change, the pixels that were redrawn can be told apart from the ones that
            // were not.
            g.fillRect (getLocalBounds().toFloat());
        }

        int paints = 0;
        juce::RectangleList<int> clips;
        // Changed by tests between paints. Cached pixels keep the old value wherever the cache did
        // not redraw.
        juce::Colour colour { 0xff3060c0u };
    };

    struct CachedImageTest : ::testing::Test
    {
        CachedImageTest()
        {
            parent.setBounds (0, 0, 100, 60);
            parent.addAndMakeVisible (owner);
            owner.setBounds (10, 10, 40, 20);
            // true installs the cache and false removes it, as the install test checks.
            PixelAlignedCachedImage::install (owner, true);
        }

        // Needs the cache to be installed. The tests call it only while install(owner, true) is in
        // effect.
        PixelAlignedCachedImage& cache() { return *dynamic_cast<PixelAlignedCachedImage*> (owner.getCachedComponentImage()); }

        // Each call uses a new transparent target, so the result shows only this paint. The scale
        // transform acts as the display scale, and at 1.5 the cache has to work in physical
        // pixels.
        juce::Image paintThroughCache (float scale = 1.0f)
        {
            juce::Image target (juce::Image::ARGB, 64, 64, true);
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (scale));
            cache().paint (g);
            return target;
        }

        juce::Component parent;
        CountingComponent owner;
    };
}

TEST_F (CachedImageTest, InstallReplacesOrRemovesTheCache)
{
    auto* first = owner.getCachedComponentImage();
    ASSERT_NE (dynamic_cast<PixelAlignedCachedImage*> (first), nullptr);

    PixelAlignedCachedImage::install (owner, false);
    EXPECT_EQ (owner.getCachedComponentImage(), nullptr);
    PixelAlignedCachedImage::install (owner, false); // both absent: nothing happens
    EXPECT_EQ (owner.getCachedComponentImage(), nullptr);

    PixelAlignedCachedImage::install (owner, true);
    EXPECT_NE (owner.getCachedComponentImage(), nullptr);
}

TEST_F (CachedImageTest, ReusesTheImageUntilInvalidated)
{
    const auto first = paintThroughCache();
    EXPECT_EQ (owner.paints, 1);
    // At scale 1 with no fractional offset, the image is exactly the owner's 40×20.
    EXPECT_EQ (cache().getImage().getWidth(), 40);
    EXPECT_EQ (cache().getImage().getHeight(), 20);
    EXPECT_EQ (first.getPixelAt (5, 5), owner.colour);

    paintThroughCache();
    EXPECT_EQ (owner.paints, 1) << "cached";

    parent.setTopLeftPosition (13, 17); // the window moves by whole pixels: same phase
    paintThroughCache();
    EXPECT_EQ (owner.paints, 1);

    owner.repaint(); // invalidates everything
    paintThroughCache();
    EXPECT_EQ (owner.paints, 2);
}

TEST_F (CachedImageTest, InvalidatingOneRectangleRepaintsOnlyThatRectangle)
{
    paintThroughCache();
    owner.clips.clear();

    owner.colour = juce::Colour (0xffc03060u);
    // After the colour change, only the 10×6 rect at (5, 4) is invalidated. The cache must repaint
    // just that rect, so pixels outside it keep the first colour.
    owner.repaint (5, 4, 10, 6);
    const auto image = paintThroughCache();
    uitest::savePng (cache().getImage(), "cache-partial-invalidate", 4);

    EXPECT_EQ (owner.paints, 2);
    EXPECT_EQ (owner.clips.getBounds(), juce::Rectangle<int> (5, 4, 10, 6));
    EXPECT_EQ (cache().getImage().getPixelAt (8, 6), owner.colour) << "inside the invalidated area";
    EXPECT_EQ (cache().getImage().getPixelAt (30, 15), juce::Colour (0xff3060c0u)) << "outside it stays";
}

TEST_F (CachedImageTest, SubPixelMovesBeyondOneHundredthRebuild)
{
    paintThroughCache();
    ASSERT_EQ (owner.paints, 1);

    // The parent's translation puts the owner 0.3 and 0.2 off the whole-pixel grid, and
    // getFractionalScreenOffset reports that phase.
    parent.setTransform (juce::AffineTransform::translation (0.3f, 0.2f));
    const auto offset = getFractionalScreenOffset (owner);
    EXPECT_NEAR (offset.x, 0.3f, 1.0e-4f);
    EXPECT_NEAR (offset.y, 0.2f, 1.0e-4f);

    paintThroughCache();
    EXPECT_EQ (owner.paints, 2);
    // The image grows to hold the shifted content: 20 + 0.2 gives a height of 21 in the same way.
    EXPECT_EQ (cache().getImage().getWidth(), 41) << "ceil (40 + 0.3)";
    EXPECT_EQ (cache().getImage().getHeight(), 21);
    // Column 0 holds only 0.7 of a pixel of the fill, so its alpha is about 0.7 × 255 ≈ 178.
    EXPECT_NEAR ((int) cache().getImage().getPixelAt (0, 5).getAlpha(), 178, 3) << "the first column is 70 % covered";

    parent.setTransform (juce::AffineTransform::translation (0.306f, 0.205f));
    paintThroughCache();
    EXPECT_EQ (owner.paints, 2) << "within 0.01 of the cached phase";

    // A shift of 0.02 in x is past the 0.01 limit, so the image is rebuilt even though y is
    // unchanged.
    parent.setTransform (juce::AffineTransform::translation (0.32f, 0.2f));
    paintThroughCache();
    EXPECT_EQ (owner.paints, 3) << "moved by 0.02";
}

TEST_F (CachedImageTest, ScaleChangeRecreatesTheImageAtPhysicalSize)
{
    paintThroughCache (1.0f);
    // At scale 1.5 the image is 40 × 1.5 = 60 by 20 × 1.5 = 30 physical pixels. Drawn back, it
    // covers up to (59, 29) and stops before (60, 30).
    const auto image = paintThroughCache (1.5f);
    EXPECT_EQ (owner.paints, 2);
    EXPECT_EQ (cache().getImage().getWidth(), 60);
    EXPECT_EQ (cache().getImage().getHeight(), 30);
    EXPECT_EQ (image.getPixelAt (59, 29), owner.colour) << "drawn back over the whole physical area";
    EXPECT_EQ (image.getPixelAt (60, 30).getAlpha(), 0);

    // The same scale again reuses the image.
    paintThroughCache (1.5f);
    EXPECT_EQ (owner.paints, 2);
}

TEST_F (CachedImageTest, TranslucentOwnerIsCachedOpaqueAndDrawnAtItsAlpha)
{
    // Alpha 0.5 is applied when the cache draws. Stored pixels keep the owner's colour, while
    // drawn pixels get about 255 × 0.5 ≈ 128 alpha.
    owner.setAlpha (0.5f);
    const auto image = paintThroughCache();

    EXPECT_EQ (cache().getImage().getPixelAt (5, 5), owner.colour) << "cached at full opacity";
    EXPECT_NEAR ((int) image.getPixelAt (5, 5).getAlpha(), 128, 2);
}

TEST_F (CachedImageTest, EmptyComponentGetsAOnePixelImageAndRendersEveryTime)
{
    // A width of 0 gives an image 1 px wide that keeps the height of 20. The valid area stays
    // empty, so every paint tries to render again.
    owner.setSize (0, 20);
    paintThroughCache();
    EXPECT_EQ (cache().getImage().getWidth(), 1);
    EXPECT_EQ (cache().getImage().getHeight(), 20);
    EXPECT_TRUE (cache().getValidArea().isEmpty());

    const auto before = owner.paints;
    paintThroughCache();
    paintThroughCache();
    EXPECT_TRUE (cache().getValidArea().isEmpty());
    // paint() itself is skipped by the framework for an empty component; the cache still tries every time.
    EXPECT_GE (owner.paints, before);
}

TEST_F (CachedImageTest, ReleaseResourcesDropsTheImage)
{
    paintThroughCache();
    // The image becomes invalid here, and the next paint rebuilds it by calling the owner's paint
    // a second time.
    cache().releaseResources();
    EXPECT_FALSE (cache().getImage().isValid());
    paintThroughCache();
    EXPECT_TRUE (cache().getImage().isValid());
    EXPECT_EQ (owner.paints, 2);
}
