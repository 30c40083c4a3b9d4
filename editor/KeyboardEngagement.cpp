#include "editor/KeyboardEngagement.h"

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
        // Nothing focused is the user leaving only when the editor's window has lost the
        // system focus: on X11 the window can lose it to nothing while a pop-up menu opens.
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
