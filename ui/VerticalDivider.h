#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A passive one-pixel vertical separator between groups of controls; clicks pass through. */
class VerticalDivider : public juce::Component
{
public:
    VerticalDivider();

    void paint (juce::Graphics&) override;

    float verticalInset = 8.0f;
    float horizontalInset = 4.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalDivider)
};
