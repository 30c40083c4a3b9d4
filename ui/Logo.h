#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The brand mark: five rounded bars, a separator and the product name. A click on the
    first letter calls the owner; a click elsewhere starts or stops the bars' wobble.
    Scales with its height; design height 60, design width 220. */
class Logo : public juce::Component,
             private juce::Timer
{
public:
    Logo();
    ~Logo() override;

    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    bool isAnimating() const noexcept { return animating; }
    float getPhase() const noexcept { return phase; }
    juce::Rectangle<float> getLetterArea() const noexcept { return letterArea; }

    std::function<void()> onLetterClicked;
    std::function<void (bool)> onAnimationToggled;

private:
    bool animating = false;
    float phase = 0.0f;
    juce::Rectangle<float> letterArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Logo)
};
