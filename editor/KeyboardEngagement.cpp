#include "editor/KeyboardEngagement.h"

KeyboardEngagement::KeyboardEngagement (juce::Component& editorToWatch, juce::AudioProcessor::WrapperType wrapperType)
    : editor (editorToWatch),
      required (isRequiredFor (wrapperType))
{
    editor.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardEngagement::~KeyboardEngagement()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeMouseListener (this);
}

namespace
{
    bool isTemporaryWindow (const juce::Component& component)
    {
        const auto* peer = component.getPeer();
        return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0;
    }

    /** Pop-up menus, call-out boxes: every window on this desktop belongs to this program. */
    bool anyTemporaryWindowShowing()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing() && isTemporaryWindow (*window))
                return true;

        return false;
    }
}

bool KeyboardEngagement::isRequiredFor (juce::AudioProcessor::WrapperType wrapperType) noexcept
{
    return wrapperType != juce::AudioProcessor::wrapperType_Undefined
        && wrapperType != juce::AudioProcessor::wrapperType_Standalone;
}

void KeyboardEngagement::mouseDown (const juce::MouseEvent&)
{
    engaged = true;
}

void KeyboardEngagement::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
    {
        // Nothing focused while the editor's window still holds the system focus (a focused
        // child went away), or while a pop-up menu maps or unmaps (X11 then reports the window
        // losing and regaining the focus; the menu itself never takes it): not the user leaving.
        const auto* peer = editor.getPeer();
        const auto windowStillFocused = peer != nullptr && peer->isFocused();

        if (! windowStillFocused && ! anyTemporaryWindowShowing())
            engaged = false;

        return;
    }

    if (focused == &editor || editor.isParentOf (focused) || isTemporaryWindow (*focused))
        return;

    engaged = false;
}
