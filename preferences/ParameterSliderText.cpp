/*
 * Wraps a slider's text parser so that a non-finite result keeps the current value.
 */
#include "preferences/ParameterSliderText.h"

#include <cmath>

namespace ParameterSliderText
{
    void keepValueOnUnreadableText (juce::Slider& slider)
    {
        auto read = slider.valueFromTextFunction;
        // Without a parser there is nothing to wrap.
        if (read == nullptr)
            return;

        slider.valueFromTextFunction = [&slider, read] (const juce::String& text)
        {
            const auto value = read (text);
            return std::isfinite (value) ? value : slider.getValue();
        };
    }
}
