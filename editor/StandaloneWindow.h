#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Finishes the standalone program's window once the window has placed itself: the native
    title bar, the content's size kept, the whole window (frame and all) on the display it
    opened on, and the editor's resize limits on the native window, so that a window manager
    keeps to them too. */
class StandaloneWindow : private juce::ComponentListener,
                         private juce::Timer
{
public:
    StandaloneWindow() = default;
    ~StandaloneWindow() override;

    /** Takes on the editor's top-level component when it is the program's window.
        `fitToDisplay` runs once the window knows the display it is on, before it is placed
        there, and again when it learns its frame: the editor may then take another size. */
    void attach (juce::Component* topLevel, juce::AudioProcessorEditor& editor, std::function<void()> fitToDisplay);

    /** Gives the editor, whose limits have just changed, a new size through the window: the
        window takes the new limits first, then the size, moved where the whole window (frame
        and all) stays on its display. False when the editor is not in the program's window,
        or the window is placing itself and will do so afterwards: the editor then resizes
        itself, and the window follows. */
    bool resizeEditor (juce::Point<int> size);

private:
    void useNativeTitleBar();
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    void learnFrame();
    juce::Rectangle<int> withinDisplay (juce::Rectangle<int> wanted) const;
    void moveTo (juce::Rectangle<int> bounds);
    void updateSizeLimits();
    bool isBelowItsMinimum() const;

    juce::Component::SafePointer<juce::DocumentWindow> window;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    std::function<void()> fitToDisplay;

    bool frameSeen = false, movingItself = false;
    juce::Rectangle<int> asked;   // what the program last asked of its window
    int framePolls = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneWindow)
    JUCE_DECLARE_NON_COPYABLE (StandaloneWindow)
};
