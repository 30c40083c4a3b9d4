#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Reports every mouse press and release, wheel turn and pinch in any window of the
    program: pop-up menus and dialogs included, and also where a modal window blocks the
    click. The editor learns from it that a held Ctrl served a click or a wheel, which a
    component under the mouse sees but the editor does not. */
class ClickAndWheelWatch : private juce::MouseListener
{
public:
    explicit ClickAndWheelWatch (std::function<void()> onInput);
    ~ClickAndWheelWatch() override;

private:
    std::function<void()> onInput;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float) override;

    JUCE_DECLARE_NON_COPYABLE (ClickAndWheelWatch)
};
