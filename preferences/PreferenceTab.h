#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** One page of the preferences window: controls laid out on rounded section cards, and the
    three requests the window makes of every page. */
class PreferenceTab : public juce::Component
{
public:
    PreferenceTab() = default;
    ~PreferenceTab() override = default;

    /** Re-read fonts and palette colours into the page's labels and controls. */
    virtual void applyTheme() {}

    /** Go back to the values captured when the window opened, applying them as an edit would. */
    virtual void revert() {}

    /** Go to the factory defaults; keys the page stores itself are stored at once. */
    virtual void resetToDefaults() {}

    void paint (juce::Graphics&) override;

    /** Lays the page out again and repaints it when its cards changed: a page whose cards
        follow its content (more lines, fewer) keeps its size, so nothing else would repaint
        them, and the window would go on showing the old ones. */
    void resized() final;

    /** The page's layout: its cards (addSection) and the controls on them. */
    virtual void layOut() {}

    /** Cuts a card of contentHeight + 16 (at most what is left) off the top of area and
        records it; returns the card's inner rectangle, 8 px inside. */
    juce::Rectangle<int> addSection (juce::Rectangle<int>& area, int contentHeight);

    /** Records a card laid out by the page itself; returns its inner rectangle. */
    juce::Rectangle<int> addSection (juce::Rectangle<int> card);

    /** The selectors' shared look: text and arrow in `text`, no outline. */
    static void styleComboBox (juce::ComboBox& combo, juce::Colour text, juce::Colour background);

    /** The cards in the page's coordinates, in the order they were added; cleared before
        each layOut() so the cards always match the current layout. */
    std::vector<juce::Rectangle<int>> sections;

    /** Fill of a card: the border colour at alpha 0x38. */
    static juce::Colour cardFill();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferenceTab)
};
