#pragma once

#include "editor/ExternalLauncher.h"
#include "ui/PillButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The small "About" overlay: logo, name, version, the maker's site and credits, and Close.
    Escape or Return closes it through onClose, as does the editor's backdrop. */
class AboutPanel : public juce::Component
{
public:
    /** siteUrl is the maker's home page; the link is hidden when it is empty. */
    AboutPanel (const juce::String& versionText, const juce::String& siteUrl);
    ~AboutPanel() override;

    std::function<void()> onClose;

    /** Escape or Return without Shift, Ctrl or Alt: the keys that close the panel. The editor
        asks too, so that they close it wherever the focus is. */
    static bool closesOn (const juce::KeyPress&);

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens the link; tests replace its starter. */
    ExternalLauncher launcher;

    juce::HyperlinkButton& getLink() noexcept { return link; }
    PillButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getLabel (int index) { return *labels[(size_t) index]; }
    juce::Rectangle<int> getDividerBounds() const noexcept { return dividerBounds; }
    bool hasLogo() const noexcept { return logoDrawable != nullptr; }

private:
    std::unique_ptr<juce::Drawable> logoDrawable;
    std::array<std::unique_ptr<juce::Label>, 5> labels;
    juce::HyperlinkButton link;
    juce::String siteAddress;
    PillButton closeButton;
    juce::Rectangle<int> dividerBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
