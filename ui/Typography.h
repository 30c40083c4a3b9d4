#pragma once

#include <juce_graphics/juce_graphics.h>

/** The interface's monospaced fonts, made from the embedded JetBrains Mono weights. */
namespace Typography
{
    /** Shared faces of the embedded weights, created on first use; null when missing. */
    juce::Typeface::Ptr regularTypeface();
    juce::Typeface::Ptr boldTypeface();
    juce::Typeface::Ptr lightTypeface();

    /** The embedded face for the font's weight (Bold, Light or Regular, falling back to
        Regular), whatever family the font names; null only without a Regular face. */
    juce::Typeface::Ptr getEmbeddedTypefaceForFont (const juce::Font& font);

    /** The weight pick over the given faces. */
    juce::Typeface::Ptr pickTypefaceForFont (const juce::Font& font,
                                             juce::Typeface::Ptr regular,
                                             juce::Typeface::Ptr bold,
                                             juce::Typeface::Ptr light);

    /** First installed family of the fallback list, else the framework's monospaced placeholder. */
    const juce::String& monoFamilyName();

    /** The fallback choice among the given installed family names. */
    juce::String pickMonoFamilyName (const juce::StringArray& installedFamilies);

    /** A plain font of exactly this height; the text scale is not applied. */
    juce::Font monoFont (float height);

    /** monoFont of height × Theme::textScale, bold. */
    juce::Font scaledBoldMonoFont (float height);
}
