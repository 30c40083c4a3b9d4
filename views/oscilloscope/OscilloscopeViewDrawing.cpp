// OscilloscopeView: layout, cached layers, painting and the mouse.

#include "views/oscilloscope/OscilloscopeView.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/ViewRenderHelpers.h"
#include "views/oscilloscope/EnvelopeColumns.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Returns the theme's olive at the given alpha (0–255); the grid uses it for the full-scale
    // marks, the vertical time lines and the labels.
    juce::Colour olive (juce::uint8 alpha)
    {
        return juce::Colour (Theme::olive).withAlpha (alpha);
    }
}

//==============================================================================
OscilloscopeView::Lane OscilloscopeView::laneFor (int trace, float h) const noexcept
{
    // Split view gives trace 0 the upper half and trace 1 the lower half, each with a half-height
    // of h/4. Without it, both traces share one lane centred at h/2. For h = 200, the split lanes
    // centre on 50 and 150 with half 50.
    if (splitView)
        return trace == 0 ? Lane { 0.25f * h, 0.25f * h } : Lane { 0.75f * h, 0.25f * h };

    return { 0.5f * h, 0.5f * h };
}

float OscilloscopeView::levelToY (float value, Lane lane) const noexcept
{
    // Level 1 lands half·verticalScale above the centre, and anything beyond the lane is pinned to
    // its edge. With centre 100, half 100 and scale 0.75, level 1 maps to y 25, and level 2 (−50)
    // is clamped to 0.
    return juce::jlimit (lane.centre - lane.half, lane.centre + lane.half,
                         lane.centre - value * lane.half * verticalScale);
}

float OscilloscopeView::visibleStart() const noexcept
{
    // Keeps the visible part, 1/zoom of the window wide, inside the window. At zoom 1 the upper
    // bound is 0, so the start is always 0.
    return juce::jlimit (0.0f, 1.0f - 1.0f / zoom, scroll);
}

OscilloscopeView::Span OscilloscopeView::visibleSpan() const noexcept
{
    // Window positions shown on screen, end exclusive and capped at the trace length. For L =
    // 1000, zoom 4 and scroll 0.5, this gives {500, 750}.
    const auto L = traceLength;
    const auto s0 = (double) visibleStart();
    return { (int) (L * s0), std::min ((int) (L * (s0 + 1.0 / zoom)), L) };
}

void OscilloscopeView::viewChanged()
{
    // Zoom and scroll move both the grid lines and the column-to-position mapping. The grid is
    // redrawn now; the trace layer is redrawn at the next paint.
    traceDirty = true;
    rebuildGrid();
    repaint();
}

//==============================================================================
void OscilloscopeView::resized()
{
    // The plot area is the component minus its margins, never negative. Resetting the write and
    // loop positions leaves highWater at 0, so the next trace layer is empty until positions are
    // written again.
    const auto w = std::max (0.0f, std::max (0.0f, (float) getWidth() - leftMargin) - rightMargin);
    const auto h = std::max (0.0f, std::max (0.0f, (float) getHeight() - topMargin) - bottomMargin);
    plotArea = { leftMargin, topMargin, w, h };
    writePos = highWater = loopStartPos = loopLengthSamples = 0;
    traceDirty = true;
    rebuildGrid();
}

void OscilloscopeView::rebuildGrid()
{
    // With no size there is nothing to draw into; the old grid image is kept.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The pixel size is derived from the current display scale and sub-pixel screen offset. An
    // image of that size is cleared and reused rather than reallocated.
    lastScale = juce::Component::getApproximateScaleFactorForComponent (this) * getComponentDisplayScale (*this);
    lastPhase = getFractionalScreenOffset (*this);
    // Zoom and scroll rebuild the grid often: reuse the image when its size holds.
    const auto pixelW = std::max (1, (int) std::ceil ((float) getWidth() * lastScale + lastPhase.x));
    const auto pixelH = std::max (1, (int) std::ceil ((float) getHeight() * lastScale + lastPhase.y));

    if (gridImage.isValid() && gridImage.getWidth() == pixelW && gridImage.getHeight() == pixelH)
        gridImage.clear (gridImage.getBounds());
    else
        gridImage = makeAlignedImage (getWidth(), getHeight(), lastScale, lastPhase);

    juce::Graphics g (gridImage);
    // Maps component coordinates onto image pixels, so one-pixel lines fall on whole device
    // pixels.
    g.addTransform (juce::AffineTransform (lastScale, 0.0f, lastPhase.x, 0.0f, lastScale, lastPhase.y));

    const auto& p = plotArea;
    if (p.getWidth() <= 0.0f || p.getHeight() <= 0.0f)
        return;

    const auto s0 = visibleStart();
    const auto startMs = windowMs * s0;
    const auto endMs = windowMs * (s0 + 1.0f / zoom);
    const auto spanMs = endMs - startMs;
    // Maps a time in the window to a plot x, truncated to a whole pixel. For width 400, startMs 0
    // and spanMs 250, 125 ms lands at plotX + 200.
    const auto xOf = [&] (float ms) { return (float) (int) (p.getWidth() * (ms - startMs) / spanMs + p.getX()); };
    const auto hLine = [&] (float y, juce::Colour c) { g.setColour (c); g.fillRect (p.getX(), y, p.getWidth(), 1.0f); };
    const auto vLine = [&] (float x, juce::Colour c) { g.setColour (c); g.fillRect (x, p.getY(), 1.0f, p.getHeight()); };
    const auto strong = gridColour.withAlpha ((juce::uint8) 0xCC);

    // Each lane gets a strong centre line and two edge lines. The middle of the plot is both the
    // upper lane's bottom and the lower lane's top, so it is overdrawn strong.
    if (splitView)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto l = laneFor (lane, p.getHeight());
            hLine (p.getY() + l.centre, strong);
            hLine (p.getY() + l.centre - l.half, gridColour);
            hLine (p.getY() + l.centre + l.half, gridColour);
        }
        hLine (p.getY() + 0.5f * p.getHeight(), strong);
    }
    else
    {
        const auto l = laneFor (0, p.getHeight());
        hLine (p.getY() + l.centre, strong);

        // A single lane gets lines at quarters of its half-height and fainter ones at the eighths
        // in between, on both sides of the centre.
        for (auto k : { 0.25f, 0.5f, 0.75f, 1.0f })
        {
            hLine (p.getY() + l.centre - k * l.half, gridColour);
            hLine (p.getY() + l.centre + k * l.half, gridColour);
        }

        const auto faint = gridColour.withMultipliedAlpha (0.6f);
        for (auto k : { 0.125f, 0.375f, 0.625f, 0.875f })
        {
            hLine (p.getY() + l.centre - k * l.half, faint);
            hLine (p.getY() + l.centre + k * l.half, faint);
        }

        // Below scale 1, the olive lines mark where full scale (±1) lands, following levelToY.
        // With half 100 and scale 0.75 they sit 75 px from the centre.
        if (verticalScale < 1.0f)
        {
            hLine (p.getY() + l.centre - l.half * verticalScale, olive (0xBF));
            hLine (p.getY() + l.centre + l.half * verticalScale, olive (0xBF));
        }
    }

    // There are 32 minor divisions across the whole window. Every fourth one is skipped because it
    // coincides with one of the 8 major lines drawn next. Only those inside the visible time range
    // are drawn, so zooming spreads them apart.
    for (int i = 0; i <= 32; ++i)
    {
        const auto ms = windowMs * (float) i / 32.0f;
        if (i % 4 != 0 && ms >= startMs && ms <= endMs)
            vLine (xOf (ms), olive (0x4C));
    }

    for (int i = 0; i <= 8; ++i)
    {
        const auto ms = windowMs * (float) i / 8.0f;
        if (ms >= startMs && ms <= endMs)
            vLine (xOf (ms), olive (0x80));
    }

    const auto font = lightFont (12.0f);
    g.setFont (font);
    g.setColour (juce::Colour (Theme::olive));

    // A label that would overlap one of its kind already drawn is left out: where the split
    // lanes meet, the upper lane's bottom and the lower lane's top share one line and one label.
    std::vector<juce::Rectangle<float>> drawn;
    // The inked box is the part of the text box the string really covers: the right end for
    // right-justified text, the middle otherwise. That box is tested against every label already
    // drawn.
    const auto label = [&] (const juce::String& text, juce::Rectangle<float> box, juce::Justification justification)
    {
        const auto width = font.getStringWidthFloat (text);
        const auto inked = justification == juce::Justification::centredRight
                             ? box.withLeft (box.getRight() - width)
                             : box.withSizeKeepingCentre (width, box.getHeight());

        for (const auto& other : drawn)
            if (other.intersects (inked))
                return;

        drawn.push_back (inked);
        g.drawText (text, box, justification, false);
    };

    const auto levelText = [&] (float value, float y)
    {
        // A 36 × 12 box ending 4 px left of the plot, vertically centred on the line.
        label (levelLabel (value, verticalScale), juce::Rectangle<float> (p.getX() - 40.0f, y - 6.0f, 36.0f, 12.0f),
               juce::Justification::centredRight);
    };

    // Both lanes label +1, 0 and −1. At the shared middle line, the upper lane's −1 is drawn
    // first, so the lower lane's +1 there is dropped by the overlap test.
    if (splitView)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto l = laneFor (lane, p.getHeight());
            levelText (1.0f, p.getY() + l.centre - l.half);
            levelText (0.0f, p.getY() + l.centre);
            levelText (-1.0f, p.getY() + l.centre + l.half);
        }
    }
    else
    {
        const auto h = p.getHeight();
        levelText (0.0f, p.getY() + 0.5f * h);
        levelText (1.0f, p.getY());
        levelText (-1.0f, p.getY() + h);
        levelText (0.5f, p.getY() + 0.25f * h);
        levelText (-0.5f, p.getY() + 0.75f * h);
    }

    // Level and time labels never collide, so the time labels only test against each other.
    drawn.clear();

    // Every other major line at zoom 1, every one when zoomed in; halved further while fewer
    // than two would fall across the plot.
    auto spacing = windowMs / 8.0f * (float) std::max (1, juce::roundToInt (2.0f / zoom));
    while (spacing > 0.5f * spanMs && spacing > 1.0e-6f)
        spacing *= 0.5f;

    // A thousandth of the spacing lets a label whose time lands a float error past either end of
    // the visible range still be drawn.
    const auto slack = spacing * 1.0e-3f;
    for (auto k = (int) std::ceil ((startMs - slack) / spacing); (float) k * spacing <= endMs + slack; ++k)
    {
        const auto ms = (float) k * spacing;
        const auto text = timeLabel (ms, spacing);
        const auto width = std::max (48.0f, font.getStringWidthFloat (text) + 4.0f);
        // The last label is clamped to the right edge; every box is at least 48 px wide and
        // centred on its line.
        label (text, juce::Rectangle<float> (xOf (std::min (ms, endMs)) - 0.5f * width, p.getBottom() + 2.0f, width, 14.0f),
               juce::Justification::centred);
    }
}

juce::String OscilloscopeView::timeLabel (float ms, float spacingMs)
{
    // ms 299.9997 floors to 300 and reads "300ms". 1500 ms with 100 ms or wider spacing reads
    // "1.5s".
    if (spacingMs >= 100.0f)
    {
        // Whole milliseconds, with room for the float error of a label's place: 300 must not
        // read 299.
        const auto whole = (int) std::floor (ms + 1.0e-3f);
        return whole < 1000 ? juce::String (whole) + "ms" : juce::String (ms / 1000.0f, 1) + "s";
    }

    // Closer labels take as many decimals as tell them apart, trailing zeros dropped.
    const auto magnitude = (int) std::floor (std::log10 (std::max (spacingMs, 1.0e-3f)));
    const auto trimmed = [] (juce::String text, int keep)
    {
        // Drops trailing zeros while more than keep decimals remain, then a bare dot.
        while (text.fromFirstOccurrenceOf (".", false, false).length() > keep && text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        return text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;
    };

    if (ms < 1000.0f)
    {
        const auto decimals = juce::jlimit (0, 2, 2 - magnitude);
        return (decimals == 0 ? juce::String ((int) ms) : trimmed (juce::String (ms, decimals), 0)) + "ms";
    }

    // Seconds keep at least one decimal. For spacing 62.5, three decimals give "1.125s" for 1125
    // ms, and 1000 ms trims to "1.0s".
    const auto decimals = juce::jlimit (1, 3, 5 - magnitude);
    return trimmed (juce::String (ms / 1000.0f, decimals), 1) + "s";
}

juce::String OscilloscopeView::levelLabel (float value, float scale)
{
    if (value == 0.0f)
        return "0";

    // A grid line at value sits where a signal of value/scale lands: value 1 at scale 0.75 reads
    // "1.33".
    return juce::String (value / scale, 2);
}

//==============================================================================
void OscilloscopeView::rebuildTraceLayer()
{
    const auto w = juce::roundToInt (plotArea.getWidth());
    const auto h = juce::roundToInt (plotArea.getHeight());

    if (w > 0 && h > 0)
    {
        // The layer is sized to the plot area at the last render scale, or at 1 before one is
        // known. An image of matching pixel size is cleared and reused.
        const auto scale = lastScale > 0.0f ? lastScale : 1.0f;
        const auto pixelW = std::max (1, juce::roundToInt ((float) w * scale));
        const auto pixelH = std::max (1, juce::roundToInt ((float) h * scale));

        if (traceImage.isValid() && traceImage.getWidth() == pixelW && traceImage.getHeight() == pixelH)
            traceImage.clear (traceImage.getBounds());
        else
            traceImage = makeScaledImage (w, h, scale);

        // An empty ink range (top below bottom), which markInk widens as envelopes are drawn.
        inkTop = traceImage.getHeight();
        inkBottom = 0;

        // Only positions below highWater have been written since the last reset.
        renderColumns (0, highWater, false);  // the layer is already clear
        blankOutsideLoop();
    }

    // Cleared even when the plot has no area, so an empty plot is not rebuilt at every paint.
    traceDirty = false;
}

juce::Colour OscilloscopeView::traceColour (juce::Colour base, float factor) const
{
    // Brightness above 1 lifts the colour's brightness, capped at 1, and every brightness scales
    // the alpha. With brightness 1.5 and factor 0.7, alpha is 1 (1.05 capped). With brightness
    // 0.5, the colour keeps its brightness and alpha is 0.35.
    const auto value = std::min (1.0f, base.getBrightness() * std::max (brightness, 1.0f));
    return base.withBrightness (value).withAlpha (std::min (factor * brightness, 1.0f));
}

void OscilloscopeView::renderColumns (int a, int b, bool clearFirst)
{
    // v is positions per layer column. c0 is floored and c1 ceiled, so every column touching [a,
    // b) is redrawn. Example: span {0, 1000}, W 500, v 2, a 101, b 105 gives columns 50 to 53.
    const auto L = traceLength;
    const auto span = visibleSpan();

    // Needs at least two visible positions, so v stays positive.
    if (! traceImage.isValid() || L <= 0 || a >= b || span.end - span.first <= 1)
        return;

    const auto W = traceImage.getWidth();
    const auto Himg = (float) traceImage.getHeight();
    const auto v = (double) (span.end - span.first) / W;
    const auto c0 = juce::jlimit (0, W, (int) ((a - span.first) / v));
    const auto c1 = juce::jlimit (0, W, (int) std::ceil ((b - span.first) / v));

    if (c0 >= c1)
        return;

    if (clearFirst)
        traceImage.clear ({ c0, 0, c1 - c0, traceImage.getHeight() });

    juce::Graphics g (traceImage);
    // The clip keeps drawSpectral's two-pixel-wide rectangles from spilling past c1.
    g.reduceClipRegion (c0, 0, c1 - c0, traceImage.getHeight());

    // Centroid colouring needs both centroid vectors; otherwise the plain colours are used.
    const auto spectral = spectralColoring && ! centroidA.empty() && ! centroidB.empty();

    // Later entries are drawn over earlier ones: 0 is the reference ghost, 1 the primary, 2 the
    // secondary. Any other value draws nothing.
    for (auto layer : traceOrder)
    {
        if (layer == 0)
        {
            // The ghost needs to be shown, available and filled. Its two lanes follow the primary
            // and secondary visibility, desaturated and dimmer than the live traces.
            if (! ghostVisible || ! ghostAvailable || ghostA.empty() || ghostB.empty())
                continue;

            const auto ghost = ghostBaseColour.withSaturation (0.15f);
            if (primaryVisible)
                drawEnvelope (ghostA, laneFor (0, Himg), traceColour (ghost, 0.45f), c0, c1, b, span, v);
            if (secondaryVisible)
                drawEnvelope (ghostB, laneFor (1, Himg), traceColour (ghost, 0.3f), c0, c1, b, span, v);
        }
        else if (layer == 1 && primaryVisible)
        {
            if (spectral)
                drawSpectral (g, traceA, centroidA, laneFor (0, Himg), 1.0f, c0, c1, b, span, v);
            else
                drawEnvelope (traceA, laneFor (0, Himg), traceColour (primaryColour, 1.0f), c0, c1, b, span, v);
        }
        else if (layer == 2 && secondaryVisible)
        {
            if (spectral)
                drawSpectral (g, traceB, centroidB, laneFor (1, Himg), 0.7f, c0, c1, b, span, v);
            else
                drawEnvelope (traceB, laneFor (1, Himg), traceColour (secondaryColour, 0.7f), c0, c1, b, span, v);
        }
    }
}

namespace
{
    /** Positions of column x: at least one, even when the window has fewer positions than columns. */
    std::pair<int, int> columnRange (int x, int first, int end, int b, double v)
    {
        // A column covers positions from v·x up to v·(x+1), and the end is also capped at b so
        // unwritten positions are not read. With v 0.25, four neighbouring columns share one
        // position, because hi is raised to lo + 1.
        const auto lo = std::min (first + (int) (v * x), end - 1);
        const auto hi = std::min ({ first + (int) (v * (x + 1)), end, b });
        return { lo, std::max (hi, lo + 1) };
    }
}

void OscilloscopeView::drawEnvelope (const std::vector<float>& values, Lane lane, juce::Colour colour,
                                     int c0, int c1, int b, Span span, double v)
{
    // renderColumns returns unless c0 < c1, so the buffers hold at least one column. Resizing the
    // member buffers reuses their storage across calls.
    const auto count = (size_t) (c1 - c0);
    columnTop.resize (count);
    columnBottom.resize (count);

    for (int x = c0; x < c1; ++x)
    {
        const auto [lo, hi] = columnRange (x, span.first, span.end, b, v);
        const auto [minIt, maxIt] = std::minmax_element (values.begin() + lo, values.begin() + hi);
        const auto yHi = levelToY (*maxIt, lane);
        const auto yLo = levelToY (*minIt, lane);
        const auto top = std::min (yHi, yLo);
        columnTop[(size_t) (x - c0)] = top;
        // A flat run, where min equals max, still draws one pixel.
        columnBottom[(size_t) (x - c0)] = std::max (top + 1.0f, std::max (yHi, yLo));
    }

    // The ink range grows by this envelope's extremes, and then the whole run is filled in one
    // call.
    markInk (*std::min_element (columnTop.begin(), columnTop.end()), *std::max_element (columnBottom.begin(), columnBottom.end()));
    fillEnvelope (traceImage, c0, columnTop.data(), columnBottom.data(), (int) count, colour);
}

void OscilloscopeView::markInk (float top, float bottom) noexcept
{
    // A pixel of outline and a pixel of resampling on either side.
    inkTop = std::max (0, std::min (inkTop, (int) std::floor (top) - 3));
    // The result is clamped to the layer's rows.
    inkBottom = std::min (traceImage.getHeight(), std::max (inkBottom, (int) std::ceil (bottom) + 3));
}

void OscilloscopeView::fillEnvelope (juce::Image& layer, int firstColumn, const float* top, const float* bottom, int count,
                                     juce::Colour colour)
{
    // The default fill; a subclass can override this protected virtual to take the envelopes
    // instead.
    fillEnvelopeColumns (layer, firstColumn, top, bottom, count, colour);
}

void OscilloscopeView::drawSpectral (juce::Graphics& g, const std::vector<float>& values, const std::vector<float>& hues,
                                     Lane lane, float factor, int c0, int c1, int b, Span span, double v)
{
    // Each column becomes a rectangle stretched to reach the previous column's extent, so steep
    // jumps leave no gap. For example, the previous column spans 40–42 and this one 60–62, so it
    // is drawn from 42 to 62.
    float previousTop = 0.0f, previousBottom = 0.0f;
    const auto valueScale = std::max (brightness, 1.0f);
    const auto alpha = std::min (factor * brightness, 1.0f);

    for (int x = c0; x < c1; ++x)
    {
        const auto [lo, hi] = columnRange (x, span.first, span.end, b, v);
        const auto [minIt, maxIt] = std::minmax_element (values.begin() + lo, values.begin() + hi);
        const auto yHi = levelToY (*maxIt, lane);
        const auto yLo = levelToY (*minIt, lane);
        const auto top = std::min (yHi, yLo);
        const auto bottom = std::max (top + 1.0f, std::max (yHi, yLo));

        const auto y0 = x == c0 ? top : std::min (top, previousBottom);
        const auto y1 = x == c0 ? bottom : std::max (bottom, previousTop);
        previousTop = top;
        previousBottom = bottom;

        // The hue is the centroid at the middle position of the column's range.
        const auto hue = hues[(size_t) ((lo + hi) / 2)];
        // Saturation is fixed at 0.85. Brightness and alpha scale with the brightness setting, as
        // in traceColour.
        g.setColour (juce::Colour (hue, 0.85f, std::min (1.0f, 0.95f * valueScale), alpha));
        g.fillRect ((float) x, y0, 2.0f, std::max (2.0f, y1 - y0));
        markInk (y0, y0 + std::max (2.0f, y1 - y0));
    }
}

// Same mapping as renderColumns, but c1 is floored, so a column partly outside [a, b) keeps its
// picture. With v 2 and b 105, column 52 (positions 104–105) is not cleared.
void OscilloscopeView::clearColumns (int a, int b)
{
    const auto span = visibleSpan();

    if (! traceImage.isValid() || span.end - span.first <= 1)
        return;

    const auto W = traceImage.getWidth();
    const auto v = (double) (span.end - span.first) / W;
    const auto c0 = juce::jlimit (0, W, (int) ((a - span.first) / v));
    const auto c1 = juce::jlimit (0, W, (int) ((b - span.first) / v));

    if (c1 > c0)
        traceImage.clear ({ c0, 0, c1 - c0, traceImage.getHeight() });
}

void OscilloscopeView::blankOutsideLoop()
{
    const auto L = traceLength;

    // No loop, or a loop at least one window long, leaves everything shown.
    if (loopLengthSamples <= 0 || loopLengthSamples >= L)
        return;

    const auto e = loopStartPos + loopLengthSamples;

    // A loop ending inside the window keeps only [start, e). A wrapping loop keeps [start, L) and
    // [0, e − L), so only the gap between those is cleared. With L 1000, start 800 and length 400,
    // positions 200 to 800 are cleared.
    if (e <= L)
    {
        clearColumns (0, loopStartPos);
        clearColumns (e, L);
    }
    else
    {
        clearColumns (e - L, loopStartPos);
    }
}

//==============================================================================
juce::Rectangle<float> OscilloscopeView::scrollbarTrack() const
{
    // A 6 px strip inset 1 px from each side, lying inside the plot's bottom edge.
    return { plotArea.getX() + 1.0f, plotArea.getBottom() - 7.0f, plotArea.getWidth() - 2.0f, 6.0f };
}

juce::Rectangle<float> OscilloscopeView::scrollbarThumb() const
{
    const auto trackWidth = plotArea.getWidth() - 2.0f;

    if (zoom <= 1.0f || trackWidth <= 0.0f)
        return {};

    // The thumb is track/zoom wide (at least 16 px), placed by how far the scroll is through its
    // range. For a 400 px track at zoom 4 it is 100 px wide. Scroll 0.375 of a possible 0.75 puts
    // it 150 px along.
    const auto width = std::max (16.0f, trackWidth / zoom);
    const auto x = plotArea.getX() + 1.0f + (trackWidth - width) * visibleStart() / (1.0f - 1.0f / zoom);
    return { x, plotArea.getBottom() - 7.0f, width, 6.0f };
}

juce::String OscilloscopeView::offsetLabel() const
{
    const auto B = beatsPerDivision[(size_t) timeDivision];
    // Only the part of the offset within one division shows: 1.25 beats with a one-beat division
    // at 120 bpm is 0.25 beat, which reads "Offset 125 ms". The second test hides a remainder that
    // float error leaves just under a whole division.
    const auto o = std::fmod (timeOffsetBeats, B);
    const auto ms = o * 60000.0 / bpm;

    if (ms < 0.5 || B - o < 1.0e-6)
        return {};

    return "Offset " + (ms < 100.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
}

void OscilloscopeView::renderContent (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    // A change of display scale or sub-pixel position invalidates both cached layers.
    const auto scaleMoved = updateRenderScale (*this, lastScale);
    const auto phaseMoved = updatePixelPhase (*this, lastPhase);

    if (! gridImage.isValid() || scaleMoved || phaseMoved)
    {
        rebuildGrid();
        traceDirty = true;
    }

    drawAlignedImage (g, gridImage, lastScale, lastPhase);

    const auto& p = plotArea;

    // Traces, scrollbar and offset label wait until the trace vectors have been sized.
    if (! traceA.empty())
    {
        if (traceDirty)
            rebuildTraceLayer();

        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (p.toNearestInt());
            // From here on, coordinates are relative to the plot's top left.
            g.setOrigin (p.toNearestInt().getPosition());

            if (traceImage.isValid() && inkTop < inkBottom)
            {
                // Only the rows that have held a trace since the layer was cleared: the rest is clear.
                const juce::Graphics::ScopedSaveState rows (g);
                // Ink rows are in layer pixels; rowScale brings them to plot pixels, padded by
                // one. With a layer 400 rows high on a 200 px plot, ink rows 100–140 clip to
                // 49–71.
                const auto rowScale = p.getHeight() / (float) traceImage.getHeight();
                const auto top = (int) std::floor ((float) inkTop * rowScale) - 1;
                const auto bottom = (int) std::ceil ((float) inkBottom * rowScale) + 1;

                if (g.reduceClipRegion (0, top, juce::roundToInt (p.getWidth()) + 1, bottom - top))
                    g.drawImage (traceImage, 0.0f, 0.0f, p.getWidth(), p.getHeight(),
                                 0.0f, 0.0f, (float) traceImage.getWidth(), (float) traceImage.getHeight());
            }

            const auto L = (float) traceLength;
            const auto span = visibleSpan();

            // The head is drawn only while strictly inside the window and within the visible span.
            // Its x is the head's fraction of the span times the plot width.
            if (writePos > 0 && writePos < traceLength && writePos >= span.first && writePos <= span.end && span.end > span.first)
            {
                const auto x = ((float) writePos / L - (float) span.first / L)
                             / ((float) span.end / L - (float) span.first / L) * p.getWidth();
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
                g.fillRect (x, 0.0f, 1.0f, p.getHeight());

                // A band 2% of the plot wide, fading from a dark background tint just after the
                // head, dims the positions the head reaches next.
                const auto bandWidth = 0.02f * p.getWidth();
                g.setGradientFill (juce::ColourGradient (backgroundColour.withAlpha ((juce::uint8) 0xB2), x + 1.0f, 0.0f,
                                                         backgroundColour.withAlpha ((juce::uint8) 0), x + 1.0f + bandWidth, 0.0f, false));
                g.fillRect (x + 1.0f, 0.0f, bandWidth, p.getHeight());
            }
        }

        // The scrollbar appears only when zoomed; its thumb brightens while dragged.
        if (zoom > 1.0f && p.getWidth() - 2.0f > 0.0f)
        {
            g.setColour (gridColour.withAlpha ((juce::uint8) 0x59));
            g.fillRoundedRectangle (scrollbarTrack(), 3.0f);
            g.setColour (labelColour.withAlpha (scrollbarDragging ? 0.95f : 0.6f));
            g.fillRoundedRectangle (scrollbarThumb(), 3.0f);
        }

        const auto label = offsetLabel();
        if (label.isNotEmpty())
        {
            g.setFont (lightFont (12.0f));
            g.setColour (labelColour);
            g.drawText (label, juce::Rectangle<float> (p.getX() + 6.0f, p.getY() + 4.0f, 120.0f, 14.0f),
                        juce::Justification::centredLeft, true);
        }
    }

    // Drawn last so the readout sits over the traces; it does not depend on trace data.
    drawCursorReadout (g);
}

//==============================================================================
float OscilloscopeView::cursorValueAt (float y) const
{
    const auto& p = plotArea;
    // Inverts levelToY for the lane under y, without its clamp. For a 200 px unsplit plot at scale
    // 0.75, y = top + 25 gives (100 − 25) / 75 = 1.0. A zero divisor reads 0.
    y = juce::jlimit (p.getY(), p.getBottom(), y);
    const auto lower = splitView && y >= p.getY() + 0.5f * p.getHeight();
    const auto lane = laneFor (lower ? 1 : 0, p.getHeight());
    const auto divisor = lane.half * verticalScale;
    return divisor <= 0.0f ? 0.0f : (p.getY() + lane.centre - y) / divisor;
}

juce::String OscilloscopeView::readoutDb (float value)
{
    // Below 1e-5, about −100 dB, the dB row reads "-inf dB". The sign of value does not change its
    // dB.
    if (std::abs (value) < 1.0e-5f)
        return "-inf dB";

    const auto db = 20.0f * std::log10 (std::abs (value));
    const auto text = juce::String (db, 1);
    // 0.5 reads "-6.0 dB" and 2 reads "+6.0 dB". A small positive dB that rounds to "0.0" gets no
    // plus sign.
    return (db > 0.0f && text != "0.0" ? "+" : "") + text + " dB";
}

juce::String OscilloscopeView::readoutValue (float value)
{
    return juce::String (value, 3);
}

void OscilloscopeView::drawCursorReadout (juce::Graphics& g)
{
    const auto& p = plotArea;

    if (! dbCursor || ! cursorVisible || p.isEmpty())
        return;

    const auto y = juce::jlimit (p.getY(), p.getBottom(), cursorY);
    const auto value = cursorValueAt (y);

    g.setColour (labelColour.withAlpha ((juce::uint8) 0x73));
    g.fillRect (p.getX(), y, p.getWidth(), 1.0f);

    const auto font = Typography::monoFont (14.0f * Theme::textScale);
    const auto fh = std::ceil (font.getHeight());
    const auto first = readoutDb (value);
    const auto second = readoutValue (value);
    const auto textWidth = std::max (font.getStringWidthFloat (first), font.getStringWidthFloat (second));
    const auto w = std::max (textWidth + 16.0f, 64.0f);
    const auto h = 2.0f * fh + 14.0f;

    // The box sits 12 px right of the cursor, or 12 px left if it would pass the plot's right
    // edge. It is then clamped into the plot, and placed 6 px above the line when room allows.
    auto x = cursorX + 12.0f;
    if (x + w > p.getRight())
        x = cursorX - w - 12.0f;
    x = juce::jlimit (p.getX(), std::max (p.getX(), p.getRight() - w), x);
    const auto boxY = juce::jlimit (p.getY(), std::max (p.getY(), p.getBottom() - h), y - h - 6.0f);
    const juce::Rectangle<float> box (x, boxY, w, h);

    g.setColour (backgroundColour.withAlpha ((juce::uint8) 0xE6));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (Theme::border).withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // Either way, the row width is the box width minus 8 px of padding on each side.
    const auto rowWidth = textWidth + 16.0f <= 64.0f ? 48.0f : textWidth;
    g.setFont (font);
    g.setColour (juce::Colour (Theme::text));
    g.drawText (first, juce::Rectangle<float> (box.getX() + 8.0f, box.getY() + 5.0f, rowWidth, fh + 2.0f),
                juce::Justification::centredLeft, false);
    g.setColour (labelColour);
    g.drawText (second, juce::Rectangle<float> (box.getX() + 8.0f, box.getY() + fh + 7.0f, rowWidth, fh + 2.0f),
                juce::Justification::centredLeft, false);
}

//==============================================================================
void OscilloscopeView::updateCursor (juce::Point<float> point)
{
    // Repaints only when the position or visibility changes. Leaving the plot, or turning the dB
    // cursor off, hides it.
    if (dbCursor && plotArea.contains (point))
    {
        if (! (cursorVisible && cursorX == point.x && cursorY == point.y))
        {
            cursorX = point.x;
            cursorY = point.y;
            cursorVisible = true;
            repaint();
        }
    }
    else if (cursorVisible)
    {
        cursorVisible = false;
        repaint();
    }
}

void OscilloscopeView::updateHint (bool altDown)
{
    if (hintManager == nullptr)
        return;

    // The new hint's handle replaces the stored one, which mouseExit resets. With Alt held, the
    // hint describes the offset gestures; otherwise, the split, zoom and Alt keys.
    hintHandle = altDown ? hintManager->push ("CLICK | DRAG", "Click: Set start  |  Drag: Slide  |  Dbl: Reset", HintManager::hoverPriority)
                         : hintManager->push ("KEY | SCROLL", "X: Split  |  Wheel: Zoom  |  Alt: Offset", HintManager::hoverPriority);
}

void OscilloscopeView::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e.position);
}

void OscilloscopeView::mouseEnter (const juce::MouseEvent& e)
{
    updateHint (e.mods.isAltDown());
    updateCursor (e.position);
}

void OscilloscopeView::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (isMouseOver())
        updateHint (modifiers.isAltDown());

    // The editor's Ctrl shortcut hears modifier changes through its children.
    juce::Component::modifierKeysChanged (modifiers);
}

void OscilloscopeView::mouseExit (const juce::MouseEvent&)
{
    hintHandle.reset();

    if (cursorVisible)
    {
        cursorVisible = false;
        repaint();
    }
}

// Order matters: the scrollbar takes the press first when zoomed, then Alt in the plot starts an
// offset gesture, then a zoomed plot starts panning.
void OscilloscopeView::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.position;
    const auto track = scrollbarTrack();

    if (zoom > 1.0f && track.contains (point))
    {
        scrollbarDragging = true;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

        const auto thumb = scrollbarThumb();
        if (! thumb.contains (point))
        {
            // A press on the track but off the thumb centres the thumb on the pointer. On a 400 px
            // track with a 100 px thumb at zoom 4, a press 250 px along gives 200 of 300 travel,
            // which is scroll 0.5.
            const auto travel = track.getWidth() - thumb.getWidth();
            if (travel > 0.0f)
            {
                const auto along = juce::jlimit (0.0f, travel, point.x - track.getX() - thumb.getWidth() / 2.0f);
                scroll = along / travel * (1.0f - 1.0f / zoom);
            }
            viewChanged();
        }

        // Recorded after the jump, so a following drag continues from the new place.
        scrollbarStartScroll = scroll;
        scrollbarStartX = point.x;
        return;
    }

    if (e.mods.isAltDown() && plotArea.contains (point))
    {
        offsetDragging = true;
        offsetMoved = false;
        offsetStartBeats = timeOffsetBeats;
        offsetStartX = point.x;
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        return;
    }

    if (zoom > 1.0f && plotArea.contains (point))
    {
        panning = true;
        panStartScroll = scroll;
        panStartX = point.x;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
}

void OscilloscopeView::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = e.position.x;
    const auto maxScroll = 1.0f - 1.0f / zoom;

    if (scrollbarDragging)
    {
        const auto trackWidth = scrollbarTrack().getWidth();
        if (zoom > 1.0f && trackWidth > 0.0f)
        {
            const auto travel = trackWidth - std::max (16.0f, trackWidth / zoom);
            // A thumb drag across the whole travel covers the whole scroll range.
            scroll = travel <= 0.0f ? scrollbarStartScroll
                                    : juce::jlimit (0.0f, maxScroll, scrollbarStartScroll + (x - scrollbarStartX) / travel * maxScroll);
            viewChanged();
        }
        return;
    }

    if (panning)
    {
        if (plotArea.getWidth() > 0.0f)
            scroll = juce::jlimit (0.0f, maxScroll, panStartScroll - (x - panStartX) / plotArea.getWidth() / zoom);
        viewChanged();
        return;
    }

    // The offset changes only once the pointer has really moved, so a plain Alt click stays a
    // click for mouseUp.
    if (offsetDragging && (offsetMoved || x != offsetStartX || e.mouseWasDraggedSinceMouseDown()))
    {
        offsetMoved = true;
        const auto B = beatsPerDivision[(size_t) timeDivision];
        // One plot width of drag is B/zoom beats. With B 1, zoom 1 and width 400, dragging 100 px
        // right lowers the offset by 0.25 beat.
        const auto perPixel = plotArea.getWidth() > 0.0f ? B / zoom / plotArea.getWidth() : 0.0;
        setTimeOffset (offsetStartBeats - (x - offsetStartX) * perPixel);
    }
}

void OscilloscopeView::mouseUp (const juce::MouseEvent& e)
{
    if (offsetDragging)
    {
        offsetDragging = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);

        // A still, single Alt click adds the beats from the window start to the clicked point. At
        // zoom 2 with start 0.5, a click at mid-plot adds (0.25 + 0.5)·B. A double click is left
        // to mouseDoubleClick.
        if (! offsetMoved && ! e.mouseWasDraggedSinceMouseDown() && e.getNumberOfClicks() <= 1 && plotArea.getWidth() > 0.0f)
        {
            const auto B = beatsPerDivision[(size_t) timeDivision];
            const auto fraction = juce::jlimit (0.0f, 1.0f, (e.position.x - plotArea.getX()) / plotArea.getWidth());
            setTimeOffset (timeOffsetBeats + ((double) fraction / zoom + visibleStart()) * B);
        }

        offsetMoved = false;
        return;
    }

    if (scrollbarDragging)
    {
        scrollbarDragging = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }

    if (panning)
    {
        panning = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void OscilloscopeView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Alt with a double click in the plot clears the offset.
    if (e.mods.isAltDown() && plotArea.contains (e.position))
        setTimeOffset (0.0);
}

void OscilloscopeView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! plotArea.contains (e.position))
        return;

    // Horizontal wheel movement scrolls by 2/zoom of the window per unit, and only when zoomed.
    if (zoom > 1.0f && std::abs (wheel.deltaX) > 0.001f)
    {
        scroll = juce::jlimit (0.0f, 1.0f - 1.0f / zoom, scroll - wheel.deltaX * 2.0f / zoom);
        viewChanged();
    }

    if (std::abs (wheel.deltaY) >= 0.001f)
    {
        // Each unit of vertical delta multiplies the zoom by 1 + 2·delta, within 1 to 32. The
        // scroll is re-solved so the window point under the pointer stays put. From zoom 1 with
        // the pointer at mid-plot, delta 0.5 gives zoom 2 and scroll 0.25; 0.5 of the window is
        // still under the pointer.
        const auto newZoom = juce::jlimit (1.0f, 32.0f, (2.0f * wheel.deltaY + 1.0f) * zoom);
        const auto p = plotArea.getWidth() > 0.0f ? (e.position.x - plotArea.getX()) / plotArea.getWidth() : 0.0f;
        scroll = juce::jlimit (0.0f, 1.0f - 1.0f / newZoom, p / zoom + scroll - p / newZoom);
        zoom = newZoom;
        viewChanged();
    }
}
