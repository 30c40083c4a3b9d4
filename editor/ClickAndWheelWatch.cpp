/*
 * Registers itself with the desktop as a global mouse listener for its whole lifetime. Each press,
 * release, wheel move and magnify becomes one call of the callback, and the event itself is not
 * passed on.
 */
#include "editor/ClickAndWheelWatch.h"

ClickAndWheelWatch::ClickAndWheelWatch (std::function<void()> callback)
    : onInput (std::move (callback))
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

ClickAndWheelWatch::~ClickAndWheelWatch()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

// The callback is called without a check, so the constructor must be given a non-empty function.
void ClickAndWheelWatch::mouseDown (const juce::MouseEvent&)                                  { onInput(); }
void ClickAndWheelWatch::mouseUp (const juce::MouseEvent&)                                    { onInput(); }
void ClickAndWheelWatch::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) { onInput(); }
void ClickAndWheelWatch::mouseMagnify (const juce::MouseEvent&, float)                        { onInput(); }
