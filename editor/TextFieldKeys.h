#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The keys of a text field in the editor, whatever kind of field it is: a slider's number
    box or another label that edits in place, the colour picker's hex box, a plain text box.
    While one edits, every key is its own: Return and Tab take what was typed, Escape puts
    back what was there, Tab and Shift+Tab go on to the next and previous field of the same
    panel. A field left by a key hands the keyboard back to the editor, so that the next key
    (a second Escape) reaches it. */
namespace TextFieldKeys
{
    /** Whether a text field of the editor has the keyboard: a text box in it has the focus,
        or one of its labels edits in place. */
    bool anyEditing (const juce::Component& editor);

    /** A key for the focused text box, before the box sees it; true when used here. Keys
        that are text go on to the box. `textOnEntry` is what the box held when it took the
        focus, which Escape puts back in a box that applies its text as it is typed. */
    bool keyPressed (juce::TextEditor& box, const juce::KeyPress& key, juce::Component& editor,
                     const juce::String& textOnEntry);

    /** The fields that can edit in the panel around a field (the nearest focus container or
        modal box holding it, else its window), in reading order: rows from the top, each row
        from the left. */
    juce::Array<juce::Component*> fieldsAround (juce::Component& field);

    /** The field a text box edits for: the label that shows it, or the box itself. */
    juce::Component& fieldOf (juce::TextEditor& box);
}
