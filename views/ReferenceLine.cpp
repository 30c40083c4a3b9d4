/*
 * Builds the guide-line presets. Every line starts from the same -30 dB anchor through makeLine.
 * The four defaults are flat, -3, -4.5 and -6 dB/oct and disabled, and a new line is flat, enabled
 * and coloured from a six-entry cycle.
 */
#include "views/ReferenceLine.h"

#include <algorithm>

namespace
{
    ReferenceLine makeLine (const juce::String& label, float slope, juce::uint32 argb, bool enabled)
    {
        ReferenceLine line;
        line.slopeDbPerOct = slope;
        line.anchorDb = -30.0f;
        line.colour = juce::Colour (argb);
        line.label = label;
        line.enabled = enabled;
        return line;
    }
}

const std::array<ReferenceLine, 4>& defaultReferenceLines()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::array<ReferenceLine, 4> lines { makeLine ("Flat", 0.0f, 0xff888888, false),
                                                      makeLine ("Pink", -3.0f, 0xff44aa88, false),
                                                      makeLine ("Beige", -4.5f, 0xff8844aa, false),
                                                      makeLine ("Red", -6.0f, 0xffaa4444, false) };
    return lines;
}

ReferenceLine makeNewReferenceLine (int index)
{
    static constexpr juce::uint32 newLineColours[] { 0xff4488aa, 0xffaa8844, 0xff88aa44,
                                                     0xffaa4488, 0xff44aaaa, 0xff8888aa };

    // Index 7 takes colour 1. A negative index takes colour 0, but its label still reads index +
    // 1, so -3 gives "Line -2".
    const auto slot = (size_t) (std::max (index, 0) % (int) std::size (newLineColours));
    return makeLine ("Line " + juce::String (index + 1), 0.0f, newLineColours[slot], true);
}
