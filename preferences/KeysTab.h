#pragma once

#include "preferences/PreferenceTab.h"
#include "ui/SettingsAccessors.h"

#include <array>
#include <memory>

class UIController;

/** Text of a key code on a key button: names for the common non-printing keys, the
    character itself for printable ASCII, the framework's description otherwise. */
juce::String keyCodeToLabel (int keyCode);

/** "Keys": the shortcuts switch (stored at once) and one key button per keyboard action.
    A click on a key button arms a capture in the keyboard layer; the next key press becomes
    that action's key. Codes edited here take effect when the window's Save hands them over.
    Buttons whose key another action also uses turn orange. */
class KeysTab : public PreferenceTab
{
public:
    static constexpr int numActions = numKeyRemapSlots;
    static constexpr int unnamedAction = 12;
    static constexpr juce::uint32 armedColour = 0xffe8a020;
    static constexpr juce::uint32 conflictColour = 0xffcc5500;

    KeysTab();
    ~KeysTab() override;

    /** The keyboard actions' default codes, indexed by action id. */
    static std::array<int, numActions> defaultCodes();

    void beginCapture (int row);
    void endCapture();
    bool onKeyCaptured (int row, const juce::KeyPress& key);
    void refreshConflicts();

    void applyTheme() override;
    void resetToDefaults() override;
    void layOut() override;

    struct KeyRow
    {
        juce::Label label;
        juce::TextButton button;
    };

    std::array<KeyRow, numActions> rows;
    juce::ComboBox shortcutsBox;
    juce::Label shortcutsLabel;
    juce::Component listContent;
    juce::Viewport viewport;

    UIController* controller = nullptr;
    int keyCodes[numActions] {};
    int captureIndex = -1;

    /** Copies keyCodes into the keyboard layer when one is set. */
    void handCodesToController() const;

    /** Shows the codes in keyCodes on every key button, toggled off. */
    void showCodes();

private:
    /** Paints the armed and conflict colours the shared look-and-feel would ignore. */
    struct KeyButtonLook;
    std::unique_ptr<KeyButtonLook> keyButtonLook;

    /** Serves a pending capture before the focused key button or the list can use the key. */
    struct CaptureKeys;
    std::unique_ptr<CaptureKeys> captureKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeysTab)
};
