/*
 * Draws a reference file's min/max overview as one bar per pixel column, with a shaded loop region
 * and a moving playhead, and lets the mouse place, move or resize the loop. setOverview and
 * resized rebuild the bar rectangles through updateColumns. paint keeps everything but the
 * playhead in an off-screen image, redrawn when layerValid is cleared or the colours or pixel
 * scale change. Every user loop change goes through setLoop, which clamps the range to the file
 * and reports it through onLoopChanged, with final set on mouse-down and mouse-up but not while
 * dragging. Before an overview with a duration is set, a click asks the owner to browse instead.
 */
#include "reference/ReferenceWaveform.h"

#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>

namespace
{
    // hitTest returns these as ints; dragMode keeps one from mouseDown until mouseUp.
    enum DragMode { none = 0, moveLoop = 1, startEdge = 2, endEdge = 3 };

    constexpr float cornerRadius = 4.0f;
    // Narrowest loop shading in pixels, so a very short loop stays visible.
    constexpr float minLoopWidth = 4.0f;
}

ReferenceWaveform::ReferenceWaveform() = default;

void ReferenceWaveform::setOverview (std::vector<float> minima, std::vector<float> maxima, double duration)
{
    overviewMin = std::move (minima);
    overviewMax = std::move (maxima);
    durationSeconds = duration;
    updateColumns();
    layerValid = false;
    repaint();
}

// Start is clamped to [0, d - minLength] and end to at least start + minLength, at most start +
// maxLoopSeconds and the file end; with d = 10, start -2 and end 0.3 give a loop of 0 to 1.
void ReferenceWaveform::setLoop (double start, double end, bool final)
{
    const auto d = durationSeconds;

    if (d <= 0.0)
        return;

    const auto minLength = std::min (d, 1.0);
    const auto s = start < 0.0 ? 0.0 : std::min (d - minLength, start);
    const auto e = s + minLength > end ? s + minLength
                                       : std::min ({ s + std::min (d, maxLoopSeconds), d, end });

    // A final call always goes through, so the owner hears the end of a drag even when nothing
    // moved.
    if (std::abs (s - loopStart) < 1.0e-6 && std::abs (e - loopEnd) < 1.0e-6 && ! final)
        return;

    loopStart = s;
    loopEnd = e;
    layerValid = false;
    repaint();

    if (onLoopChanged)
        onLoopChanged (s, e, final);
}

// No clamping and no onLoopChanged call, so the caller must pass a range that is already valid.
void ReferenceWaveform::setLoopUnchecked (double start, double end)
{
    loopStart = start;
    loopEnd = end;
    layerValid = false;
    repaint();
}

void ReferenceWaveform::setPlayhead (double seconds)
{
    // Changes under 0.1 ms do not repaint.
    if (std::abs (seconds - playheadSeconds) < 1.0e-4)
        return;

    playheadSeconds = seconds;
    repaint();
}

void ReferenceWaveform::setMessage (const juce::String& text)
{
    message = text;
    repaint();
}

//==============================================================================
float ReferenceWaveform::timeToX (double seconds) const
{
    if (durationSeconds <= 0.0)
        return 0.0f;

    return (float) (seconds / durationSeconds) * (float) getWidth();
}

double ReferenceWaveform::xToTime (float x) const
{
    if (getWidth() <= 0 || durationSeconds <= 0.0)
        return 0.0;

    const auto t = (double) x / (double) getWidth() * durationSeconds;
    return t < 0.0 ? 0.0 : std::min (t, durationSeconds);
}

// The start edge is tested first, so when both edges lie within edgeDistance of x the start edge
// wins.
int ReferenceWaveform::hitTest (float x) const
{
    const auto xs = timeToX (loopStart);
    const auto xe = timeToX (loopEnd);

    if (std::abs (x - xs) <= edgeDistance)
        return startEdge;

    if (std::abs (x - xe) <= edgeDistance)
        return endEdge;

    return (xs < x && x < xe) ? moveLoop : none;
}

//==============================================================================
void ReferenceWaveform::mouseMove (const juce::MouseEvent& e)
{
    // Without a file the hand cursor appears only if a click would open the browser.
    if (durationSeconds <= 0.0)
    {
        setMouseCursor (onBrowseRequested ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        return;
    }

    switch (hitTest (e.position.x))
    {
        case moveLoop:  setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case startEdge:
        case endEdge:   setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        default:        setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
}

void ReferenceWaveform::mouseDown (const juce::MouseEvent& e)
{
    if (durationSeconds <= 0.0)
    {
        if (onBrowseRequested)
            onBrowseRequested();

        return;
    }

    dragMode = hitTest (e.position.x);
    const auto t = xToTime (e.position.x);

    if (dragMode != none)
    {
        // Keeping the pointer's offset into the loop stops the loop from jumping to the pointer
        // when a drag begins.
        grabOffset = t - loopStart;
        return;
    }

    // A click outside starts the loop there, keeping its length; a drag that follows moves it.
    setLoop (t, t + (loopEnd - loopStart), true);
    dragMode = moveLoop;
    grabOffset = 0.0;
}

void ReferenceWaveform::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == none || durationSeconds <= 0.0)
        return;

    const auto t = xToTime (e.position.x);

    // A move keeps the current length, though setLoop shortens it at the file end; a start edge
    // dragged up to the end makes setLoop push the end out to keep minLength.
    if (dragMode == moveLoop)
        setLoop (t - grabOffset, (loopEnd - loopStart) + (t - grabOffset), false);
    else if (dragMode == startEdge)
        setLoop (std::min (loopEnd - 0.001, t), loopEnd, false);
    else
        setLoop (loopStart, t, false);
}

void ReferenceWaveform::mouseUp (const juce::MouseEvent&)
{
    if (dragMode == none)
        return;

    // Cleared first, so the final report below is not followed by further drag updates.
    dragMode = none;
    setLoop (loopStart, loopEnd, true);
}

//==============================================================================
void ReferenceWaveform::resized()
{
    updateColumns();
    layerValid = false;
}

// Column i takes bins n*i/w up to n*(i+1)/w - 1, at least one bin; with 1000 bins and 250 columns,
// column 3 covers bins 12 to 15. The 64-bit products keep n*i from overflowing.
void ReferenceWaveform::updateColumns()
{
    columns.clear();
    const auto n = (int) std::min (overviewMin.size(), overviewMax.size());
    const auto width = getWidth();

    if (n == 0 || width <= 0)
        return;

    const auto mid = (float) getHeight() * 0.5f;
    const auto half = (float) getHeight() * 0.5f - 2.0f;
    const auto w = (juce::int64) std::max (width, 1);
    columns.resize ((size_t) width);

    for (int i = 0; i < width; ++i)
    {
        const auto first = juce::jlimit (0, n - 1, (int) ((juce::int64) n * i / w));
        const auto last = std::max (first, std::min ((int) ((juce::int64) n * (i + 1) / w) - 1, n - 1));
        // Starting at zero makes each bar reach the centre line.
        auto lo = 0.0f, hi = 0.0f;

        for (int b = first; b <= last; ++b)
        {
            lo = std::min (lo, overviewMin[(size_t) b]);
            hi = std::max (hi, overviewMax[(size_t) b]);
        }

        lo = juce::jlimit (-1.0f, 1.0f, lo);
        hi = juce::jlimit (-1.0f, 1.0f, hi);
        const auto top = mid - hi * half;
        // Every bar is at least one pixel tall, so silent stretches still show a line.
        const auto bottom = std::max (top + 1.0f, mid - lo * half);
        columns[(size_t) i] = { (float) i, top, 1.0f, bottom - top };
    }
}

void ReferenceWaveform::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();

    if (overviewMin.empty() || overviewMax.empty() || durationSeconds <= 0.0)
    {
        paintBackground (g);

        if (message.isNotEmpty())
        {
            g.setColour (juce::Colour (Theme::dimText));
            g.setFont (Typography::monoFont (12.0f * Theme::textScale));
            g.drawText (message, getLocalBounds(), juce::Justification::centred, true);
        }

        return;
    }

    // Everything but the playhead changes only with the overview, loop, size or theme, while
    // the playhead moves every tick: the rest is kept as an image in physical pixels.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Any theme colour or display scale change makes the key differ and forces a fresh layer.
    const LayerKey key { Theme::pillBackground, Theme::dimText, Theme::lightBlue, Theme::border, scale };

    if (! layerValid || ! (key == layerKey))
        renderLayer (key);

    if (nearlyEqual (scale, 1.0f))
        g.drawImageAt (layer, 0, 0);
    else
        g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / scale));

    // Inside the border's rows, which the border covers anyway. A line at a fractional x
    // would smear over two half-strength columns: it starts on a whole physical pixel and
    // covers whole physical pixels.
    if (playheadSeconds >= 0.0 && height > 2.0f)
    {
        // With a scale of 1.5 and the playhead at x 10.3, the line starts at round(15.45) / 1.5 =
        // 10.0 and is 2 / 1.5 pixels wide.
        const auto physical = scale > 0.0f ? scale : 1.0f;
        const auto x = std::round (timeToX (playheadSeconds) * physical) / physical;
        const auto width = (float) std::max (1, juce::roundToInt (physical)) / physical;
        g.setColour (juce::Colour (Theme::accentGreen));
        g.fillRect (juce::Rectangle<float> (x, 1.0f, width, height - 2.0f));
    }
}

void ReferenceWaveform::paintBackground (juce::Graphics& g) const
{
    g.setColour (juce::Colour (Theme::pillBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
}

void ReferenceWaveform::paintBorder (juce::Graphics& g) const
{
    g.setColour (juce::Colour (Theme::border));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (getWidth() - 1, 0), (float) std::max (getHeight() - 1, 0),
                            cornerRadius, 1.0f);
}

// The image is sized in physical pixels, rounded up, and drawn through a scale transform, so the
// painting below works in component coordinates; an image of the same size is cleared and reused.
void ReferenceWaveform::renderLayer (const LayerKey& key)
{
    const auto height = (float) getHeight();
    const auto scale = key.scale > 0.0f ? key.scale : 1.0f;
    const auto w = std::max (1, (int) std::ceil ((float) getWidth() * scale));
    const auto h = std::max (1, (int) std::ceil (height * scale));

    if (layer.getWidth() != w || layer.getHeight() != h)
        layer = juce::Image (juce::Image::ARGB, w, h, true);
    else
        layer.clear (layer.getBounds());

    juce::Graphics g (layer);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintBackground (g);

    const juce::Colour loopColour (Theme::lightBlue);
    const auto xs = timeToX (loopStart);
    // Later loop drawing uses xr, so a short loop still gets minLoopWidth pixels.
    const auto xr = std::max (xs + minLoopWidth, timeToX (loopEnd));

    g.setColour (loopColour.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (juce::Rectangle<float> (xs, 0.0f, xr - xs, height));

    // One pass per colour: the columns outside the loop, then those inside it.
    for (const auto inLoop : { false, true })
    {
        g.setColour (inLoop ? loopColour.withAlpha ((juce::uint8) 0xd9)
                            : juce::Colour (Theme::dimText).withAlpha ((juce::uint8) 0x59));

        for (const auto& column : columns)
            if (column.getHeight() > 0.0f && (xs <= column.getX() && column.getX() < xr) == inLoop)
                g.fillRect (column);
    }

    // The edge lines go on top of the bars, one pixel each, inside the shaded region.
    g.setColour (loopColour);
    g.fillRect (juce::Rectangle<float> (xs, 0.0f, 1.0f, height));
    g.fillRect (juce::Rectangle<float> (xr - 1.0f, 0.0f, 1.0f, height));

    paintBorder (g);

    layerKey = key;
    layerValid = true;
}
