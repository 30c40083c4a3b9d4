/*
 * Drives the four tree functions below from one table of display keys, each key with a kind and a
 * default. They build the default tree, sanitise a stored tree in place, copy out only known keys,
 * and test whether stored values are usable. Sanitising reads each present key as its kind, puts
 * the default in for a value that cannot be read, and clamps the rest with a rule for each key.
 * Properties outside the table are never touched.
 */
#include "core/DisplayStateKeys.h"

#include "core/ChannelMode.h"
#include "core/StoredNumber.h"

#include <cmath>
#include <optional>

namespace DisplayStateKeys
{
    namespace
    {
        enum class Kind { integer, real, boolean, text };

        // id points at one of the header's identifiers. defaultValue is what a default tree holds,
        // and what sanitise writes in when a stored value cannot be read.
        struct Key
        {
            const juce::Identifier* id;
            Kind kind;
            juce::var defaultValue;
        };

        const std::vector<Key>& table()
        {
            // Built on the first call; its order is the order in which createDefaultState writes
            // the properties.
            static const std::vector<Key> keys {
                { &channelMode,      Kind::integer, 0 },
                { &viewMode,         Kind::integer, 0 },
                { &vScale,           Kind::integer, 1 },
                { &timeDivision,     Kind::integer, 2 },
                { &timeOffset,       Kind::real,    0.0 },
                { &spectralColoring, Kind::boolean, false },
                { &primaryVisible,   Kind::boolean, true },
                { &secondaryVisible, Kind::boolean, true },
                { &ghostVisible,     Kind::boolean, true },
                { &infinitePeak,     Kind::boolean, false },
                { &wtfFftIndex,      Kind::integer, 1 },
                { &wtfScrollSpeed,   Kind::integer, 2 },
                { &wtfReassign,      Kind::boolean, true },
                { &wtfColorScheme,   Kind::integer, 0 },
                { &fftOrder,         Kind::integer, 13 },
                { &overlapFactor,    Kind::integer, 4 },
                { &curveDecay,       Kind::real,    (double) 0.95f },
                { &slope,            Kind::real,    0.0 },
                { &smoothing,        Kind::integer, 0 },
                { &refPanelVisible,  Kind::boolean, false },
                { &refFilePath,      Kind::text,    juce::String() },
                { &refLoopStart,     Kind::real,    0.0 },
                { &refLoopEnd,       Kind::real,    20.0 },
                { &refMatchLoudness, Kind::boolean, true },
                { &refTrimDb,        Kind::real,    0.0 },
                { &refPlaying,       Kind::boolean, false },
                { &refSource,        Kind::integer, 0 },
            };
            return keys;
        }

        std::optional<bool> asFlag (const juce::var& v)
        {
            // Any number counts as a flag, through var's bool conversion. Text counts only as "1",
            // "0", "true" or "false", trimmed and in any case; anything else is no flag.
            if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble())
                return (bool) v;

            const auto text = v.toString().trim();
            if (text == "1" || text.equalsIgnoreCase ("true"))
                return true;
            if (text == "0" || text.equalsIgnoreCase ("false"))
                return false;
            return std::nullopt;
        }

        juce::var clampInteger (const juce::Identifier& id, int value, Reader reader)
        {
            // Example: a stored 7 becomes 0 (Mid/Side) for the processor but 3 for the editor.
            if (id == channelMode)     return reader == Reader::processor ? toInt (toChannelMode (value)) : juce::jlimit (0, 3, value);
            // Unlike the clamped keys, a viewMode outside 0..2 falls back to 0, so 5 becomes 0
            // rather than 2.
            if (id == viewMode)        return value >= 0 && value <= 2 ? value : 0;
            if (id == vScale)          return juce::jlimit (0, 4, value);
            if (id == timeDivision)    return juce::jlimit (0, 7, value);
            if (id == wtfFftIndex)     return juce::jlimit (0, 2, value);
            if (id == wtfScrollSpeed)  return juce::jlimit (0, 3, value);
            if (id == wtfColorScheme)  return juce::jlimit (0, 3, value);
            if (id == fftOrder)        return juce::jlimit (8, 16, value);
            if (id == smoothing)       return juce::jlimit (0, 3, value);
            if (id == refSource)       return value == 1 ? 1 : 0;
            // Only the listed overlaps pass; any other value, such as 12, becomes the default 4.
            if (id == overlapFactor)
                return (value == 2 || value == 4 || value == 8 || value == 16 || value == 32 || value == 64) ? value : 4;
            return value;
        }

        juce::var clampReal (const juce::Identifier& id, double value)
        {
            // Only these two reals are bounded; timeOffset, slope, refLoopEnd and refTrimDb keep
            // whatever number StoredNumber read.
            if (id == curveDecay)    return juce::jlimit (0.0, 1.0, value);
            if (id == refLoopStart)  return juce::jmax (0.0, value);
            return value;
        }
    }

    juce::ValueTree createDefaultState()
    {
        juce::ValueTree state (display);
        for (const auto& key : table())
            state.setProperty (*key.id, key.defaultValue, nullptr);
        return state;
    }

    void sanitise (juce::ValueTree& state, Reader reader)
    {
        for (const auto& key : table())
        {
            // Absent keys stay absent: sanitise never adds a default.
            if (! state.hasProperty (*key.id))
                continue;

            const auto stored = state.getProperty (*key.id);
            juce::var value;

            switch (key.kind)
            {
                case Kind::integer:
                {
                    const auto number = StoredNumber::read (stored);
                    // The number is rounded and limited to ±1e9 before the int cast so the cast
                    // cannot overflow. Example: a stored fftOrder of 1e12 becomes 1e9, then 16; a
                    // stored 2.6 rounds to 3.
                    value = number ? clampInteger (*key.id, (int) juce::jlimit (-1.0e9, 1.0e9, std::round (*number)), reader)
                                   : key.defaultValue;
                    break;
                }
                case Kind::real:
                {
                    const auto number = StoredNumber::read (stored);
                    value = number ? clampReal (*key.id, *number) : key.defaultValue;
                    break;
                }
                case Kind::boolean:
                {
                    const auto flag = asFlag (stored);
                    value = flag ? juce::var (*flag) : key.defaultValue;
                    break;
                }
                case Kind::text:
                    // Text is never refused; a value of another type is stored as its string form.
                    value = stored.isString() ? stored : juce::var (stored.toString());
                    break;
            }

            // Writes only on change. The type test also rewrites a flag that was read from a
            // number or text as a real bool, even where var already counts the two as equal.
            if (! (value == stored) || value.isBool() != stored.isBool())
                state.setProperty (*key.id, value, nullptr);
        }
    }

    juce::ValueTree knownOnly (const juce::ValueTree& state)
    {
        juce::ValueTree result (display);

        for (const auto& key : table())
            if (state.hasProperty (*key.id))
                result.setProperty (*key.id, state.getProperty (*key.id), nullptr);

        // presetName is kept although it is outside the table; every other property and every
        // child is dropped.
        if (state.hasProperty (presetName))
            result.setProperty (presetName, state.getProperty (presetName), nullptr);

        return result;
    }

    bool hasUsableValues (const juce::ValueTree& state)
    {
        for (const auto& key : table())
        {
            if (! state.hasProperty (*key.id))
                continue;

            const auto stored = state.getProperty (*key.id);
            // This only tests, it never clamps: text keys always pass, and readable but
            // out-of-range numbers, such as an fftOrder of 40, count as usable.
            if ((key.kind == Kind::integer || key.kind == Kind::real) && ! StoredNumber::read (stored))
                return false;
            if (key.kind == Kind::boolean && ! asFlag (stored))
                return false;
        }
        // A tree with no known keys, an empty one included, counts as usable.
        return true;
    }
}
