#include "editor/FocusKeyRelay.h"

FocusKeyRelay::FocusKeyRelay (juce::Component& editorToServe, std::function<bool (const juce::KeyPress&)> shortcutsToRun)
    : editor (editorToServe),
      shortcuts (std::move (shortcutsToRun))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusKeyRelay::~FocusKeyRelay()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    follow (nullptr);
}

void FocusKeyRelay::follow (juce::Component* focused)
{
    if (focused == listenedTo.getComponent())
        return;

    if (auto* previous = listenedTo.getComponent())
        previous->removeKeyListener (this);
    listenedTo = nullptr;

    // The editor hears its own keys; a text field needs every key it can type.
    if (focused == nullptr || ! editor.isParentOf (focused) || dynamic_cast<juce::TextInputTarget*> (focused) != nullptr)
        return;

    // Added last, so heard before the component's other listeners.
    focused->addKeyListener (this);
    listenedTo = focused;
}

void FocusKeyRelay::globalFocusChanged (juce::Component* focused)
{
    follow (focused);
}

bool FocusKeyRelay::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return false;

    return shortcuts != nullptr && shortcuts (key);
}
