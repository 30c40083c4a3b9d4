/*
 * Builds the interface's monospaced fonts. Embedded font resources are loaded once per weight into
 * function-local statics and wrapped in GridFittedTypeface. pickTypefaceForFont maps a font's bold
 * flag or Light style to one of those faces, falling back to Regular. Separately, the installed
 * system family that monoFont uses is chosen once from an ordered list, with the framework's
 * default monospaced name as the last resort.
 */
#include "ui/Typography.h"

#include "ui/GridFittedTypeface.h"
#include "ui/Theme.h"

#include <BinaryData.h>

namespace
{
    juce::Typeface::Ptr loadEmbeddedTypeface (const char* resourceName)
    {
        int size = 0;

        // Yields null when the resource is absent or empty, or when the platform cannot build a
        // typeface from its bytes, so callers must accept a null Ptr.
        if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
            if (auto face = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)))
                return new GridFittedTypeface (face);

        return {};
    }
}

namespace Typography
{
    juce::Typeface::Ptr regularTypeface()
    {
        // The static is initialised once, on the first call; a failed load stays null for the rest
        // of the run and is not retried.
        static const juce::Typeface::Ptr face = loadEmbeddedTypeface ("JetBrainsMonoRegular_ttf");
        return face;
    }

    juce::Typeface::Ptr boldTypeface()
    {
        static const juce::Typeface::Ptr face = loadEmbeddedTypeface ("JetBrainsMonoBold_ttf");
        return face;
    }

    juce::Typeface::Ptr lightTypeface()
    {
        static const juce::Typeface::Ptr face = loadEmbeddedTypeface ("JetBrainsMonoLight_ttf");
        return face;
    }

    juce::Typeface::Ptr pickTypefaceForFont (const juce::Font& font,
                                             juce::Typeface::Ptr regular,
                                             juce::Typeface::Ptr bold,
                                             juce::Typeface::Ptr light)
    {
        juce::Typeface::Ptr face;

        // Bold is checked before Light, so a bold font with a Light style gets the bold face. A
        // bold font whose bold face is null gets Regular, never Light.
        if (font.isBold())
            face = bold;
        else if (font.getTypefaceStyle().contains ("Light"))
            face = light;
        else
            return regular;

        return face != nullptr ? face : regular;
    }

    juce::Typeface::Ptr getEmbeddedTypefaceForFont (const juce::Font& font)
    {
        return pickTypefaceForFont (font, regularTypeface(), boldTypeface(), lightTypeface());
    }

    juce::String pickMonoFamilyName (const juce::StringArray& installedFamilies)
    {
        // Order sets priority: the first entry found in installedFamilies wins, wherever it sits
        // in that array.
        static const char* const preferred[] = { "JetBrains Mono", "Menlo", "SF Mono", "Consolas",
                                                 "DejaVu Sans Mono", "Liberation Mono", "Monaco", "Courier New" };

        for (const auto* name : preferred)
            if (installedFamilies.contains (name, false))
                return name;

        return juce::Font::getDefaultMonospacedFontName();
    }

    const juce::String& monoFamilyName()
    {
        // Installed families are enumerated once per process, so families installed later are not
        // seen.
        static const juce::String name = pickMonoFamilyName (juce::Font::findAllTypefaceNames());
        return name;
    }

    juce::Font monoFont (float height)
    {
        return juce::Font (monoFamilyName(), height, juce::Font::plain);
    }

    juce::Font scaledBoldMonoFont (float height)
    {
        // Scaling comes before boldening. For example, height 12 with a textScale of 1.25 gives a
        // 15-unit bold font.
        return monoFont (height * Theme::textScale).boldened();
    }
}
