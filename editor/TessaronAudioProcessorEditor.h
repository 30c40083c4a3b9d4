#pragma once

#include "core/PresetManager.h"
#include "core/TessaronAudioProcessor.h"
#include "editor/ClickAndWheelWatch.h"
#include "editor/DisplayStateSync.h"
#include "editor/DropOverlay.h"
#include "editor/FocusKeyRelay.h"
#include "editor/FooterBar.h"
#include "editor/HeaderBar.h"
#include "editor/HintBar.h"
#include "editor/KeyboardEngagement.h"
#include "editor/PerformanceDisplay.h"
#include "editor/SnapshotAction.h"
#include "editor/SpaceInvadersOverlay.h"
#include "editor/StandaloneWindow.h"
#include "editor/UIController.h"
#include "reference/ReferencePanel.h"
#include "ui/HintManager.h"
#include "ui/PanelBackdrop.h"
#include "ui/PanelDivider.h"
#include "ui/TessaronLnfHolder.h"
#include "views/meters/LufsMeterPanel.h"
#include "views/meters/StereoMeteringPanel.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"
#include "views/waterfall/WaterfallView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class CalibrationPanel;
class PreferencePanel;

/** The window content of the plug-in and of the standalone program: owns every visible
    component, feeds the views from the processor, keeps the processor's "Display" tree in
    step with the controls and writes the window geometry back to the settings. */
class TessaronAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::KeyListener,
                                     public juce::ChangeListener,
                                     public juce::FileDragAndDropTarget,
                                     public juce::Timer
{
public:
    explicit TessaronAudioProcessorEditor (TessaronAudioProcessor&);
    ~TessaronAudioProcessorEditor() override;

    /** The editor's single scaled child; everything else lives inside it. */
    class ContentRoot : public juce::Component
    {
    public:
        void resized() override
        {
            if (onResized)
                onResized();
        }

        std::function<void()> onResized;
    };

    /** The panel overlays shown one at a time over a backdrop. */
    enum class Overlay { preferences = 0, calibration = 1, about = 2 };

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool, juce::Component*) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    void layoutContent (juce::Rectangle<int> area);
    void setUiScale (float newScale);

    /** The screen pixels the editor may fill on the display its window is on. */
    juce::Point<int> displayRoom() const;

    /** Takes the largest UI scale up to the stored one that fits the display. */
    void fitUiScaleToDisplay();

    void applyDisplaySettings();
    void applyThemeToChildren();
    void syncScopeColours();
    void setViewMode (int mode);
    void setReferenceListen (bool on);
    void updateSourceLabel();
    void setReferenceSource (ReferenceSource source);

    void restoreDisplayState (const juce::ValueTree& state);
    void storeDisplayState();

    /** Show protocol of the panel overlays: closes the other two, toggles this one. `make`
        builds the overlay; `requestClose` asks an open one to close (it ends in closeOverlay). */
    void openOverlay (Overlay kind, std::function<std::unique_ptr<juce::Component>()> make,
                      std::function<void()> requestClose);

    /** Close callback of a panel overlay: hides it and its backdrop now, deletes them later. */
    void closeOverlay (Overlay kind);

    /** Deletes the game overlay later. */
    void closeOverlayAsync();

    /** The SETTINGS opener: builds the preferences window over a backdrop, or cancels the open
        one. While a closed window waits for its deletion it does nothing. */
    void togglePreferences();

    /** The preferences window in its slot (also while it waits to be deleted), else null. */
    PreferencePanel* getPreferencePanel() const noexcept;

    /** Opens the test-signal panel over a backdrop, or closes the open one. No control of the
        editor calls it; the header is handed it as its calibration opener. */
    void toggleCalibrationPanel();

    CalibrationPanel* getCalibrationPanel() const noexcept;

    void toggleAboutPanel();
    void toggleSpaceInvaders();
    void takeSnapshot();
    void togglePerformanceDisplay();

    /** The reference file's name as the footer shows it. */
    static juce::String referenceDisplayName (const juce::String& path);

    //==============================================================================
    // Read by tests and by the children's owners; the editor alone writes them.
    int getViewMode() const noexcept                      { return viewMode; }
    float getUiScale() const noexcept                     { return uiScale; }
    bool isFullscreen() const noexcept                    { return fullscreen; }
    bool isMeteringVisible() const noexcept               { return meteringVisible; }
    bool isLufsVisible() const noexcept                   { return lufsVisible; }
    bool isReferencePanelVisible() const noexcept         { return refPanelVisible; }
    int getMeteringPanelWidth() const noexcept            { return meteringPanelWidth; }
    ContentRoot& getContentRoot() noexcept                { return contentRoot; }
    juce::Component* getOverlay (Overlay kind) const noexcept { return overlays[(size_t) kind].get(); }
    PanelBackdrop* getBackdrop() const noexcept           { return backdrop.get(); }
    SpaceInvadersOverlay* getGameOverlay() const noexcept { return gameOverlay.get(); }
    bool isPerformanceVisible() const noexcept            { return performanceVisible; }

    TessaronAudioProcessor& processor;
    UIController controller;
    KeyboardEngagement keyboardEngagement { *this, processor.wrapperType };

private:
    ClickAndWheelWatch clickAndWheelWatch { [this] { controller.handleOtherInput(); } };
    std::shared_ptr<TessaronLnfHolder> lookAndFeelHolder;
    ContentRoot contentRoot;
    float uiScale = 1.0f;
    float appliedTextScale = 1.0f;

public:
    HintManager hintManager;
    SpectrumAnalyzer spectrum;
    OscilloscopeView oscilloscope;
    WaterfallView waterfall;

private:
    int viewMode = 0;

public:
    StereoMeteringPanel stereoPanel;

private:
    bool meteringVisible = false;

public:
    LufsMeterPanel lufsPanel;

private:
    bool lufsVisible = false;

public:
    ReferencePanel referencePanel;

private:
    bool refPanelVisible = false;
    int meteringPanelWidth = 180;

    /** The side column's width when the divider drag began, and the pointer's travel since. */
    struct DividerDrag
    {
        int startWidth = 180;
        float travel = 0.0f;
    };
    DividerDrag dividerDrag;

public:
    PresetManager presetManager;

    std::unique_ptr<HeaderBar> header;

    FooterBar footer;
    HintBar hintBar;

private:
    DisplayStateSync displayStateSync;
    std::array<std::unique_ptr<juce::Component>, 3> overlays;
    std::array<std::function<void()>, 3> overlayCloseRequests;
    std::unique_ptr<PanelBackdrop> backdrop;

public:
    PanelDivider divider;

private:
    std::unique_ptr<SpaceInvadersOverlay> gameOverlay;

public:
    PerformanceDisplay performanceDisplay;
    DropOverlay dropOverlay;
    SnapshotAction snapshotAction;

private:
    bool performanceVisible = false;
    int lastStateLoadCounter = 0;
    bool restoringDisplayState = false;
    bool fullscreen = false;
    bool lastFileActive = false;
    bool lastSidechainActive = false;
    double lastSampleRate = 0.0;
    StandaloneWindow standaloneWindow;

    // The game takes its own keys; every other part of the editor hands them to the shortcuts first.
    FocusKeyRelay focusKeyRelay { *this, [this] (const juce::KeyPress& key) { return gameOverlay == nullptr && keyPressed (key, nullptr); } };

    struct OverlayCloseMessage;
    struct GameCloseMessage;

    juce::Rectangle<int> contentBounds() const { return contentRoot.getLocalBounds(); }
    bool isFileReferenceActive() const;
    void referenceAvailabilityChanged (bool available);
    void createHeader();
    void bindHeader();
    void bindKeyActions();
    UIController::Callbacks makeKeyActionCallbacks();
    bool isOverlayOpen() const;
    bool shortcutKeysAllowed() const;
    bool keyboardFocusIsOnEditor() const;
    void dragDivider (float delta);
    void bindAnalysisPills();
    void bindFooterCallbacks();
    void bindSpectrumCallbacks();
    void bindReferencePanelCallbacks();
    void bindSidePanelButtons();
    void toggleReferencePanel();
    void onChannelModeChanged (int mode);
    void restoreSidePanels();
    void applyStoredSize();
    void applyResizeLimits();
    void writeSettingsOnClose();
    static void resizeAll (juce::Component& component);
    static void repaintAll (juce::Component& component);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronAudioProcessorEditor)
};
