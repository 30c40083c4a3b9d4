/*
 * Draws the bar along the bottom of the editor: one hint line, with the gesture in bold and the
 * text dimmed, plus five analysis dropdowns at the right, each with a short label on its left.
 * bindAnalysisPills links the dropdowns to an IFftSettings; each change writes the setting and
 * then runs the caller's afterChange. Hovering a dropdown pushes its own hint into the
 * HintManager. setHint only repaints when the content really changes.
 */
#include "editor/HintBar.h"

#include "editor/PillTables.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>

namespace
{
    // Each group is 116 px: a 12 px divider, a 28 px label, 8 px of gap, the 64 px pill and a 4 px
    // margin.
    constexpr int pillWidth = 64;
    constexpr int pillHeight = 20;
    constexpr int groupWidth = 116;
    constexpr float hintFontHeight = 12.0f;

    // Labels follow the order of pills(): FFT size, overlap, decay, slope and smoothing.
    const char* const labels[] = { "FFT", "OVL", "DCY", "SLP", "SMT" };
}

HintBar::HintBar()
    : fftPill (fftSizeItems, Theme::mutedText),
      overlapPill (overlapItems, Theme::mutedText),
      decayPill (decayItems, Theme::mutedText),
      slopePill (slopeItems, Theme::mutedText),
      smoothingPill (smoothingItems, Theme::mutedText)
{
    // Dividers and the bar itself let clicks through; only the pills take them.
    for (auto& d : dividers)
        d.setInterceptsMouseClicks (false, false);

    setInterceptsMouseClicks (false, true);

    for (auto* pill : pills())
    {
        pill->accent = Theme::interactiveBlue;
        pill->repaint();
    }

    for (auto* pill : pills())
        addAndMakeVisible (pill);

    for (auto& d : dividers)
        addAndMakeVisible (d);
}

HintBar::~HintBar()
{
    hintHandle.reset();
}

std::array<DropdownPill*, 5> HintBar::pills() noexcept
{
    return { &fftPill, &overlapPill, &decayPill, &slopePill, &smoothingPill };
}

void HintBar::setHint (const HintManager::HintContent& newContent)
{
    // Identical content returns early, so setting the same hint again does not repaint.
    if (newContent.gesture == content.gesture && newContent.text == content.text)
        return;

    content = newContent;
    repaint();
}

void HintBar::setHintManager (HintManager* manager)
{
    hintManager = manager;

    // Removing first keeps the bar from listening twice when this is called again.
    for (auto* pill : pills())
    {
        pill->removeMouseListener (this);
        pill->addMouseListener (this, false);
    }
}

void HintBar::setAnalysisControlsVisible (bool visible)
{
    for (auto* pill : pills())
        pill->setVisible (visible);

    for (auto& d : dividers)
        d.setVisible (visible);

    repaint();
}

void HintBar::bindAnalysisPills (IFftSettings& s, std::function<void()> afterChange)
{
    auto* settings = &s;
    const auto save = [afterChange] { if (afterChange) afterChange(); };

    // The FFT index is the order minus the first table order, so an order two above
    // fftOrders.front() selects index 2.
    fftPill.setSelectedIndex (settings->getFftOrder() - fftOrders.front());
    fftPill.onChange = [settings, save] (int i)
    {
        settings->setFftOrder (fftOrders.front() + i);
        save();
    };

    overlapPill.setSelectedIndex (overlapFactorToIndex (settings->getOverlapFactor()));
    overlapPill.onChange = [settings, save] (int i)
    {
        // An index outside the table writes nothing, but afterChange still runs.
        if (juce::isPositiveAndBelow (i, (int) overlapFactors.size()))
            settings->setOverlapFactor (overlapFactors[(size_t) i]);
        save();
    };

    // The stored float is matched to a table entry within a tolerance of 0.001; slope uses 0.01.
    decayPill.setSelectedIndex (curveDecayToIndex (settings->getCurveDecay(), 0.001f));
    decayPill.onChange = [settings, save] (int i)
    {
        if (juce::isPositiveAndBelow (i, (int) curveDecays.size()))
            settings->setCurveDecay (curveDecays[(size_t) i]);
        save();
    };

    slopePill.setSelectedIndex (slopeDbToIndex (settings->getSlopeDb(), 0.01f));
    slopePill.onChange = [settings, save] (int i)
    {
        if (juce::isPositiveAndBelow (i, (int) slopesDb.size()))
            settings->setSlopeDb (slopesDb[(size_t) i]);
        save();
    };

    smoothingPill.setSelectedIndex (settings->getSmoothingMode());
    smoothingPill.onChange = [settings, save] (int i)
    {
        settings->setSmoothingMode (i);
        save();
    };
}

void HintBar::mouseEnter (const juce::MouseEvent& e)
{
    if (hintManager == nullptr || e.eventComponent == this)
        return;

    static const char* const texts[] = { "FFT size  |  large = fine lows",
                                         "FFT overlap  |  higher = smoother, more CPU",
                                         "Peak decay speed",
                                         "Spectrum tilt (dB/oct)",
                                         "Octave smoothing" };

    const auto all = pills();
    const auto found = std::find (all.begin(), all.end(), e.eventComponent);

    if (found == all.end())
        return;

    // The pill's position in pills() picks its text. The push uses priority 20.
    hintHandle = hintManager->push (HintManager::HintContent { "CLICK", texts[found - all.begin()] }, 20);
}

void HintBar::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this && hintManager != nullptr)
        hintHandle.reset();
}

void HintBar::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto pillY = (h - pillHeight) / 2;
    const auto all = pills();

    // Pill k sits k groups left of the right edge. With a width of 800, the smoothing... in fact
    // pill 0, FFT, spans 716 to 780, its label 684 to 712 and its divider 672 to 684. Pill 1
    // starts at 600.
    for (int k = 0; k < 5; ++k)
    {
        const auto offset = k * groupWidth;
        all[(size_t) k]->setBounds (w - 84 - offset, pillY, pillWidth, pillHeight);
        labelAreas[(size_t) k] = { w - 116 - offset, 0, 28, h };

        if (k < 4)
            dividers[(size_t) k].setBounds (w - 128 - offset, 0, 12, h);
    }

    // Divider k stands between pill k and pill k + 1, and shows only when both of them are
    // visible.
    for (size_t k = 0; k < dividers.size(); ++k)
        dividers[k].setVisible (all[k]->isVisible() && all[k + 1]->isVisible());

    repaint();
}

void HintBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::windowBackground).withAlpha ((juce::uint8) 0xf2));

    // The hint text ends 8 px before the label of the leftmost visible pill among smoothing, slope
    // and decay. When none of these three is visible, it may run across the full width.
    auto right = getWidth();

    if (smoothingPill.isVisible())
        right = labelAreas[4].getX() - 8;
    else if (slopePill.isVisible())
        right = labelAreas[3].getX() - 8;
    else if (decayPill.isVisible())
        right = labelAreas[2].getX() - 8;

    const auto font = Typography::monoFont (hintFontHeight * Theme::textScale);
    const auto bold = font.boldened();

    juce::AttributedString line;
    line.setJustification (juce::Justification::centredLeft);
    line.setWordWrap (juce::AttributedString::none);

    if (content.gesture.isNotEmpty())
        line.append (content.gesture + "  ", bold, juce::Colour (Theme::brightText));

    if (content.text.isNotEmpty())
        line.append (content.text, font, juce::Colour (Theme::dimText));

    // The text starts 12 px in and also stops 12 px short of that limit. It never gets a negative
    // width.
    const juce::Rectangle<float> textArea (12.0f, 0.0f, (float) std::max (0, right - 24), (float) getHeight());
    juce::TextLayout layout;
    layout.createLayout (line, textArea.getWidth(), textArea.getHeight());

    {
        // A long text stops short of the pills' labels.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (textArea.toNearestInt());
        layout.draw (g, textArea);
    }

    g.setColour (juce::Colour (Theme::dimText));
    g.setFont (bold);

    const auto all = pills();

    // Each label is drawn right-aligned in its area, and only when its pill is visible.
    for (size_t k = 0; k < all.size(); ++k)
        if (all[k]->isVisible())
            g.drawText (labels[k], labelAreas[k], juce::Justification::centredRight, true);
}
