#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A component inside the editor that holds the keyboard focus sees each key before the
    editor does: a button a click left focused takes Return as a click, a list the arrows.
    This hands every key to the editor's shortcuts first, wherever the focus is inside the
    editor, except in a text field, which types it, and while a modal window (a dialog, a
    menu) is up, which owns the keys. Keys the shortcuts leave go on as before. */
class FocusKeyRelay : private juce::FocusChangeListener,
                      private juce::KeyListener
{
public:
    FocusKeyRelay (juce::Component& editor, std::function<bool (const juce::KeyPress&)> shortcuts);
    ~FocusKeyRelay() override;

    /** Listens on `focused` in place of the component it listened on before. The desktop's
        focus reports call it, but they come later than the change: the editor calls it too
        as a key goes down, before the key is pressed. */
    void follow (juce::Component* focused);

private:
    juce::Component& editor;
    std::function<bool (const juce::KeyPress&)> shortcuts;
    juce::Component::SafePointer<juce::Component> listenedTo;

    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    JUCE_DECLARE_NON_COPYABLE (FocusKeyRelay)
};
