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
        engaged = false;
        return;
    }

    if (focused == &editor || editor.isParentOf (focused))
        return;

    if (auto* peer = focused->getPeer())
        if ((peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
            return;

    engaged = false;
}
