#pragma once

#include "core/PresetManager.h"
#include "ui/HintManager.h"
#include "ui/Logo.h"
#include "ui/PillButton.h"
#include "ui/VerticalDivider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The strip across the top of the editor: logo, preset pill, SNAPSHOT, SETTINGS and Help.
    It keeps no application state; it reports through the callbacks below, each called only
    when set. It owns the preset and help menus and shows a badge while an update is known. */
class HeaderBar : public juce::Component
{
public:
    std::function<void()> onLogoLetterClicked;
    std::function<void (bool nowAnimating)> onLogoAnimationToggled;
    std::function<void()> onAboutRequested;
    std::function<void()> onDownloadPageRequested;
    std::function<void()> onManualRequested;
    std::function<void()> onAudioSettingsRequested;   // the help entry exists only while set
    std::function<void()> onSavePresetRequested;
    std::function<void (const juce::String& name)> onPresetLoaded;   // only after a file was read
    std::function<void()> onSnapshotRequested;

    HeaderBar (std::function<void()> settingsOpener, std::function<void()> calibrationOpener);
    ~HeaderBar() override;

    void setHintManager (HintManager* manager);
    void setPresetManager (PresetManager* manager);

    /** The pill shows the current preset's name, with "*" while it is modified. */
    void refreshPresetName();

    /** Stores the known update status; repaints only on a change. */
    void setUpdateStatus (bool available, juce::String version);

    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    const juce::String& getLatestVersion() const noexcept { return latestVersion; }

    void showPresetMenu();
    void showHelpMenu();

    /** What a menu choice does; the menus call these when they close. */
    void handlePresetMenuResult (int id, const juce::Array<PresetManager::PresetInfo>& shownList);
    void handleHelpMenuResult (int id);

    /** Asks before deleting the current preset (nothing when it has no file). */
    void requestPresetDeletion();
    void confirmPresetDeletion (int result, const PresetManager::PresetInfo& preset);

    juce::PopupMenu createHelpMenu() const;
    juce::PopupMenu createPresetMenu() const;

    Logo& getLogo() noexcept { return logo; }
    PillButton& getPresetButton() noexcept { return presetButton; }
    PillButton& getSnapshotButton() noexcept { return snapshotButton; }
    PillButton& getSettingsButton() noexcept { return settingsButton; }
    PillButton& getHelpButton() noexcept { return helpButton; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Where the badge is drawn while an update is known. */
    juce::Rectangle<float> getBadgeBounds() const;

private:
    HintManager* hintManager = nullptr;
    HintManager::Handle hoverHint;
    PresetManager* presetManager = nullptr;

    Logo logo;
    PillButton presetButton;
    VerticalDivider divider;
    PillButton snapshotButton;
    PillButton settingsButton;
    PillButton helpButton;

    bool updateAvailable = false;
    juce::String latestVersion;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HeaderBar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
