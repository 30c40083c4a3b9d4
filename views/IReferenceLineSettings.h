#pragma once

#include <juce_graphics/juce_graphics.h>

/** The spectrum's guide lines; every per-line operation takes the line index first. */
struct IReferenceLineSettings
{
    virtual ~IReferenceLineSettings() = default;

    virtual int getCount() const = 0;
    virtual void setCount (int count) = 0;
    /** Index of the new line, or -1 when every slot is in use. */
    virtual int addLine() = 0;
    virtual void removeLine (int index) = 0;
    virtual void setSlope (int index, float dbPerOctave) = 0;
    virtual float getSlope (int index) const = 0;
    virtual void setEnabled (int index, bool enabled) = 0;
    virtual bool isEnabled (int index) const = 0;
    virtual void setAnchorDb (int index, float db) = 0;
    virtual float getAnchorDb (int index) const = 0;
    virtual void setColour (int index, juce::Colour colour) = 0;
    virtual juce::Colour getColour (int index) const = 0;
    virtual void setLabel (int index, juce::String label) = 0;
    virtual juce::String getLabel (int index) const = 0;
};
