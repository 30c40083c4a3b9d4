#pragma once

#include "ui/SvgIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A compact choice control: a pill showing the selected entry, an optional leading icon,
    a divider and a chevron; a click opens a menu of all entries. */
class DropdownPill : public juce::Component
{
public:
    DropdownPill (juce::StringArray items, juce::uint32 accentColour);
    ~DropdownPill() override;

    /** The down-pointing triangle after the label, for sizing a pill to its content. */
    static const juce::String& chevron();

    /** Shows the entry at index (unchecked) without calling onChange. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** A leading icon authored in black; iconSize not above 0 means height − 8. */
    void setIcon (const juce::String& svgText, float iconSize);

    const juce::StringArray& getItems() const noexcept { return items; }
    bool hasIcon() const noexcept { return icon.isValid(); }
    float getIconSize() const noexcept { return iconSize; }

    /** The menu's result handler: records the close time and applies a picked entry. */
    void onMenuResult (int result);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Called with the new index after the user picked an entry. */
    std::function<void (int)> onChange;

    /** Colour of the label, chevron, icon and divider; read at every paint. */
    juce::uint32 accent;

    int selectedIndex = 0;

private:
    juce::StringArray items;
    juce::uint32 lastCloseTime = 0;
    float iconSize = 0.0f;
    SvgIcon icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownPill)
};
