#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Inside a plug-in host the editor's shortcuts would steal the host's keys, so they only
    work while the user is working in the editor: from a mouse press anywhere on it until
    the keyboard focus moves to something outside it that is not a temporary window (a
    pop-up menu or call-out box opened from it), or to nothing while the editor's window has
    lost the system focus and no such temporary window shows. The standalone program needs
    no click. */
class KeyboardEngagement : private juce::MouseListener,
                           private juce::FocusChangeListener
{
public:
    KeyboardEngagement (juce::Component& editor, juce::AudioProcessor::WrapperType wrapperType);
    ~KeyboardEngagement() override;

    /** Engagement is needed unless the wrapper is the standalone program or unknown. */
    static bool isRequiredFor (juce::AudioProcessor::WrapperType wrapperType) noexcept;

    bool isRequired() const noexcept { return required; }
    bool isEngaged() const noexcept  { return engaged; }

    /** The gate of the editor's key handlers. */
    bool allowsKeys() const noexcept { return ! required || engaged; }

private:
    juce::Component& editor;
    const bool required;
    bool engaged = false;

    void mouseDown (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;

    JUCE_DECLARE_NON_COPYABLE (KeyboardEngagement)
};
