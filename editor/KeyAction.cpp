/*
 * Maps each key action id to the name the Keys tab shows and to its factory key code, both read
 * from one table indexed by the id.
 */
#include "editor/KeyAction.h"

namespace
{
    struct ActionRow
    {
        const char* name;
        int defaultCode;
    };

    // Row order must match the KeyAction enum, because the id indexes this table directly; the
    // unassigned row has no name and code 0, so it starts unbound.
    constexpr ActionRow actionRows[numKeyActions] = {
        { "Primary", '1' },
        { "Secondary", '2' },
        { "Reference", 'R' },
        { "Ghost", 'G' },
        { "Freeze", 'Z' },
        { "Hold", 'H' },
        { "Cycle Mode", 9 },
        { "Cycle Slope", 'S' },
        { "Cycle Decay", 'D' },
        { "Cycle Overlap", 'O' },
        { "Cycle FFT", 'F' },
        { "Fullscreen", 'W' },
        { "", 0 },
        { "Performance", 'P' },
        { "View Mode", 'V' },
        { "Spectral Color", 'C' },
        { "Split View", 'X' },
        { "Snapshot", 'E' },
        { "Reference Panel", 'B' },
    };
}

juce::String keyActionName (int id)
{
    // Out-of-range ids give an empty name instead of reading past the table.
    if (id < 0 || id >= numKeyActions)
        return {};

    return actionRows[id].name;
}

KeyCodes defaultKeyCodes()
{
    KeyCodes codes {};

    for (int id = 0; id < numKeyActions; ++id)
        codes[static_cast<size_t> (id)] = actionRows[id].defaultCode;

    return codes;
}
