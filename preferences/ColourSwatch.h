#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/** A colour chip; a click opens a colour selector in a call-out box beside it, and every
    change made there goes at once into the chip and to onChange. */
class ColourSwatch : public juce::Component,
                     public juce::ChangeListener
{
public:
    ColourSwatch() = default;
    ~ColourSwatch() override;

    /** The colour shown; owners assign it and repaint. */
    juce::Colour colour;
    juce::String label;
    std::function<void (juce::Colour)> onChange;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    static constexpr const char* contentRootId = "tessaron.contentRoot";

private:
    // The box outlives a swatch deleted while it is open; the selector must then stop reporting.
    juce::Component::SafePointer<juce::ColourSelector> openSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourSwatch)
};
