// Painting of the spectrum view: layout, grid image, curve image, overlays.
#include "views/spectrum/SpectrumAnalyzer.h"

#include "core/NearlyEqual.h"
#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/AxisLabels.h"
#include "views/ViewRenderHelpers.h"
#include "views/spectrum/GridLines.h"
#include "views/spectrum/PianoKeys.h"
#include "views/spectrum/SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The band strip spans y 3–19, the same area that inBandStrip tests.
    constexpr int bandStripTop = 3;
    constexpr int bandStripHeight = 16;
    constexpr float pianoStripHeight = 16.0f;
    const juce::Colour pianoBackground (0xff8da492);
    const juce::Colour whiteKeySeparator (0x66091209);
    const juce::Colour blackKeyColour (0xff0f1d15);
    const juce::Colour glowColour (0xffff4400);

    juce::Colour withAlphaFraction (juce::Colour c, float fraction)
    {
        // Converts a 0–1 fraction to an 8-bit alpha, rounded and clamped.
        return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (fraction * 255.0f)));
    }

    juce::Colour withMultipliedAlphaRounded (juce::Colour c, float factor)
    {
        // Scales the existing alpha: 200 × 0.72 rounds to 144.
        return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * factor)));
    }

    juce::Colour brightened (juce::Colour c, float m)
    {
        return c.withMultipliedBrightness (m);
    }

    // One-pixel mitered stroke with butt ends, shared by every trace, peak and guide line.
    const juce::PathStrokeType traceStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

//==============================================================================
float SpectrumAnalyzer::xOf (float frequency) const noexcept
{
    return axis.frequencyToX (frequency, plotArea.getWidth()) + plotArea.getX();
}

float SpectrumAnalyzer::levelY (float levelDb, float top, float height) const noexcept
{
    // maxDb maps to the top and minDb to the bottom. With -90..0 dB and height 350, -30 dB lands
    // at top + (1 − 60 / 90) × 350 ≈ top + 116.7, and a zero range puts every level at the top.
    const auto range = axis.maxDb - axis.minDb;
    const auto fraction = range != 0.0f ? (levelDb - axis.minDb) / range : 0.0f;
    return top + (range != 0.0f ? (1.0f - fraction) * height : 0.0f);
}

juce::Rectangle<float> SpectrumAnalyzer::pianoStripArea() const noexcept
{
    if (! pianoKeyboard)
        return {};

    return { plotArea.getX(), plotArea.getBottom(), plotArea.getWidth(), pianoStripHeight };
}

float SpectrumAnalyzer::curveRenderScale (bool useHighDpi, float physicalScale, float displayScale) noexcept
{
    // With high DPI on, the scale may reach 1.5 or the display scale if larger. Physical 2 on a
    // display scale of 1 gives 1.5, physical 2 on scale 2 gives 2, and high DPI off always gives
    // at most 1.
    const auto cap = useHighDpi ? std::max (1.5f, displayScale) : 1.0f;
    return std::min (cap, physicalScale);
}

juce::Colour SpectrumAnalyzer::peakColourFor (juce::Colour trace) noexcept
{
    return trace.interpolatedWith (juce::Colours::white, 0.45f);
}

//==============================================================================
void SpectrumAnalyzer::resized()
{
    // The plot rectangle and grid depend on the size, and the curves must be redrawn into the new
    // plot.
    rebuildGrid();
    markDirty();
    fullscreenButton.setBounds (getWidth() - 50, 28, 24, 24);
}

void SpectrumAnalyzer::rebuildGrid()
{
    const auto W = getWidth();
    const auto H = getHeight();

    // A zero-sized view keeps the previous grid and plot rectangle.
    if (W < 1 || H < 1)
        return;

    const auto stripHeight = pianoKeyboard ? pianoStripHeight : 0.0f;
    plotArea = { 40.0f, 24.0f, (float) W - 62.0f, (float) H - 50.0f - stripHeight };
    // Physical pixels per component unit; the grid image is sized and drawn at this density.
    gridScale = juce::Component::getApproximateScaleFactorForComponent (this) * getComponentDisplayScale (*this);
    gridPhase = getFractionalScreenOffset (*this);

    // Opaque: the grid carries the background, so showing it copies pixels instead of
    // blending them, which is most of what a frame without new curves costs.
    gridImage = juce::Image (juce::Image::RGB,
                             std::max (1, (int) std::ceil ((float) W * gridScale + gridPhase.x)),
                             std::max (1, (int) std::ceil ((float) H * gridScale + gridPhase.y)),
                             false, juce::NativeImageType());
    gridImage.clear (gridImage.getBounds(), backgroundColour);

    {
        juce::Graphics g (gridImage);
        // Scales to physical pixels and shifts by the sub-pixel screen offset, so grid lines land
        // on whole device pixels.
        g.addTransform (juce::AffineTransform (gridScale, 0.0f, gridPhase.x, 0.0f, gridScale, gridPhase.y));
        g.setFont (Typography::scaledBoldMonoFont (12.0f));

        if (bandHints)
            drawBandHintStrip (g);

        const auto px = plotArea.getX();
        const auto py = plotArea.getY();
        const auto pw = plotArea.getWidth();
        const auto ph = plotArea.getHeight();

        g.setColour (withMultipliedAlphaRounded (gridColour, 0.72f));
        for (const auto f : GridLines::minorFrequencies (axis))
            g.fillRect ((float) (int) (axis.frequencyToX (f, pw) + px), py, 1.0f, ph);

        const auto& table = GridLines::frequencyLabels (axis);
        // Frequency labels start 6 px below the plot, and below the piano strip when that is
        // shown.
        const auto labelTop = (int) (py + ph) + (int) stripHeight + 6;
        g.setFont (lightFont (12.0f));

        for (const auto i : GridLines::majorFrequencyTicks (axis))
        {
            const auto x = (int) (axis.frequencyToX (table.values[i], pw) + px);
            g.setColour (gridColour);
            g.fillRect ((float) x, py, 1.0f, ph);
            g.setColour (juce::Colour (Theme::olive));
            g.drawText (table.texts[i], x - 15, labelTop, 30, 16, juce::Justification::centredTop, true);
        }

        std::vector<juce::Rectangle<int>> levelLabelBoxes;

        // A split plot draws the full level grid in each half and marks the seam with a line.
        if (splitSpectrum)
        {
            drawLevelGrid (g, py, ph / 2.0f, levelLabelBoxes);
            drawLevelGrid (g, py + ph / 2.0f, ph / 2.0f, levelLabelBoxes);
            g.setColour (gridColour);
            g.fillRect (px, (float) (int) (py + ph / 2.0f), pw, 1.0f);
        }
        else
        {
            drawLevelGrid (g, py, ph, levelLabelBoxes);
        }

        if (pianoKeyboard)
            drawPianoStrip (g);

        g.setColour (juce::Colour (Theme::secondarySurface));
        g.drawRect (juce::Rectangle<float> (px - 0.5f, py - 0.5f, std::max (pw + 1.0f, 0.0f), std::max (ph + 1.0f, 0.0f)), 1.0f);
    }

    // Runs after plotArea has been recomputed above.
    rebuildBinPositions();
}

void SpectrumAnalyzer::drawLevelGrid (juce::Graphics& g, float top, float height,
                                      std::vector<juce::Rectangle<int>>& labelBoxes) const
{
    const auto px = plotArea.getX();
    const auto pw = plotArea.getWidth();

    g.setColour (withMultipliedAlphaRounded (gridColour, 0.45f));
    // Minor level lines use 45 % of the grid colour's alpha, against 72 % for minor frequency
    // lines.
    for (const auto level : GridLines::minorLevels (axis.minDb, axis.maxDb))
        g.fillRect (px, (float) (int) levelY (level, top, height), pw, 1.0f);

    g.setFont (lightFont (12.0f));
    for (const auto i : GridLines::majorLevelTicks (axis.minDb, axis.maxDb))
    {
        const auto y = (int) levelY (levelLabels.values[i], top, height);
        g.setColour (gridColour);
        g.fillRect (px, (float) y, pw, 1.0f);

        // Close lines (the split's seam, a tall range on a short plot) keep only the first
        // label, so each one stays readable.
        const juce::Rectangle<int> box (6, y - 7, 26, 14);
        if (std::any_of (labelBoxes.begin(), labelBoxes.end(), [&] (auto other) { return other.intersects (box); }))
            continue;

        labelBoxes.push_back (box);
        g.setColour (juce::Colour (Theme::olive));
        g.drawText (levelLabels.texts[i], box, juce::Justification::centredRight, true);
    }
}

void SpectrumAnalyzer::drawBandHintStrip (juce::Graphics& g) const
{
    // The grid is kept between rebuilds, so it marks the auditioned band, whose every change
    // rebuilds it: the band under the pointer changes without one, and its marks would stay
    // after the pointer left. Paint highlights the hovered band itself.
    const auto marked = bandAudition.index;

    for (int i = 0; i < numSpectrumBands; ++i)
    {
        const auto& band = spectrumBands[i];
        // Each band is clipped to the visible range, and bands wholly outside it are skipped.
        const auto lo = std::max (band.loHz, axis.minFreq);
        const auto hi = std::min (band.hiHz, axis.maxFreq);
        if (lo >= hi)
            continue;

        const auto xl = xOf (lo);
        const auto xh = xOf (hi);

        if (i == marked)
        {
            g.setColour (juce::Colour (Theme::interactiveBlue));
            // Edge marks are drawn only where a band edge falls inside the visible range, not on
            // the plot border.
            if (lo > axis.minFreq)
                g.fillRect ((int) xl, bandStripTop, 1, bandStripHeight);
            if (hi < axis.maxFreq)
                g.fillRect ((int) xh, bandStripTop, 1, bandStripHeight);
        }

        g.setColour (labelColour);
        g.drawText (band.name, (int) xl, bandStripTop, (int) (xh - xl), bandStripHeight,
                    juce::Justification::centred, false);

        // Unmarked bands get a grid-coloured separator at their upper edge; the marked band
        // already shows blue edges.
        if (i != marked && axis.minFreq < band.hiHz && band.hiHz < axis.maxFreq)
        {
            g.setColour (gridColour);
            g.fillRect ((int) xOf (band.hiHz), bandStripTop, 1, bandStripHeight);
        }
    }

    if (plotArea.getWidth() > 0.0f)
    {
        g.setColour (gridColour);
        // Rule under the strip at y 19, its bottom edge.
        g.fillRect (plotArea.getX(), 19.0f, plotArea.getWidth(), 1.0f);
    }
}

void SpectrumAnalyzer::drawPianoStrip (juce::Graphics& g) const
{
    const auto R = pianoStripArea();
    if (R.getWidth() <= 0.0f || R.getHeight() <= 0.0f || axis.minFreq >= axis.maxFreq)
        return;

    g.setColour (pianoBackground);
    g.fillRect (R);

    const auto notes = PianoKeys::noteRange (axis.minFreq, axis.maxFreq);
    const auto first = notes.getStart();
    const auto last = notes.getEnd();
    // Keeps key edges that fall off the axis pinned to the plot's ends.
    const auto clampF = [this] (double f) { return (float) juce::jlimit ((double) axis.minFreq, (double) axis.maxFreq, f); };

    g.setColour (whiteKeySeparator);
    for (int n = first; n <= last; ++n)
    {
        if (PianoKeys::isBlackKey (n))
            continue;

        const auto edges = PianoKeys::keyEdges (n);
        const auto fu = PianoKeys::noteToFrequency (edges.getEnd());
        if (! (axis.minFreq < fu && fu < axis.maxFreq))
            continue;

        const auto xu = xOf (clampF (fu));
        // Separators for keys narrower than 2.5 px are skipped, so crowded low octaves do not turn
        // into a solid block.
        if (xu - xOf (clampF (PianoKeys::noteToFrequency (edges.getStart()))) < 2.5f)
            continue;

        g.fillRect ((float) juce::roundToInt (xu), R.getY(), 1.0f, R.getHeight());
    }

    g.setColour (blackKeyColour);
    for (int n = first; n <= last; ++n)
    {
        if (! PianoKeys::isBlackKey (n))
            continue;

        // Black keys span ±0.34 semitone around their note and cover the top 62 % of the strip.
        const auto fl = PianoKeys::noteToFrequency (n - 0.34);
        const auto fh = PianoKeys::noteToFrequency (n + 0.34);
        if (fh <= axis.minFreq || fl >= axis.maxFreq)
            continue;

        const auto xl = xOf (clampF (fl));
        g.fillRect (xl, R.getY(), std::max (xOf (clampF (fh)) - xl, 1.0f), 0.62f * R.getHeight());
    }

    // A label row needs at least 5 px under the black keys: a 16 px strip leaves 16 − 9.92 = 6.08.
    if (R.getHeight() - 0.62f * R.getHeight() < 5.0f)
        return;

    // Font size is the smallest of 0.38 × height + 3, the strip height and 10 × textScale; a 16 px
    // strip gives at most 9.08.
    const auto s = std::min ({ 0.38f * R.getHeight() + 3.0f, R.getHeight(), 10.0f * Theme::textScale });
    g.setFont (Typography::monoFont (s));
    for (int n = first; n <= last; ++n)
    {
        // Only C notes are labelled. Their octave follows MIDI numbering, so note 60 / 12 − 1
        // gives "C4".
        if (n % 12 != 0)
            continue;

        const auto lower = PianoKeys::noteToFrequency (n - 0.5);
        const auto upperEdge = PianoKeys::noteToFrequency (n + 1.0);
        if (upperEdge <= axis.minFreq || lower >= axis.maxFreq)
            continue;

        const auto xl = xOf (clampF (lower));
        const auto w = xOf (clampF (upperEdge)) - xl;
        // Labels narrower than 13 px are dropped rather than squeezed.
        if (w >= 13.0f)
            g.drawText ("C" + juce::String (n / 12 - 1), juce::Rectangle<float> (xl, R.getBottom() - s, w, s),
                        juce::Justification::centred, false);
    }
}

//==============================================================================
void SpectrumAnalyzer::renderContent (juce::Graphics& g)
{
    // The grid is rebuilt when the image is missing or either helper reports a new scale or pixel
    // phase, and the curves follow it.
    if (! gridImage.isValid() || updateRenderScale (*this, gridScale) || updatePixelPhase (*this, gridPhase))
    {
        rebuildGrid();
        markDirty();
    }

    // The grid is opaque and covers the view: where it lands on whole pixels the background
    // fill under it would be painted over completely.
    if (! gridImage.isValid() || std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - gridScale) > 0.001f)
        g.fillAll (backgroundColour);

    if (gridImage.isValid())
        drawAlignedImage (g, gridImage, gridScale, gridPhase);

    const auto L = subsonicLevel;
    if (L > 0.001f)
    {
        // At level 1 on a 738 px plot the glow reaches about 133 px, fading from 45 % opacity to
        // clear.
        const auto w = plotArea.getWidth() * 0.18f * L;
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (glowColour, 0.45f * L), plotArea.getX(), 0.0f,
                                                 glowColour.withAlpha ((juce::uint8) 0), plotArea.getX() + w, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (plotArea.getX(), plotArea.getY(), w, plotArea.getHeight()));
    }

    // New curves go straight into the frame; the cached image serves the repaints in
    // between that only move an overlay (hover, audition, cursor).
    if (curvesDirty && canDrawCurvesDirectly (g))
    {
        const juce::Graphics::ScopedSaveState state (g);
        drawCurveLayers (g);
        curvesDirty = false;
        // The direct draw leaves curveImage holding older curves, so it must be re-rendered before
        // it is shown again.
        curveImageCurrent = false;
        lastPaintOverlayOnly = false;
    }
    else
    {
        const auto overlayOnly = ! curvesDirty;

        // The image is re-rendered for new curves, after a direct draw made it stale, or when it
        // does not exist.
        if (curvesDirty || ! curveImageCurrent || ! curveImage.isValid())
            renderCurveLayers();

        // The layers are clipped to the plot, so only that part of the image is blended.
        if (curveImage.isValid())
        {
            const auto plot = plotArea.toNearestInt().getIntersection (getLocalBounds());
            // Image pixels per component unit. At scale 1.5 a plot at 40, 24, 738 × 350 reads its
            // source from 60, 36, 1107 × 525.
            const auto sx = (float) curveImage.getWidth() / (float) getWidth();
            const auto sy = (float) curveImage.getHeight() / (float) getHeight();

            if (! plot.isEmpty())
                g.drawImage (curveImage, plot.getX(), plot.getY(), plot.getWidth(), plot.getHeight(),
                             juce::roundToInt ((float) plot.getX() * sx), juce::roundToInt ((float) plot.getY() * sy),
                             juce::roundToInt ((float) plot.getWidth() * sx), juce::roundToInt ((float) plot.getHeight() * sy));
        }

        lastPaintOverlayOnly = overlayOnly;
    }

    // The marker follows the curves so it stays on top of them.
    auditionMarker.draw (g, plotArea, axis, backgroundColour);

    // The hovered band is highlighted only while no band audition is running, whose own overlay
    // takes its place.
    if (bandHints && hoveredBand >= 0 && hoveredBand < numSpectrumBands && bandAudition.index < 0)
        drawHoveredBand (g);

    if (bandAudition.index >= 0 && bandAudition.hiHz > bandAudition.loHz)
        drawBandAudition (g);

    if (hover.active)
        drawHoverReadout (g);

    if (pianoKeyboard && hover.active)
        drawPianoHighlight (g);
}

//==============================================================================
float SpectrumAnalyzer::currentCurveScale() const
{
    const auto displayScale = getComponentDisplayScale (*this);
    const auto physical = juce::Component::getApproximateScaleFactorForComponent (this) * displayScale;
    return curveRenderScale (highDpi, physical, displayScale);
}

bool SpectrumAnalyzer::canDrawCurvesDirectly (juce::Graphics& g) const
{
    if (getWidth() < 1 || getHeight() < 1)
        return false;

    // Overlays are moving: the image will be needed before the next new curves anyway.
    if (lastPaintOverlayOnly)
        return false;

    // The frame must have the pixel grid the image would have, or the curves would come out
    // finer than the image draws them (high DPI off, or beyond its cap).
    if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - currentCurveScale()) > 0.001f)
        return false;

    // A partial repaint would leave the rest of the plot with the old curves.
    const auto plot = plotArea.toNearestInt().getIntersection (getLocalBounds());
    return g.getClipBounds().contains (plot);
}

void SpectrumAnalyzer::renderCurveLayers()
{
    const auto W = getWidth();
    const auto H = getHeight();

    if (W < 1 || H < 1)
    {
        // A zero-sized view drops the image, and renderContent then blends nothing.
        curveImage = {};
        return;
    }

    const auto s = currentCurveScale();
    const auto iw = std::max (1, juce::roundToInt ((float) W * s));
    const auto ih = std::max (1, juce::roundToInt ((float) H * s));

    // An image of unchanged size is cleared to transparent and reused instead of being
    // reallocated.
    if (curveImage.isValid() && curveImage.getWidth() == iw && curveImage.getHeight() == ih)
        curveImage.clear (curveImage.getBounds());
    else
        curveImage = juce::Image (juce::Image::ARGB, iw, ih, true, juce::NativeImageType());

    {
        juce::Graphics g (curveImage);
        // Curves are drawn in component units and land on the image at scale s.
        g.addTransform (juce::AffineTransform::scale (s));
        drawCurveLayers (g);
    }

    curvesDirty = false;
    curveImageCurrent = true;
}

void SpectrumAnalyzer::drawCurveLayers (juce::Graphics& g)
{
    // Clipping to the plot keeps fills, strokes and guide lines from spilling onto the margins.
    g.reduceClipRegion (plotArea.toNearestInt());

    for (const auto layer : drawOrder.layers)
    {
        if (layer >= 0 && layer <= 4)
            ++layerDraws[(size_t) layer];

        switch (layer)
        {
            case ghostLayer:
                // Reference traces are drawn only when a reference primary path exists. Secondary
                // goes first so primary ends up on top.
                if (ghostVisible && ! ghost.primaryPath.isEmpty())
                {
                    if (secondaryVisible)
                        drawGhostTrace (g, ghost.secondaryPath, ghost.secondaryOutline, referenceSecondaryColour);
                    if (primaryVisible)
                        drawGhostTrace (g, ghost.primaryPath, ghost.primaryOutline, referencePrimaryColour);
                }
                break;

            case primaryLayer:
                if (primaryVisible)
                    drawTrace (g, primaryPath, primaryOutline, primaryColour);
                break;

            case secondaryLayer:
                if (secondaryVisible)
                    drawTrace (g, secondaryPath, secondaryOutline, secondaryColour);
                break;

            case peakHoldLayer:
                if (! peaks.enabled)
                    break;

                // Reference peaks go under the live peaks, in the same secondary-then-primary
                // order.
                if (ghostVisible)
                {
                    if (secondaryVisible)
                        drawPeakTrace (g, ghostPeakSecondaryPath, peakColourFor (referenceSecondaryColour));
                    if (primaryVisible)
                        drawPeakTrace (g, ghostPeakPrimaryPath, peakColourFor (referencePrimaryColour));
                }
                if (secondaryVisible)
                    drawPeakTrace (g, peakSecondaryPath, peakColourFor (secondaryColour));
                if (primaryVisible)
                    drawPeakTrace (g, peakPrimaryPath, peakColourFor (primaryColour));
                break;

            case referenceLinesLayer:
                drawGuideLineLayer (g);
                break;

            default:
                break;
        }
    }
}

void SpectrumAnalyzer::drawTrace (juce::Graphics& g, const juce::Path& path, const juce::Path& outline, juce::Colour colour)
{
    if (path.isEmpty() || g.isClipEmpty())
        return;

    const auto b = brightness;
    // m never drops below 1, so low brightness fades a trace without darkening its colour. At b =
    // 0.6 the stroke keeps 60 % of its alpha and a flat fill gets 0.3.
    const auto m = std::max (b, 1.0f);
    const auto toPlot = juce::AffineTransform::translation (plotArea.getX(), plotArea.getY());

    if (fillMode == 2)
    {
        g.setColour (brightened (colour, m).withAlpha (std::min (0.5f * b, 1.0f)));
        g.fillPath (path, toPlot);
    }
    else if (fillMode == 1)
    {
        // The ramp always spans the whole plot, also under a secondary trace in the lower half.
        g.setGradientFill (getFillGradient (colour, b, m));
        g.fillPath (path, toPlot);
    }

    g.setColour (withMultipliedAlphaRounded (brightened (colour, m), b));
    // The curve alone: its closing edges would draw a line down the border and along the floor.
    g.strokePath (outline, traceStroke, toPlot);
}

const juce::ColourGradient& SpectrumAnalyzer::getFillGradient (juce::Colour colour, float b, float m)
{
    // A vertical ramp is filled one scan line at a time, far cheaper than stretching a
    // one-pixel image across the plot, and it draws the same pixels.
    if (fillGradientColour == colour && nearlyEqual (fillGradientBrightness, b) && fillGradientArea == plotArea)
        return fillGradient;

    // Vertical ramp from 0.3 × brightness opacity at the plot top to clear at its bottom. It is
    // cached by colour, brightness and plot area and rebuilt when any of them changes.
    fillGradient = juce::ColourGradient (brightened (colour, m).withAlpha (std::min (0.3f * b, 1.0f)), 0.0f, plotArea.getY(),
                                         colour.withAlpha ((juce::uint8) 0), 0.0f, plotArea.getBottom(), false);
    fillGradientColour = colour;
    fillGradientBrightness = b;
    fillGradientArea = plotArea;
    return fillGradient;
}

void SpectrumAnalyzer::drawGhostTrace (juce::Graphics& g, const juce::Path& path, const juce::Path& outline, juce::Colour colour) const
{
    if (path.isEmpty() || g.isClipEmpty())
        return;

    const auto toPlot = juce::AffineTransform::translation (plotArea.getX(), plotArea.getY());
    // Reference traces use fixed faint opacities that ignore brightness and fill mode.
    g.setColour (colour.withAlpha (0.08f));
    g.fillPath (path, toPlot);
    g.setColour (colour.withAlpha (0.35f));
    g.strokePath (outline, traceStroke, toPlot);
}

void SpectrumAnalyzer::drawPeakTrace (juce::Graphics& g, const juce::Path& path, juce::Colour colour) const
{
    if (path.isEmpty() || g.isClipEmpty())
        return;

    const auto b = brightness;
    // Peaks are stroke-only, at 0.8 × brightness opacity capped at 1.
    g.setColour (brightened (colour, std::max (b, 1.0f)).withAlpha (std::min (0.8f * b, 1.0f)));
    g.strokePath (path, traceStroke, juce::AffineTransform::translation (plotArea.getX(), plotArea.getY()));
}

//==============================================================================
void SpectrumAnalyzer::drawGuideLines (juce::Graphics& g, float top, float height) const
{
    const auto pw = plotArea.getWidth();

    for (int i = 0; i < referenceLineCount; ++i)
    {
        const auto& line = referenceLines[(size_t) i];
        if (! line.enabled)
            continue;

        juce::Path path;
        bool inRange = false;
        int segments = 0;

        // 257 points, spaced evenly in x across the plot, are evaluated against the line's level
        // formula.
        for (int j = 0; j <= 256; ++j)
        {
            const auto f = axis.xToFrequency ((float) j / 256.0f * pw, pw);
            const auto level = line.anchorDb + (line.slopeDbPerOct + slopeDb) * std::log2 (f / 1000.0f);
            const auto x = xOf (f);
            const auto y = levelY (level, top, height);

            // Points more than 1 px outside the band break the path, so a line that leaves and
            // re-enters is drawn as separate pieces.
            if (y < top - 1.0f || y > top + height + 1.0f)
            {
                inRange = false;
                continue;
            }

            if (inRange)
            {
                path.lineTo (x, y);
                ++segments;
            }
            else
            {
                path.startNewSubPath (x, y);
                inRange = true;
            }
        }

        // A lone in-range point makes no visible line and is skipped.
        if (segments > 0)
        {
            g.setColour (line.colour.withAlpha ((juce::uint8) 217));
            g.strokePath (path, traceStroke);
        }
    }
}

void SpectrumAnalyzer::drawGuideLineLayer (juce::Graphics& g) const
{
    const auto h = splitSpectrum ? plotArea.getHeight() / 2.0f : plotArea.getHeight();
    drawGuideLines (g, plotArea.getY(), h);
    if (splitSpectrum)
        drawGuideLines (g, plotArea.getY() + h, h);

    struct Entry
    {
        float key;
        juce::String label;
        juce::Colour colour;
    };

    std::vector<Entry> entries;
    // Labels are ordered by each line's height at 3 % of the width, near the left edge where the
    // labels stand.
    const auto f3 = axis.xToFrequency (0.03f * plotArea.getWidth(), plotArea.getWidth());

    for (int i = 0; i < referenceLineCount; ++i)
    {
        const auto& line = referenceLines[(size_t) i];
        if (line.enabled && line.label.isNotEmpty())
            entries.push_back ({ levelY (line.anchorDb + (line.slopeDbPerOct + slopeDb) * std::log2 (f3 / 1000.0f), plotArea.getY(), h),
                                 line.label, line.colour });
    }

    // Ascending y puts the highest line's label first. The stable sort keeps slot order for lines
    // that meet.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.key < b.key; });

    g.setFont (Typography::monoFont (14.0f * Theme::textScale));
    for (size_t k = 0; k < entries.size(); ++k)
    {
        g.setColour (entries[k].colour.withAlpha ((juce::uint8) 230));
        // Labels are stacked 17 px apart from the plot's top-left corner.
        g.drawText (entries[k].label, juce::Rectangle<float> (plotArea.getX() + 4.0f, plotArea.getY() + 4.0f + 17.0f * (float) k, 44.0f, 16.0f),
                    juce::Justification::centredLeft, false);
    }
}

//==============================================================================
void SpectrumAnalyzer::drawHoverReadout (juce::Graphics& g) const
{
    const auto px = plotArea.getX();
    const auto py = plotArea.getY();
    const auto pw = plotArea.getWidth();
    const auto ph = plotArea.getHeight();
    const auto half = ph / 2.0f;

    g.setColour (juce::Colour (Theme::dimText).withAlpha ((juce::uint8) 102));
    if (ph > 0.0f)
        g.fillRect ((float) (int) hover.x, py, 1.0f, ph);

    // In a split plot the level line is drawn at the same dB in both halves; otherwise it follows
    // the pointer.
    if (splitSpectrum)
    {
        g.fillRect (px, (float) (int) levelY (hover.levelDb, py, half), pw, 1.0f);
        g.fillRect (px, (float) (int) levelY (hover.levelDb, py + half, half), pw, 1.0f);
    }
    else
    {
        g.fillRect (px, (float) (int) hover.y, pw, 1.0f);
    }

    if (! showTooltip)
        return;

    // Bin width is sampleRate / fftSize: 48000 / 8192 ≈ 5.86 Hz, so 1000 Hz reads bin round(170.7)
    // = 171. Zero or below reads bin 1, and the index is capped at the last bin.
    const auto binHz = (float) sampleRate / (float) fftSize;
    const auto k = binHz > 0.0f ? (int) std::round (hover.frequency / binHz) : 0;
    const auto index = (size_t) (k > 0 ? std::min (k, numBins - 1) : 1);

    if (primaryVisible && index < targetPrimary.size())
    {
        g.setColour (primaryColour.withAlpha ((juce::uint8) 230));
        // Primary dots use the top half of a split plot and secondary dots the bottom half.
        const auto y = levelY (targetPrimary[index], py, splitSpectrum ? half : ph);
        g.fillEllipse (hover.x - 3.0f, y - 3.0f, 6.0f, 6.0f);
    }

    if (secondaryVisible && index < targetSecondary.size())
    {
        g.setColour (secondaryColour.withAlpha ((juce::uint8) 230));
        const auto y = splitSpectrum ? levelY (targetSecondary[index], py + half, half) : levelY (targetSecondary[index], py, ph);
        g.fillEllipse (hover.x - 3.0f, y - 3.0f, 6.0f, 6.0f);
    }

    const juce::String texts[] { HoverReadout::formatFrequency (hover.frequency),
                                 HoverReadout::formatLevel (hover.levelDb),
                                 noteNameFor (hover.frequency) };

    const auto font = Typography::monoFont (14.0f * Theme::textScale);
    const auto lh = (int) std::ceil (font.getHeight());
    int widest = 0;
    for (const auto& text : texts)
        widest = std::max (widest, (int) std::ceil (font.getStringWidthFloat (text)));

    // The box is at least 146 wide and tall enough for three text rows plus 26 of padding.
    const auto bw = (float) std::max (widest + 20, 146);
    const auto bh = (float) (3 * lh + 26);
    const auto box = HoverReadout::placeBox (hover.x, hover.y, bw, bh, plotArea);
    const juce::Rectangle<float> boxArea (box.x, box.y, bw, bh);

    g.setColour (juce::Colour (Theme::windowBackground).withAlpha ((juce::uint8) 230));
    g.fillRoundedRectangle (boxArea, 4.0f);
    g.setColour (juce::Colour (Theme::border).withAlpha ((juce::uint8) 128));
    g.drawRoundedRectangle (boxArea, 4.0f, 1.0f);

    const auto x0 = (int) box.x + 10;
    const auto tw = (int) bw - 20;
    const auto top = (int) box.y;
    g.setFont (font);
    g.setColour (juce::Colour (Theme::text));
    // Rows start at 7, lh + 11 and 2 × lh + 15, giving each row lh + 4 with no gaps between them.
    g.drawText (texts[0], x0, top + 7, tw, lh + 4, juce::Justification::centredLeft, true);
    g.drawText (texts[1], x0, top + lh + 11, tw, lh + 4, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (Theme::accentGreen));
    g.drawText (texts[2], x0, top + 2 * lh + 15, tw, lh + 4, juce::Justification::centredLeft, true);
}

void SpectrumAnalyzer::drawPianoHighlight (juce::Graphics& g) const
{
    const auto R = pianoStripArea();
    if (R.getWidth() <= 0.0f || R.getHeight() <= 0.0f || axis.maxFreq <= axis.minFreq
        || hover.frequency < axis.minFreq || hover.frequency > axis.maxFreq)
        return;

    // MIDI note number of the hovered frequency: 261.6 Hz gives 12 × log2(261.6 / 440) + 69 ≈ 60.
    // The result is clamped to 0–127, and the floor of 1e-6 keeps log2 finite.
    const auto n = juce::jlimit (0, 127, (int) std::round (12.0 * std::log2 (std::max ((double) hover.frequency, 1e-6) / 440.0) + 69.0));
    const auto edges = PianoKeys::keyEdges (n);
    const auto clampF = [this] (double f) { return (float) juce::jlimit ((double) axis.minFreq, (double) axis.maxFreq, f); };
    const auto xl = xOf (clampF (PianoKeys::noteToFrequency (edges.getStart())));
    const auto w = std::max (xOf (clampF (PianoKeys::noteToFrequency (edges.getEnd()))) - xl, 2.0f);
    // Black keys are highlighted over the same 62 % of the strip that drawPianoStrip gives them.
    const auto keyHeight = PianoKeys::isBlackKey (n) ? 0.62f * R.getHeight() : R.getHeight();

    g.setColour (juce::Colour (Theme::interactiveBlue).withAlpha (0.55f));
    g.fillRect (juce::Rectangle<float> (xl, R.getY(), w, keyHeight).getIntersection (R));
    g.setColour (juce::Colour (Theme::interactiveBlue));
    g.fillRect ((float) juce::roundToInt (xOf (hover.frequency)), R.getY(), 1.0f, R.getHeight());
}

void SpectrumAnalyzer::drawBandAudition (juce::Graphics& g) const
{
    const auto lo = std::max (axis.minFreq, bandAudition.loHz);
    const auto hi = std::min (axis.maxFreq, bandAudition.hiHz);
    if (lo >= hi)
        return;

    const auto x1 = xOf (lo);
    const auto x2 = xOf (hi);
    const auto py = plotArea.getY();
    const auto ph = plotArea.getHeight();
    // Red marks a rejected band and blue a passed one.
    const auto c = bandAudition.reject ? juce::Colour (224, 90, 79) : juce::Colour (Theme::interactiveBlue);

    // Tint fades from alpha 38 at the plot top to clear at its bottom.
    g.setGradientFill (juce::ColourGradient (c.withAlpha ((juce::uint8) 38), 0.0f, py, c.withAlpha ((juce::uint8) 0), 0.0f, py + ph, false));
    g.fillRect (juce::Rectangle<float> (x1, py, x2 - x1, ph));

    g.setColour (c.withAlpha ((juce::uint8) 153));
    // Reject edges are dashed 4 on and 3 off; pass edges are solid one-pixel lines.
    const auto edge = [&] (float x)
    {
        if (bandAudition.reject)
        {
            const float dashes[] { 4.0f, 3.0f };
            g.drawDashedLine (juce::Line<float> (x, py, x, py + ph), dashes, 2, 1.0f);
        }
        else
        {
            g.fillRect ((float) (int) x, py, 1.0f, ph);
        }
    };

    // Only edges inside the visible range are drawn.
    if (bandAudition.loHz > axis.minFreq)
        edge (x1);
    if (bandAudition.hiHz < axis.maxFreq)
        edge (x2);
}

void SpectrumAnalyzer::drawHoveredBand (juce::Graphics& g) const
{
    // renderContent calls this only after checking that hoveredBand is a valid index.
    const auto& band = spectrumBands[hoveredBand];
    const auto lo = std::max (axis.minFreq, band.loHz);
    const auto hi = std::min (axis.maxFreq, band.hiHz);
    if (lo >= hi)
        return;

    const auto x1 = xOf (lo);
    // The highlight stays within the band strip, between the band's visible edges.
    g.setColour (juce::Colour (Theme::interactiveBlue).withAlpha ((juce::uint8) 46));
    g.fillRect (juce::Rectangle<float> (x1, (float) bandStripTop, xOf (hi) - x1, (float) bandStripHeight));
}
