/*
 * Builds the "Look" preferences tab: appearance (theme, UI scale, text size, brightness, fill),
 * layout toggles and on-screen help toggles. Each control acts at once on the spectrum settings,
 * the optional oscilloscope, stored settings or the callbacks behind the given pointers. The
 * constructor records the opening theme, fill, tooltip, split and dB cursor states so revert can
 * restore them, and resetToDefaults sets fixed values. Static id functions translate between combo
 * item ids, which start at 1, and model values. offerUiScales disables scales that do not fit and
 * adds a hover hint on the scale box.
 */
#include "preferences/LookTab.h"

#include "editor/EditorLayout.h"
#include "preferences/PreferenceStyle.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"
#include "views/IOscilloscopeControls.h"
#include "views/ISpectrumDisplaySettings.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The callback pointer may be null or point to an empty function; either way nothing is
    // called.
    template <typename... Args>
    void call (std::function<void (Args...)>* callback, Args... args)
    {
        if (callback != nullptr && *callback)
            (*callback) (args...);
    }

    using PreferenceStyle::setUpCaption;
}

//==============================================================================
int LookTab::themeForId (int id)           { return id == 2 ? 0 : id == 3 ? 1 : 2; }
// Item 1 "Balanced" is theme 2, item 2 "Dark" theme 0 and item 3 "Light" theme 1; any other theme
// selects item 1, and themeForId sends any other id to theme 2.
int LookTab::idForTheme (int theme)        { return theme == 0 ? 2 : theme == 1 ? 3 : 1; }

float LookTab::uiScaleForId (int id)
{
    // The selector's items are the scales on offer, in order from id 1.
    const auto& scales = EditorLayout::offeredUiScales;
    // An id outside 1 to the number of offered scales gives 1.0.
    return id >= 1 && id <= (int) scales.size() ? scales[(size_t) (id - 1)] : 1.0f;
}

int LookTab::idForUiScale (float s)
{
    // Comparisons are false for NaN, which lands on the fall-through "100%".
    if (! std::isfinite (s)) return 3;
    // The checks run from the largest scale down: 1.3 gives item 4 ("125%"), 0.7 item 2 ("75%"),
    // and anything under 0.625 item 1 ("50%"). Infinities also take item 3.
    if (s >= 1.75f) return 6;
    if (s >= 1.4f) return 5;
    if (s >= 1.15f) return 4;
    if (s >= 0.875f) return 3;
    if (s >= 0.625f) return 2;
    return 1;
}

// Items 1 to 3 are 100%, 115% and 130%; any other id gives 1.0.
float LookTab::textScaleForId (int id)     { return id == 2 ? 1.15f : id == 3 ? 1.3f : 1.0f; }

int LookTab::idForTextScale (float t)
{
    // The limits lie midway between the offered sizes, so 1.2 gives item 2 and 1.25 item 3.
    if (t >= 1.225f) return 3;
    if (t >= 1.075f) return 2;
    return 1;
}

LookTab::~LookTab()
{
    // The box must not keep a listener pointer to the hint once the tab is destroyed.
    uiScaleBox.removeMouseListener (&uiScaleHint);
}

void LookTab::offerUiScales (const std::function<bool (float)>& fits, float inUse, const juce::String& whyNot, HintManager* hints)
{
    // Each item id is turned into its scale and enabled only if fits accepts it.
    for (int id = 1; id <= uiScaleBox.getNumItems(); ++id)
        uiScaleBox.setItemEnabled (id, fits (uiScaleForId (id)));

    // The scale in use is selected without a notification, so onChange does not save or resend it.
    uiScaleBox.setSelectedId (idForUiScale (inUse), juce::dontSendNotification);

    // Removing the listener first means repeated calls never add it twice, and resetting the
    // handle drops any hint already shown.
    uiScaleBox.removeMouseListener (&uiScaleHint);
    uiScaleHint.handle.reset();
    uiScaleHint.manager = hints;
    uiScaleHint.content = { "HOVER", whyNot };
    // The hint is attached only when there is a manager and a reason to show; true also routes
    // events from the box's children.
    if (hints != nullptr && whyNot.isNotEmpty())
        uiScaleBox.addMouseListener (&uiScaleHint, true);
}

void LookTab::HoverHint::mouseEnter (const juce::MouseEvent&)
{
    // The returned handle is kept until mouseExit resets it.
    if (manager != nullptr)
        handle = manager->push (content, HintManager::hoverPriority);
}

void LookTab::HoverHint::mouseExit (const juce::MouseEvent&)
{
    handle.reset();
}

// Item 1 "No Fill" is mode 0, item 2 "Gradient" mode 1, item 3 "Solid" mode 2; unknown values map
// to mode 0 and item 1.
int LookTab::fillModeForId (int id)        { return id == 2 ? 1 : id == 3 ? 2 : 0; }
int LookTab::idForFillMode (int mode)      { return mode == 1 ? 2 : mode == 2 ? 3 : 1; }

//==============================================================================
LookTab::LookTab (ISpectrumDisplaySettings& spectrumSettings, IOscilloscopeControls* oscilloscope,
                  std::function<void (float)>* uiScaleCallback, std::function<void (float)>* textScaleCallback,
                  std::function<void (bool)>* bandHintsCallback, std::function<void (bool)>* pianoKeysCallback,
                  std::function<void()> themeHandler)
    : settings (spectrumSettings),
      scope (oscilloscope),
      onUiScaleChanged (uiScaleCallback),
      onTextScaleChanged (textScaleCallback),
      onBandHintsChanged (bandHintsCallback),
      onPianoKeysChanged (pianoKeysCallback),
      themeChangedHandler (std::move (themeHandler)),
      openingTheme (Theme::index),
      openingFillMode (settings.getFillMode()),
      openingTooltip (settings.getShowTooltip()),
      openingSplitScope (scope != nullptr ? scope->isSplitView() : loadSplitView()),
      openingSplitSpectrum (settings.getSplitSpectrum()),
      openingDbCursor (scope != nullptr ? scope->isDbCursor() : loadScopeDbCursor())
{
    setUpCaption (*this, appearanceTitle, "Appearance", true);
    setUpCaption (*this, layoutTitle, "Layout", true);
    setUpCaption (*this, helpTitle, "On-screen help", true);

    addAndMakeVisible (themeBox);
    themeBox.addItemList ({ "Balanced", "Dark", "Light" }, 1);
    // The opening selection is set without a notification, so onChange does not run during
    // construction.
    themeBox.setSelectedId (idForTheme (Theme::index), juce::dontSendNotification);
    themeBox.onChange = [this]
    {
        // The theme is set before the handler is told, so it sees the new theme.
        setTheme (themeForId (themeBox.getSelectedId()));
        notifyTheme();
    };
    setUpCaption (*this, themeLabel, "Theme", false);

    addAndMakeVisible (uiScaleBox);
    uiScaleBox.addItemList ({ "50%", "75%", "100%", "125%", "150%", "200%" }, 1);
    // Without a stored scale, 1.0 is used, which selects "100%".
    uiScaleBox.setSelectedId (idForUiScale (loadUiScale (1.0f)), juce::dontSendNotification);
    uiScaleBox.onChange = [this]
    {
        const auto scale = uiScaleForId (uiScaleBox.getSelectedId());
        saveUiScale (scale);
        call (onUiScaleChanged, scale);
    };
    setUpCaption (*this, uiScaleLabel, "UI Scale", false);

    addAndMakeVisible (textSizeBox);
    textSizeBox.addItemList ({ "100%", "115%", "130%" }, 1);
    textSizeBox.setSelectedId (idForTextScale (Theme::textScale), juce::dontSendNotification);
    textSizeBox.onChange = [this]
    {
        // The text scale is stored and applied, the theme handler is told, and the scale callback
        // runs last.
        const auto scale = textScaleForId (textSizeBox.getSelectedId());
        saveTextScale (scale);
        setTextScale (scale);
        notifyTheme();
        call (onTextScaleChanged, scale);
    };
    setUpCaption (*this, textSizeLabel, "Text Size", false);

    addAndMakeVisible (brightnessSlider);
    brightnessSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    brightnessSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    brightnessSlider.setTextBoxIsEditable (true);
    // The range is 0 to 2 in steps of 0.01; resetToDefaults uses 1.0.
    brightnessSlider.setRange (0.0, 2.0, 0.01);
    brightnessSlider.setValue (settings.getBrightness(), juce::dontSendNotification);
    brightnessSlider.onValueChange = [this]
    {
        const auto value = static_cast<float> (brightnessSlider.getValue());
        // Brightness goes to the spectrum and, when present, the scope, and is then stored.
        settings.setBrightness (value);

        if (scope != nullptr)
            scope->setBrightness (value);

        saveDisplayBrightness (value);
    };
    setUpCaption (*this, brightnessLabel, "Brightness", false);

    addAndMakeVisible (fillBox);
    fillBox.addItemList ({ "No Fill", "Gradient (high CPU)", "Solid" }, 1);
    fillBox.setSelectedId (idForFillMode (openingFillMode), juce::dontSendNotification);
    // Fill mode and tooltip go only to the spectrum settings; this tab stores neither.
    fillBox.onChange = [this] { settings.setFillMode (fillModeForId (fillBox.getSelectedId())); };
    setUpCaption (*this, fillLabel, "Fill", false);

    addAndMakeVisible (tooltipToggle);
    tooltipToggle.setToggleState (openingTooltip, juce::dontSendNotification);
    tooltipToggle.onClick = [this] { settings.setShowTooltip (tooltipToggle.getToggleState()); };
    setUpCaption (*this, tooltipLabel, "Show Tooltip", false);

    addAndMakeVisible (dbCursorToggle);
    dbCursorToggle.setToggleState (openingDbCursor, juce::dontSendNotification);
    dbCursorToggle.onClick = [this]
    {
        const bool on = dbCursorToggle.getToggleState();

        if (scope != nullptr)
            scope->setDbCursor (on);

        saveScopeDbCursor (on);
    };
    setUpCaption (*this, dbCursorLabel, "Scope dB Cursor", false);

    addAndMakeVisible (bandHintsToggle);
    // Band hints, piano keys, UI scale, text size and brightness have no opening snapshot, so
    // revert leaves them as they are.
    bandHintsToggle.setToggleState (loadBandHints(), juce::dontSendNotification);
    bandHintsToggle.onClick = [this]
    {
        const bool on = bandHintsToggle.getToggleState();
        saveBandHints (on);
        call (onBandHintsChanged, on);
    };
    setUpCaption (*this, bandHintsLabel, "Band Hints", false);

    addAndMakeVisible (pianoKeysToggle);
    pianoKeysToggle.setToggleState (loadPianoKeyboard(), juce::dontSendNotification);
    pianoKeysToggle.onClick = [this]
    {
        const bool on = pianoKeysToggle.getToggleState();
        savePianoKeyboard (on);
        call (onPianoKeysChanged, on);
    };
    setUpCaption (*this, pianoKeysLabel, "Piano Keys", false);

    addAndMakeVisible (splitScopeToggle);
    splitScopeToggle.setToggleState (openingSplitScope, juce::dontSendNotification);
    splitScopeToggle.onClick = [this]
    {
        const bool on = splitScopeToggle.getToggleState();

        if (scope != nullptr)
            scope->setSplitView (on);

        saveSplitView (on);
    };
    setUpCaption (*this, splitScopeLabel, "Split Scope", false);

    addAndMakeVisible (splitSpectrumToggle);
    splitSpectrumToggle.setToggleState (openingSplitSpectrum, juce::dontSendNotification);
    splitSpectrumToggle.onClick = [this]
    {
        const bool on = splitSpectrumToggle.getToggleState();
        settings.setSplitSpectrum (on);
        saveSplitSpectrum (on);
    };
    setUpCaption (*this, splitSpectrumLabel, "Split Spectrum", false);
}

void LookTab::notifyTheme()
{
    // The handler may be empty, which makes this a no-op.
    if (themeChangedHandler)
        themeChangedHandler();
}

void LookTab::applyTheme()
{
    const auto regular = PreferenceStyle::labelFont();
    const auto bold = PreferenceStyle::labelFont (true);

    // Captions use the regular font and bright text; the titles below use bold and the dimmer 80
    // variant.
    for (auto* caption : { &themeLabel, &uiScaleLabel, &textSizeLabel, &brightnessLabel, &fillLabel,
                           &splitScopeLabel, &splitSpectrumLabel, &pianoKeysLabel,
                           &tooltipLabel, &dbCursorLabel, &bandHintsLabel })
        PreferenceStyle::styleLabel (*caption, regular, juce::Colour (Theme::brightText));

    for (auto* title : { &appearanceTitle, &layoutTitle, &helpTitle })
        PreferenceStyle::styleLabel (*title, bold, juce::Colour (Theme::brightText80));

    for (auto* box : { &themeBox, &uiScaleBox, &textSizeBox, &fillBox })
        styleComboBox (*box, juce::Colour (Theme::brightText), juce::Colour (Theme::panelBackground));
}

// revert restores fill, tooltip, split scope, dB cursor, split spectrum and theme; the three
// toggles that also touch the scope or the spectrum split write their opening values back to
// storage as well.
void LookTab::revert()
{
    settings.setFillMode (openingFillMode);
    fillBox.setSelectedId (idForFillMode (openingFillMode), juce::dontSendNotification);

    settings.setShowTooltip (openingTooltip);
    tooltipToggle.setToggleState (openingTooltip, juce::dontSendNotification);

    if (scope != nullptr)
        scope->setSplitView (openingSplitScope);
    splitScopeToggle.setToggleState (openingSplitScope, juce::dontSendNotification);
    saveSplitView (openingSplitScope);

    if (scope != nullptr)
        scope->setDbCursor (openingDbCursor);
    dbCursorToggle.setToggleState (openingDbCursor, juce::dontSendNotification);
    saveScopeDbCursor (openingDbCursor);

    settings.setSplitSpectrum (openingSplitSpectrum);
    splitSpectrumToggle.setToggleState (openingSplitSpectrum, juce::dontSendNotification);
    saveSplitSpectrum (openingSplitSpectrum);

    // The theme is restored last, then the handler is told once.
    setTheme (openingTheme);
    themeBox.setSelectedId (idForTheme (openingTheme), juce::dontSendNotification);
    notifyTheme();
}

void LookTab::resetToDefaults()
{
    // The FillMode none value matches item 1.
    settings.setFillMode (static_cast<int> (FillMode::none));
    fillBox.setSelectedId (1, juce::dontSendNotification);

    settings.setShowTooltip (true);
    tooltipToggle.setToggleState (true, juce::dontSendNotification);

    if (scope != nullptr)
        scope->setSplitView (false);
    splitScopeToggle.setToggleState (false, juce::dontSendNotification);
    saveSplitView (false);

    if (scope != nullptr)
        scope->setDbCursor (true);
    dbCursorToggle.setToggleState (true, juce::dontSendNotification);
    saveScopeDbCursor (true);

    settings.setSplitSpectrum (false);
    splitSpectrumToggle.setToggleState (false, juce::dontSendNotification);
    saveSplitSpectrum (false);

    // The text scale is stored and set before notifyTheme, so the theme handler sees 1.0.
    saveTextScale (1.0f);
    textSizeBox.setSelectedId (1, juce::dontSendNotification);
    setTextScale (1.0f);

    setTheme (2);
    // Theme 2 is item 1, "Balanced".
    themeBox.setSelectedId (1, juce::dontSendNotification);
    notifyTheme();

    saveUiScale (1.0f);
    // Item 3 is "100%".
    uiScaleBox.setSelectedId (3, juce::dontSendNotification);
    call (onUiScaleChanged, 1.0f);

    call (onTextScaleChanged, 1.0f);

    saveBandHints (true);
    bandHintsToggle.setToggleState (true, juce::dontSendNotification);
    call (onBandHintsChanged, true);

    savePianoKeyboard (false);
    pianoKeysToggle.setToggleState (false, juce::dontSendNotification);
    call (onPianoKeysChanged, false);

    settings.setBrightness (1.0f);
    if (scope != nullptr)
        scope->setBrightness (1.0f);
    saveDisplayBrightness (1.0f);
    // The slider is set without a notification; the values it would have sent were already applied
    // above.
    brightnessSlider.setValue (1.0, juce::dontSendNotification);
}

void LookTab::layOut()
{
    using namespace PreferenceStyle;

    auto area = getLocalBounds();

    // The appearance card is 200 px tall and holds a title and five rows.
    auto card = addSection (area, 200);
    auto c = captionWidth (110, card.getWidth());
    appearanceTitle.setBounds (nextRow (card, false));
    placeRow (nextRow (card, true), c, themeLabel, themeBox);
    placeRow (nextRow (card, true), c, uiScaleLabel, uiScaleBox);
    placeRow (nextRow (card, true), c, textSizeLabel, textSizeBox);
    placeRow (nextRow (card, true), c, brightnessLabel, brightnessSlider);
    placeRow (nextRow (card, true), c, fillLabel, fillBox);

    area.removeFromTop (std::min (8, area.getHeight()));
    auto band = area.removeFromTop (std::min (148, area.getHeight()));
    const auto w = band.getWidth();
    // The band below is split into two cards with a 12 px gap: a width of 500 gives (500 - 12) / 2
    // = 244 px on each side.
    auto leftWidth = (w - 12) / 2;
    // A width under 14 gives a left width below 1, which is clamped to 0.
    leftWidth = leftWidth < 1 ? 0 : std::min (leftWidth, w);
    auto left = band.removeFromLeft (leftWidth);
    band.removeFromLeft (std::min (12, band.getWidth()));

    card = addSection (left);
    c = captionWidth (110, card.getWidth());
    layoutTitle.setBounds (nextRow (card, false));
    placeRow (nextRow (card, true), c, splitScopeLabel, splitScopeToggle);
    placeRow (nextRow (card, true), c, splitSpectrumLabel, splitSpectrumToggle);
    placeRow (nextRow (card, true), c, pianoKeysLabel, pianoKeysToggle);

    card = addSection (band);
    c = captionWidth (110, card.getWidth());
    helpTitle.setBounds (nextRow (card, false));
    placeRow (nextRow (card, true), c, tooltipLabel, tooltipToggle);
    placeRow (nextRow (card, true), c, dbCursorLabel, dbCursorToggle);
    placeRow (nextRow (card, true), c, bandHintsLabel, bandHintsToggle);
}
