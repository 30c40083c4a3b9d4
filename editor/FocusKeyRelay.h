#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A component inside the editor that holds the keyboard focus sees each key before the
    editor does: a button a click left focused takes Return as a click, a list the arrows.
    This hands every key to the editor's shortcuts first, wherever the focus is inside the
    editor, except while a modal window (a dialog, a menu) is up, which owns the keys, and in
    a text field, whose keys are its own (TextFieldKeys). Keys the shortcuts leave go on as
    before. */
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

    /** Hears the keys that the editor's window gets while nothing in it has the focus (a
        field closed by a key leaves none): the window's own component would keep them from
        the editor. The editor calls it whenever it is put into another window. */
    void watchWindow();

    /** A key that a text field of the editor left to its parents (Tab, before the field was
        followed): the field's, as if it had come through the relay. */
    bool textFieldKey (const juce::KeyPress& key);

private:
    juce::Component& editor;
    std::function<bool (const juce::KeyPress&)> shortcuts;
    juce::Component::SafePointer<juce::Component> listenedTo, window;
    juce::String textOnEntry;    // of a text field listened to

    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    JUCE_DECLARE_NON_COPYABLE (FocusKeyRelay)
};
