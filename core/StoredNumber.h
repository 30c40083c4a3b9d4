#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How a number kept in a host's state or a preset file is read back. */
namespace StoredNumber
{
    /** The value when it is a finite number, or a text that, trimmed, is one whole decimal
        number (an optional sign, digits with an optional point, an optional exponent) and
        nothing else. Anything else, "-", "e5" or "1-2" among them, is no number. */
    std::optional<double> read (const juce::var& value);
}
