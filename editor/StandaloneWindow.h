#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Finishes the standalone program's window once the window has placed itself: the native
    title bar, the content's size kept, and the whole window on the display it opened on. */
class StandaloneWindow : private juce::ComponentListener
{
public:
    StandaloneWindow() = default;
    ~StandaloneWindow() override;

    /** Takes on the editor's top-level component when it is the program's window. */
    void attach (juce::Component* topLevel);

private:
    void useNativeTitleBar();
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fitOnDisplay (juce::Rectangle<int> wanted);

    juce::Component::SafePointer<juce::DocumentWindow> window;
    juce::Rectangle<int> placed;
    bool frameKnown = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneWindow)
    JUCE_DECLARE_NON_COPYABLE (StandaloneWindow)
};
