/*
 * Builds and lays out the about overlay. The constructor loads an optional logo, creates five
 * centred labels from a fixed row table, and sets up the site link and the Close button. paint
 * draws the title, logo and divider behind those children. The Close button and the keys accepted
 * by closesOn, through keyPressed, only call onClose, so the owner decides what closing does.
 * resized must run before the divider shows, because paint fills the rectangle that resized
 * computes.
 */
#include "editor/AboutPanel.h"

#include "editor/WebPages.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <BinaryData.h>

namespace
{
    // Every text size in the panel goes through Theme::textScale, so at a text scale of 1.3 a 14
    // px row is drawn at 18.2 px, while the row heights set in resized stay fixed.
    juce::Font scaledFont (float height, bool bold = false)
    {
        auto font = Typography::monoFont (height * Theme::textScale);
        return bold ? font.boldened() : font;
    }
}

AboutPanel::AboutPanel (const juce::String& versionText, const juce::String& siteUrl)
    : closeButton ("Close", Theme::mutedText, 14.0f)
{
    int size = 0;
    // Any step of the logo load can fail: no resource, a zero size, bad XML or an unusable SVG.
    // Each failure leaves logoDrawable null, so paint skips the logo and hasLogo reports false.
    // White in the drawing is recoloured to the accent green.
    if (const auto* svg = BinaryData::getNamedResource ("logoicon_svg", size); svg != nullptr && size > 0)
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (svg, size)))
            if ((logoDrawable = juce::Drawable::createFromSVG (*xml)))
                logoDrawable->replaceColour (juce::Colours::white, juce::Colour (Theme::accentGreen));

    struct Row { juce::String text; float height; bool bold; juce::uint32 colour; };
    const Row rows[] { { "Tessaron", 20.0f, true, Theme::brightText },
                       { "Spectrum Analyzer", 14.0f, false, Theme::text },
                       { versionText, 12.0f, false, Theme::dimText },
                       { "Made by OrvelAudio", 12.0f, false, Theme::dimText },
                       { "Font: JetBrains Mono, Apache License 2.0", 12.0f, false, Theme::dimText } };

    // labels and rows both hold five entries, so each label takes the row at its own index. The
    // labels ignore the mouse so clicks fall through to the panel.
    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), rows[i].text);
        label->setFont (scaledFont (rows[i].height, rows[i].bold));
        label->setColour (juce::Label::textColourId, juce::Colour (rows[i].colour));
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
        labels[i] = std::move (label);
    }

    const auto host = WebPages::hostOf (siteUrl);
    link.setButtonText (host);
    link.setFont (scaledFont (14.0f), false, juce::Justification::centred);
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colour (Theme::interactiveBlue));
    // The page opens through the launcher: the framework's own opener goes through a shell.
    siteAddress = host.isNotEmpty() ? siteUrl : juce::String();
    link.setTooltip (siteAddress);
    link.onClick = [this] { launcher.openWebPage (siteAddress); };
    addChildComponent (link);
    link.setVisible (host.isNotEmpty());

    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    setOpaque (true);
    setWantsKeyboardFocus (true);
}

AboutPanel::~AboutPanel() = default;

bool AboutPanel::closesOn (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    return (code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey)
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
}

bool AboutPanel::keyPressed (const juce::KeyPress& key)
{
    // Any other key returns false so it passes on to the parent component.
    if (! closesOn (key))
        return false;

    if (onClose)
        onClose();
    return true;
}

void AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::panelBackground));
    g.setColour (juce::Colour (Theme::accentGreen));
    g.fillRect (0, 0, getWidth(), 2);

    g.setColour (juce::Colour (Theme::brightText80));
    g.setFont (scaledFont (14.0f, true));
    // The title takes the top 30 px, or the whole height of a shorter panel, and the logo takes
    // the 60 px band just below it.
    g.drawText ("About", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 30)),
                juce::Justification::centred, true);

    if (logoDrawable != nullptr)
        logoDrawable->drawWithin (g, juce::Rectangle<float> (0.0f, 30.0f, (float) getWidth(), 60.0f),
                                  juce::RectanglePlacement::centred, 1.0f);

    g.setColour (juce::Colour (Theme::border));
    g.fillRect (dividerBounds);
}

void AboutPanel::resized()
{
    // The inset is capped at half of each side, so a panel narrower than 24 px reduces to an empty
    // area rather than an inverted one.
    auto area = getLocalBounds().reduced (juce::jmin (12, getWidth() / 2), juce::jmin (12, getHeight() / 2));
    const auto inner = area;

    // Skips the space for the title and the logo. With the 12 px inset the first label starts at y
    // 98, just below the logo band from 30 to 90.
    area.removeFromTop (18 + 60 + 8);
    labels[0]->setBounds (area.removeFromTop (28));
    labels[1]->setBounds (area.removeFromTop (20));
    labels[2]->setBounds (area.removeFromTop (18));
    area.removeFromTop (12);
    // The divider is a 1 px line inset by 20 px on each side, or by half the width on a narrow
    // panel; paint fills this rectangle.
    dividerBounds = area.removeFromTop (1).reduced (juce::jmin (20, area.getWidth() / 2), 0);
    area.removeFromTop (12);
    link.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);
    labels[3]->setBounds (area.removeFromTop (16));
    labels[4]->setBounds (area.removeFromTop (16));

    // The button is 74 by 28, centred on the bottom of the inner area. At 360 by 300 it spans y
    // 260 to 288, below the label stack, which ends at 245.
    closeButton.setBounds (inner.getCentreX() - 37, inner.getBottom() - 28, 74, 28);
}
