/*
 * Readers for typed parameter values. Each first requires a digit after optional whitespace, sign
 * and point, then reads with the framework and gives NaN for non-finite or out-of-range results.
 * number allows units after the value; switchValue and choiceIndex go through wholeNumber, which
 * allows nothing after it.
 */
#include "core/ParameterText.h"

#include <cmath>
#include <limits>

namespace ParameterText
{
    namespace
    {
        constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

        // The framework's number reading takes "", "abc" or "-" as 0 and knows "nan" and "inf":
        // only a text that starts with digits holds a number.
        bool startsWithDigits (const juce::String& text)
        {
            auto p = text.getCharPointer().findEndOfWhitespace();

            // Accepts forms such as "-6", "+.5" and ".5"; a lone sign or point fails at the digit
            // check.
            if (*p == '+' || *p == '-')
                ++p;

            if (*p == '.')
                ++p;

            return p.isDigit();
        }

        // A number and nothing after it: "1abc" names no step.
        float wholeNumber (const juce::String& text)
        {
            const auto trimmed = text.trim();
            if (! startsWithDigits (trimmed))
                return noValue;

            auto end = trimmed.getCharPointer();
            const auto value = (float) juce::CharacterFunctions::readDoubleValue (end);
            // readDoubleValue moves end past the number, so leftover text, as in "2 dB", gives
            // NaN.
            return end.isEmpty() && std::isfinite (value) ? value : noValue;
        }
    }

    float number (const juce::String& text)
    {
        if (! startsWithDigits (text))
            return noValue;

        const auto value = (float) text.getDoubleValue();
        return std::isfinite (value) ? value : noValue;
    }

    float switchValue (const juce::String& text)
    {
        const auto word = text.trim().toLowerCase();

        for (const char* on : { "on", "yes", "true" })
            if (word == on)
                return 1.0f;

        for (const char* off : { "off", "no", "false" })
            if (word == off)
                return 0.0f;

        const auto value = wholeNumber (word);
        // Only exactly 0 or 1 pass: "1.0" gives 1, while "2" or "0.5" gives NaN.
        return value == 0.0f ? 0.0f : value == 1.0f ? 1.0f : noValue;
    }

    float choiceIndex (const juce::StringArray& items, const juce::String& text)
    {
        const auto named = items.indexOf (text.trim(), true);
        if (named >= 0)
            return (float) named;

        const auto value = wholeNumber (text);
        // A number must be whole and inside the list: with three items "2" gives 2, "3" or "1.5"
        // gives NaN.
        return value >= 0.0f && value < (float) items.size() && value == std::floor (value) ? value : noValue;
    }
}
