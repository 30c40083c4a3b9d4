#include "editor/KeyboardEngagement.h"
#include "editor/UIController.h"

#include "support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** A focusable child, as the editor's buttons and pills are. */
    struct FocusableChild : juce::Component
    {
        FocusableChild() { setWantsKeyboardFocus (true); }
    };

    /** Stands in for the editor: a top-level window with nested children, whose key-state
        and modifier paths feed the controller's Ctrl tap. */
    struct FakeEditor : juce::Component
    {
        FakeEditor()
        {
            setWantsKeyboardFocus (true);
            inner.addAndMakeVisible (child);
            addAndMakeVisible (inner);
            setBounds (100, 100, 400, 300);
            inner.setBounds (20, 20, 200, 100);
            child.setBounds (10, 10, 100, 40);
        }

        bool keyStateChanged (bool isKeyDown) override
        {
            if (controller != nullptr && isKeyDown)
                controller->handleOtherInput();
            return false;
        }

        void modifierKeysChanged (const juce::ModifierKeys&) override
        {
            if (controller != nullptr)
                controller->handleModifierChange (true);
        }

        juce::Component inner;
        FocusableChild child;
        UIController* controller = nullptr;
    };

    /** A top-level window of its own (another window of the host). */
    struct OtherWindow : FocusableChild
    {
        explicit OtherWindow (int styleFlags = juce::ComponentPeer::windowAppearsOnTaskbar)
        {
            setBounds (600, 100, 200, 200);
            addToDesktop (styleFlags);
            setVisible (true);
        }
    };

    struct KeyboardEngagementTest : ::testing::Test
    {
        void SetUp() override
        {
            if (! uitest::hasDisplay())
                GTEST_SKIP() << "needs a display";

            editor = std::make_unique<FakeEditor>();
            editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            editor->setVisible (true);
            editor->toFront (true);
            uitest::waitFor ([this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); });
        }

        void TearDown() override
        {
            juce::ModifierKeys::currentModifiers = {};
            juce::PopupMenu::dismissAllActiveMenus();
            uitest::pumpMessages (50);
        }

        /** A press and release of the left button through the window, as the system sends them. */
        void clickThroughPeer (juce::Component& target)
        {
            auto* peer = target.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto pos = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
            const auto now = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos,
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, {}, 0.0f, 0.0f, now + 20);
            uitest::pumpMessages (50);
        }

        /** Focus moves and the desktop's listeners are told (they are told asynchronously). */
        static void focus (juce::Component& target)
        {
            uitest::focusAndWait (target);
        }

        /** Visible temporary windows on the desktop (pop-up menus, call-out boxes). */
        static int temporaryWindows()
        {
            int count = 0;
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c->isVisible() && c->getPeer() != nullptr
                                                        && (c->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
                    ++count;

            return count;
        }

        std::unique_ptr<FakeEditor> editor;
    };
}

TEST_F (KeyboardEngagementTest, RequiredOnlyInsideAHost)
{
    using W = juce::AudioProcessor::WrapperType;
    const std::pair<W, bool> cases[] = {
        { juce::AudioProcessor::wrapperType_Undefined, false },
        { juce::AudioProcessor::wrapperType_Standalone, false },
        { juce::AudioProcessor::wrapperType_VST3, true },
        { juce::AudioProcessor::wrapperType_VST, true },
        { juce::AudioProcessor::wrapperType_AudioUnit, true },
    };

    for (const auto& [type, required] : cases)
    {
        KeyboardEngagement engagement (*editor, type);
        EXPECT_EQ (engagement.isRequired(), required) << type;
        EXPECT_FALSE (engagement.isEngaged());
        EXPECT_EQ (engagement.allowsKeys(), ! required) << type;
    }
}

TEST_F (KeyboardEngagementTest, MouseDownThroughTheWindowEngages)
{
    KeyboardEngagement engagement (*editor, juce::AudioProcessor::wrapperType_VST3);

    // Calling the handler directly bypasses the mouse listeners, as a test shortcut would.
    editor->child.mouseDown (uitest::mouseEvent (editor->child, { 5.0f, 5.0f }));
    EXPECT_FALSE (engagement.allowsKeys());

    // A press on a nested child, delivered by the window, engages.
    clickThroughPeer (editor->child);
    EXPECT_TRUE (engagement.isEngaged());
    EXPECT_TRUE (engagement.allowsKeys());

    // Focus moving inside the editor keeps it.
    focus (editor->child);
    EXPECT_TRUE (engagement.isEngaged());
    focus (*editor);
    EXPECT_TRUE (engagement.isEngaged());
}

TEST_F (KeyboardEngagementTest, TemporaryWindowsKeepItAndOtherWindowsEndIt)
{
    KeyboardEngagement engagement (*editor, juce::AudioProcessor::wrapperType_VST3);
    clickThroughPeer (editor->child);
    focus (editor->child);
    ASSERT_TRUE (engagement.isEngaged());

    // A pop-up menu opened from the editor keeps it while it is open.
    juce::PopupMenu menu;
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor->child));
    uitest::waitFor ([] { return temporaryWindows() > 0; });
    ASSERT_GT (temporaryWindows(), 0);
    uitest::pumpMessages (100);
    EXPECT_TRUE (engagement.isEngaged());
    juce::PopupMenu::dismissAllActiveMenus();
    uitest::pumpMessages (100);

    // Without a window manager the display sometimes leaves the focus nowhere once the menu
    // has gone; no key reaches the editor then anyway. While the window holds the focus the
    // engagement must still be there.
    if (editor->getPeer()->isFocused())
    {
        EXPECT_TRUE (engagement.isEngaged());
    }

    clickThroughPeer (editor->child);
    focus (editor->child);
    ASSERT_TRUE (engagement.isEngaged());

    // A temporary window that takes the focus (a call-out box's content, say).
    {
        OtherWindow popup (juce::ComponentPeer::windowIsTemporary);
        focus (popup);
        ASSERT_TRUE (popup.hasKeyboardFocus (false)) << "the display did not give the focus";
        EXPECT_TRUE (engagement.isEngaged());
    }

    // Focus on another top-level window ends it.
    {
        OtherWindow hostWindow;
        focus (hostWindow);
        ASSERT_TRUE (hostWindow.hasKeyboardFocus (false));
        EXPECT_FALSE (engagement.isEngaged());
        EXPECT_FALSE (engagement.allowsKeys());
    }

    // Nothing focused while the window keeps the system focus: the user is still in the editor.
    clickThroughPeer (editor->child);
    focus (editor->child);
    ASSERT_TRUE (engagement.isEngaged());
    uitest::FocusReport report;
    juce::Component::unfocusAllComponents();
    uitest::waitFor ([&] { return report.count > 0 && report.last == nullptr; });
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    ASSERT_TRUE (editor->getPeer()->isFocused());
    EXPECT_TRUE (engagement.isEngaged());

    // Nothing focused because the window lost the focus (here: it was hidden) ends it.
    focus (editor->child);
    editor->setVisible (false);
    uitest::waitFor ([&] { return ! engagement.isEngaged(); });
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_FALSE (engagement.isEngaged());

    // The standalone program is never gated, whatever the focus does.
    KeyboardEngagement standalone (*editor, juce::AudioProcessor::wrapperType_Standalone);
    OtherWindow hostWindow;
    focus (hostWindow);
    EXPECT_TRUE (standalone.allowsKeys());
}

TEST_F (KeyboardEngagementTest, LoneCtrlThroughTheWindowTogglesListeningOnce)
{
    UIController controller;
    int toggles = 0;
    bool listening = false, available = true;

    UIController::Callbacks callbacks;
    callbacks.isReferenceAvailable = [&] { return available; };
    callbacks.getPillState = [&] { UIController::PillState s; s.listening = listening; return s; };
    callbacks.listen = [&] (bool on) { listening = on; ++toggles; };
    controller.setCallbacks (std::move (callbacks));
    editor->controller = &controller;

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    auto modifiers = [&] (int flags)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
        peer->handleModifierKeysChange();
    };

    // X11 reports a lone Ctrl only as a modifier change; the tap acts at its release.
    modifiers (juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (toggles, 0);
    modifiers (0);
    EXPECT_EQ (toggles, 1);
    EXPECT_TRUE (listening);

    // The same press seen again, then a key going down while it is held: Ctrl was a modifier.
    modifiers (juce::ModifierKeys::ctrlModifier);
    modifiers (juce::ModifierKeys::ctrlModifier);
    peer->handleKeyUpOrDown (true);
    modifiers (0);
    EXPECT_EQ (toggles, 1);

    modifiers (juce::ModifierKeys::ctrlModifier);
    modifiers (0);
    EXPECT_EQ (toggles, 2);
    EXPECT_FALSE (listening);

    // No reference: nothing happens.
    available = false;
    modifiers (juce::ModifierKeys::ctrlModifier);
    modifiers (0);
    EXPECT_EQ (toggles, 2);
    editor->controller = nullptr;
}
