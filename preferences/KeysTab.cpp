/*
 * Builds the "Keys" preferences tab: a shortcuts on/off box stored as soon as it changes, and a
 * scrolling list with a label and a key button for every action except unnamedAction. keyCodes
 * holds the edited codes. A click on a button installs a keyCapture callback on the controller,
 * and the CaptureKeys listener on the buttons passes keys to the controller while that callback is
 * set. The controller's handling can then reach onKeyCaptured, which stores the folded code and
 * recolours conflicts. handCodesToController copies the codes out; resetToDefaults copies and
 * stores them at once.
 */
#include "preferences/KeysTab.h"

#include "editor/KeyAction.h"
#include "editor/UIController.h"
#include "preferences/PreferenceStyle.h"
#include "ui/KeyCodeFolding.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>

namespace
{
    using PreferenceStyle::offId;
    using PreferenceStyle::onId;
    using PreferenceStyle::buttonRowClearance;
    constexpr int listRowHeight = 30;
    constexpr int listRowPitch = 34;

    // The unnamedAction row keeps a button but is never added to the list, laid out or checked for
    // conflicts.
    bool isShown (int row) { return row != KeysTab::unnamedAction; }

    juce::Colour idleButtonColour() { return juce::Colour (Theme::panelBackground).brighter (0.15f); }
}

// The checks run in order: named non-printing codes first, so 32 becomes "Space" before the
// printable range; 33 to 126 become the character itself (65 gives "A"); then arrow and delete
// constants; anything else gets the framework's own text.
juce::String keyCodeToLabel (int keyCode)
{
    switch (keyCode)
    {
        case 8:  return "Bksp";
        case 9:  return "Tab";
        case 13: return "Return";
        case 32: return "Space";
        default: break;
    }

    if (keyCode >= 33 && keyCode <= 126)
        return juce::String::charToString (static_cast<juce::juce_wchar> (keyCode));

    if (keyCode == juce::KeyPress::leftKey)   return "Left";
    if (keyCode == juce::KeyPress::upKey)     return "Up";
    if (keyCode == juce::KeyPress::rightKey)  return "Right";
    if (keyCode == juce::KeyPress::downKey)   return "Down";
    if (keyCode == juce::KeyPress::deleteKey) return "Del";

    return juce::KeyPress (keyCode, juce::ModifierKeys(), 0).getTextDescription();
}

//==============================================================================
struct KeysTab::KeyButtonLook : juce::LookAndFeel_V4
{
    // The fill is inset by half a pixel and one pixel smaller, clamped at 0 for tiny buttons;
    // hovering brightens the colour by 10%.
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                               bool highlighted, bool) override
    {
        g.setColour (highlighted ? background.brighter (0.1f) : background);
        g.fillRoundedRectangle (0.5f, 0.5f,
                                static_cast<float> (std::max (button.getWidth() - 1, 0)),
                                static_cast<float> (std::max (button.getHeight() - 1, 0)), 4.0f);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        g.setFont (Typography::monoFont (14.0f * Theme::textScale).boldened());
        // The text colour follows the toggle state, so an armed button uses textColourOnId, which
        // applyTheme sets to black.
        g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                : juce::TextButton::textColourOffId));
        g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
    }
};

//==============================================================================
// The click that arms a capture leaves its key button with the keyboard focus, and a key
// goes to the focused button before the editor: the button would take Return as a click
// (and arm again), the list around it the arrows as scrolling.
struct KeysTab::CaptureKeys : juce::KeyListener
{
    explicit CaptureKeys (KeysTab& owner) : tab (owner) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        // Returns false when there is no controller or no pending capture, so the button and
        // viewport handle the key as usual; otherwise the key is consumed only if handleKeyPress
        // says so.
        return tab.controller != nullptr && tab.controller->keyCapture && tab.controller->handleKeyPress (key);
    }

    KeysTab& tab;
};

//==============================================================================
std::array<int, KeysTab::numActions> KeysTab::defaultCodes()
{
    return defaultKeyCodes();
}

KeysTab::KeysTab()
    : keyButtonLook (std::make_unique<KeyButtonLook>()),
      captureKeys (std::make_unique<CaptureKeys> (*this))
{
    addAndMakeVisible (shortcutsBox);
    shortcutsBox.addItem ("Off", offId);
    shortcutsBox.addItem ("On", onId);
    shortcutsBox.setSelectedId (loadKeyboardShortcutsEnabled() ? onId : offId, juce::dontSendNotification);
    shortcutsBox.onChange = [this] { saveKeyboardShortcutsEnabled (shortcutsBox.getSelectedId() == onId); };

    addAndMakeVisible (shortcutsLabel);
    shortcutsLabel.setText ("Shortcuts", juce::dontSendNotification);
    shortcutsLabel.setJustificationType (juce::Justification::centredRight);

    const auto defaults = defaultCodes();
    // The tab starts from the default codes, not stored ones.
    std::copy (defaults.begin(), defaults.end(), keyCodes);

    for (int id = 0; id < numActions; ++id)
    {
        auto& row = rows[static_cast<size_t> (id)];
        // The look-and-feel goes on every button, hidden ones included, and the destructor clears
        // it from all of them.
        row.button.setLookAndFeel (keyButtonLook.get());

        if (! isShown (id))
            continue;

        listContent.addAndMakeVisible (row.label);
        row.label.setText (keyActionName (id), juce::dontSendNotification);
        row.label.setJustificationType (juce::Justification::centredRight);

        listContent.addAndMakeVisible (row.button);
        row.button.setButtonText (keyCodeToLabel (keyCodes[id]));
        // id is captured by value so each button arms its own row.
        row.button.onClick = [this, id] { beginCapture (id); };
        row.button.addKeyListener (captureKeys.get());
    }

    // Passing false leaves ownership of listContent, a member, with the tab.
    viewport.setViewedComponent (&listContent, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

KeysTab::~KeysTab()
{
    // endCapture drops the controller's keyCapture lambda, which holds this, before the tab is
    // gone.
    endCapture();

    for (auto& row : rows)
    {
        // keyButtonLook is declared after rows, so it is destroyed first; each button must drop
        // the pointer before that.
        row.button.setLookAndFeel (nullptr);
        row.button.removeKeyListener (captureKeys.get());
    }
}

void KeysTab::beginCapture (int row)
{
    // Only one capture is pending at a time; a previous one is cancelled and its button gets its
    // label back.
    endCapture();

    if (controller == nullptr || row < 0 || row >= numActions)
        return;

    captureIndex = row;
    auto& button = rows[static_cast<size_t> (row)].button;
    button.setToggleState (true, juce::dontSendNotification);
    button.setButtonText ("?");

    // The controller is expected to call this with the next key; the row is captured so the key
    // goes to the button that was clicked.
    controller->keyCapture = [this, row] (const juce::KeyPress& key) { return onKeyCaptured (row, key); };
}

bool KeysTab::onKeyCaptured (int row, const juce::KeyPress& key)
{
    auto& button = rows[static_cast<size_t> (row)].button;
    // The capture ends on any key, Escape included.
    button.setToggleState (false, juce::dontSendNotification);
    captureIndex = -1;

    // Escape cancels: the old code stays and its label returns, and true marks the key as used.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        button.setButtonText (keyCodeToLabel (keyCodes[row]));
        return true;
    }

    // The code is folded by foldKeyCode before it is stored and shown.
    keyCodes[row] = foldKeyCode (key.getKeyCode());
    button.setButtonText (keyCodeToLabel (keyCodes[row]));
    // The new code may clash with another action, or end a clash, so every button is recoloured.
    refreshConflicts();
    return true;
}

void KeysTab::endCapture()
{
    // The range check keeps a stale or -1 index from touching rows.
    if (captureIndex >= 0 && captureIndex < numActions)
    {
        auto& button = rows[static_cast<size_t> (captureIndex)].button;
        button.setToggleState (false, juce::dontSendNotification);
        button.setButtonText (keyCodeToLabel (keyCodes[captureIndex]));
    }

    captureIndex = -1;

    if (controller != nullptr && controller->keyCapture)
        controller->keyCapture = nullptr;
}

void KeysTab::handCodesToController() const
{
    // Copies numActions ints starting at the start of controller->keyCodes.
    if (controller != nullptr)
        std::copy (std::begin (keyCodes), std::end (keyCodes), controller->keyCodes.begin());
}

void KeysTab::showCodes()
{
    for (int id = 0; id < numActions; ++id)
    {
        auto& button = rows[static_cast<size_t> (id)].button;
        button.setButtonText (keyCodeToLabel (keyCodes[id]));
        button.setToggleState (false, juce::dontSendNotification);
    }
}

// A code is a conflict when any other shown action has the same code: if actions 2 and 5 both hold
// 65, both buttons turn orange.
void KeysTab::refreshConflicts()
{
    for (int i = 0; i < numActions; ++i)
    {
        if (! isShown (i))
            continue;

        bool conflict = false;

        // The inner loop stops at the first match.
        for (int j = 0; j < numActions && ! conflict; ++j)
            conflict = j != i && isShown (j) && keyCodes[j] == keyCodes[i];

        rows[static_cast<size_t> (i)].button.setColour (juce::TextButton::buttonColourId,
                                                        conflict ? juce::Colour (conflictColour) : idleButtonColour());
    }
}

void KeysTab::applyTheme()
{
    const auto font = PreferenceStyle::labelFont();
    const auto brightText = juce::Colour (Theme::brightText);

    PreferenceStyle::styleLabel (shortcutsLabel, font, brightText);
    styleComboBox (shortcutsBox, brightText, juce::Colour (Theme::panelBackground));

    for (auto& row : rows)
    {
        PreferenceStyle::styleLabel (row.label, font, brightText);
        // Every button is reset to the idle colour here, so the closing refreshConflicts must
        // repaint the conflicts.
        row.button.setColour (juce::TextButton::buttonColourId, idleButtonColour());
        row.button.setColour (juce::TextButton::textColourOffId, brightText);
        row.button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (armedColour));
        // Armed buttons show black text on the amber armedColour.
        row.button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000u));
    }

    refreshConflicts();
}

void KeysTab::resetToDefaults()
{
    // Unlike key edits, which wait for Save, a reset stores the switch and the codes at once and
    // gives the codes to the controller.
    saveKeyboardShortcutsEnabled (true);
    shortcutsBox.setSelectedId (onId, juce::dontSendNotification);

    const auto defaults = defaultCodes();
    std::copy (defaults.begin(), defaults.end(), keyCodes);
    handCodesToController();
    saveKeyRemap (keyCodes);

    // A pending capture stays armed: only the labels change.
    for (int id = 0; id < numActions; ++id)
    {
        auto& button = rows[static_cast<size_t> (id)].button;
        button.setButtonText (keyCodeToLabel (keyCodes[id]));
        button.setToggleState (false, juce::dontSendNotification);
    }

    refreshConflicts();
}

void KeysTab::layOut()
{
    auto area = getLocalBounds();
    // The switch card is 30 px tall; the caption width is worked out from it.
    auto r = addSection (area, 30);
    const auto labelWidth = PreferenceStyle::captionWidth (120, r.getWidth());
    PreferenceStyle::placeRow (r.removeFromTop (std::min (PreferenceStyle::rowHeight, r.getHeight())),
                               labelWidth, shortcutsLabel, shortcutsBox);

    // The height is read before the 8 px gap, so the list card gets what is left less 8 and
    // buttonRowClearance, never below 0.
    const auto leftBelowFirstCard = area.getHeight();
    area.removeFromTop (std::min (8, area.getHeight()));
    const auto listCard = area.withHeight (std::max (leftBelowFirstCard - 8 - buttonRowClearance, 0));
    viewport.setBounds (addSection (listCard));

    // The unnamed action is not listed, so one row fewer is shown; with 12 rows shown the content
    // would be 11 * 34 + 30 = 404 px tall.
    constexpr int shownRows = numActions - 1;
    listContent.setSize (viewport.getWidth(), (shownRows - 1) * listRowPitch + listRowHeight);

    const auto contentWidth = listContent.getWidth();
    int y = 0;

    for (int id = 0; id < numActions; ++id)
    {
        if (! isShown (id))
            continue;

        auto& row = rows[static_cast<size_t> (id)];
        // Labels are at most 120 px wide, and buttons take the rest of the width.
        const auto labelW = std::min (contentWidth, 120);
        row.label.setBounds (0, y, labelW, listRowHeight);
        row.button.setBounds (labelW, y, contentWidth - labelW, listRowHeight);
        y += listRowPitch;
    }
}
