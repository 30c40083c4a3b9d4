#pragma once

#include "ui/SettingsAccessors.h"

#include <juce_core/juce_core.h>

#include <array>

/** The keyboard actions by id; the id is also the stored binding's index ("keyRemap_<id>"). */
enum class KeyAction : int
{
    primary = 0,
    secondary,
    reference,
    ghost,
    freeze,
    hold,
    cycleMode,
    cycleSlope,
    cycleDecay,
    cycleOverlap,
    cycleFft,
    fullscreen,
    unassigned,     // kept so stored bindings keep their ids; never matched
    performance,
    viewMode,
    spectralColour,
    splitView,
    snapshot,
    referencePanel
};

constexpr int numKeyActions = numKeyRemapSlots;
static_assert (static_cast<int> (KeyAction::referencePanel) + 1 == numKeyActions);

using KeyCodes = std::array<int, numKeyActions>;

/** The name the Keys tab shows for an action; empty for the unassigned id and out of range. */
juce::String keyActionName (int id);

/** The factory binding of every action (0 for none). */
KeyCodes defaultKeyCodes();
