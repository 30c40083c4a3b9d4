/*
 * Paints a rounded patch of the current colour with an optional label and opens a colour selector
 * in a call-out box on a click. The swatch listens to the newest selector it opened and copies
 * each colour the selector reports into colour, then calls onChange and repaints. openSelector
 * remembers that selector so an older one can be detached and the destructor can stop listening.
 */
#include "preferences/ColourSwatch.h"

#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>

ColourSwatch::~ColourSwatch()
{
    // Detaches from a selector that may still be open, so it no longer reports to this swatch once
    // the swatch is gone.
    if (openSelector != nullptr)
        openSelector->removeChangeListener (this);
}

void ColourSwatch::paint (juce::Graphics& g)
{
    // The swatch is inset 1 px and clamped at zero size, so a tiny component draws nothing
    // negative.
    const juce::Rectangle<float> area (1.0f, 1.0f,
                                       std::max (0.0f, (float) getWidth() - 2.0f),
                                       std::max (0.0f, (float) getHeight() - 2.0f));
    g.setColour (colour);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colour (Theme::text70));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    if (label.isNotEmpty())
    {
        g.setFont (Typography::scaledBoldMonoFont (14.0f));
        // A contrasting colour keeps the label readable on any swatch colour.
        g.setColour (colour.contrasting (0.8f));
        g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
    }
}

void ColourSwatch::mouseDown (const juce::MouseEvent&)
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                              | juce::ColourSelector::showSliders
                                                              | juce::ColourSelector::showColourspace,
                                                            4, 7);
    // Set before listening, so opening reports nothing.
    selector->setCurrentColour (colour.withAlpha ((juce::uint8) 255));
    selector->setSize (200, 260);
    selector->addChangeListener (this);

    // Only the newest selector reports; an earlier one still open is detached here.
    if (openSelector != nullptr)
        openSelector->removeChangeListener (this);
    openSelector = selector.get();

    // Inside the editor the box lives in its content root, so it scales with the interface.
    juce::Component* parent = nullptr;
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (c->getComponentID() == contentRootId)
        {
            parent = c;
            break;
        }
    }

    // When a content root is found, the target is converted into its coordinates; otherwise the
    // box is placed in screen coordinates with no parent.
    const auto target = parent != nullptr ? parent->getLocalArea (getParentComponent(), getBounds())
                                          : getScreenBounds();

    // The call-out box takes ownership of the selector, while openSelector keeps only a raw
    // pointer to it.
    juce::CallOutBox::launchAsynchronously (std::move (selector), target, parent);
}

void ColourSwatch::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Broadcasters other than a colour selector are ignored.
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;

    colour = selector->getCurrentColour();

    if (onChange)
        onChange (colour);

    repaint();
}
