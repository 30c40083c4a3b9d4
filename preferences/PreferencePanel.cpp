/*
 * Builds the settings window: seven pages, a row of radio tab buttons that shows one page at a
 * time, and Save, Cancel and Reset. Pages receive pointers to this panel's own callback members,
 * so they call whatever the owner assigns after construction. Save stores the analyser settings,
 * the theme index and the key codes, and Cancel has every page revert. Both set the closing flag
 * first, which turns any later Save, Cancel or Reset into a no-op. resized lays out the title
 * band, the tab row, the shared page area and the action row by hand.
 */
#include "preferences/PreferencePanel.h"

#include "editor/UIController.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/ISpectrumDisplaySettings.h"
#include "views/oscilloscope/OscilloscopeView.h"

#include <algorithm>

namespace
{
    constexpr float buttonFontHeight = 14.0f;
    // Tab captions follow the order of the tabs array: index i here labels tabs[i].
    const char* const tabCaptions[PreferencePanel::numTabs] { "Analyzer", "Traces", "Guidelines", "Display",
                                                              "Meters", "System", "Keys" };
}

// The callback members are declared before the pages, so their addresses are valid when the pages
// are built. tracesTab gets the scope only when it is an OscilloscopeView; otherwise it gets null.
PreferencePanel::PreferencePanel (ISpectrumDisplaySettings& settings, juce::AudioProcessorValueTreeState& parameters,
                                  SpectrumAnalyzer& spectrumView, IOscilloscopeControls* scope, std::function<void()> themeChanged)
    : displaySettings (settings),
      spectrum (spectrumView),
      spectrumTab (settings, parameters, &onFollowNyquistChanged),
      tracesTab (settings, &onColoursChanged, &spectrumView, dynamic_cast<OscilloscopeView*> (scope)),
      refLinesTab (settings),
      lookTab (settings, scope, &onUiScaleChanged, &onTextScaleChanged, &onBandHintsChanged, &onPianoKeysChanged,
               [this] { handleThemeChange(); }),
      metersTab (&onLufsRangeChanged, &onLufsTargetChanged, &onResetOnPlayChanged, &onGoniometerModeChanged),
      systemTab (&onHighDpiChanged),
      tabs { &spectrumTab, &tracesTab, &refLinesTab, &lookTab, &metersTab, &systemTab, &keysTab },
      saveButton ("Save", Theme::mutedText, buttonFontHeight),
      cancelButton ("Cancel", Theme::mutedText, buttonFontHeight),
      resetButton ("Reset", Theme::mutedText, buttonFontHeight),
      onThemeChanged (std::move (themeChanged))
{
    for (int i = 0; i < numTabs; ++i)
    {
        tabButtons[static_cast<size_t> (i)] = std::make_unique<PillButton> (tabCaptions[i], Theme::mutedText, buttonFontHeight);
        tabButtons[static_cast<size_t> (i)]->setButtonText (tabCaptions[i]);
    }

    setOpaque (true);

    for (auto* tab : tabs)
        addAndMakeVisible (tab);

    for (int i = 0; i < numTabs; ++i)
    {
        auto& button = *tabButtons[static_cast<size_t> (i)];
        // The shared radio group keeps one tab button lit at a time.
        button.setRadioGroupId (tabRadioGroup);
        addAndMakeVisible (button);
        // Each button captures its own index, which selectTab uses for both the visible page and
        // currentTab.
        button.onClick = [this, i] { selectTab (i); };
    }

    tabButtons[0]->setToggleState (true, juce::dontSendNotification);

    // Actions, not switches: they never stay lit.
    for (auto* button : { &saveButton, &cancelButton, &resetButton })
    {
        button->setButtonText (button->getName());
        button->setClickingTogglesState (false);
        addAndMakeVisible (button);
    }

    saveButton.onClick = [this] { saveAndClose(); };
    cancelButton.onClick = [this] { cancelAndClose(); };
    resetButton.onClick = [this] { resetAllTabs(); };

    // At first only page 0 is visible, matching the lit first button.
    for (int i = 0; i < numTabs; ++i)
        tabs[static_cast<size_t> (i)]->setVisible (i == currentTab);

    resized();
    repaint();
    applyThemeToTabs();
}

PreferencePanel::~PreferencePanel()
{
    // Stops any key capture before the Keys page is destroyed along with the panel.
    keysTab.endCapture();
}

//==============================================================================
void PreferencePanel::setUIController (UIController* controller)
{
    keysTab.controller = controller;
}

void PreferencePanel::loadKeyBindings()
{
    // The controller's codes are copied into the Keys page's own array, which must have room for
    // every code copied.
    if (keysTab.controller != nullptr)
    {
        std::copy (keysTab.controller->keyCodes.begin(), keysTab.controller->keyCodes.end(), keysTab.keyCodes);
    }
    else
    {
        const auto defaults = KeysTab::defaultCodes();
        std::copy (defaults.begin(), defaults.end(), keysTab.keyCodes);
    }

    keysTab.showCodes();
    keysTab.refreshConflicts();
}

void PreferencePanel::selectTab (int index)
{
    // Hides every page but the chosen one, then lays out again.
    currentTab = index;

    for (int i = 0; i < numTabs; ++i)
        tabs[static_cast<size_t> (i)]->setVisible (i == index);

    resized();
    repaint();
}

void PreferencePanel::saveAndClose()
{
    // A Save after Save or Cancel returns here, so nothing is stored twice.
    if (closing)
        return;

    closing = true;
    keysTab.endCapture();
    // Order: end key capture, store the analyser settings, the theme and the keys, hand the codes
    // to the controller, then call onSaved and finally onClose.
    saveSpectrumDefaults (displaySettings);
    saveUiTheme (Theme::index);
    saveKeyRemap (keysTab.keyCodes);
    keysTab.handCodesToController();

    if (onSaved)
        onSaved();

    if (onClose)
        onClose();
}

void PreferencePanel::cancelAndClose()
{
    if (closing)
        return;

    closing = true;
    keysTab.endCapture();

    for (auto* tab : tabs)
        tab->revert();

    // The Display page's theme revert reloads the stored colours of the theme, which a Reset in
    // this window may have removed: the colours on show at opening win.
    tracesTab.applyOpeningColours();

    if (onClose)
        onClose();
}

void PreferencePanel::resetAllTabs()
{
    // Reset leaves the closing flag alone, so the window stays usable. It stores the analyser
    // settings and the theme at once, but not the key codes.
    if (closing)
        return;

    for (auto* tab : tabs)
        tab->resetToDefaults();

    saveSpectrumDefaults (displaySettings);
    saveUiTheme (Theme::index);
}

void PreferencePanel::handleThemeChange()
{
    // The owner is told first; then every page restyles and the panel repaints in the new colours.
    if (onThemeChanged)
        onThemeChanged();

    applyThemeToTabs();
    repaint();
}

void PreferencePanel::applyThemeToTabs()
{
    for (auto* tab : tabs)
        tab->applyTheme();
}

void PreferencePanel::refreshTextScale()
{
    // The selector is set silently, so no change notification is sent. The restyle and relayout
    // follow because fonts and caption widths depend on the text scale.
    lookTab.textSizeBox.setSelectedId (LookTab::idForTextScale (Theme::textScale), juce::dontSendNotification);
    applyThemeToTabs();
    resized();
    repaint();
}

//==============================================================================
void PreferencePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::panelBackground));
    g.setColour (juce::Colour (Theme::brightText80));
    g.setFont (Typography::scaledBoldMonoFont (14.0f));
    g.drawFittedText ("Settings", 0, 0, getWidth(), std::min (getHeight(), 30), juce::Justification::centred, 1);
}

void PreferencePanel::resized()
{
    // The panel keeps an 8 px inset on every side, and A takes 8 px more, so the content runs from
    // x 8 to 16 px short of the right edge.
    const auto W = std::max (getWidth() - 16, 0);
    const auto H = std::max (getHeight() - 16, 0);
    const auto A = W - std::min (8, W);
    constexpr int x0 = 8;

    const auto T = std::min (30, H);
    auto rest = H - T;
    const auto tabGap = std::min (4, rest);
    rest -= tabGap;
    const auto tabRowHeight = std::min (28, rest);
    rest -= tabRowHeight;
    const auto tabRowY = 8 + T + tabGap;

    int idealSum = 0;

    for (auto& button : tabButtons)
        idealSum += button->getIdealWidth();

    // When the ideal widths plus six 4 px gaps do not fit, every tab gets an equal share: with A
    // 400 and an ideal sum of 420, each width is (400 - 24) / 7 = 53.
    if (idealSum + 24 > A)
    {
        const auto width = std::max ((A - 24) / 7, 0);
        int x = x0;

        for (auto& button : tabButtons)
        {
            button->setBounds (x, tabRowY, width, tabRowHeight);
            x += width + 4;
        }
    }
    else
    {
        // Otherwise the spare width sets the gap, held between 4 and 8 px, and the row is centred:
        // with A 600 and an ideal sum of 500, the gap is 8 and the first x is 8 + (600 - 48 - 500)
        // / 2 = 34.
        const auto gap = std::clamp ((A - idealSum) / 6, 4, 8);
        int x = x0 + (A - 6 * gap - idealSum) / 2;

        for (auto& button : tabButtons)
        {
            const auto width = button->getIdealWidth();
            button->setBounds (x, tabRowY, width, tabRowHeight);
            x += width + gap;
        }
    }

    const auto contentGap = std::min (8, rest);
    rest -= contentGap;
    // Every page gets the same bounds and only the visible one shows. The area reaches the bottom
    // inset, the same band the action buttons use, so a page must keep its lowest T px clear.
    const juce::Rectangle<int> content (x0, tabRowY + tabRowHeight + contentGap, A, rest);

    for (auto* tab : tabs)
        tab->setBounds (content);

    const auto buttonY = 8 + H - T;
    auto left = A;
    // Save starts 120 px in, Save and Cancel are 74 px wide with 4 px gaps, and Reset takes the
    // rest; each cut is limited to the width left. With A 584, Reset gets 584 - 120 - 74 - 4 - 74
    // - 4 = 308.
    const auto saveX = x0 + std::min (120, left);
    left -= std::min (120, left);
    const auto saveW = std::min (74, left);
    left -= saveW;
    saveButton.setBounds (saveX, buttonY, saveW, T);

    const auto gap1 = std::min (4, left);
    left -= gap1;
    const auto cancelW = std::min (74, left);
    left -= cancelW;
    cancelButton.setBounds (saveX + saveW + gap1, buttonY, cancelW, T);

    const auto gap2 = std::min (4, left);
    left -= gap2;
    resetButton.setBounds (cancelButton.getRight() + gap2, buttonY, left, T);
}
