/*
 * Every metric, width, glyph-position and outline query goes straight to the wrapped face, so text
 * measures and shapes exactly as it would with that face.
 */
#include "ui/GridFittedTypeface.h"

// The base initialiser runs before the member, so the name and style are read from faceToWrap
// before the pointer is moved into face.
GridFittedTypeface::GridFittedTypeface (juce::Typeface::Ptr faceToWrap)
    : juce::Typeface (faceToWrap->getName(), faceToWrap->getStyle()), face (std::move (faceToWrap))
{
}

float GridFittedTypeface::getAscent() const                 { return face->getAscent(); }
float GridFittedTypeface::getDescent() const                { return face->getDescent(); }
float GridFittedTypeface::getHeightToPointsFactor() const   { return face->getHeightToPointsFactor(); }

float GridFittedTypeface::getStringWidth (const juce::String& text)
{
    return face->getStringWidth (text);
}

void GridFittedTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    face->getGlyphPositions (text, glyphs, xOffsets);
}

bool GridFittedTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return face->getOutlineForGlyph (glyphNumber, path);
}
