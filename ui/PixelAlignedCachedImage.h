#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Scale factor of the display that holds the component, 1.0 when none is found. */
float getComponentDisplayScale (const juce::Component& component);

/** Sub-pixel phase (each in [0, 1)) of the component's top-left corner on the physical screen. */
juce::Point<float> getFractionalScreenOffset (const juce::Component& component);

/** A render cache that keeps the component in an image of physical pixels, shifted by the
    component's sub-pixel screen phase, so cached widgets stay crisp at fractional scales
    and positions. Only invalidated areas are painted again. */
class PixelAlignedCachedImage : public juce::CachedComponentImage
{
public:
    explicit PixelAlignedCachedImage (juce::Component& owner);
    ~PixelAlignedCachedImage() override;

    /** Attaches a new cache to the component (enable) or removes its cache, repainting it. */
    static void install (juce::Component& component, bool enable);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    const juce::Image& getImage() const noexcept { return image; }
    const juce::RectangleList<int>& getValidArea() const noexcept { return validArea; }

private:
    juce::Image image;
    juce::RectangleList<int> validArea;
    juce::Component& owner;
    float lastScale = 0.0f;
    float lastFracX = 0.0f;
    float lastFracY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PixelAlignedCachedImage)
};
