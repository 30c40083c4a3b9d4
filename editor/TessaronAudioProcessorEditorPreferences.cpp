#include "editor/TessaronAudioProcessorEditor.h"

#include "editor/EditorLayout.h"

#include "preferences/CalibrationPanel.h"
#include "preferences/PreferencePanel.h"

PreferencePanel* TessaronAudioProcessorEditor::getPreferencePanel() const noexcept
{
    return static_cast<PreferencePanel*> (overlays[(size_t) Overlay::preferences].get());
}

void TessaronAudioProcessorEditor::togglePreferences()
{
    // A window already in the slot is cancelled: an open one reverts and closes, a closed one
    // waiting for its deletion ignores the request, so SETTINGS stays inert until it is gone.
    if (auto* window = getPreferencePanel())
    {
        for (auto other : { Overlay::calibration, Overlay::about })
            if (overlays[(size_t) other] != nullptr && overlayCloseRequests[(size_t) other])
                overlayCloseRequests[(size_t) other]();

        window->cancelAndClose();
        return;
    }

    auto make = [this]() -> std::unique_ptr<juce::Component>
    {
        // Of what a preset holds, the window changes only the transient length, and Cancel puts
        // it back: a window that leaves every parameter as it found it leaves the mark so too.
        auto opening = presetManager.makeCheckpoint();
        auto window = std::make_unique<PreferencePanel> (spectrum, processor.parameters, spectrum, &oscilloscope,
                                                         [this] { applyThemeToChildren(); });

        window->onColoursChanged = [this] { syncScopeColours(); };
        window->onUiScaleChanged = [this] (float scale) { setUiScale (EditorLayout::usableUiScale (scale, displayRoom())); };
        window->onTextScaleChanged = [this] (float) { applyDisplaySettings(); };
        window->onHighDpiChanged = [this] (bool on) { spectrum.setHighDpi (on); };
        window->onGoniometerModeChanged = [this] (GoniometerMode mode) { stereoPanel.setGoniometerMode (mode); };
        window->onFollowNyquistChanged = [this] (bool follow)
        {
            if (follow != waterfall.getFollowNyquist())
                waterfall.setFollowNyquist (follow);    // takes the new range and clears
        };
        window->onBandHintsChanged = [this] (bool on) { spectrum.setBandHints (on); };
        window->onPianoKeysChanged = [this] (bool on) { spectrum.setPianoKeyboard (on); };
        window->onLufsRangeChanged = [this] (float min, float max) { lufsPanel.setScaleRange (min, max); };
        window->onLufsTargetChanged = [this] (float target) { lufsPanel.setTarget (target); };
        window->onResetOnPlayChanged = [this] (bool on) { processor.lufsResetOnPlay = on; };

        const auto room = displayRoom();
        window->lookTab.offerUiScales ([room] (float scale) { return EditorLayout::uiScaleFits (scale, room); },
                                       uiScale, EditorLayout::unfitUiScalesHint (room), &hintManager);

        window->setUIController (&controller);
        window->loadKeyBindings();

        // Hidden now, deleted by a posted message: never inside the window's own call.
        window->onClose = [this, opening = std::move (opening)]
        {
            presetManager.restoreMark (opening);
            closeOverlay (Overlay::preferences);
        };
        return window;
    };

    openOverlay (Overlay::preferences, std::move (make), [this]
    {
        if (auto* window = getPreferencePanel())
            window->cancelAndClose();
    });
}

//==============================================================================
CalibrationPanel* TessaronAudioProcessorEditor::getCalibrationPanel() const noexcept
{
    return static_cast<CalibrationPanel*> (overlays[(size_t) Overlay::calibration].get());
}

void TessaronAudioProcessorEditor::toggleCalibrationPanel()
{
    auto make = [this]() -> std::unique_ptr<juce::Component>
    {
        auto panel = std::make_unique<CalibrationPanel> (processor.parameters);
        panel->setHintManager (&hintManager);
        panel->onClose = [this] { closeOverlay (Overlay::calibration); };
        return panel;
    };

    openOverlay (Overlay::calibration, std::move (make), [this]
    {
        if (auto* panel = getCalibrationPanel(); panel != nullptr && panel->onClose)
            panel->onClose();
    });
}
