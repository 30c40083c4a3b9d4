/*
 * Runs one snapshot: it refuses while an overlay is open, saves through the writer, opens the
 * folder and reports each outcome as a hint. Every shown hint increments a counter. A success
 * hint's delayed removal checks that counter, so it clears the hint only if no later hint has
 * replaced it.
 */
#include "editor/SnapshotAction.h"

void SnapshotAction::show (const juce::String& text)
{
    // The counter advances even without a hint manager, so pending removals still see that a newer
    // attempt happened.
    ++hintsShown;

    if (hintManager != nullptr)
        hint = hintManager->push ({ "KEY E", text }, 30);
}

juce::String SnapshotAction::take (juce::Component& contentRoot, const SnapshotCaption& caption, bool overlayOpen)
{
    if (overlayOpen)
    {
        show ("Close the panel first");
        return {};
    }

    // The previous snapshot hint is removed before saving.
    hint.reset();
    const auto path = writer.saveSnapshot (contentRoot, caption);

    if (path.isEmpty())
    {
        show ("Snapshot failed to save");
        return {};
    }

    launcher.showFolder (juce::File (path).getParentDirectory());

    const auto folderText = writer.snapshotFolderText();
    show (folderText.isNotEmpty() ? "Saved to " + folderText : juce::String ("Snapshot saved"));

    // An earlier snapshot's expiry must not remove a newer hint.
    juce::WeakReference<SnapshotAction> weakThis (this);
    juce::Timer::callAfterDelay (successHintMs, [weakThis, shown = hintsShown]
    {
        if (auto* action = weakThis.get(); action != nullptr && action->hintsShown == shown)
            action->hint.reset();
    });

    return path;
}
