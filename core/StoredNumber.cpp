/*
 * Reads a number back from stored state. A numeric or boolean var passes when it is finite. A
 * string passes only when the hand-written scan accepts its trimmed text as exactly one decimal
 * number; the framework's lenient parser then converts it, and an infinite result is still
 * refused.
 */
#include "core/StoredNumber.h"

#include <cmath>

namespace StoredNumber
{
    namespace
    {
        // The framework's own reading takes "-" or "e5" as 0 and stops quietly at "1-2", which
        // would turn damage into a real setting.
        bool spellsOneNumber (const juce::String& text)
        {
            auto p = text.getCharPointer();
            // Consumes a run of digits from the shared pointer and counts them, so an empty
            // mantissa or exponent can be told apart from a present one.
            const auto digits = [&p]
            {
                int count = 0;
                for (; p.isDigit(); ++p)
                    ++count;
                return count;
            };

            if (*p == '+' || *p == '-')
                ++p;

            auto mantissaDigits = digits();
            if (*p == '.')
            {
                ++p;
                mantissaDigits += digits();
            }
            // At least one digit is needed on either side of the point: "." and "-." fail, while
            // "5." and ".5" pass.
            if (mantissaDigits == 0)
                return false;

            if (*p == 'e' || *p == 'E')
            {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                if (digits() == 0)
                    return false;
            }
            // Any leftover text fails the whole reading. In "1-2" the scan stops at the "-" after
            // one digit, so p is not at the end.
            return p.isEmpty();
        }
    }

    std::optional<double> read (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        {
            const auto number = (double) value;
            return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
        }

        if (! value.isString())
            return std::nullopt;

        const auto text = value.toString().trim();
        if (! spellsOneNumber (text))
            return std::nullopt;

        const auto number = text.getDoubleValue();
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }
}
