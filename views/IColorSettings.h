/*
 * Declares an abstract interface for setting and reading four trace colours: primary and
 * secondary, for both the live signal and the reference.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours of the live and the reference traces. */
struct IColorSettings
{
    /* The virtual destructor lets an owner delete an implementation through this interface. */
    virtual ~IColorSettings() = default;

    virtual void setPrimaryColour (juce::Colour colour) = 0;
    virtual void setSecondaryColour (juce::Colour colour) = 0;
    virtual void setReferencePrimaryColour (juce::Colour colour) = 0;
    virtual void setReferenceSecondaryColour (juce::Colour colour) = 0;
    virtual juce::Colour getPrimaryColour() const = 0;
    virtual juce::Colour getSecondaryColour() const = 0;
    virtual juce::Colour getReferencePrimaryColour() const = 0;
    virtual juce::Colour getReferenceSecondaryColour() const = 0;
};
