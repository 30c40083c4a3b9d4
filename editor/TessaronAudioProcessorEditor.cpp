/*
 * Builds the analyser's editor. A contentRoot child, drawn at uiScale through a transform, holds
 * the three views, the header, footer, side panels, reference panel, hint bar and any overlay, and
 * layoutContent places all of them from one EditorLayout result. The constructor reads user
 * settings, registers the views with the processor as audio and ghost sinks, restores the stored
 * display state, binds the children's callbacks and starts a 200 ms poll. The destructor removes
 * the sinks and callbacks and writes sizes back. Display state moves both ways:
 * restoreDisplayState applies a tree through displayStateSync, and storeDisplayState writes the
 * captured state back to the processor unless a restore is running or a host load has not yet been
 * taken over.
 */
#include "editor/TessaronAudioProcessorEditor.h"

#include "core/DisplayStateKeys.h"
#include "editor/EditorLayout.h"
#include "editor/PillTables.h"
#include "editor/StandaloneWindow.h"
#include "preferences/PreferencePanel.h"
#include "ui/ScopedSettings.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int wrapperStandalone = (int) juce::AudioProcessor::wrapperType_Standalone;

    const char* viewModeName (int mode)
    {
        // Any mode other than 1 or 2 is named Spectrum, matching layoutContent's choice of view
        // for the same value.
        return mode == 1 ? "Oscilloscope" : mode == 2 ? "Waterfall" : "Spectrum";
    }

    const char* channelModeName (int mode)
    {
        // Unknown modes are named Mid/Side, the same as mode 0 in onChannelModeChanged.
        switch (mode)
        {
            case 1:  return "Left/Right";
            case 2:  return "Tonal/Transient";
            case 3:  return "Mono (L+R)";
            default: return "Mid/Side";
        }
    }

    void trackEvent (TessaronAudioProcessor& processor, const char* name, const char* mode)
    {
        // With no analytics object, nothing is sent.
        if (auto* analytics = processor.getAnalytics())
        {
            AnalyticsEvent event { name, {} };
            event.params.set ("mode", mode);
            analytics->trackEvent (event);
        }
    }
}

//==============================================================================
// Deferred deletion of a closed overlay. It holds the editor and the two objects weakly, so
// an editor deleted meanwhile, or an overlay replaced by a new one (even at the same
// address), is left alone.
struct TessaronAudioProcessorEditor::OverlayCloseMessage final : public juce::MessageManager::MessageBase
{
    OverlayCloseMessage (TessaronAudioProcessorEditor& e, Overlay k)
        : editor (&e), kind (k), overlay (e.overlays[(size_t) k].get()), backdrop (e.backdrop.get()) {}

    void messageCallback() override
    {
        // Deletion runs later on the message thread, not inside the callback that asked for the
        // close.
        if (editor == nullptr)
            return;

        auto& slot = editor->overlays[(size_t) kind];
        if (overlay != nullptr && slot.get() == overlay.getComponent())
            slot.reset();
        if (backdrop != nullptr && editor->backdrop.get() == backdrop.getComponent())
            editor->backdrop.reset();
    }

    juce::Component::SafePointer<TessaronAudioProcessorEditor> editor;
    Overlay kind;
    juce::Component::SafePointer<juce::Component> overlay;
    juce::Component::SafePointer<juce::Component> backdrop;
};

struct TessaronAudioProcessorEditor::GameCloseMessage final : public juce::MessageManager::MessageBase
{
    explicit GameCloseMessage (TessaronAudioProcessorEditor& e) : editor (&e) {}

    void messageCallback() override
    {
        if (editor == nullptr)
            return;
        // Drops the game and gives the keyboard back to the editor, so its shortcuts work again at
        // once.
        editor->gameOverlay.reset();
        editor->grabKeyboardFocus();
    }

    juce::Component::SafePointer<TessaronAudioProcessorEditor> editor;
};

//==============================================================================
TessaronAudioProcessorEditor::TessaronAudioProcessorEditor (TessaronAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      lookAndFeelHolder (getSharedLookAndFeel()),
      lufsPanel (p),
      referencePanel (p.referencePlayer, p),
      presetManager (p.parameters),
      footer (p, p.parameters, &spectrum, &oscilloscope)
{
    // displayStateSync reads and writes these children when it captures or applies a display
    // state.
    displayStateSync.footer = &footer;
    displayStateSync.spectrum = &spectrum;
    displayStateSync.oscilloscope = &oscilloscope;
    displayStateSync.waterfall = &waterfall;
    displayStateSync.hintBar = &hintBar;
    displayStateSync.referencePanel = &referencePanel;
    // The reference source lives in the processor's atomic; the setter also refreshes the source
    // labels.
    displayStateSync.getReferenceSource = [this] { return (ReferenceSource) processor.referenceSource.load(); };
    displayStateSync.setReferenceSource = [this] (ReferenceSource source) { setReferenceSource (source); };

    divider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    performanceDisplay.setVisible (performanceVisible);

    // Theme and text scale of the user's settings.
    {
        // These defaults apply when no settings object is available.
        int theme = 2;
        double textScale = 1.0;
        {
            ScopedSettings settings;
            if (settings)
            {
                theme = settings->getIntValue ("uiTheme", 2);
                textScale = settings->getDoubleValue ("textScale", 1.0);
            }
        }
        setTheme (EditorLayout::themeFromSetting (theme));
        setTextScale (EditorLayout::textScaleFromSetting (textScale));
        // Recorded so that timerCallback reapplies the display settings when Theme::textScale is
        // changed elsewhere.
        appliedTextScale = Theme::textScale;
    }

    setLookAndFeel (&lookAndFeelHolder->lookAndFeel);
    applyThemeToChildren();

    contentRoot.setComponentID ("tessaron.contentRoot");
    addAndMakeVisible (contentRoot);
    // Every resize of contentRoot lays the content out again.
    contentRoot.onResized = [this] { layoutContent (contentBounds()); };

    // Only the spectrum starts out visible; setViewMode swaps the views later.
    contentRoot.addAndMakeVisible (spectrum);
    contentRoot.addChildComponent (oscilloscope);
    contentRoot.addChildComponent (waterfall);
    contentRoot.addAndMakeVisible (hintBar);

    hintManager.setOnChange ([this] (const HintManager::HintContent& content) { hintBar.setHint (content); });
    hintManager.setDefault ({ "HOVER", "To see tooltips" });

    // The views hear the processor from here on.
    const double sampleRate = processor.getSampleRate();
    // The three views register with index 0, and the stereo panel below registers with index 1.
    for (IAudioDataSink* sink : std::initializer_list<IAudioDataSink*> { &spectrum, &oscilloscope, &waterfall })
        processor.addAudioSink (sink, 0);
    for (IGhostDataSink* sink : std::initializer_list<IGhostDataSink*> { &spectrum, &oscilloscope, &waterfall })
        processor.addGhostSink (sink);
    // The sample rate is handed over once each view is registered.
    for (IAudioDataSink* sink : std::initializer_list<IAudioDataSink*> { &spectrum, &oscilloscope, &waterfall })
        sink->setSampleRate (sampleRate);

    contentRoot.addChildComponent (stereoPanel);
    processor.addAudioSink (&stereoPanel, 1);
    stereoPanel.setSampleRate (sampleRate);
    contentRoot.addChildComponent (lufsPanel);
    processor.addAudioSink (&lufsPanel, 0);
    lufsPanel.setSampleRate (sampleRate);

    // Loudness panel preferences.
    {
        // Used only when nothing is stored, as the loaders fill these in place.
        float scaleMin = -15.0f, scaleMax = 2.0f, target = -7.0f;
        loadLufsScaleRange (scaleMin, scaleMax);
        lufsPanel.setScaleRange (scaleMin, scaleMax);
        loadLufsTarget (target);
        lufsPanel.setTarget (target);

        bool relative = false;
        {
            ScopedSettings settings;
            if (settings)
                relative = settings->getBoolValue ("lufsRelative", false);
        }
        lufsPanel.setRelativeMode (relative);    // both pills, and the readout when it changes

        // Each change is written and saved at once, not only when the editor closes.
        lufsPanel.onRelativeModeChanged = [] (bool isRelative)
        {
            ScopedSettings settings;
            if (settings)
            {
                settings->setValue ("lufsRelative", isRelative);
                settings->saveIfNeeded();
            }
        };
        lufsPanel.onTargetChanged = [] (float newTarget) { saveLufsTarget (newTarget); };
    }

    stereoPanel.setGoniometerMode (loadGoniometerMode());
    processor.lufsResetOnPlay = loadLufsResetOnPlay();

    contentRoot.addChildComponent (divider);
    // A drag remembers the starting width and resets the travel; dragDivider measures from there.
    divider.onDragStart = [this] { dividerDrag = { meteringPanelWidth, 0.0f }; };
    divider.onDrag = [this] (float delta) { dragDivider (delta); };

    loadSpectrumDefaults (spectrum);
    // Only when they differ, because setting it clears the waterfall.
    if (spectrum.getFollowNyquist() != waterfall.getFollowNyquist())
        waterfall.setFollowNyquist (spectrum.getFollowNyquist());    // takes the new range and clears

    bindAnalysisPills();
    syncScopeColours();

    {
        double brightness = 1.0;
        {
            ScopedSettings settings;
            if (settings)
                brightness = settings->getDoubleValue ("displayBrightness", 1.0);
        }
        spectrum.setBrightness ((float) brightness);
        oscilloscope.setBrightness ((float) brightness);
        // The waterfall's brightness is held to 0..2; the spectrum and the scope take the stored
        // value as it is.
        waterfall.setBrightness (juce::jlimit (0.0f, 2.0f, (float) brightness));
        waterfall.repaint();
    }

    // Only the ghost callback is bound before the restore: a restored "ghostVisible" must
    // reach the waterfall.
    footer.onGhostVisibleChanged = [this] (bool shown)
    {
        if (shown != waterfall.getShowGhost())
            waterfall.setShowGhost (shown);    // lays the pictures out again and clears them
    };

    // This runs after the sinks, pills and ghost callback are in place but before the footer's
    // other callbacks are bound.
    restoreDisplayState (processor.getDisplayState());

    // The footer's channel callback, bound below, misses the restore: the waterfall takes the
    // restored mode here, as the spectrum and the oscilloscope took it from the footer.
    waterfall.setChannelMode (footer.channelPill.getSelectedIndex());

    spectrum.setBandHints (loadBandHints());
    spectrum.setPianoKeyboard (loadPianoKeyboard());
    spectrum.setHighDpi (loadHighDpiSpectrum());
    oscilloscope.setSplitView (loadSplitView());
    oscilloscope.setDbCursor (loadScopeDbCursor());
    {
        bool splitSpectrum = false;
        {
            ScopedSettings settings;
            if (settings)
                splitSpectrum = settings->getBoolValue ("splitSpectrum", false);
        }
        spectrum.setSplitSpectrum (splitSpectrum);
    }
    // Bound only after the restore, as the comment above explains.
    bindSpectrumCallbacks();
    bindFooterCallbacks();

    // The header is first made here, so during the restore above it did not exist yet, and
    // setViewMode skipped its layout.
    createHeader();

    // The preset manager captures and applies display state only through these lambdas; the
    // destructor clears them.
    presetManager.getDisplayState = [this] { return displayStateSync.captureDisplayState (viewMode); };
    presetManager.onParametersLoaded = [this]
    {
        processor.syncDspParameters();
        footer.syncOutputButtons();
    };
    // Takes the preset name stored with the processor's display state.
    presetManager.setCurrentPresetName (processor.getDisplayState().getProperty (DisplayStateKeys::presetName).toString());
    presetManager.applyDisplayState = [this] (const juce::ValueTree& state) { restoreDisplayState (state); };
    bindHeader();

    contentRoot.addAndMakeVisible (*header);
    contentRoot.addAndMakeVisible (footer);
    contentRoot.addChildComponent (referencePanel);
    // Seeds the rate so that timerCallback only reacts to later changes.
    lastSampleRate = processor.getSampleRate();
    bindReferencePanelCallbacks();
    footer.onReferencePanelToggled = [this] (bool shown)
    {
        refPanelVisible = shown;
        layoutContent (contentBounds());
        storeDisplayState();
    };
    // Read from the footer after the restore has set it.
    refPanelVisible = footer.referencePanelVisible;
    layoutContent (contentBounds());

    footer.onListenChanged = [this] (bool on) { setReferenceListen (on); };
    bindSidePanelButtons();
    contentRoot.addChildComponent (performanceDisplay);
    performanceDisplay.setVisible (performanceVisible);
    contentRoot.addChildComponent (dropOverlay);

    restoreSidePanels();
    // Runs after the side panels are restored, since setting the size lays the content out.
    applyStoredSize();

    setWantsKeyboardFocus (true);
    addKeyListener (this);

    footer.setHintManager (&hintManager);
    hintBar.setHintManager (&hintManager);
    stereoPanel.setHintManager (&hintManager);
    lufsPanel.setHintManager (&hintManager);
    referencePanel.setHintManager (&hintManager);
    spectrum.hintManager = &hintManager;
    oscilloscope.setHintManager (&hintManager);
    waterfall.setHintManager (&hintManager);
    bindKeyActions();

    startTimer (200);
    // Taken after the restore, so storeDisplayState starts writing from the state the editor now
    // shows.
    lastStateLoadCounter = processor.stateLoadCounter.load();
    // Host state loads arrive through changeListenerCallback.
    processor.addChangeListener (this);
}

TessaronAudioProcessorEditor::~TessaronAudioProcessorEditor()
{
    // Hiding and stopping the timer first means no paint or poll runs while the teardown below
    // proceeds.
    setVisible (false);
    stopTimer();
    removeKeyListener (this);
    processor.removeChangeListener (this);

    // What nothing on screen would show any more ends with the window: listening to the
    // reference, a band kept with Ctrl+click, a point audition whose right button is still held.
    processor.listenToReference.exchange (false);
    processor.dsp.endAuditions();
    // The update checker no longer calls into this editor.
    processor.getUpdateChecker().setUpdateCallback ({});

    // Same guard as every other write: a state the host loaded and the editor has not taken
    // over yet stays as loaded.
    storeDisplayState();

    // Cleared after the last store; with getDisplayState empty, any later storeDisplayState writes
    // nothing.
    presetManager.getDisplayState = nullptr;
    presetManager.onParametersLoaded = nullptr;
    presetManager.applyDisplayState = nullptr;

    // The processor stops feeding the views and panels before they are destroyed; removal runs in
    // reverse order of adding.
    processor.removeGhostSink (&waterfall);
    processor.removeGhostSink (&oscilloscope);
    processor.removeGhostSink (&spectrum);
    processor.removeAudioSink (&lufsPanel);
    processor.removeAudioSink (&stereoPanel);
    processor.removeAudioSink (&waterfall);
    processor.removeAudioSink (&oscilloscope);
    processor.removeAudioSink (&spectrum);

    // Every callback that captures this is cleared before the members go.
    hintManager.setOnChange ({});
    spectrum.onFullscreenToggled = nullptr;
    spectrum.onAuditionChanged = nullptr;
    spectrum.onBandAuditionChanged = nullptr;
    spectrum.onSettingsChanged = nullptr;
    footer.onViewModeChanged = nullptr;
    footer.onReferencePanelToggled = nullptr;
    footer.onGhostVisibleChanged = nullptr;
    footer.onChannelModeChanged = nullptr;
    referencePanel.getHostSampleRate = nullptr;
    referencePanel.onStateChanged = nullptr;
    referencePanel.onFileReadyChanged = nullptr;
    referencePanel.isListening = nullptr;
    referencePanel.onSourceChanged = nullptr;
    referencePanel.onCloseRequested = nullptr;
    lufsPanel.onRelativeModeChanged = nullptr;
    lufsPanel.onTargetChanged = nullptr;
    performanceDisplay.stats = nullptr;

    // Runs last, so the width and height it reads are the editor's final ones.
    writeSettingsOnClose();

    // Sends the look-and-feel change only when one was set.
    setLookAndFeel (nullptr);
}

void TessaronAudioProcessorEditor::writeSettingsOnClose()
{
    {
        // Three separate settings scopes, each one saved on its own.
        ScopedSettings settings;
        if (settings)
        {
            // Stored without the UI scale: an editor 1500 wide at uiScale 1.5 is stored as 1000.
            settings->setValue ("editorWidth", juce::roundToInt ((float) getWidth() / uiScale));
            settings->setValue ("editorHeight", juce::roundToInt ((float) getHeight() / uiScale));
            settings->saveIfNeeded();
        }
    }
    {
        ScopedSettings settings;
        if (settings)
        {
            settings->setValue ("meteringPanelW", meteringPanelWidth);
            settings->setValue ("meteringVisible", meteringVisible);
            settings->saveIfNeeded();
        }
    }
    {
        ScopedSettings settings;
        if (settings)
        {
            settings->setValue ("lufsVisible", lufsVisible);
            settings->saveIfNeeded();
        }
    }
}

void TessaronAudioProcessorEditor::restoreSidePanels()
{
    int width = meteringPanelWidth;
    bool visible = false;
    loadMeteringPanelLayout (width, visible, meteringPanelWidth);
    // Clamped so that an out-of-range stored width cannot break the layout.
    meteringPanelWidth = EditorLayout::clampSidePanelWidth (width);

    if (visible)
    {
        meteringVisible = true;
        stereoPanel.setVisible (true);
        // Sets only the button's state, without notifying listeners.
        footer.stereoButton.setToggleState (true, juce::dontSendNotification);
    }

    // The two side panels share one column: never both.
    if (loadLufsVisible() && ! meteringVisible)
    {
        lufsVisible = true;
        lufsPanel.setVisible (true);
        footer.lufsButton.setToggleState (true, juce::dontSendNotification);
    }
}

void TessaronAudioProcessorEditor::applyStoredSize()
{
    // The stored scale is reduced to what the display has room for; the stored value itself stays
    // unchanged.
    uiScale = EditorLayout::usableUiScale (loadUiScale (1.0f), displayRoom());
    int width = EditorLayout::minWidth, height = EditorLayout::minHeight;
    loadEditorSize (width, height);
    // The stored size is unscaled: it is clamped first, then multiplied by the scale.
    const auto size = EditorLayout::scaledSize (EditorLayout::clampEditorSize (width, height), uiScale);
    setSize (size.x, size.y);
    setResizable (true, true);
    applyResizeLimits();
}

void TessaronAudioProcessorEditor::applyResizeLimits()
{
    const auto minimum = EditorLayout::minimumSize (uiScale), maximum = EditorLayout::maximumSize (uiScale);
    setResizeLimits (minimum.x, minimum.y, maximum.x, maximum.y);
}

//==============================================================================
// Layout

void TessaronAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::windowBackground));
}

void TessaronAudioProcessorEditor::resized()
{
    // contentRoot is laid out in unscaled units and scaled back up. An editor of 1500 x 900 at 1.5
    // gives a contentRoot of 1000 x 600 drawn at 1500 x 900.
    contentRoot.setBounds (0, 0, juce::roundToInt ((float) getWidth() / uiScale), juce::roundToInt ((float) getHeight() / uiScale));
    contentRoot.setTransform (juce::AffineTransform::scale (uiScale));
    layoutContent (contentBounds());
}

void TessaronAudioProcessorEditor::setUiScale (float newScale)
{
    const float oldScale = uiScale;
    const juce::Point<int> current { getWidth(), getHeight() };
    uiScale = newScale;

    // Keeps the content's unscaled size at the new scale, then shrinks it to fit the display room.
    const auto size = EditorLayout::sizeWithinRoom (EditorLayout::rescaledSize (current, oldScale, newScale),
                                                    newScale, displayRoom());

    // The new limits hold before the new size is asked for: the old ones would keep a window
    // manager (and the program's window) from going below the old minimum, and setting them
    // the framework's way would first squeeze the old size into them.
    const auto minimum = EditorLayout::minimumSize (newScale), maximum = EditorLayout::maximumSize (newScale);
    if (auto* limits = getConstrainer())
        limits->setSizeLimits (minimum.x, minimum.y, maximum.x, maximum.y);

    // In the standalone program the window resizes itself around the editor; otherwise, or while
    // the window is placing itself, the editor sets its own bounds.
    if (! standaloneWindow.resizeEditor (size))
        setBounds (getX(), getY(), size.x, size.y);

    // What the framework keeps beside the limits (the host's resizing, the corner): the size
    // already keeps to them.
    applyResizeLimits();
}

juce::Point<int> TessaronAudioProcessorEditor::displayRoom() const
{
    // The user area of the display the window is on, less the window's frame and whatever the
    // window shows round the editor. Off screen, the main display is the best guess.
    const auto* window = getTopLevelComponent();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The display the window is on; when the window is off screen, the primary display is used.
    const auto* display = window->isOnDesktop() ? displays.getDisplayForRect (window->getScreenBounds())
                                                : displays.getPrimaryDisplay();
    // With no display there is no limit, so the scale is never reduced.
    if (display == nullptr)
        return { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() };

    auto area = display->userArea;
    if (auto* peer = window->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            area = frame->subtractedFrom (area);

    // A window 1020 wide around an editor 1000 wide, on a user area 1920 wide, leaves 1900.
    return { area.getWidth() - (window->getWidth() - getWidth()), area.getHeight() - (window->getHeight() - getHeight()) };
}

void TessaronAudioProcessorEditor::fitUiScaleToDisplay()
{
    // What is stored stays: the next start on a larger display uses it again.
    const auto usable = EditorLayout::usableUiScale (loadUiScale (1.0f), displayRoom());
    // The scale is set only when it would change, so a repeated fit does not resize again.
    if (! juce::approximatelyEqual (usable, uiScale))
        setUiScale (usable);
}

void TessaronAudioProcessorEditor::parentHierarchyChanged()
{
    focusKeyRelay.watchWindow();
    // This runs on every parent change; attach ignores calls once it holds a window.
    if ((int) processor.wrapperType == wrapperStandalone)
        standaloneWindow.attach (getTopLevelComponent(), *this, [this] { fitUiScaleToDisplay(); });
}

void TessaronAudioProcessorEditor::layoutContent (juce::Rectangle<int> area)
{
    EditorLayout::Flags layoutFlags;
    layoutFlags.fullscreen = fullscreen;
    layoutFlags.viewMode = viewMode;
    layoutFlags.meteringVisible = meteringVisible;
    layoutFlags.lufsVisible = lufsVisible;
    layoutFlags.refPanelVisible = refPanelVisible;
    layoutFlags.sidePanelWidth = meteringPanelWidth;

    const auto places = EditorLayout::layout (area, layoutFlags);
    hintBar.setBounds (places.hintBar);

    if (fullscreen)
    {
        // In fullscreen all surrounding controls are hidden and all three views get the same
        // bounds; only the visible one shows.
        for (auto* hidden : std::initializer_list<juce::Component*> { header.get(), &footer, &stereoPanel, &lufsPanel, &divider, &referencePanel })
            if (hidden != nullptr)
                hidden->setVisible (false);

        for (auto* view : std::initializer_list<juce::Component*> { &spectrum, &oscilloscope, &waterfall })
            view->setBounds (places.view);
    }
    else
    {
        if (header != nullptr)
        {
            header->setVisible (true);
            header->setBounds (places.header);
        }
        footer.setVisible (true);
        footer.setBounds (places.footer);

        // Coming out of fullscreen shows the side panel whose flag is set.
        if (meteringVisible)
            stereoPanel.setVisible (true);
        if (lufsVisible)
            lufsPanel.setVisible (true);

        // Only the active view is moved, matching viewModeName's mapping.
        juce::Component* activeView = viewMode == 1 ? static_cast<juce::Component*> (&oscilloscope)
                                    : viewMode == 2 ? static_cast<juce::Component*> (&waterfall)
                                                    : static_cast<juce::Component*> (&spectrum);
        activeView->setBounds (places.view);

        referencePanel.setVisible (places.showsReference);
        if (places.showsReference)
            referencePanel.setBounds (places.referencePanel);

        if (places.showsDivider)
        {
            divider.setBounds (places.divider);
            (meteringVisible ? static_cast<juce::Component&> (stereoPanel) : lufsPanel).setBounds (places.sidePanel);
        }
        divider.setVisible (places.showsDivider);
    }

    // The backdrop, the overlays and the game cover the content area, in fullscreen as well.
    if (backdrop != nullptr)
        backdrop->setBounds (area);
    if (auto& panel = overlays[(size_t) Overlay::preferences])
        panel->setBounds (EditorLayout::preferencesBounds (area));
    if (auto& panel = overlays[(size_t) Overlay::calibration])
        panel->setBounds (EditorLayout::calibrationBounds (area));
    if (auto& panel = overlays[(size_t) Overlay::about])
        panel->setBounds (EditorLayout::aboutBounds (area));
    performanceDisplay.setBounds (EditorLayout::performanceBounds());
    if (gameOverlay != nullptr)
        gameOverlay->setBounds (area);
}

void TessaronAudioProcessorEditor::dragDivider (float delta)
{
    // From where the drag started: a slow hand moves one pixel an event, which rounded on its
    // own at a scale other than 1 would run ahead of the pointer or not move at all.
    dividerDrag.travel += delta;
    meteringPanelWidth = EditorLayout::draggedSidePanelWidth (dividerDrag.startWidth, dividerDrag.travel, uiScale);
    resized();
}

//==============================================================================
// Polling and refresh

bool TessaronAudioProcessorEditor::isFileReferenceActive() const
{
    // A file reference counts only outside offline rendering and with a buffer loaded. With no
    // sidechain present, it counts whichever source is chosen.
    return ! processor.isNonRealtime()
        && processor.referencePlayer.hasBuffer.load() > 0
        && (processor.referenceSource.load() == (int) ReferenceSource::File || ! processor.sidechainActive.load());
}

void TessaronAudioProcessorEditor::referenceAvailabilityChanged (bool available)
{
    footer.setReferenceAvailable (available);
    spectrum.setGhostAvailable (available);
    oscilloscope.setGhostAvailable (available);
    // Any change in availability ends listening, both in the footer and in the processor.
    footer.setListening (false);
    setReferenceListen (false);
    updateSourceLabel();
}

void TessaronAudioProcessorEditor::timerCallback()
{
    controller.syncReferenceAvailability();

    // Picks up a text scale that changed elsewhere, for example in the preferences.
    if (! (Theme::textScale == appliedTextScale))
        applyDisplaySettings();

    if (header != nullptr)
        header->refreshPresetName();

    oscilloscope.setBpm (processor.hostBpm.load());

    // The labels are refreshed only when either input has changed since updateSourceLabel last
    // ran.
    if (isFileReferenceActive() != lastFileActive || processor.sidechainActive.load() != lastSidechainActive)
        updateSourceLabel();

    const double sampleRate = processor.getSampleRate();
    // After a sample rate change, the reference loop is rendered again for the new rate.
    if (! (sampleRate == lastSampleRate))
    {
        lastSampleRate = sampleRate;
        referencePanel.requestLoopRender();
    }

    footer.setReferencePlaying (processor.referencePlayer.playing.load() && referencePanel.isFileReady());

    // Stores every poll; storeDisplayState's guards decide whether anything is written.
    storeDisplayState();
}

void TessaronAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Taken first, so storeDisplayState writes again once the loaded state has been applied.
    lastStateLoadCounter = processor.stateLoadCounter.load();
    const auto state = processor.getDisplayState();
    restoreDisplayState (state);
    footer.syncOutputButtons();

    // The preset name is changed only when the loaded state carries one.
    if (state.hasProperty (DisplayStateKeys::presetName))
        presetManager.setCurrentPresetName (state.getProperty (DisplayStateKeys::presetName).toString());
}

void TessaronAudioProcessorEditor::applyDisplaySettings()
{
    appliedTextScale = Theme::textScale;
    applyThemeToChildren();
    if (auto* window = getPreferencePanel())
        window->refreshTextScale();
    resized();
    // A new text size leaves bounds unchanged, so no resized would run; every descendant is laid
    // out explicitly instead.
    resizeAll (*this);
}

void TessaronAudioProcessorEditor::applyThemeToChildren()
{
    lookAndFeelHolder->lookAndFeel.applyTheme();
    // Components keep copies of some look-and-feel colours (a slider's value box takes them when
    // it is made): only a look-and-feel change has them take the new ones.
    sendLookAndFeelChange();
    footer.applyTheme();
    spectrum.applyTheme();
    oscilloscope.applyTheme();
    waterfall.applyTheme();
    syncScopeColours();
    repaintAll (*this);
}

void TessaronAudioProcessorEditor::syncScopeColours()
{
    // The oscilloscope takes the spectrum's four colours, so both views agree on every theme.
    const std::array<std::pair<juce::Colour*, juce::Colour>, 4> roles {
        std::pair { &oscilloscope.primaryColour, spectrum.getPrimaryColour() },
        std::pair { &oscilloscope.secondaryColour, spectrum.getSecondaryColour() },
        std::pair { &oscilloscope.referencePrimaryColour, spectrum.getReferencePrimaryColour() },
        std::pair { &oscilloscope.referenceSecondaryColour, spectrum.getReferenceSecondaryColour() } };

    for (const auto& [target, colour] : roles)
    {
        *target = colour;
        oscilloscope.needsRebuild = true;
        oscilloscope.repaint();
    }
}

void TessaronAudioProcessorEditor::resizeAll (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        // Depth first, so each child's resized runs before its own children's.
        child->resized();
        resizeAll (*child);
    }
}

void TessaronAudioProcessorEditor::repaintAll (juce::Component& component)
{
    component.repaint();
    for (auto* child : component.getChildren())
        repaintAll (*child);
}

void TessaronAudioProcessorEditor::setViewMode (int mode)
{
    // The same mode returns early, so no duplicate analytics event is sent.
    if (mode == viewMode)
        return;

    viewMode = mode;
    trackEvent (processor, "view_mode_changed", viewModeName (mode));

    spectrum.setVisible (mode == 0);
    oscilloscope.setVisible (mode == 1);
    waterfall.setVisible (mode == 2);

    // The analysis controls belong to the spectrum only.
    hintBar.setAnalysisControlsVisible (mode == 0);
    hintBar.repaint();

    // During the constructor's restore the header does not exist yet; layout follows later there.
    if (header != nullptr)
        resized();
}

void TessaronAudioProcessorEditor::setReferenceListen (bool on)
{
    // Turning listening on starts a ready file that is not playing; turning it off leaves playback
    // alone.
    if (on && isFileReferenceActive() && referencePanel.isFileReady() && ! referencePanel.isPlaying())
        referencePanel.setPlaying (true);

    processor.listenToReference.exchange (on);

    spectrum.setListening (on);
    spectrum.repaint();
}

// For example, "/mixes/v1.2/song.final.wav" gives "song.final".
juce::String TessaronAudioProcessorEditor::referenceDisplayName (const juce::String& path)
{
    // Only the last path element counts; a dot in a folder name is not an extension.
    return juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
}

void TessaronAudioProcessorEditor::updateSourceLabel()
{
    const bool fileActive = isFileReferenceActive();
    const bool sidechain = processor.sidechainActive.load();

    footer.setReferenceSourceLabel (fileActive ? 1 : 0, referenceDisplayName (referencePanel.getFilePath()));
    referencePanel.setSourceState (fileActive ? ReferenceSource::File : ReferenceSource::Sidechain, sidechain);

    // Remembered so that timerCallback can see when either input changes.
    lastFileActive = fileActive;
    lastSidechainActive = sidechain;
}

void TessaronAudioProcessorEditor::setReferenceSource (ReferenceSource source)
{
    processor.referenceSource.exchange ((int) source);
    updateSourceLabel();
}

//==============================================================================
// Display state

void TessaronAudioProcessorEditor::restoreDisplayState (const juce::ValueTree& state)
{
    // A copy, so writes the controls make to the processor's tree cannot disturb the walk,
    // and brought into range so nothing non-finite reaches the views or the audio.
    auto copy = state.createCopy();
    if (copy.isValid())
        DisplayStateKeys::sanitise (copy);

    // The previous flag is restored rather than cleared, so a restore nested inside another one
    // does not end the outer guard early.
    const bool wasRestoring = restoringDisplayState;
    restoringDisplayState = true;
    displayStateSync.applyDisplayState (copy, [this] (int mode)
    {
        // The footer and the editor both take the restored mode.
        footer.setViewMode (mode);
        setViewMode (mode);
    });
    restoringDisplayState = wasRestoring;
}

void TessaronAudioProcessorEditor::storeDisplayState()
{
    // Nothing is written while a restore runs, once the destructor has cleared the getter, or when
    // the host has loaded a state that changeListenerCallback has not taken over yet.
    if (restoringDisplayState || ! presetManager.getDisplayState
        || processor.stateLoadCounter.load() != lastStateLoadCounter)
        return;

    auto state = presetManager.getDisplayState();
    // The current preset name travels with the state.
    state.setProperty (DisplayStateKeys::presetName, presetManager.currentPresetName, nullptr);
    processor.setDisplayState (state);
}

//==============================================================================
// Overlays

void TessaronAudioProcessorEditor::openOverlay (Overlay kind, std::function<std::unique_ptr<juce::Component>()> make,
                                                std::function<void()> requestClose)
{
    // Only one overlay is shown at a time: any other open one is asked to close first.
    for (auto other : { Overlay::preferences, Overlay::calibration, Overlay::about })
        if (other != kind && overlays[(size_t) other] != nullptr && overlayCloseRequests[(size_t) other])
            overlayCloseRequests[(size_t) other]();

    // Opening an overlay that is already shown closes it instead, so the same button toggles it.
    if (overlays[(size_t) kind] != nullptr && overlays[(size_t) kind]->isVisible())
    {
        if (overlayCloseRequests[(size_t) kind])
            overlayCloseRequests[(size_t) kind]();
        return;
    }

    overlays[(size_t) kind] = make();
    // If make returns null, nothing opens and no backdrop is made.
    if (overlays[(size_t) kind] == nullptr)
        return;
    overlayCloseRequests[(size_t) kind] = std::move (requestClose);

    // A fresh backdrop is made for each opening, and a click on it closes this overlay.
    backdrop = makePanelBackdrop();
    backdrop->onClick = [this, kind]
    {
        if (overlays[(size_t) kind] != nullptr && overlayCloseRequests[(size_t) kind])
            overlayCloseRequests[(size_t) kind]();
    };

    contentRoot.addAndMakeVisible (*backdrop);
    contentRoot.addAndMakeVisible (*overlays[(size_t) kind]);
    // The drop overlay stays above any panel.
    dropOverlay.toFront (false);
    // resized gives the new backdrop and overlay their bounds.
    resized();

    // Only the About overlay takes the keyboard focus.
    if (kind == Overlay::about)
        overlays[(size_t) kind]->grabKeyboardFocus();
}

void TessaronAudioProcessorEditor::closeOverlay (Overlay kind)
{
    // Hidden now and deleted later by the posted message, which leaves alone an overlay opened in
    // between.
    if (auto& overlay = overlays[(size_t) kind])
        overlay->setVisible (false);
    if (backdrop != nullptr)
        backdrop->setVisible (false);

    (new OverlayCloseMessage (*this, kind))->post();
}

void TessaronAudioProcessorEditor::closeOverlayAsync()
{
    (new GameCloseMessage (*this))->post();
}

//==============================================================================
// File drop

bool TessaronAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Any one supported path is enough to accept the drag.
    for (const auto& path : files)
        if (isSupportedReferenceFile (path))
            return true;
    return false;
}

void TessaronAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    // The drop hint covers the whole content area while a drag is over the editor.
    dropOverlay.setBounds (contentBounds());
    dropOverlay.setVisible (true);
    dropOverlay.toFront (false);
}

void TessaronAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    dropOverlay.setVisible (false);
}

void TessaronAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dropOverlay.setVisible (false);

    juce::String chosen;
    // The first supported file wins, and the rest are ignored.
    for (const auto& path : files)
        if (isSupportedReferenceFile (path))
        {
            chosen = path;
            break;
        }

    if (chosen.isEmpty())
        return;

    // Opens and lays out the reference panel first, so the load has somewhere to show.
    if (! refPanelVisible)
    {
        footer.setReferencePanelVisible (true);
        refPanelVisible = true;
        layoutContent (contentBounds());
    }

    // Marked as the user's own load, so onFileReadyChanged switches the source to File.
    referencePanel.restoredFileLoad = false;
    referencePanel.loadFile (chosen);
}

//==============================================================================
// Bindings of the children's callbacks

void TessaronAudioProcessorEditor::bindAnalysisPills()
{
    // Each choice is remembered for new editors.
    hintBar.bindAnalysisPills (spectrum, [this] { saveSpectrumDefaults (spectrum); });
}

void TessaronAudioProcessorEditor::bindSpectrumCallbacks()
{
    // Auditions go through the engine's setters, which publish the enabled flag last.
    spectrum.onAuditionChanged = [this] (bool enabled, float frequency, float q)
    {
        processor.dsp.setFilterA (enabled, frequency, q);
    };
    spectrum.onBandAuditionChanged = [this] (bool enabled, float frequency, float q, bool notch)
    {
        processor.dsp.setFilterB (enabled, frequency, q, notch);
    };
    spectrum.onFullscreenToggled = [this] (bool on)
    {
        // Fullscreen goes through resized, which lays out again without the surrounding controls.
        fullscreen = on;
        resized();
    };
    spectrum.onSettingsChanged = [this] { saveSpectrumDefaults (spectrum); };
}

void TessaronAudioProcessorEditor::bindFooterCallbacks()
{
    footer.onViewModeChanged = [this] (int mode) { setViewMode (mode); };
    footer.onWaterfallFftChanged = [this] (int index)
    {
        // The footer sends pill indices, which are mapped here to FFT orders and scroll speeds.
        waterfall.setFftOrder (waterfallFftOrderForIndex (index));
    };
    footer.onWaterfallColourSchemeChanged = [this] (int index) { waterfall.setColourScheme (index); };
    footer.onWaterfallSpeedChanged = [this] (int index)
    {
        waterfall.setScrollSpeed (waterfallScrollSpeedForIndex (index));
    };
    footer.onWaterfallReassignChanged = [this] (bool on)
    {
        // Changed only when it differs, because setting it clears the picture.
        if (on != waterfall.getReassign())
            waterfall.setReassign (on);    // clears
    };
    footer.onFreezeChanged = [this] (bool frozen) { waterfall.setFrozen (frozen); };
    footer.onChannelModeChanged = [this] (int mode) { onChannelModeChanged (mode); };
}

void TessaronAudioProcessorEditor::onChannelModeChanged (int mode)
{
    // Out-of-range modes fall back to 0; for example, 5 becomes 0.
    const int m = mode >= 1 && mode <= 3 ? mode : 0;
    if (m != waterfall.getChannelMode())
        waterfall.setChannelMode (m);    // clears

    trackEvent (processor, "channel_mode_changed", channelModeName (mode));
}

void TessaronAudioProcessorEditor::bindSidePanelButtons()
{
    footer.stereoButton.onClick = [this]
    {
        meteringVisible = footer.stereoButton.getToggleState();
        stereoPanel.setVisible (meteringVisible);
        // The two panels share one column, so turning one on turns the other off.
        if (meteringVisible && lufsVisible)
        {
            lufsVisible = false;
            lufsPanel.setVisible (false);
            footer.lufsButton.setToggleState (false, juce::dontSendNotification);
        }
        resized();
    };

    footer.lufsButton.onClick = [this]
    {
        lufsVisible = footer.lufsButton.getToggleState();
        lufsPanel.setVisible (lufsVisible);
        if (meteringVisible && lufsVisible)
        {
            meteringVisible = false;
            stereoPanel.setVisible (false);
            footer.stereoButton.setToggleState (false, juce::dontSendNotification);
        }
        resized();
    };
}

void TessaronAudioProcessorEditor::toggleReferencePanel()
{
    const bool shown = ! footer.referencePanelVisible;
    footer.referencePanelVisible = shown;
    footer.referenceButton.setToggleState (shown, juce::dontSendNotification);
    // Goes through the footer's own callback, so the panel is laid out and the display state
    // stored.
    if (footer.onReferencePanelToggled)
        footer.onReferencePanelToggled (shown);
}

void TessaronAudioProcessorEditor::bindReferencePanelCallbacks()
{
    referencePanel.getHostSampleRate = [this] { return processor.getSampleRate(); };
    // Each change of the panel's state is stored at once.
    referencePanel.onStateChanged = [this] { storeDisplayState(); };
    referencePanel.onFileReadyChanged = [this] (bool ready)
    {
        // A file the state restore loaded keeps the restored source.
        if (ready && ! referencePanel.restoredFileLoad)
            processor.referenceSource.exchange ((int) ReferenceSource::File);
        updateSourceLabel();
    };
    referencePanel.isListening = [this] { return processor.listenToReference.load(); };
    referencePanel.onSourceChanged = [this] (ReferenceSource source) { setReferenceSource (source); };
    referencePanel.onCloseRequested = [this] { toggleReferencePanel(); };
}
