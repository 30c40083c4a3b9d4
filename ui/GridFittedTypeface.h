#pragma once

#include <juce_graphics/juce_graphics.h>

/** A typeface that draws another's outlines fitted to the pixel grid.

    The framework's FreeType faces on Linux hand out unhinted outlines and fill them at
    whatever fractional height a font asks for, so a gap narrower than about a pixel can close
    at one height and stay open at the next. In the embedded faces the dots of ü sit straight
    above the stems of the u with such a gap: where it closes, ü reads as a small Ü. This face
    keeps the wrapped face's metrics, glyphs and outlines, and leaves the making of a glyph's
    pixels to the framework's own rule, which first moves the baseline, the x-height and the
    cap height onto whole pixels for the size being drawn. */
class GridFittedTypeface : public juce::Typeface
{
public:
    explicit GridFittedTypeface (juce::Typeface::Ptr faceToWrap);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

private:
    juce::Typeface::Ptr face;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridFittedTypeface)
};
