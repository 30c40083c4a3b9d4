#pragma once

#include "editor/ExternalLauncher.h"
#include "editor/SnapshotWriter.h"
#include "ui/HintManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the SNAPSHOT button and the snapshot key do: refuse while an overlay is open, save
    the picture, show its folder and report the outcome in the hint bar. */
class SnapshotAction
{
public:
    SnapshotAction() = default;

    /** Returns the written path, or empty when refused or failed. */
    juce::String take (juce::Component& contentRoot, const SnapshotCaption& caption, bool overlayOpen);

    /** Removes the snapshot's hint (the editor does so when it closes). */
    void clearHint() { hint.reset(); }

    HintManager* hintManager = nullptr;
    SnapshotWriter writer;
    ExternalLauncher launcher;
    int successHintMs = 2500;

private:
    void show (const juce::String& text);

    HintManager::Handle hint;
    int hintsShown = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SnapshotAction)
    JUCE_DECLARE_NON_COPYABLE (SnapshotAction)
};
