/*
 * Paints the owner into an ARGB image sized in physical pixels and shifted by the owner's
 * sub-pixel screen phase. The image is then drawn back through the inverse transform, so each
 * cached pixel lands on one screen pixel. validArea records what the image already holds:
 * invalidate subtracts from it, and paint repaints the rest and then marks the whole bounds valid.
 * A change in size, in scale, or in phase by more than 0.01 pixel discards the image.
 */
#include "ui/PixelAlignedCachedImage.h"

#include "core/NearlyEqual.h"

#include <cmath>
#include <limits>

namespace
{
    float fractionalPart (float v) noexcept
    {
        // Using floor rather than truncation keeps negative values in [0, 1): -1.25 gives 0.75.
        return v - std::floor (v);
    }
}

float getComponentDisplayScale (const juce::Component& component)
{
    const auto screenArea = component.localAreaToGlobal (component.getLocalBounds());

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenArea))
        return (float) display->scale;

    return 1.0f;
}

juce::Point<float> getFractionalScreenOffset (const juce::Component& component)
{
    const auto origin = component.localPointToGlobal (juce::Point<float>());
    const auto scale = getComponentDisplayScale (component);
    // An origin at x 10.3 on a display at scale 1.5 lies at 15.45 physical pixels, which gives a
    // phase of 0.45.
    return { fractionalPart (origin.x * scale), fractionalPart (origin.y * scale) };
}

//==============================================================================
PixelAlignedCachedImage::PixelAlignedCachedImage (juce::Component& c)
    : owner (c)
{
}

PixelAlignedCachedImage::~PixelAlignedCachedImage() = default;

void PixelAlignedCachedImage::install (juce::Component& component, bool enable)
{
    // Disabling a component that has no cache returns at once, without a repaint.
    if (! enable && component.getCachedComponentImage() == nullptr)
        return;

    // setCachedComponentImage deletes the previous cache and repaints.
    component.setCachedComponentImage (enable ? new PixelAlignedCachedImage (component) : nullptr);
}

void PixelAlignedCachedImage::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto frac = getFractionalScreenOffset (owner);
    const auto bounds = owner.getLocalBounds();

    // The phase shift pushes the content right and down, so the image grows by it: width 100 at
    // scale 1.25 with phase 0.4 needs ceil(125.4) = 126 pixels. The minimum of 1 keeps the image
    // valid for empty bounds.
    const auto width  = std::max (1, (int) std::ceil ((float) bounds.getWidth()  * scale + frac.x));
    const auto height = std::max (1, (int) std::ceil ((float) bounds.getHeight() * scale + frac.y));

    const auto reusable = image.isValid()
                       && image.getWidth() == width && image.getHeight() == height
                       && nearlyEqual (scale, lastScale)
                       && std::hypot (frac.x - lastFracX, frac.y - lastFracY) <= 0.01f;

    if (! reusable)
    {
        image = juce::Image (juce::Image::ARGB, width, height, true);
        lastScale = scale;
        lastFracX = frac.x;
        lastFracY = frac.y;
        validArea.clear();
    }

    const auto transform = juce::AffineTransform::scale (scale).translated (frac.x, frac.y);

    if (! validArea.containsRectangle (bounds))
    {
        // A fresh or fully invalidated image is wiped; otherwise only the region left outside the
        // excluded clips is painted again.
        if (validArea.isEmpty())
            image.clear (image.getBounds());

        juce::Graphics imageGraphics (image);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform (transform);

        // Clipping out the parts that are still valid confines painting to the invalidated
        // regions.
        for (const auto& r : validArea)
            context.excludeClipRectangle (r);

        // A non-opaque component would paint over its old pixels, so the invalidated region is
        // first cleared to transparent, and the fill is then set back to black.
        if (! owner.isOpaque() && ! validArea.isEmpty())
        {
            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
        }

        owner.paintEntireComponent (imageGraphics, true);
    }

    validArea.clear();
    validArea.add (bounds);

    // The alpha of this colour carries the owner's opacity into drawImageTransformed.
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));

    if (! g.isClipEmpty())
        g.drawImageTransformed (image, transform.inverted(), false);
}

bool PixelAlignedCachedImage::invalidateAll()
{
    validArea.clear();
    return true;
}

bool PixelAlignedCachedImage::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void PixelAlignedCachedImage::releaseResources()
{
    // The next paint finds no valid image and rebuilds it in full.
    image = {};
}
