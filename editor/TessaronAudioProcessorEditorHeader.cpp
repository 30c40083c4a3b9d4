// The editor's header bar and what it opens: presets, snapshots, the about panel, the
// maker's pages, the hidden game and the performance readout.

#include "editor/TessaronAudioProcessorEditor.h"

#include "editor/AboutPanel.h"
#include "editor/PresetDialogs.h"
#include "editor/StandaloneAudioSettings.h"
#include "editor/WebPages.h"

namespace
{
    // Sends nothing when the processor has no analytics object. Otherwise it sends one event named
    // by the caller, with the preset name as its only parameter, "name".
    void trackPresetEvent (TessaronAudioProcessor& processor, const char* name, const juce::String& presetName)
    {
        if (auto* analytics = processor.getAnalytics())
        {
            AnalyticsEvent event { name, {} };
            event.params.set ("name", presetName);
            analytics->trackEvent (event);
        }
    }

    // Joins "Version " with the plugin's version string macro, giving the about panel its version
    // line.
    juce::String aboutVersionText()
    {
        return juce::String ("Version ") + JucePlugin_VersionString;
    }
}

void TessaronAudioProcessorEditor::createHeader()
{
    // The header is built with the preferences and calibration toggles as its two callbacks. It
    // must exist before bindHeader, which dereferences it throughout.
    header = std::make_unique<HeaderBar> ([this] { togglePreferences(); }, [this] { toggleCalibrationPanel(); });
}

void TessaronAudioProcessorEditor::bindHeader()
{
    header->setPresetManager (&presetManager);

    // A failed load or save has warned the user already and sends nothing.
    header->onPresetLoaded = [this] (const juce::String& name) { trackPresetEvent (processor, "preset_loaded", name); };
    header->onSavePresetRequested = [this]
    {
        // The save dialog answers later, so the callback holds a SafePointer. A closed editor
        // turns the answer into a no-op.
        juce::Component::SafePointer<TessaronAudioProcessorEditor> safeThis (this);
        showSavePresetDialog (*this, presetManager, [safeThis] (const juce::String& name, bool saved)
        {
            if (safeThis == nullptr)
                return;
            // The preset name is refreshed whether or not the save succeeded. Only a successful
            // save is tracked.
            if (safeThis->header != nullptr)
                safeThis->header->refreshPresetName();
            if (saved)
                trackPresetEvent (safeThis->processor, "preset_saved", name);
        });
    };
    header->onSnapshotRequested = [this] { takeSnapshot(); };
    header->onAboutRequested = [this] { toggleAboutPanel(); };
    header->onDownloadPageRequested = [this] { WebPages::open (snapshotAction.launcher, WebPages::downloadPageUrl()); };
    header->onManualRequested = [this] { WebPages::open (snapshotAction.launcher, WebPages::manualPageUrl()); };

    // The audio settings action exists only in the standalone build. In a plugin host the callback
    // stays unset.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        header->onAudioSettingsRequested = [] { showStandaloneAudioSettings(); };

    juce::Component::SafePointer<TessaronAudioProcessorEditor> safeThis (this);
    auto& checker = processor.getUpdateChecker();
    // The checker may report after this editor is gone. The SafePointer and header check make that
    // report harmless.
    checker.setUpdateCallback ([safeThis] (juce::String latestVersion, bool updateAvailable)
    {
        if (safeThis != nullptr && safeThis->header != nullptr)
            safeThis->header->setUpdateStatus (updateAvailable, latestVersion);
    });
    // Seeds the header from the cached result, so it shows the known status before the checker
    // calls back.
    header->setUpdateStatus (checker.hasCachedUpdate(), UpdateChecker::getLatestKnownVersion());

    header->onLogoLetterClicked = [this] { toggleSpaceInvaders(); };
    // While the logo animates, all three views have their fade turned on; when it stops, all three
    // are turned off.
    header->onLogoAnimationToggled = [this] (bool animating)
    {
        spectrum.setFadeActive (animating);
        oscilloscope.setFadeActive (animating);
        waterfall.setFadeActive (animating);
    };

    // The readout points at the processor's own stats rather than taking a copy of them.
    performanceDisplay.stats = &processor.cpuStats;
}

//==============================================================================
bool TessaronAudioProcessorEditor::isOverlayOpen() const
{
    for (const auto& overlay : overlays)
        if (overlay != nullptr && overlay->isVisible())
            return true;

    // The game counts as open whenever it exists, visible or not. The other overlays count only
    // while visible.
    return gameOverlay != nullptr;
}

void TessaronAudioProcessorEditor::takeSnapshot()
{
    // In view mode 0 the caption is also given the spectrum view. Other modes caption from the
    // mode and selected channel alone.
    const auto caption = viewMode == 0 ? makeSnapshotCaption (viewMode, footer.channelPill.getSelectedIndex(), spectrum, spectrum)
                                       : makeSnapshotCaption (viewMode, footer.channelPill.getSelectedIndex());
    snapshotAction.take (contentRoot, caption, isOverlayOpen());
}

void TessaronAudioProcessorEditor::toggleAboutPanel()
{
    // The close request calls the panel's own onClose. Closing by request and by the panel's
    // button therefore take the same path.
    openOverlay (Overlay::about,
                 [this]() -> std::unique_ptr<juce::Component>
                 {
                     auto panel = std::make_unique<AboutPanel> (aboutVersionText(), WebPages::homePageUrl());
                     panel->launcher = snapshotAction.launcher;
                     panel->onClose = [this] { closeOverlay (Overlay::about); };
                     return panel;
                 },
                 [this]
                 {
                     if (auto* panel = dynamic_cast<AboutPanel*> (getOverlay (Overlay::about)); panel != nullptr && panel->onClose)
                         panel->onClose();
                 });
}

void TessaronAudioProcessorEditor::toggleSpaceInvaders()
{
    // A second toggle while the game exists closes it asynchronously instead of opening another.
    if (gameOverlay != nullptr)
    {
        closeOverlayAsync();
        return;
    }

    gameOverlay = std::make_unique<SpaceInvadersOverlay>();
    gameOverlay->onClose = [this] { closeOverlayAsync(); };
    contentRoot.addAndMakeVisible (*gameOverlay);
    gameOverlay->setBounds (contentBounds());
    // The game goes in front, then the drop overlay is raised above it. Focus moves to the game
    // last, so keys reach it.
    gameOverlay->toFront (true);
    dropOverlay.toFront (false);
    gameOverlay->grabKeyboardFocus();
}

void TessaronAudioProcessorEditor::togglePerformanceDisplay()
{
    performanceVisible = ! performanceVisible;
    performanceDisplay.setVisible (performanceVisible);
    // Calls resized so the layout adds or removes room for the readout at once.
    resized();
}
