/*
 * Sizes, invalidates and draws the views' physical-pixel image caches, and holds small text, font
 * and settings helpers. A view keeps a last scale and a last phase, calls updateRenderScale and
 * updatePixelPhase when it paints, rebuilds its image with makeAlignedImage when either returns
 * true, then passes the same scale and phase to drawAlignedImage.
 */
#include "views/ViewRenderHelpers.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/ScopedSettings.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>

namespace
{
    float renderScaleOf (const juce::Component& component)
    {
        // A transform scale of 1.5 on a display of scale 2 gives a render scale of 3.
        return juce::Component::getApproximateScaleFactorForComponent (&component)
             * getComponentDisplayScale (component);
    }
}

juce::Image makeScaledImage (int w, int h, float scale)
{
    return juce::Image (juce::Image::ARGB,
                        std::max (1, juce::roundToInt ((float) w * scale)),
                        std::max (1, juce::roundToInt ((float) h * scale)),
                        true, juce::NativeImageType());
}

juce::Image makeAlignedImage (int w, int h, float scale, juce::Point<float> phase)
{
    return juce::Image (juce::Image::ARGB,
                        std::max (1, (int) std::ceil ((float) w * scale + phase.x)),
                        std::max (1, (int) std::ceil ((float) h * scale + phase.y)),
                        true, juce::NativeImageType());
}

bool updateRenderScale (const juce::Component& component, float& lastScale)
{
    const auto scale = renderScaleOf (component);

    // Within 0.01 the stored value is kept, so float jitter does not force a rebuild.
    if (std::abs (scale - lastScale) <= 0.01f)
        return false;

    lastScale = scale;
    return true;
}

bool updatePixelPhase (const juce::Component& component, juce::Point<float>& lastPhase)
{
    const auto phase = getFractionalScreenOffset (component);

    if (std::hypot (phase.x - lastPhase.x, phase.y - lastPhase.y) <= 0.01f)
        return false;

    lastPhase = phase;
    return true;
}

void drawAlignedImage (juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> phase)
{
    if (! image.isValid() || g.isClipEmpty())
        return;

    // The inverse maps image pixel px to logical (px − phase.x) / scale: at scale 2 and phase 0.5,
    // pixel 3 lands at 1.25.
    const juce::AffineTransform toPhysical (scale, 0.0f, phase.x, 0.0f, scale, phase.y);
    g.drawImageTransformed (image, toPhysical.inverted(), false);
}

juce::String formatFixed (double value, int decimals)
{
    auto text = juce::String (value, decimals);

    // For example, -0.001 at two decimals reads "0.00", while "-0.01" keeps its sign because it
    // contains a '1'.
    if (text.startsWithChar ('-') && text.containsOnly ("-0."))
        return text.substring (1);

    return text;
}

juce::Font lightFont (float size)
{
    return Typography::monoFont (size * Theme::textScale).withTypefaceStyle ("Light");
}

juce::String loadCurveDrawOrder()
{
    ScopedSettings settings;

    if (! settings)
        return {};

    return settings->getValue ("curveDrawOrder");
}
