#pragma once

#include "EditorFixture.h"

/** The editor on the (virtual) display, driven through its window as a user would. */
class OnScreenEditor : public EditorFixture
{
protected:
    /** Builds the processor as the given host would, opens its editor in a window, and makes
        the snapshot and browser launches record their command instead of starting it. */
    TessaronAudioProcessorEditor& openOnScreen (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        processor = std::make_unique<TessaronAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        auto& e = open();
        e.snapshotAction.launcher.start = [this] (const juce::StringArray& command)
        {
            launched.add (command.joinIntoString (" "));
            return true;
        };
        e.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        e.setVisible (true);
        e.toFront (true);
        uitest::waitFor ([&] { return e.getPeer() != nullptr && e.getPeer()->isFocused(); });
        uitest::pumpMessages (200);    // the first paint
        return e;
    }

    /** Other programs on a shared display (parallel test runs) may take the keyboard focus
        from the editor's window, which rightly ends its engagement. Tests of engagement skip
        the rest once that has happened since `watchFocus`. */
    void watchFocus()
    {
        focusWatch = std::make_unique<FocusWatch> (*editor);
    }

    bool focusWasTaken() const { return focusWatch != nullptr && focusWatch->taken; }

    void TearDown() override
    {
        focusWatch.reset();
        juce::ModifierKeys::currentModifiers = {};
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            uitest::pumpMessages (20);
        }
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr)
            editor->removeFromDesktop();
        uitest::pumpMessages (20);
        EditorFixture::TearDown();
    }

    /** One mouse event at a point of a component (its own coordinates), through the window. */
    void mouseAt (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods, juce::int64 time)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = peer->getComponent().getLocalPoint (&target, local);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    /** A left click at a point of a component, through the window. */
    void clickAt (juce::Component& target, juce::Point<float> local)
    {
        const auto time = juce::Time::currentTimeMillis() + (clicks++) * 1000;    // never a double click
        mouseAt (target, local, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), time);
        mouseAt (target, local, {}, time + 30);
        uitest::pumpMessages (50);
    }

    void clickCentre (juce::Component& target) { clickAt (target, target.getLocalBounds().getCentre().toFloat()); }

    /** A key as the window delivers it to the focused component; true when something used it. */
    bool press (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        EXPECT_NE (peer, nullptr);
        if (peer == nullptr)
            return false;
        const bool used = peer->handleKeyPress (key);
        uitest::pumpMessages (30);
        return used;
    }

    /** A letter as X11 delivers it: lower case, no modifier. */
    bool press (char letter) { return press (juce::KeyPress (letter)); }

    /** Files written into the snapshot folder under Pictures. */
    juce::Array<juce::File> snapshots() const
    {
        return home.home().getChildFile ("Pictures/Tessaron").findChildFiles (juce::File::findFiles, false, "*.png");
    }

    const juce::String& hint() const { return editor->hintBar.getHint().text; }

    juce::StringArray launched;

private:
    struct FocusWatch : juce::FocusChangeListener
    {
        explicit FocusWatch (juce::Component& c) : window (c) { juce::Desktop::getInstance().addFocusChangeListener (this); }
        ~FocusWatch() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

        void globalFocusChanged (juce::Component*) override
        {
            if (auto* peer = window.getPeer(); peer == nullptr || ! peer->isFocused())
                taken = true;
        }

        juce::Component& window;
        bool taken = false;
    };

    std::unique_ptr<FocusWatch> focusWatch;
    int clicks = 0;
};
