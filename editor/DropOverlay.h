#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The veil shown while a supported audio file is dragged over the editor. It lets every
    mouse event through, so the drag keeps reaching the editor underneath. */
class DropOverlay : public juce::Component
{
public:
    DropOverlay();
    ~DropOverlay() override;

    void paint (juce::Graphics& g) override;

    juce::String message { "Drop to load as reference" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropOverlay)
};
