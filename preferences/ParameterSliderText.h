#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ParameterSliderText
{
    /** For a slider attached to a parameter: typed text that names no value (the parameter
        reads it as NaN) leaves the slider where it was, where it would take the NaN. */
    void keepValueOnUnreadableText (juce::Slider& slider);
}
