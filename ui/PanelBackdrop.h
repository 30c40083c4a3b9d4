#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** An invisible layer behind an overlay that reports a click outside it. */
class PanelBackdrop : public juce::Component
{
public:
    PanelBackdrop() = default;
    ~PanelBackdrop() override;

    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelBackdrop)
};

std::unique_ptr<PanelBackdrop> makePanelBackdrop();
