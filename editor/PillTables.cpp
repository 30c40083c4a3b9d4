/*
 * Holds the text of each pill's choices and converts between stored analyser values and pill
 * indexes. A lookup from a value returns the first table entry that matches and falls back to a
 * fixed index. A lookup from an index clamps the index into its table.
 */
#include "editor/PillTables.h"

#include <algorithm>
#include <cmath>

// Blanks inside the short labels keep the controls' width when the label changes.
const juce::StringArray viewModeItems { "SPEC ", "SCOPE", "WTF  " };
// The keyboard cycles only the first three entries, so "L+R" has to stay last.
const juce::StringArray channelModeItems { "M/S", "L/R", "TRN", "L+R" };
const juce::StringArray verticalScaleItems { "0.5x", "0.75x", "1x", "2x", "5x" };
const juce::StringArray timeDivisionItems { "1/16", "1/8", "1/4", "1/2", "1bar", "2bar", "4bar", "8bar" };
const juce::StringArray waterfallFftItems { "2k", "4k", "8k" };
const juce::StringArray waterfallSpeedItems { "30", "60", "120", "240" };
const juce::StringArray waterfallColourItems { "JET", "FIRE", "VIRID", "MONO" };

// Must stay index-aligned with fftOrders: 256 is 2 to the 8th, through 65536 at order 16.
const juce::StringArray fftSizeItems { "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65536" };
const juce::StringArray overlapItems { "2x", "4x", "8x", "16x", "32x", "64x" };
const juce::StringArray decayItems { "Off", "Fast", "Med", "Slow" };
const juce::StringArray slopeItems { "0", "+1.5", "+3", "+4.5", "+6" };
const juce::StringArray smoothingItems { "Off", "1/3", "1/6", "1/12" };

namespace
{
    // A linear scan: with tolerance 0.02, the value 0.94 is 0.01 from 0.95 and so returns index 2
    // of curveDecays.
    template <typename Table>
    int nearestWithin (const Table& table, float value, float tolerance, int fallback)
    {
        for (size_t i = 0; i < table.size(); ++i)
            if (std::abs (value - table[i]) < tolerance)
                return (int) i;

        return fallback;
    }
}

int overlapFactorToIndex (int factor)
{
    const auto found = std::find (overlapFactors.begin(), overlapFactors.end(), factor);
    return found != overlapFactors.end() ? (int) (found - overlapFactors.begin()) : 1;
}

int curveDecayToIndex (float value, float tolerance)
{
    return nearestWithin (curveDecays, value, tolerance, 2);
}

int slopeDbToIndex (float value, float tolerance)
{
    return nearestWithin (slopesDb, value, tolerance, 0);
}

int waterfallFftOrderForIndex (int index)
{
    // Out-of-range indexes clamp, so 5 gives order 13 and -1 gives order 11.
    return waterfallFftOrders[(size_t) std::clamp (index, 0, (int) waterfallFftOrders.size() - 1)];
}

int waterfallScrollSpeedForIndex (int index)
{
    return waterfallScrollSpeeds[(size_t) std::clamp (index, 0, (int) waterfallScrollSpeeds.size() - 1)];
}

juce::String formatReferenceLabel (const juce::String& name)
{
    // A name of ten or more characters becomes six characters plus "...", nine in total, so after
    // padding every label is 14 characters wide.
    const auto shown = name.length() > 9 ? name.substring (0, 6) + "..." : name;
    return "REF  " + shown.paddedRight (' ', 9);
}
