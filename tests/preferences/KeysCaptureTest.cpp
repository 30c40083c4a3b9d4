#include "PreferencesFixture.h"

#include "editor/UIController.h"
#include "ui/SettingsAccessors.h"

namespace
{
    struct KeysCaptureTest : PreferencesFixture
    {
        UIController controller;
        int snapshots = 0, fullscreens = 0;

        KeysCaptureTest()
        {
            UIController::Callbacks callbacks;
            callbacks.snapshot = [this] { ++snapshots; };
            callbacks.toggleFullscreen = [this] { ++fullscreens; };
            controller.setCallbacks (std::move (callbacks));
        }

        static void click (juce::Button& button)
        {
            uitest::clickAndWait (button);
        }
    };
}

// Arming a row and pressing a key through the keyboard layer, as the editor hands key presses on.
TEST_F (KeysCaptureTest, CaptureStoresTheFoldedKeyAndSaveHandsItOver)
{
    auto panel = makePanel();
    panel->setUIController (&controller);
    panel->loadKeyBindings();
    auto& keys = panel->keysTab;
    auto& snapshotRow = keys.rows[17];

    click (snapshotRow.button);
    EXPECT_EQ (keys.captureIndex, 17);
    EXPECT_TRUE (snapshotRow.button.getToggleState());
    EXPECT_EQ (snapshotRow.button.getButtonText(), "?");
    ASSERT_TRUE (controller.keyCapture);

    // The captured key triggers nothing.
    EXPECT_TRUE (controller.handleKeyPress (juce::KeyPress ('w')));
    EXPECT_EQ (fullscreens, 0);
    EXPECT_EQ (keys.keyCodes[17], 'W');
    EXPECT_EQ (snapshotRow.button.getButtonText(), "W");
    EXPECT_FALSE (snapshotRow.button.getToggleState());
    EXPECT_FALSE (controller.keyCapture);

    // W now sits on Fullscreen and Snapshot: both orange; moving Snapshot to 'k' clears both.
    const auto orange = juce::Colour (KeysTab::conflictColour);
    EXPECT_EQ (snapshotRow.button.findColour (juce::TextButton::buttonColourId), orange);
    EXPECT_EQ (keys.rows[11].button.findColour (juce::TextButton::buttonColourId), orange);
    click (snapshotRow.button);
    controller.handleKeyPress (juce::KeyPress ('k'));
    EXPECT_EQ (keys.keyCodes[17], 'K');
    EXPECT_NE (snapshotRow.button.findColour (juce::TextButton::buttonColourId), orange);
    EXPECT_NE (keys.rows[11].button.findColour (juce::TextButton::buttonColourId), orange);

    // Escape keeps the code; a click on a second row re-arms there and restores the first.
    click (snapshotRow.button);
    controller.handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (keys.keyCodes[17], 'K');
    EXPECT_EQ (snapshotRow.button.getButtonText(), "K");
    click (snapshotRow.button);
    click (keys.rows[3].button);
    EXPECT_EQ (keys.captureIndex, 3);
    EXPECT_EQ (snapshotRow.button.getButtonText(), "K");
    EXPECT_EQ (keys.rows[3].button.getButtonText(), "?");

    // Save ends the capture, stores the codes and hands them to the keyboard layer.
    click (panel->saveButton);
    EXPECT_FALSE (controller.keyCapture);
    EXPECT_EQ (keys.rows[3].button.getButtonText(), "G");
    EXPECT_EQ (controller.keyCodes[17], 'K');
    EXPECT_EQ (stored ("keyRemap_17"), juce::String ('K'));

    EXPECT_TRUE (controller.handleKeyPress (juce::KeyPress ('k')));
    EXPECT_EQ (snapshots, 1);
}

TEST_F (KeysCaptureTest, CancelDropsEditedCodesAndResetPutsDefaultsInForce)
{
    controller.keyCodes[4] = 'Q';
    auto panel = makePanel();
    panel->setUIController (&controller);
    panel->loadKeyBindings();
    EXPECT_EQ (panel->keysTab.rows[4].button.getButtonText(), "Q");

    // Reset with a row armed: labels show defaults, the capture stays armed.
    KeysCaptureTest::click (panel->keysTab.rows[0].button);
    KeysCaptureTest::click (panel->resetButton);
    EXPECT_EQ (controller.keyCodes[4], 'Z');
    EXPECT_TRUE (controller.keyCapture);
    controller.handleKeyPress (juce::KeyPress ('y'));
    EXPECT_EQ (panel->keysTab.keyCodes[0], 'Y');

    KeysCaptureTest::click (panel->cancelButton);
    EXPECT_EQ (controller.keyCodes[0], '1');
    EXPECT_FALSE (controller.keyCapture);
}

TEST_F (KeysCaptureTest, ClosingTheWindowNeverLeavesACaptureBehind)
{
    auto panel = makePanel();
    panel->setUIController (&controller);
    KeysCaptureTest::click (panel->keysTab.rows[5].button);
    ASSERT_TRUE (controller.keyCapture);
    panel.reset();
    EXPECT_FALSE (controller.keyCapture);
}
