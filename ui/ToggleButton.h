#pragma once

#include "ui/SvgIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <type_traits>

/** The program's switch: transparent until hovered, showing an icon, a label, or a leading
    icon and a label. A split button gives the leading icon its own click zone and callback. */
class ToggleButton : public juce::Button
{
public:
    /** Callback for a modified click; takes either no arguments or the modifier keys. */
    class ModifierClickCallback
    {
    public:
        ModifierClickCallback() = default;

        template <typename Fn,
                  typename = std::enable_if_t<! std::is_same_v<std::decay_t<Fn>, ModifierClickCallback>>>
        ModifierClickCallback& operator= (Fn&& fn)
        {
            if constexpr (std::is_same_v<std::decay_t<Fn>, std::nullptr_t>)
                callback = nullptr;
            else if constexpr (std::is_invocable_v<Fn&, const juce::ModifierKeys&>)
                callback = std::forward<Fn> (fn);
            else
                callback = [f = std::function<void()> (std::forward<Fn> (fn))] (const juce::ModifierKeys&)
                           {
                               if (f)
                                   f();
                           };
            return *this;
        }

        explicit operator bool() const noexcept { return static_cast<bool> (callback); }
        void operator() (const juce::ModifierKeys& mods) const { callback (mods); }

    private:
        std::function<void (const juce::ModifierKeys&)> callback;
    };

    ToggleButton (const juce::String& name, juce::uint32 accentColour, float fontHeight);
    ~ToggleButton() override;

    /** The main icon; while set the button shows only this icon. */
    void setIcon (const juce::String& svgText);

    /** The leading icon shown before the label, in a square of iconSize (not above 0: derived from the height). */
    void setDropdownIcon (const juce::String& svgText, float iconSize);

    /** The leading icon shown instead while the lit look is off; empty text removes it. */
    void setDropdownOffIcon (const juce::String& svgText);

    int getIdealWidth() const;

    /** Width of the leading-icon click zone, or -1 without one. */
    float getZoneWidth() const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onToggle;
    std::function<void()> onDropdownClick;
    ModifierClickCallback onModifierClick;
    int pressX = 0;

    /** Colour of the icons while lit; read at every paint. */
    juce::uint32 accent;

    float dropdownIconSize = 0.0f;
    bool splitClick = false;
    bool hasDropdownZone = false;
    bool useLitState = false;
    bool framed = false;
    bool lit = false;
    int hoverZone = -1;

    // The same switches under the names the bars use.
    bool& customClickHandling = splitClick;
    bool& showsSecondaryState = useLitState;
    bool& secondaryState = lit;

protected:
    using juce::Button::clicked;
    void clicked (const juce::ModifierKeys&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool isLitLook() const noexcept;
    void updateHoverZone (float x);

    float fontHeight;
    SvgIcon icon;
    SvgIcon dropdownIcon;
    SvgIcon dropdownOffIcon;

    // Only a mouse press decides the zone; keyboard and accessibility clicks never do.
    bool mousePressPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButton)
};
