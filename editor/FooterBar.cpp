/*
 * Builds the editor's footer row as a FlexBox that changes with the view mode. It holds pills and
 * toggle buttons for view mode, channel mode, per-channel display and audio output, the reference
 * source, freeze, and each view's own settings. Control callbacks push changes to the optional
 * spectrum and oscilloscope controls, to the shared channel display state and to public callbacks.
 * Output-enable parameters reach a listener that only stores them in atomics; the timer and the
 * footer's own toggle apply them to the output buttons' secondary state. Hovering over a
 * registered control pushes a hint through an optional HintManager.
 */
#include "editor/FooterBar.h"

#include "core/ChannelMode.h"
#include "core/ParameterIds.h"
#include "editor/PillTables.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <cmath>

namespace
{
    // Icons drawn in black; the widgets recolour them with their accent. The invisible frame
    // makes each icon fill its square by its whole view box, not by its shapes' extent.
    juce::String svg (const char* viewBox, const char* body)
    {
        // The view box is read as "minX minY width height", and tokens 2 and 3 size the frame. For
        // example, "0 0 14 12" gives a 14 by 12 rectangle.
        const auto size = juce::StringArray::fromTokens (viewBox, false);
        return juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"") + viewBox + "\">"
             + "<rect x=\"0\" y=\"0\" width=\"" + size[2] + "\" height=\"" + size[3] + "\" fill=\"none\"/>"
             + body + "</svg>";
    }

    const juce::String spectrumBarsIcon = svg ("0 0 12 12",
        "<g stroke=\"#000000\" stroke-width=\"1.4\" stroke-linecap=\"round\">"
        "<line x1=\"2\" y1=\"10\" x2=\"2\" y2=\"6\"/><line x1=\"4.5\" y1=\"10\" x2=\"4.5\" y2=\"3\"/>"
        "<line x1=\"7\" y1=\"10\" x2=\"7\" y2=\"5\"/><line x1=\"9.5\" y1=\"10\" x2=\"9.5\" y2=\"8\"/></g>");

    const juce::String sineIcon = svg ("0 0 12 12",
        "<path d=\"M1,6 C2.5,1 4.5,1 6,6 C7.5,11 9.5,11 11,6\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.4\" stroke-linecap=\"round\"/>");

    const juce::String rowsIcon = svg ("0 0 12 12",
        "<g stroke=\"#000000\" stroke-width=\"1.4\" stroke-linecap=\"round\">"
        "<line x1=\"2\" y1=\"3\" x2=\"10\" y2=\"3\"/><line x1=\"2\" y1=\"6\" x2=\"10\" y2=\"6\"/>"
        "<line x1=\"2\" y1=\"9\" x2=\"10\" y2=\"9\"/></g>");

    const juce::String midSideIcon = svg ("0 0 12 12",
        "<circle cx=\"6\" cy=\"6\" r=\"2\" fill=\"#000000\"/>"
        "<path d=\"M2.5,2.5 A5,5 0 0,0 2.5,9.5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-linecap=\"round\"/>"
        "<path d=\"M9.5,2.5 A5,5 0 0,1 9.5,9.5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-linecap=\"round\"/>");

    const juce::String leftRightIcon = svg ("0 0 14 12",
        "<circle cx=\"5\" cy=\"6\" r=\"4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.3\"/>"
        "<circle cx=\"9\" cy=\"6\" r=\"4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.3\"/>");

    const juce::String transientIcon = svg ("0 0 12 12",
        "<path d=\"M1,9 L3.5,7 L5,9 L6,2 L7,9 L8.5,7 L11,9\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>");

    const juce::String monoIcon = svg ("0 0 12 12", "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#000000\"/>");

    // Shared by both speaker icons, which differ only in the strokes drawn after it.
    const char* const speakerBody = "<path d=\"M3,4.5 L4.5,4.5 L6.5,2.5 L6.5,9.5 L4.5,7.5 L3,7.5 Z\" fill=\"#000000\"/>";

    const juce::String speakerOnIcon = svg ("0 0 12 12",
        (juce::String (speakerBody)
         + "<g fill=\"none\" stroke=\"#000000\" stroke-width=\"1.0\" stroke-linecap=\"round\">"
           "<path d=\"M7.5,4.5 Q8.7,6 7.5,7.5\"/><path d=\"M8.7,3.2 Q10.5,6 8.7,8.8\"/></g>").toRawUTF8());

    const juce::String speakerOffIcon = svg ("0 0 12 12",
        (juce::String (speakerBody)
         + "<g stroke=\"#000000\" stroke-width=\"1.2\" stroke-linecap=\"round\">"
           "<line x1=\"7.8\" y1=\"3.6\" x2=\"11.0\" y2=\"8.4\"/><line x1=\"11.0\" y1=\"3.6\" x2=\"7.8\" y2=\"8.4\"/></g>").toRawUTF8());

    const juce::String sidechainIcon = svg ("0 0 12 12",
        "<g fill=\"none\" stroke=\"#000000\" stroke-width=\"1.3\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
        "<path d=\"M1,1.6 C4.6,1.6 4.6,6 7.6,6\"/><path d=\"M1,10.4 C4.6,10.4 4.6,6 7.6,6\"/>"
        "<path d=\"M7.6,6 H10.8 M8.6,3.8 L10.8,6 L8.6,8.2\"/></g>");

    const juce::String fileIcon = svg ("0 0 12 12",
        "<path d=\"M2.5,1.3 H7.2 L9.5,3.6 V10.7 H2.5 Z\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-linejoin=\"round\"/>"
        "<path d=\"M7,1.4 V3.8 H9.4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.0\" stroke-linejoin=\"round\"/>"
        "<path d=\"M4.1,7.6 C4.7,5.9 5.3,9.3 5.9,7.6 C6.4,6.4 6.9,8.6 7.5,7.6\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.1\" stroke-linecap=\"round\"/>");

    const juce::String playIcon = svg ("0 0 12 12", "<path d=\"M2.5,1.5 L10,6 L2.5,10.5 Z\" fill=\"#000000\"/>");

    const juce::String freezeIcon = svg ("0 0 12 12",
        "<g stroke=\"#000000\" stroke-width=\"1.2\" stroke-linecap=\"round\">"
        "<line x1=\"6\" y1=\"0.5\" x2=\"6\" y2=\"11.5\"/><line x1=\"0.5\" y1=\"6\" x2=\"11.5\" y2=\"6\"/>"
        "<line x1=\"2\" y1=\"2\" x2=\"10\" y2=\"10\"/><line x1=\"10\" y1=\"2\" x2=\"2\" y2=\"10\"/></g>");

    const juce::String lockIcon = svg ("0 0 10 12",
        "<path d=\"M2.5,5 V3.5 A2.5,2.5 0 0,1 7.5,3.5 V5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-linecap=\"round\"/>"
        "<rect x=\"1\" y=\"5\" width=\"8\" height=\"6\" rx=\"1\" fill=\"#000000\"/>");

    const juce::String dotIcon = svg ("0 0 10 10", "<circle cx=\"5\" cy=\"5\" r=\"4\" fill=\"#000000\"/>");

    constexpr float iconSize = 10.0f;
    constexpr float dotSize = 6.0f;
    constexpr float fontHeight = 14.0f;
    // Height of every row item. pillWidth also falls back to itemHeight - 8 = 20 for an icon whose
    // size is not set.
    constexpr int itemHeight = 28;
    // Spacer that resized puts between any two consecutive row items.
    constexpr float gapWidth = 4.0f;
    constexpr float dividerWidth = 12.0f;

    // Repaints only when the state flips, so repeated calls with the same value cost nothing.
    void setSecondaryState (ToggleButton& button, bool on)
    {
        if (button.secondaryState != on)
        {
            button.secondaryState = on;
            button.repaint();
        }
    }

    // Treats a normalised value of 0.5 or above as on. Returns false and leaves `on` untouched
    // when the id is not found, so the caller skips that button.
    bool isOn (juce::AudioProcessorValueTreeState& parameters, const char* id, bool& on)
    {
        if (auto* parameter = parameters.getParameter (id))
        {
            on = parameter->getValue() >= 0.5f;
            return true;
        }

        return false;
    }
}

FooterBar::FooterBar (IChannelDisplayState& displayState,
                      juce::AudioProcessorValueTreeState& parameterState,
                      ISpectrumControls* spectrumControls,
                      IOscilloscopeControls* oscilloscopeControls)
    : viewPill (viewModeItems, Theme::interactiveBlue),
      channelPill (channelModeItems, Theme::interactiveBlue),
      primaryButton ("MID  ", Theme::accentGreen, fontHeight),
      secondaryButton ("SIDE ", Theme::accentYellow, fontHeight),
      referenceButton (formatReferenceLabel ("NO SOURCE"), Theme::interactiveBlue, fontHeight),
      ghostButton ("GHOST", Theme::lightBlue, fontHeight),
      freezeButton ("FREEZE", Theme::interactiveBlue, fontHeight),
      holdButton ("HOLD", Theme::interactiveBlue, fontHeight),
      verticalScalePill (verticalScaleItems, Theme::interactiveBlue),
      timeDivisionPill (timeDivisionItems, Theme::interactiveBlue),
      spectralButton ("SPECTRAL", Theme::interactiveBlue, fontHeight),
      waterfallFftPill (waterfallFftItems, Theme::interactiveBlue),
      waterfallColourPill (waterfallColourItems, Theme::interactiveBlue),
      waterfallSpeedPill (waterfallSpeedItems, Theme::interactiveBlue),
      sharpButton ("SHARP", Theme::interactiveBlue, fontHeight),
      lufsButton ("LUFS", Theme::interactiveBlue, fontHeight),
      stereoButton ("STEREO", Theme::accentGreen, fontHeight),
      channelState (displayState),
      parameters (parameterState),
      spectrum (spectrumControls),
      oscilloscope (oscilloscopeControls),
      visualisers { spectrumControls, oscilloscopeControls }
{
    // Starting selections of the pills. The view and channel icons set here are replaced later by
    // setViewMode and channelModeChanged.
    viewPill.setIcon (spectrumBarsIcon, iconSize);
    viewPill.setSelectedIndex (0);
    channelPill.setIcon (midSideIcon, iconSize);
    channelPill.setSelectedIndex (0);
    waterfallFftPill.setIcon (rowsIcon, iconSize);
    waterfallFftPill.setSelectedIndex (1);
    verticalScalePill.setSelectedIndex (1);
    timeDivisionPill.setSelectedIndex (2);
    waterfallColourPill.setSelectedIndex (0);
    waterfallSpeedPill.setSelectedIndex (2);

    // This button does not toggle on click. Its toggle state is set by hand from
    // referencePanelVisible, and its secondary state shows whether a source is available.
    referenceButton.setClickingTogglesState (false);
    referenceButton.showsSecondaryState = true;
    referenceButton.setToggleState (false, juce::dontSendNotification);
    referenceButton.setDropdownIcon (sidechainIcon, iconSize);

    // These three buttons have a dropdown zone, and their clicks are handled by onToggle and
    // onDropdownClick rather than by onClick.
    for (auto* button : { &primaryButton, &secondaryButton, &ghostButton })
    {
        button->setDropdownIcon (speakerOnIcon, iconSize);
        button->setDropdownOffIcon (speakerOffIcon);
        button->customClickHandling = true;
        button->setClickingTogglesState (false);
        button->onClick = nullptr;
        button->hasDropdownZone = true;
    }

    // Display toggles start from the shared channel state, so the footer opens matching it.
    primaryButton.setToggleState (channelState.isPrimaryVisible(), juce::dontSendNotification);
    secondaryButton.setToggleState (channelState.isSecondaryVisible(), juce::dontSendNotification);
    ghostButton.setToggleState (true, juce::dontSendNotification);

    // Output buttons take their secondary state from the output-enable parameters as they stand
    // now.
    syncOutputButtons();

    // Visualisers are seeded from the initial toggle states before any onToggle is attached, so
    // construction fires no callbacks.
    for (auto* v : visualisers)
        if (v != nullptr)
        {
            v->setPrimaryVisible (primaryButton.getToggleState());
            v->setSecondaryVisible (secondaryButton.getToggleState());
        }

    parameters.addParameterListener (ParameterIds::outputPrimaryEnable, this);
    parameters.addParameterListener (ParameterIds::outputSecondaryEnable, this);

    freezeButton.setDropdownIcon (freezeIcon, iconSize);
    holdButton.setDropdownIcon (lockIcon, iconSize);
    spectralButton.setDropdownIcon (dotIcon, dotSize);
    sharpButton.setDropdownIcon (dotIcon, dotSize);
    sharpButton.setToggleState (true, juce::dontSendNotification);
    lufsButton.setDropdownIcon (dotIcon, dotSize);
    stereoButton.setDropdownIcon (dotIcon, dotSize);

    // What each control does.
    viewPill.onChange = [this] (int i)
    {
        // Indices other than 1 or 2 fall back to 0. For example, index 5 selects mode 0.
        const auto mode = (i == 1 || i == 2) ? i : 0;
        setViewMode (mode);

        if (onViewModeChanged)
            onViewModeChanged (mode);
    };

    channelPill.onChange = [this] (int i) { channelModeChanged (i); };

    // Display visibility goes to each present visualiser and is stored in the shared channel
    // state.
    primaryButton.onToggle = [this]
    {
        const auto on = primaryButton.getToggleState();

        for (auto* v : visualisers)
            if (v != nullptr)
                v->setPrimaryVisible (on);

        channelState.setPrimaryVisible (on);
    };
    // The speaker zone and a modifier click both flip the primary output parameter.
    primaryButton.onDropdownClick = [this] { toggleOutput (false); };
    primaryButton.onModifierClick = [this] { toggleOutput (false); };

    secondaryButton.onToggle = [this]
    {
        const auto on = secondaryButton.getToggleState();

        for (auto* v : visualisers)
            if (v != nullptr)
                v->setSecondaryVisible (on);

        channelState.setSecondaryVisible (on);
    };
    secondaryButton.onDropdownClick = [this] { toggleOutput (true); };
    secondaryButton.onModifierClick = [this] { toggleOutput (true); };

    // Flips the local panel flag and mirrors it as the toggle state, since clicking does not
    // toggle this button.
    referenceButton.onClick = [this]
    {
        referencePanelVisible = ! referencePanelVisible;
        referenceButton.setToggleState (referencePanelVisible, juce::dontSendNotification);

        if (onReferencePanelToggled)
            onReferencePanelToggled (referencePanelVisible);
    };

    ghostButton.onToggle = [this] { setGhostVisible (ghostButton.getToggleState()); };
    // The ghost's speaker zone flips its secondary state locally and reports it; setListening can
    // overwrite it later.
    ghostButton.onDropdownClick = [this]
    {
        ghostButton.secondaryState = ! ghostButton.secondaryState;
        ghostButton.repaint();

        if (onListenChanged)
            onListenChanged (ghostButton.secondaryState);
    };

    // The freeze state read from the button goes to each present visualiser, then to the callback.
    freezeButton.onClick = [this]
    {
        const auto frozen = freezeButton.getToggleState();

        for (auto* v : visualisers)
            if (v != nullptr)
                v->setFrozen (frozen);

        if (onFreezeChanged)
            onFreezeChanged (frozen);
    };

    // Peak hold reaches only the spectrum controls; nothing happens when there are none.
    holdButton.onClick = [this]
    {
        if (spectrum != nullptr)
            spectrum->setPeakHold (holdButton.getToggleState());
    };

    verticalScalePill.onChange = [this] (int i)
    {
        // The index is checked against verticalScaleFactors, so a pill with more items than
        // factors cannot index past the array.
        if (oscilloscope != nullptr && juce::isPositiveAndBelow (i, (int) verticalScaleFactors.size()))
            oscilloscope->setVerticalScale (verticalScaleFactors[(size_t) i]);
    };

    timeDivisionPill.onChange = [this] (int i)
    {
        // Passes the raw index on only when it lies within timeDivisionItems.
        if (oscilloscope != nullptr && juce::isPositiveAndBelow (i, timeDivisionItems.size()))
            oscilloscope->setTimeDivision (i);
    };

    spectralButton.onClick = [this]
    {
        if (oscilloscope != nullptr)
            oscilloscope->setSpectralColoring (spectralButton.getToggleState());
    };

    // The waterfall pills only forward their index; nothing happens if no callback is set.
    waterfallFftPill.onChange = [this] (int i) { if (onWaterfallFftChanged) onWaterfallFftChanged (i); };
    waterfallColourPill.onChange = [this] (int i) { if (onWaterfallColourSchemeChanged) onWaterfallColourSchemeChanged (i); };
    waterfallSpeedPill.onChange = [this] (int i) { if (onWaterfallSpeedChanged) onWaterfallSpeedChanged (i); };

    sharpButton.onClick = [this]
    {
        if (onWaterfallReassignChanged)
            onWaterfallReassignChanged (sharpButton.getToggleState());
    };

    // Adds every control, including those the current view hides; updateControlVisibility decides
    // which of them show.
    for (auto* child : std::initializer_list<juce::Component*> {
             &viewPill, &divider1, &channelPill, &primaryButton, &secondaryButton, &divider2,
             &referenceButton, &ghostButton, &divider3, &freezeButton, &holdButton, &divider4,
             &verticalScalePill, &timeDivisionPill, &spectralButton, &divider5, &waterfallFftPill,
             &waterfallColourPill, &waterfallSpeedPill, &sharpButton, &lufsButton, &stereoButton })
        addAndMakeVisible (child);

    // Accents and the reference icon are set, then visibility follows viewMode before the first
    // layout.
    applyTheme();
    updateControlVisibility();

    // Output changes may come from the audio thread; they wait here for the message thread.
    startTimer (parameterPollMs);
}

FooterBar::~FooterBar()
{
    // The timer stops and both listeners are removed first, so neither the poll nor
    // parameterChanged reaches a footer being destroyed.
    stopTimer();
    parameters.removeParameterListener (ParameterIds::outputPrimaryEnable, this);
    parameters.removeParameterListener (ParameterIds::outputSecondaryEnable, this);
    // Releases any hover hint handle while the footer still exists.
    hintHandle.reset();
}

//==============================================================================
void FooterBar::setViewMode (int mode)
{
    // A repeat selection returns here, so it neither reapplies the scale nor relays out.
    if (mode == viewMode)
        return;

    viewMode = mode;
    // Keeps the pill and its icon in step when the mode is set by a caller other than the pill.
    viewPill.setSelectedIndex (mode);
    viewPill.setIcon (mode == 1 ? sineIcon : mode == 2 ? rowsIcon : spectrumBarsIcon, iconSize);

    const auto scaleIndex = verticalScalePill.getSelectedIndex();

    // Entering mode 1 reapplies the selected vertical scale. For example, pill index 1 sends
    // verticalScaleFactors[1] to the oscilloscope.
    if (mode == 1 && oscilloscope != nullptr && juce::isPositiveAndBelow (scaleIndex, (int) verticalScaleFactors.size()))
        oscilloscope->setVerticalScale (verticalScaleFactors[(size_t) scaleIndex]);

    updateControlVisibility();
    // A relayout is needed because resized adds a different set of items for each mode.
    resized();
}

void FooterBar::updateControlVisibility()
{
    const auto v = viewMode;

    // Mode 0 shows hold, mode 1 the oscilloscope group, mode 2 the waterfall group, and mode 2
    // also hides the channel controls.
    holdButton.setVisible (v == 0);

    for (auto* c : std::initializer_list<juce::Component*> { &divider4, &verticalScalePill, &timeDivisionPill, &spectralButton })
        c->setVisible (v == 1);

    for (auto* c : std::initializer_list<juce::Component*> { &divider5, &waterfallFftPill, &waterfallSpeedPill, &sharpButton, &waterfallColourPill })
        c->setVisible (v == 2);

    channelPill.setVisible (v != 2);
    primaryButton.setVisible (v != 2);
    divider2.setVisible (v != 2);
    // In mono the secondary button is hidden, but resized still gives it its slot.
    secondaryButton.setVisible (v != 2 && ! monoMode);

    referenceButton.setVisible (true);
    ghostButton.setVisible (true);
    divider3.setVisible (true);
}

void FooterBar::updateReferenceIcon()
{
    // Kind 1 is a file source. Only a file that is playing gets the green accent and the play
    // icon; any other kind shows the sidechain icon.
    const auto fileSource = referenceSourceKind == 1;

    referenceButton.accent = fileSource && referencePlaying ? Theme::accentGreen : Theme::interactiveBlue;
    referenceButton.setDropdownIcon (fileSource ? (referencePlaying ? playIcon : fileIcon) : sidechainIcon, iconSize);
    referenceButton.repaint();
}

void FooterBar::syncOutputButtons()
{
    bool on = false;

    // A parameter that is missing leaves its button as it was.
    if (isOn (parameters, ParameterIds::outputPrimaryEnable, on))
        setSecondaryState (primaryButton, on);

    if (isOn (parameters, ParameterIds::outputSecondaryEnable, on))
        setSecondaryState (secondaryButton, on);
}

// Sends ghost visibility to each present visualiser and then to the callback.
void FooterBar::setGhostVisible (bool on)
{
    for (auto* v : visualisers)
        if (v != nullptr)
            v->setGhostVisible (on);

    if (onGhostVisibleChanged)
        onGhostVisibleChanged (on);
}

void FooterBar::setGhostToggleState (bool on)
{
    // Stores the toggle without notifying, then shows the ghost only while the button is enabled.
    // For example, on = true while no reference is available keeps it hidden.
    ghostButton.setToggleState (on, juce::dontSendNotification);
    setGhostVisible (on && ghostButton.isEnabled());
}

void FooterBar::setReferenceAvailable (bool available)
{
    referenceAvailable = available;
    setSecondaryState (referenceButton, available);
    // Clearing lastHintComponent lets the next move over a split button push its hint again.
    lastHintComponent = nullptr;
    ghostButton.setEnabled (available);
    ghostButton.repaint();
    // The ghost trace shows only when a source is present and the toggle is on.
    setGhostVisible (available && ghostButton.getToggleState());
}

void FooterBar::setListening (bool on)
{
    // Listening state comes from outside here and overwrites the locally flipped one.
    setSecondaryState (ghostButton, on);
}

void FooterBar::setReferencePanelVisible (bool on)
{
    referencePanelVisible = on;
    // Set without notification, so onReferencePanelToggled is not called back.
    referenceButton.setToggleState (on, juce::dontSendNotification);
}

void FooterBar::setReferencePlaying (bool on)
{
    // Only a change rebuilds the icon and accent.
    if (on != referencePlaying)
    {
        referencePlaying = on;
        updateReferenceIcon();
    }
}

void FooterBar::setReferenceSourceLabel (int kind, const juce::String& fileName)
{
    referenceSourceKind = kind;
    updateReferenceIcon();

    // No source takes precedence over kind. For example, kind 1 while no reference is available
    // still reads NO SOURCE. setReferenceAvailable does not rewrite this label, so the text
    // follows availability only when this runs after it.
    const auto name = ! referenceAvailable ? juce::String ("NO SOURCE")
                    : kind == 1            ? fileName
                                           : juce::String ("SIDECHAIN");
    referenceButton.setButtonText (formatReferenceLabel (name));
    // A new label changes the button's ideal width, hence the relayout.
    resized();
}

void FooterBar::toggleOutput (bool secondary)
{
    if (auto* parameter = parameters.getParameter (secondary ? ParameterIds::outputSecondaryEnable : ParameterIds::outputPrimaryEnable))
    {
        // Flips the parameter across the 0.5 threshold. For example, a value of 0.7 becomes 0 and
        // 0.2 becomes 1.
        parameter->setValueNotifyingHost (parameter->getValue() >= 0.5f ? 0.0f : 1.0f);
        // The listener stores the new value during setValueNotifyingHost, so applying the pending
        // values here updates the button at once instead of at the next poll.
        applyPendingOutputs();
    }
}

void FooterBar::applyTheme()
{
    updateReferenceIcon();

    // Accents are re-read from Theme on each call, so calling this again recolours the footer. The
    // reference button's accent comes from updateReferenceIcon instead.
    const std::pair<juce::Component*, juce::uint32> accents[] = {
        { &viewPill, Theme::interactiveBlue }, { &channelPill, Theme::interactiveBlue },
        { &primaryButton, Theme::accentGreen }, { &secondaryButton, Theme::accentYellow },
        { &ghostButton, Theme::lightBlue }, { &freezeButton, Theme::interactiveBlue },
        { &holdButton, Theme::interactiveBlue }, { &verticalScalePill, Theme::interactiveBlue },
        { &timeDivisionPill, Theme::interactiveBlue }, { &spectralButton, Theme::accentGreen },
        { &waterfallFftPill, Theme::interactiveBlue }, { &waterfallColourPill, Theme::interactiveBlue },
        { &waterfallSpeedPill, Theme::interactiveBlue }, { &sharpButton, Theme::interactiveBlue },
        { &lufsButton, Theme::interactiveBlue }, { &stereoButton, Theme::accentGreen } };

    for (const auto& [component, colour] : accents)
    {
        // Pills and toggle buttons keep their accent in separate fields, hence the casts; anything
        // else is only repainted.
        if (auto* pill = dynamic_cast<DropdownPill*> (component))
            pill->accent = colour;
        else if (auto* button = dynamic_cast<ToggleButton*> (component))
            button->accent = colour;

        component->repaint();
    }

    repaint();
}

void FooterBar::setHintManager (HintManager* manager)
{
    hintManager = manager;

    for (auto* c : std::initializer_list<juce::Component*> {
             &referenceButton, &ghostButton, &primaryButton, &secondaryButton, &freezeButton, &holdButton,
             &stereoButton, &lufsButton, &spectralButton, &channelPill, &viewPill, &verticalScalePill,
             &timeDivisionPill, &waterfallFftPill, &waterfallSpeedPill, &sharpButton, &waterfallColourPill })
    {
        // Removing before adding leaves one registration per control however often this is called.
        // Passing false limits events to the control itself.
        c->removeMouseListener (this);
        c->addMouseListener (this, false);
    }
}

//==============================================================================
void FooterBar::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Only the two output-enable ids map to a pending slot; any other id returns.
    auto* pending = parameterID == ParameterIds::outputPrimaryEnable   ? &pendingPrimaryOutput
                  : parameterID == ParameterIds::outputSecondaryEnable ? &pendingSecondaryOutput
                                                           : nullptr;
    if (pending == nullptr)
        return;

    // Nothing else here: asking which thread this is takes the framework's lock. The footer's
    // own toggle applies the value at once, the poll brings every other change.
    pending->store (newValue >= 0.5f ? 1 : 0, std::memory_order_release);
}

void FooterBar::applyPendingOutputs()
{
    // Exchanging with -1 reads and clears in one step, so each stored value is applied once, and
    // -1 means nothing is pending. Acquire pairs with the release store in parameterChanged.
    const auto primary = pendingPrimaryOutput.exchange (-1, std::memory_order_acquire);
    const auto secondary = pendingSecondaryOutput.exchange (-1, std::memory_order_acquire);

    if (primary >= 0)
        setSecondaryState (primaryButton, primary == 1);

    if (secondary >= 0)
        setSecondaryState (secondaryButton, secondary == 1);
}

void FooterBar::timerCallback()
{
    // Runs on the message thread every parameterPollMs and brings in output changes made
    // elsewhere, such as by the host.
    applyPendingOutputs();
}

//==============================================================================
void FooterBar::channelModeChanged (int i)
{
    // Rows follow the channel pill's item order. The L+R row has no secondary label, so the hidden
    // button keeps its last text.
    struct Labels { const char* primary; const char* secondary; const juce::String* icon; };
    const Labels labels[] = { { "MID  ", "SIDE ", &midSideIcon },
                              { "LEFT ", "RIGHT", &leftRightIcon },
                              { "TRANS", "TONAL", &transientIcon },
                              { "L+R  ", nullptr, &monoIcon } };

    // Out-of-range indices keep the current labels and icon but still go through the mode handling
    // below.
    if (juce::isPositiveAndBelow (i, 4))
    {
        const auto& l = labels[i];
        primaryButton.setButtonText (l.primary);

        if (l.secondary != nullptr)
            secondaryButton.setButtonText (l.secondary);

        channelPill.setIcon (*l.icon, iconSize);
    }

    monoMode = toChannelMode (i) == ChannelMode::mono;
    updateControlVisibility();
    resized();

    for (auto* v : visualisers)
        if (v != nullptr)
            v->setChannelMode (i);

    // In mono the visualisers hide the secondary trace whatever its button says; the button keeps
    // its toggle state for the other modes.
    for (auto* v : visualisers)
        if (v != nullptr)
            v->setSecondaryVisible (monoMode ? false : secondaryButton.getToggleState());

    // The shared state gets the converted channel mode as an int, not the raw pill index.
    channelState.setChannelMode (toInt (toChannelMode (i)));

    if (onChannelModeChanged)
        onChannelModeChanged (i);
}

//==============================================================================
int FooterBar::pillWidth (const DropdownPill& pill) const
{
    // Width is the selected item's text, plus 25 px, plus the chevron, plus 8, plus the icon's
    // size and 8 more when there is an icon. For example, a 10 px icon adds 18. With no valid
    // selection, an empty string is measured.
    const auto font = Typography::scaledBoldMonoFont (fontHeight);
    const auto& items = pill.getItems();
    const auto index = pill.getSelectedIndex();
    const auto text = juce::isPositiveAndBelow (index, items.size()) ? items[index] : juce::String();

    auto iconPart = 0.0f;

    // An icon with size 0 or below counts as itemHeight - 8 = 20, adding 28.
    if (pill.hasIcon())
        iconPart = (pill.getIconSize() > 0.0f ? pill.getIconSize() : (float) (itemHeight - 8)) + 8.0f;

    return (int) std::ceil (font.getStringWidthFloat (text) + 25.0f + font.getStringWidthFloat (DropdownPill::chevron()) + 8.0f + iconPart);
}

void FooterBar::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignItems = juce::FlexBox::AlignItems::center;
    row.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    // Puts a gapWidth spacer before each item but the first, so gaps fall only between items.
    const auto add = [&row] (juce::Component& c, float width)
    {
        if (! row.items.isEmpty())
            row.items.add (juce::FlexItem (gapWidth, (float) itemHeight));

        row.items.add (juce::FlexItem (c).withWidth (width).withHeight ((float) itemHeight));
    };

    const auto addPill = [&] (DropdownPill& pill) { add (pill, (float) pillWidth (pill)); };
    const auto addButton = [&] (ToggleButton& button) { add (button, (float) button.getIdealWidth()); };

    addPill (viewPill);
    add (divider1, dividerWidth);

    if (viewMode != 2)
    {
        addPill (channelPill);
        addButton (primaryButton);
        addButton (secondaryButton); // keeps its slot while hidden in L+R
        add (divider2, dividerWidth);
    }

    addButton (referenceButton);
    addButton (ghostButton);
    add (divider3, dividerWidth);
    addButton (freezeButton);

    if (viewMode == 0)
    {
        addButton (holdButton);
    }
    else if (viewMode == 1)
    {
        add (divider4, dividerWidth);
        addPill (verticalScalePill);
        addPill (timeDivisionPill);
        addButton (spectralButton);
    }
    else if (viewMode == 2)
    {
        add (divider5, dividerWidth);
        addPill (waterfallFftPill);
        addPill (waterfallSpeedPill);
        addButton (sharpButton);
        addPill (waterfallColourPill);
    }

    // This flexible spacer takes the leftover width, pushing LUFS and STEREO to the right edge.
    row.items.add (juce::FlexItem().withFlex (1.0f).withHeight ((float) itemHeight));
    addButton (lufsButton);
    addButton (stereoButton);

    // Lays out over the whole bounds; items are centred vertically in the footer's height.
    row.performLayout (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()));
    repaint();
}

void FooterBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::windowBackground));
    // Top and bottom hairlines use the border colour at about 30% alpha (0x4c of 0xff).
    g.setColour (juce::Colour (Theme::border).withAlpha ((juce::uint8) 0x4c));
    g.fillRect (0, 0, getWidth(), 1);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

//==============================================================================
void FooterBar::pushHint (const juce::String& gesture, const juce::String& text)
{
    // Each push replaces the stored handle; with no manager set, no hint is pushed.
    if (hintManager != nullptr)
        hintHandle = hintManager->push (HintManager::HintContent { gesture, text }, HintManager::hoverPriority);
}

void FooterBar::updateHoverHint (const juce::MouseEvent& e)
{
    auto* c = e.eventComponent;

    // Events on the footer itself or with no source component are ignored.
    if (hintManager == nullptr || c == nullptr || c == this)
        return;

    if (c == &primaryButton || c == &secondaryButton || c == &ghostButton)
    {
        const auto x = e.position.x;
        int zone = 1;

        if (c == &ghostButton)
        {
            const auto zoneWidth = ghostButton.getZoneWidth();
            // The ghost splits at its own zone width, with the left part as zone 0. A zone width
            // of 0 sends every position to zone 1.
            zone = (zoneWidth > 0.0f && x < zoneWidth) ? 0 : 1;
        }
        else
        {
            // The output buttons split at 40% of their width. For example, on a 100 px button x =
            // 39 gives zone 0 (mute) and x = 40 gives zone 1 (display).
            zone = x >= 0.4f * (float) c->getWidth() ? 1 : 0;
        }

        // The same component and zone as last time returns early, so moves within a zone do not
        // push the hint again.
        if (c == lastHintComponent && zone == lastHintZone)
            return;

        lastHintComponent = c;
        lastHintZone = zone;

        if (c == &ghostButton)
        {
            if (zone == 0)
                pushHint ("CLICK | KEY R", "Listen to the reference  |  CTRL toggles");
            else
                pushHint ("CLICK | KEY G", "Show / hide the reference trace");
        }
        else
        {
            // Primary maps to key 1 and secondary to key 2, in both the plain and Shift forms.
            const juce::String digit = c == &primaryButton ? "1" : "2";

            if (zone == 1)
                pushHint ("CLICK | KEY " + digit, "Show / hide display");
            else
                pushHint ("CLICK | KEY Shift+" + digit, "Mute / unmute audio");
        }
    }
}

void FooterBar::mouseEnter (const juce::MouseEvent& e)
{
    auto* c = e.eventComponent;

    if (hintManager == nullptr || c == nullptr || c == this)
        return;

    // Split buttons go through updateHoverHint for zone tracking; the others get one fixed hint on
    // entry, since updateHoverHint ignores them.
    if (c == &primaryButton || c == &secondaryButton || c == &ghostButton)
    {
        updateHoverHint (e);
        return;
    }

    struct Fixed { juce::Component* control; const char* gesture; const char* text; };
    const Fixed fixed[] = {
        { &viewPill, "CLICK | KEY V", "Spectrum  |  Oscilloscope  |  Waterfall" },
        { &channelPill, "CLICK | KEY Tab", "M/S  |  L/R  |  Transient  |  L+R" },
        { &freezeButton, "CLICK | KEY Z", "Freeze / resume display" },
        { &holdButton, "CLICK | KEY H", "Infinite peak hold" },
        { &stereoButton, "CLICK", "Stereo metering panel" },
        { &lufsButton, "CLICK", "LUFS loudness meter  |  maximize coach" },
        { &verticalScalePill, "CLICK", "Vertical amplitude scale" },
        { &timeDivisionPill, "CLICK", "Time division (musical)" },
        { &waterfallFftPill, "CLICK", "FFT size  |  small = sharp transients, large = fine lows" },
        { &waterfallSpeedPill, "CLICK", "Scroll speed (rows/sec)" },
        { &sharpButton, "CLICK", "Sharpen tones (reassignment)  |  off = plain" },
        { &waterfallColourPill, "CLICK", "Colour scheme  |  Jet / Fire / Viridis / Mono" },
        { &spectralButton, "CLICK | KEY C", "Spectral coloring on waveform" } };

    // The reference hint text depends on availability, so it is handled apart from the table.
    if (c == &referenceButton)
    {
        pushHint ("CLICK | KEY B", referenceAvailable ? "Reference panel  |  Source, file, loop"
                                                      : "Reference panel  |  Load a file to compare");
        return;
    }

    // A component not in the table pushes nothing.
    for (const auto& f : fixed)
        if (f.control == c)
        {
            pushHint (f.gesture, f.text);
            return;
        }
}

void FooterBar::mouseMove (const juce::MouseEvent& e)
{
    updateHoverHint (e);
}

void FooterBar::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr || e.eventComponent == this)
        return;

    // Leaving any registered control clears the hint and the zone tracking, so re-entering the
    // same zone pushes its hint again.
    hintHandle.reset();
    lastHintComponent = nullptr;
    lastHintZone = -1;
}
