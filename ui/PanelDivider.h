#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A draggable one-pixel vertical rule that reports horizontal drag distances. */
class PanelDivider : public juce::Component
{
public:
    PanelDivider() = default;
    ~PanelDivider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    /** A drag begins; the onDrag reports that follow add up to its distance so far. */
    std::function<void()> onDragStart;

    /** Distance moved since the last report, in logical units, positive to the left. */
    std::function<void (float)> onDrag;

private:
    static float pointerX (const juce::MouseEvent&);

    float lastX = 0.0f;
    bool hovered = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDivider)
};
