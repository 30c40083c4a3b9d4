/*
 * Routes keys to the editor's shortcuts by adding itself as a key listener on two things: the
 * component inside the editor that holds the focus, and the editor's top-level window. Desktop
 * focus reports and the editor's own calls drive `follow`, which moves the listener from one
 * component to the next. `keyPressed` then decides in order: a key heard on the window, a text
 * field's key, a key suppressed while a modal component is up, or a key for the shortcuts.
 */
#include "editor/FocusKeyRelay.h"

#include "editor/TextFieldKeys.h"

FocusKeyRelay::FocusKeyRelay (juce::Component& editorToServe, std::function<bool (const juce::KeyPress&)> shortcutsToRun)
    : editor (editorToServe),
      shortcuts (std::move (shortcutsToRun))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusKeyRelay::~FocusKeyRelay()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Detaching here takes the listener off the followed component before this object is gone.
    follow (nullptr);
    if (auto* w = window.getComponent())
        w->removeKeyListener (this);
}

void FocusKeyRelay::watchWindow()
{
    auto* top = editor.getTopLevelComponent();
    if (top == window.getComponent())
        return;

    if (auto* previous = window.getComponent())
        previous->removeKeyListener (this);
    window = nullptr;

    // When the editor is itself the top-level component, no window is watched, since its keys
    // reach it directly.
    if (top != &editor)
    {
        top->addKeyListener (this);
        window = top;
    }
}

void FocusKeyRelay::follow (juce::Component* focused)
{
    if (focused == listenedTo.getComponent())
        return;

    if (auto* previous = listenedTo.getComponent())
        previous->removeKeyListener (this);
    listenedTo = nullptr;

    // The editor hears its own keys.
    if (focused == nullptr || ! editor.isParentOf (focused))
        return;

    // The field's text as the focus arrives, handed to TextFieldKeys with each key.
    if (auto* box = dynamic_cast<juce::TextEditor*> (focused))
        textOnEntry = box->getText();

    // Added last, so heard before the component's other listeners.
    focused->addKeyListener (this);
    listenedTo = focused;
}

bool FocusKeyRelay::textFieldKey (const juce::KeyPress& key)
{
    auto* box = dynamic_cast<juce::TextEditor*> (listenedTo.getComponent());
    return box != nullptr && TextFieldKeys::keyPressed (*box, key, editor, textOnEntry);
}

void FocusKeyRelay::globalFocusChanged (juce::Component* focused)
{
    follow (focused);
}

bool FocusKeyRelay::keyPressed (const juce::KeyPress& key, juce::Component* heardOn)
{
    // The window hears keys that something inside it left too: only those sent to the
    // window itself are the editor's.
    if (heardOn != nullptr && heardOn == window.getComponent())
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // A key that reaches the window while one of its children holds the focus is left alone,
        // because that child already passed it up.
        return (focused == nullptr || focused == heardOn) && shortcuts != nullptr && shortcuts (key);
    }

    if (dynamic_cast<juce::TextEditor*> (listenedTo.getComponent()) != nullptr)
        return textFieldKey (key);

    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return false;

    return shortcuts != nullptr && shortcuts (key);
}
