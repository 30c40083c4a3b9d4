/*
 * Shows loudness as a vertical short-term bar with a scale, a target marker and an integrated
 * pointer, beside seven readout rows and three selectable maximum cells. processNewSamples polls
 * the ILufsSource into readings, resized computes the layout, and renderContent draws from both
 * together with the target, scale range and mode set through the setters or the pills. In relative
 * mode, dragging the target label vertically changes the target and reports it through
 * onTargetChanged. Hovering pushes hints when a hintManager is set.
 */
#include "views/meters/LufsMeterPanel.h"

#include "core/NearlyEqual.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/ViewRenderHelpers.h"
#include "views/meters/LufsReadouts.h"

#include <algorithm>
#include <cmath>

namespace
{
    using LufsReadouts::ColourRule;

    // Chooses the suffix: loudness readings show LUFS or LU depending on the mode, and the others
    // show LU or dB.
    enum class Unit { loudness, lu, db };

    // One entry per readout: rows use indices 0 to 6 and the maximum cells use 7 + cell.
    struct ReadoutKind
    {
        const char* label;
        Unit unit;
        ColourRule rule;
    };

    // Rows 0..6, then the maximum cells 0..2.
    constexpr ReadoutKind readoutKinds[] = {
        { "SHORT TERM",     Unit::loudness, ColourRule::loudness },
        { "INTEGRATED",     Unit::loudness, ColourRule::loudness },
        { "LOUDNESS RANGE", Unit::lu,       ColourRule::bright },
        { "DYNAMICS",       Unit::lu,       ColourRule::dynamics },
        { "AVG DYNAMICS",   Unit::lu,       ColourRule::dynamics },
        { "CREST",          Unit::db,       ColourRule::dynamics },
        { "DC OFFSET",      Unit::db,       ColourRule::dc },
        { "MOMENTARY MAX",  Unit::loudness, ColourRule::loudness },
        { "SHORT TERM MAX", Unit::loudness, ColourRule::loudness },
        { "PEAK MAX",       Unit::db,       ColourRule::peak },
    };

    // The INTEGRATED row gets the pill background and the brighter label colour.
    constexpr int highlightedRow = 1;
    // Both pills share this group, so turning one on turns the other off.
    constexpr int pillRadioGroup = 43;

    // Must follow the order of readoutKinds; any index above 8 returns maxPeak.
    float readingAt (const LufsMeterPanel::Readings& r, int index)
    {
        switch (index)
        {
            case 0:  return r.shortTerm;
            case 1:  return r.integrated;
            case 2:  return r.loudnessRange;
            case 3:  return r.psr;
            case 4:  return r.plr;
            case 5:  return r.crest;
            case 6:  return r.dcOffset;
            case 7:  return r.maxMomentary;
            case 8:  return r.maxShortTerm;
            default: return r.maxPeak;
        }
    }

    struct ReadoutText
    {
        juce::String value, unit;
        juce::Colour colour;
    };

    // Only loudness readings depend on the mode and target. Their colour still comes from the raw
    // value, so it does not change with the mode.
    ReadoutText readoutText (const LufsMeterPanel::Readings& r, int index, bool relative, float target)
    {
        const auto& kind = readoutKinds[index];
        const auto value = readingAt (r, index);

        if (kind.unit == Unit::loudness)
            return { LufsReadouts::formatLoudness (value, relative, target), relative ? "LU" : "LUFS",
                     LufsReadouts::colourFor (kind.rule, value) };

        return { LufsReadouts::formatPlain (value), kind.unit == Unit::lu ? "LU" : "dB",
                 LufsReadouts::colourFor (kind.rule, value) };
    }

    int textWidth (const juce::Font& font, const juce::String& text)
    {
        // Rounded up so the value and unit boxes are never narrower than the text, which would
        // otherwise be drawn with ellipses.
        return (int) std::ceil (font.getStringWidthFloat (text));
    }

    void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path p;
        p.addTriangle (a, b, c);
        g.fillPath (p);
    }
}

//==============================================================================
LufsMeterPanel::ResetButton::ResetButton()
    : juce::Button ("LufsReset")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Reset integrated LUFS, max trackers and histogram");
    // The icon is parsed once from SVG path data; paintButton scales it to fit the button on each
    // paint.
    icon = juce::Drawable::parseSVGPath ("M12 5V1L7 6l5 5V7c3.31 0 6 2.69 6 6s-2.69 6-6 6-6-2.69-6-6H4c0 4.42 3.58 8 8 8s8-3.58 8-8-3.58-8-8-8z");
}

LufsMeterPanel::ResetButton::~ResetButton() = default;

void LufsMeterPanel::ResetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (g.isClipEmpty() || icon.isEmpty())
        return;

    // Pressed draws brightest, hovered draws normal text, and idle draws dim.
    const auto colour = down ? Theme::brightText : highlighted ? Theme::text : Theme::dimText;
    // A 1-pixel inset on each side; a button narrower or shorter than 3 pixels gives an empty box,
    // so nothing is drawn.
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) std::max (0, getWidth() - 2), (float) std::max (0, getHeight() - 2));

    if (box.isEmpty())
        return;

    g.setColour (juce::Colour (colour));
    // Keeps the icon's proportions and centres it in the box.
    g.fillPath (icon, icon.getTransformToScaleToFit (box, true, juce::Justification::centred));
}

//==============================================================================
LufsMeterPanel::LufsMeterPanel (ILufsSource& lufsSource)
    : AudioVisualizerBase (8192, 1024),
      source (&lufsSource),
      absoluteButton ("LUFS", Theme::mutedText, 12.0f),
      relativeButton ("LU", Theme::mutedText, 12.0f)
{
    addAndMakeVisible (resetButton);
    // Only requests the reset; readings change on the next poll.
    resetButton.onClick = [this] { source->requestReset(); };

    for (auto* pill : { &absoluteButton, &relativeButton })
    {
        pill->setRadioGroupId (pillRadioGroup);
        addAndMakeVisible (*pill);
    }

    // Starts with the LUFS pill on without firing its onClick.
    absoluteButton.setToggleState (true, juce::dontSendNotification);

    // The radio group also clicks the pill it switches off: only a real change of mode counts.
    absoluteButton.onClick = [this]
    {
        if (! relativeMode)
            return;

        relativeMode = false;

        if (onRelativeModeChanged)
            onRelativeModeChanged (false);

        repaint();
    };

    relativeButton.onClick = [this]
    {
        if (relativeMode)
            return;

        relativeMode = true;

        if (onRelativeModeChanged)
            onRelativeModeChanged (true);

        repaint();
    };

    // The tooltips depend on the target, so setTarget sets them again.
    absoluteButton.setTooltip (LufsReadouts::pillTooltip (target));
    relativeButton.setTooltip (LufsReadouts::pillTooltip (target));
}

LufsMeterPanel::~LufsMeterPanel()
{
    // Stops the timer first so no tick reaches the panel while it is being torn down, then drops
    // any hint it still holds.
    stopTimer();
    hintHandle.reset();
}

//==============================================================================
void LufsMeterPanel::setTarget (float newTarget)
{
    // Clamping comes first, so a value past a limit settles on that limit and then counts as no
    // change.
    const auto t = LufsReadouts::clampTarget (newTarget);

    if (nearlyEqual (t, target))
        return;

    target = t;
    absoluteButton.setTooltip (LufsReadouts::pillTooltip (target));
    relativeButton.setTooltip (LufsReadouts::pillTooltip (target));

    // Only relative mode draws the target, so absolute mode needs no repaint; the tooltips are
    // updated either way.
    if (relativeMode)
        repaint();
}

void LufsMeterPanel::setScaleRange (float minimum, float maximum)
{
    // Repaints only when either clamped end differs from the stored one.
    const auto range = LufsReadouts::clampScaleRange (minimum, maximum);

    if (nearlyEqual (range.min, scaleMin) && nearlyEqual (range.max, scaleMax))
        return;

    scaleMin = range.min;
    scaleMax = range.max;
    repaint();
}

void LufsMeterPanel::setRelativeMode (bool relative)
{
    // Both pills are set without notification, so a change made from outside never calls
    // onRelativeModeChanged.
    absoluteButton.setToggleState (! relative, juce::dontSendNotification);
    relativeButton.setToggleState (relative, juce::dontSendNotification);

    if (relative != relativeMode)
    {
        relativeMode = relative;
        repaint();
    }
}

juce::String LufsMeterPanel::fitTargetLabel (int width) const
{
    return LufsReadouts::fitTargetLabel (target, width);
}

bool LufsMeterPanel::isTargetLabelShown() const
{
    // An empty fitted label draws nothing, so the area is then neither hovered nor dragged.
    return relativeMode && fitTargetLabel (layout.targetLabel.getWidth()).isNotEmpty();
}

//==============================================================================
void LufsMeterPanel::processNewSamples (int)
{
    // The samples are never looked at: each tick polls the meter instead.
    readings.shortTerm = source->getShortTermLufs();
    readings.integrated = source->getIntegratedLufs();
    readings.psr = source->getPsr();
    readings.crest = source->getCrestDb();
    readings.loudnessRange = source->getLoudnessRange();
    readings.plr = source->getPlr();
    readings.maxMomentary = source->getMaxMomentaryLufs();
    readings.maxShortTerm = source->getMaxShortTermLufs();
    readings.maxPeak = source->getMaxPeakDb();
    readings.dcOffset = source->getDcOffsetDb();
    needsRepaint = true;
}

//==============================================================================
void LufsMeterPanel::pushHint (bool overTargetLabel)
{
    if (hintManager == nullptr)
        return;

    // Replaces the held handle: the DRAG hint shows the current target, and the HOVER hint lists
    // the meter's abbreviations.
    hintHandle = overTargetLabel
        ? hintManager->push ("DRAG", LufsReadouts::targetHint (target), HintManager::hoverPriority)
        : hintManager->push ("HOVER", "M=400ms  |  S=3s  |  I=gated  |  LRA=EBU 3342", HintManager::hoverPriority);
}

void LufsMeterPanel::updateHover (juce::Point<int> position)
{
    // During a drag the resize cursor stays, even when the pointer leaves the label.
    const auto over = isTargetLabelShown() && layout.targetLabel.contains (position);

    setMouseCursor (over || draggingTarget ? juce::MouseCursor::UpDownResizeCursor
                                           : juce::MouseCursor::NormalCursor);

    // A hint is pushed only when the pointer crosses the label's edge or no hint is held, so
    // moving within one area does not push again.
    if (hintManager != nullptr && (over != hoverOverTargetLabel || hintHandle.isEmpty()))
    {
        hoverOverTargetLabel = over;
        pushHint (over);
    }
}

void LufsMeterPanel::mouseMove (const juce::MouseEvent& e)   { updateHover (e.getPosition()); }
void LufsMeterPanel::mouseEnter (const juce::MouseEvent& e)  { updateHover (e.getPosition()); }

void LufsMeterPanel::mouseExit (const juce::MouseEvent&)
{
    // Clearing the handle makes the next enter push a hint again. The cursor is left alone while a
    // drag is in progress.
    hintHandle.reset();
    hoverOverTargetLabel = false;

    if (! draggingTarget)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void LufsMeterPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    // The target label takes precedence over the cells, although in the layout they do not
    // overlap.
    if (isTargetLabelShown() && layout.targetLabel.contains (position))
    {
        draggingTarget = true;
        // The drag is measured from the target at the moment of the press.
        dragStartTarget = target;
        return;
    }

    for (int i = 0; i < (int) layout.maxCells.size(); ++i)
    {
        if (layout.maxCells[(size_t) i].contains (position))
        {
            // Clicking the selected cell clears it to −1, and clicking another cell selects that
            // one: with selectedMax at 2, clicking cell 2 gives −1.
            selectedMax = selectedMax == i ? -1 : i;
            repaint();
            return;
        }
    }
}

void LufsMeterPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingTarget)
        return;

    const auto before = target;
    // Uses the vertical distance from the press point, so moving the pointer sideways has no
    // effect.
    setTarget (LufsReadouts::dragTarget (dragStartTarget, e.position.y - e.mouseDownPosition.y));

    // Clamped or tiny moves leave the target as it was, so no hint or callback follows.
    if (nearlyEqual (target, before))
        return;

    if (hintManager != nullptr)
        hintHandle = hintManager->push ("DRAG", LufsReadouts::targetHint (target), HintManager::hoverPriority);

    if (onTargetChanged)
        onTargetChanged (target);
}

void LufsMeterPanel::mouseUp (const juce::MouseEvent& e)
{
    if (! draggingTarget)
        return;

    draggingTarget = false;
    // Re-checks the hover state so the cursor and hint match where the pointer was released.
    updateHover (e.getPosition());
}

//==============================================================================
void LufsMeterPanel::resized()
{
    // renderContent and the mouse handlers all read this layout, so they reflect the size only
    // after resized has run.
    layout = LufsMeterLayout::compute (getLocalBounds(), absoluteButton.getIdealWidth(), relativeButton.getIdealWidth());
    resetButton.setBounds (layout.resetButton);
    absoluteButton.setBounds (layout.absolutePill);
    relativeButton.setBounds (layout.relativePill);
}

void LufsMeterPanel::renderContent (juce::Graphics& g)
{
    const auto width = getWidth();
    // Rebuilt on every paint so it follows the current scale range.
    const LufsBarGeometry geometry (layout.meter, scaleMin, scaleMax);
    const auto& bar = geometry.bar;
    const auto meterX = layout.meter.getX();
    const auto targetY = geometry.valueToY (target);
    const auto yellow = juce::Colour (Theme::accentYellow);

    g.fillAll (juce::Colour (Theme::windowBackground));
    g.setColour (juce::Colour (Theme::border));
    g.fillRect (0, layout.dividerY, width, 1);

    if (relativeMode)
    {
        const auto label = fitTargetLabel (layout.targetLabel.getWidth());

        if (label.isNotEmpty())
        {
            g.setFont (Typography::scaledBoldMonoFont (10.0f));
            g.setColour (yellow.withAlpha ((juce::uint8) 230));
            g.drawText (label, layout.targetLabel, juce::Justification::centredLeft, true);
        }
    }

    // Bar body and the short-term level.
    g.setColour (juce::Colour (Theme::pillBackground));
    g.fillRoundedRectangle (bar, 2.0f);
    g.setColour (juce::Colour (Theme::border).withAlpha ((juce::uint8) 102));
    g.drawRoundedRectangle (bar, 2.0f, 1.0f);

    // Readings at or below floorReading are not drawn; the maximum band and the integrated pointer
    // below follow the same rule.
    if (readings.shortTerm > LufsReadouts::floorReading)
    {
        const auto yS = geometry.valueToY (readings.shortTerm);

        // When the level clamps to the bottom, at or below scaleMin, the height is zero and no
        // fill is drawn.
        if (bar.getBottom() - yS > 0.0f)
        {
            g.setColour (juce::Colour (Theme::accentGreen));
            g.fillRoundedRectangle (bar.getX(), yS, bar.getWidth(), bar.getBottom() - yS, 2.0f);
        }
    }

    if (relativeMode)
    {
        auto numberColour = yellow;

        if (target >= scaleMin && target <= scaleMax)
        {
            const float dashes[] = { 3.0f, 3.0f };
            g.setColour (yellow.withAlpha ((juce::uint8) 217));
            g.drawDashedLine ({ bar.getX(), targetY, bar.getRight(), targetY }, dashes, 2, 1.0f);
        }
        else
        {
            // A target below the scale gets a triangle pointing down near the bar's bottom, and
            // one above gets a triangle pointing up near the top. Its number is drawn dimmer.
            const auto below = target < scaleMin;
            const auto d = below ? 1.0f : -1.0f;
            const auto anchor = below ? bar.getBottom() - 4.0f : bar.getY() + 4.0f;
            const auto cx = bar.getX() + bar.getWidth() / 2.0f;
            numberColour = yellow.withAlpha ((juce::uint8) 153);
            g.setColour (numberColour);
            fillTriangle (g, { cx - 3.5f, anchor - 3.0f * d }, { cx + 3.5f, anchor - 3.0f * d }, { cx, anchor + 3.0f * d });
        }

        g.setFont (Typography::scaledBoldMonoFont (11.0f));
        g.setColour (numberColour);
        // valueToY has clamped targetY to the bar, so an out-of-range target's number sits by the
        // arrow.
        g.drawText (LufsReadouts::targetNumber (target),
                    juce::Rectangle<int> (meterX, (int) std::nearbyint (targetY) - 7, 24, 14),
                    juce::Justification::centredRight, true);
    }

    if (selectedMax >= 0)
    {
        // The maximum cells use readoutKinds entries 7 to 9.
        const auto index = 7 + selectedMax;
        const auto value = readingAt (readings, index);

        if (value > LufsReadouts::floorReading)
        {
            const auto colour = LufsReadouts::colourFor (readoutKinds[index].rule, value);
            const auto y = geometry.valueToY (value);
            // A 3-pixel translucent band with a 1-pixel line at the level.
            g.setColour (colour.withAlpha ((juce::uint8) 64));
            g.fillRect (bar.getX(), y - 1.5f, bar.getWidth(), 3.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 217));
            g.fillRect (bar.getX(), y - 0.5f, bar.getWidth(), 1.0f);
        }
    }

    // Scale: LUFS in absolute mode, LU from the target in relative mode, clear of the target's number.
    g.setFont (lightFont (12.0f));

    // In relative mode the ticks count LU from the target and skip any tick within 9 pixels of the
    // target's number. In absolute mode the offset is 0, so they show LUFS and none are skipped.
    for (const auto& tick : geometry.ticks (relativeMode ? target : 0.0f, relativeMode, targetY))
    {
        g.setColour (juce::Colour (Theme::border));
        // A 3-pixel mark at meterX + 29, just left of the bar, which starts at meterX + 32.
        g.fillRect ((float) meterX + 29.0f, tick.y, 3.0f, 1.0f);
        g.setColour (juce::Colour (Theme::olive));
        g.drawText (LufsReadouts::tickLabel (tick.value),
                    juce::Rectangle<int> (meterX, (int) std::nearbyint (tick.y) - 7, 24, 14),
                    juce::Justification::centredRight, true);
    }

    if (readings.integrated > LufsReadouts::floorReading)
    {
        const auto y = geometry.valueToY (readings.integrated);
        const auto right = bar.getRight();
        g.setColour (yellow);
        // A triangle pointing left at the integrated level, from 1 to 6 pixels right of the bar.
        fillTriangle (g, { right + 6.0f, y - 5.0f }, { right + 6.0f, y + 5.0f }, { right + 1.0f, y });
    }

    for (int i = 0; i < (int) layout.rows.size(); ++i)
        drawReadout (g, layout.rows[(size_t) i], i, i < 2);

    for (int i = 0; i < (int) layout.maxCells.size(); ++i)
        drawMaxCell (g, i);
}

void LufsMeterPanel::drawReadout (juce::Graphics& g, juce::Rectangle<int> box, int index, bool large) const
{
    const auto scale = Theme::textScale;
    const auto labelFont = Typography::monoFont ((large ? 14.0f : 11.0f) * scale);
    const auto valueFont = Typography::scaledBoldMonoFont (large ? 24.0f : 18.0f);
    const auto unitFont = Typography::monoFont ((large ? 12.0f : 11.0f) * scale);
    const auto gap = large ? 6 : 4;
    const auto highlighted = index == highlightedRow;
    const auto x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();

    if (highlighted)
    {
        g.setColour (juce::Colour (Theme::pillBackground));
        g.fillRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, (float) std::max (0, w - 2), (float) std::max (0, h - 2), 4.0f);
    }

    const auto labelHeight = (int) labelFont.getHeight();
    g.setFont (labelFont);
    g.setColour (juce::Colour (highlighted ? Theme::text : Theme::dimText));
    // The label takes the font's height plus 4 pixels, and the value and unit share the rest of
    // the box.
    g.drawText (readoutKinds[index].label, x, y, w, std::max (0, labelHeight + 4), juce::Justification::centred, true);

    const auto text = readoutText (readings, index, relativeMode, target);
    const auto lineTop = y + labelHeight + 4;
    const auto lineHeight = std::max (0, h - labelHeight - 4);
    const auto vw = textWidth (valueFont, text.value);
    const auto uw = textWidth (unitFont, text.unit);
    // Value and unit are centred as one group: with w = 200, vw = 80, uw = 40 and a gap of 6,
    // start = x + 37.
    const auto start = x + (w - gap - uw - vw) / 2;

    g.setFont (valueFont);
    g.setColour (text.colour);
    g.drawText (text.value, start, lineTop, vw, lineHeight, juce::Justification::centredLeft, true);
    g.setFont (unitFont);
    g.setColour (juce::Colour (Theme::dimText));
    g.drawText (text.unit, start + vw + gap, lineTop, uw, lineHeight, juce::Justification::centredLeft, true);
}

void LufsMeterPanel::drawMaxCell (juce::Graphics& g, int cell) const
{
    const auto box = layout.maxCells[(size_t) cell];
    const auto x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();

    // A cell squeezed to zero width or height is not drawn.
    if (w <= 0 || h <= 0)
        return;

    const auto index = 7 + cell;
    const auto text = readoutText (readings, index, relativeMode, target);
    const auto scale = Theme::textScale;
    const auto labelFont = Typography::monoFont (11.0f * scale);
    const auto valueFont = Typography::scaledBoldMonoFont (18.0f);
    const auto unitFont = Typography::monoFont (11.0f * scale);

    auto background = juce::Colour (Theme::pillBackground);

    // The selected cell is tinted with its reading's colour, which is the colour of the band drawn
    // on the bar.
    if (cell == selectedMax)
        background = background.overlaidWith (text.colour.withAlpha ((juce::uint8) 56));

    g.setColour (background);
    g.fillRoundedRectangle (box.toFloat(), 10.0f);

    const auto labelHeight = (int) labelFont.getHeight();
    g.setFont (labelFont);
    g.setColour (juce::Colour (Theme::dimText));
    g.drawText (readoutKinds[index].label, x, y, w, std::max (0, labelHeight + 4), juce::Justification::centred, true);

    const auto lineTop = y + labelHeight + 4;
    const auto lineHeight = std::max (0, h - 4 - labelHeight);
    const auto vw = textWidth (valueFont, text.value);
    const auto uw = textWidth (unitFont, text.unit);
    // Centred the same way as the rows, with a fixed 4-pixel gap.
    const auto start = x + (w - uw - vw - 4) / 2;

    g.setFont (valueFont);
    g.setColour (text.colour);
    g.drawText (text.value, start, lineTop, vw, lineHeight, juce::Justification::centredLeft, true);
    g.setFont (unitFont);
    g.setColour (juce::Colour (Theme::dimText));
    g.drawText (text.unit, start + vw + 4, lineTop, uw, lineHeight, juce::Justification::centredLeft, true);
}
