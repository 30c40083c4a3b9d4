// Mouse interaction of the spectrum view: hover readout, hints, band and point audition, level zoom.
#include "views/spectrum/SpectrumAnalyzer.h"

#include "ui/RangeLimits.h"
#include "views/spectrum/SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Gesture and text pushed to the hint manager when the pointer enters a zone.
    struct ZoneHint
    {
        const char* gesture;
        const char* text;
    };

    // Shown in zone 1, the band strip.
    const ZoneHint bandStripHint { "CLICK | DRAG", "L: pass  R: reject  |  Cmd: keep" };
    // Shown in zone 2, the plot.
    const ZoneHint plotHint { "R CLICK | DRAG", "Audition freq  |  Change Q" };

    // Arithmetic midpoint of the band edges: a band from 200 to 500 Hz gives 350 Hz.
    float bandCentre (int band) noexcept
    {
        return (spectrumBands[band].loHz + spectrumBands[band].hiHz) / 2.0f;
    }

    float bandQ (int band) noexcept
    {
        // Centre over width, so wider bands give lower Q: 350 / (500 − 200) ≈ 1.17.
        return bandCentre (band) / (spectrumBands[band].hiHz - spectrumBands[band].loHz);
    }
}

bool SpectrumAnalyzer::inBandStrip (juce::Point<float> p) const noexcept
{
    // The y span 3–19 is the strip that paint draws. The test is false whenever band hints are
    // hidden, so presses there fall through to the plot handling.
    return bandHints && p.y >= 3.0f && p.y <= 19.0f && p.x >= plotArea.getX() && p.x <= plotArea.getRight();
}

bool SpectrumAnalyzer::inPlot (juce::Point<float> p) const noexcept
{
    // Half-open on the right and bottom, so a point on the far edge counts as outside.
    return p.x >= plotArea.getX() && p.x < plotArea.getRight() && p.y >= plotArea.getY() && p.y < plotArea.getBottom();
}

juce::Rectangle<int> SpectrumAnalyzer::readoutArea() const noexcept
{
    auto area = plotArea;
    // The piano highlight follows the hover, so the strip under the plot must be repainted with
    // the readout.
    if (pianoKeyboard && plotArea.getWidth() > 0.0f)
        area = area.getUnion (pianoStripArea());

    // A trace dot on the floor or at an edge reaches past the plot by its radius.
    return area.getSmallestIntegerContainer().expanded (4).getIntersection (getLocalBounds());
}

juce::Rectangle<int> SpectrumAnalyzer::bandStripArea() const noexcept
{
    // Rounds outward so the repaint covers every pixel the strip touches.
    return juce::Rectangle<float> (plotArea.getX(), 3.0f, plotArea.getWidth(), 16.0f).getSmallestIntegerContainer();
}

int SpectrumAnalyzer::bandAtX (float x) const noexcept
{
    // Maps the x offset within the plot to a frequency through the axis and then looks up its
    // band. Callers treat a negative result as no band.
    return bandForFrequency (axis.xToFrequency (x - plotArea.getX(), plotArea.getWidth()));
}

void SpectrumAnalyzer::setHoverReadout (float x, float y)
{
    hover.x = x;
    hover.y = y;
    // Uses the same axis mapping as painting, so the readout names the frequency drawn under the
    // pointer.
    hover.frequency = axis.xToFrequency (x - plotArea.getX(), plotArea.getWidth());

    auto top = plotArea.getY();
    auto height = plotArea.getHeight();

    if (splitSpectrum)
    {
        height = plotArea.getHeight() / 2.0f;
        if (y >= plotArea.getY() + height)
            top = plotArea.getY() + height;
    }

    // Each half of a split plot maps the whole dB range. For a plot at y 24, height 350 and -90..0
    // dB, y 286 lies in the lower half (top 199, height 175): -90 + (1 − 87 / 175) × 90 ≈ -44.7
    // dB.
    hover.levelDb = height != 0.0f ? axis.minDb + (1.0f - (y - top) / height) * (axis.maxDb - axis.minDb) : axis.minDb;
    hover.active = true;
}

void SpectrumAnalyzer::clearHover()
{
    // Avoids repainting on every move outside the plot once the readout is already gone.
    if (! hover.active)
        return;

    hover.active = false;
    repaint (readoutArea());
}

//==============================================================================
void SpectrumAnalyzer::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (inPlot (p))
    {
        setHoverReadout (p.x, p.y);
        repaint (readoutArea());
    }
    else
    {
        clearHover();
    }

    // The band strip is tested first, so a point in it is zone 1 even though it is above the plot.
    const auto zone = inBandStrip (p) ? 1 : inPlot (p) ? 2 : 0;

    if (zone != hoverZone)
    {
        hoverZone = zone;

        // Without a hint manager the zone still updates the cursor.
        if (hintManager != nullptr)
        {
            if (zone == 0)
                hint.reset();
            else
            {
                const auto& h = zone == 1 ? bandStripHint : plotHint;
                hint = hintManager->push (h.gesture, h.text, HintManager::hoverPriority);
            }
        }

        setMouseCursor (zone == 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }

    // Outside the strip this is -1, which clears the highlight once the pointer leaves. Only the
    // strip is repainted because that is where the highlight is drawn.
    const auto band = zone == 1 ? bandAtX (p.x) : -1;
    if (band != hoveredBand)
    {
        hoveredBand = band;
        repaint (bandStripArea());
    }
}

void SpectrumAnalyzer::mouseExit (const juce::MouseEvent&)
{
    clearHover();
    hoverZone = 0;

    if (hintManager != nullptr)
        hint.reset();

    setMouseCursor (juce::MouseCursor::NormalCursor);
    // Applies the normal cursor at once instead of waiting for the next move event.
    updateMouseCursor();

    if (hoveredBand != -1)
    {
        hoveredBand = -1;
        repaint (bandStripArea());
    }
}

void SpectrumAnalyzer::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // A press on a band starts its audition and takes precedence over the plot handling. Command
    // makes it keep after release, and the right button makes it reject.
    if (inBandStrip (p))
    {
        const auto band = bandAtX (p.x);
        if (band >= 0)
        {
            startBandAudition (band, e.mods.isCommandDown(), e.mods.isRightButtonDown());
            return;
        }
    }

    // Presses over the level labels left of the plot do nothing.
    if (p.x < plotArea.getX())
        return;

    // A left click inside the plot ends any kept band audition and resets the curves. A left click
    // elsewhere does nothing.
    if (! e.mods.isRightButtonDown())
    {
        if (inPlot (p))
        {
            endBandAudition();
            resetCurves();
        }
        return;
    }

    if (inPlot (p))
    {
        // The hover readout is hidden while the audition marker is placed.
        hover.active = false;
        auditionMarker.startAt (p.x - plotArea.getX(), p.y - plotArea.getY(), plotArea.getWidth(), plotArea.getHeight(), axis);

        if (onAuditionChanged)
            onAuditionChanged (true, auditionMarker.frequencyHz, auditionMarker.q);

        repaintAll();
    }
}

void SpectrumAnalyzer::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // Sliding along the strip retargets the audition, but only when the pointer lands on a
    // different band.
    if (bandHints && bandAudition.index >= 0 && inBandStrip (p))
    {
        const auto band = bandAtX (p.x);
        if (band >= 0 && band != bandAudition.index)
            moveBandAudition (band);
    }

    if (auditionMarker.active)
    {
        auditionMarker.dragTo (p.x - plotArea.getX(), p.y - plotArea.getY(), plotArea.getWidth(), plotArea.getHeight(), axis);

        if (onAuditionChanged)
            onAuditionChanged (true, auditionMarker.frequencyHz, auditionMarker.q);

        repaintAll();
    }
}

void SpectrumAnalyzer::mouseUp (const juce::MouseEvent& e)
{
    // An audition started without Command ends on any release. A kept one survives until a left
    // click in the plot.
    if (bandAudition.index >= 0 && ! bandAudition.keep)
        endBandAudition();

    // A mouse-up carries the buttons as they were just before the release.
    if (auditionMarker.active && e.mods.isRightButtonDown())
    {
        auditionMarker.clear();

        if (onAuditionChanged)
            onAuditionChanged (false, 1000.0f, 0.5f);

        repaintAll();
    }
}

void SpectrumAnalyzer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without Ctrl, or outside the plot, the wheel gets the default handling.
    if (! e.mods.isCtrlDown() || ! inPlot (e.position))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (std::abs (delta) < 1.0e-5f)
        return;

    // Both ends are scaled toward 0 dB. A delta of 0.5 gives a factor of 0.96, so -90..0 becomes
    // -86.4..0, and a negative delta widens the range instead.
    const auto factor = std::clamp (1.0f - 0.08f * delta, 0.1f, 4.0f);
    const auto newMin = std::clamp (axis.minDb * factor, levelRangeLimits.lowestMin, levelRangeLimits.highestMin);
    const auto newMax = std::clamp (axis.maxDb * factor, levelRangeLimits.lowestMax, levelRangeLimits.highestMax);

    // Refuses a zoom that would leave less than 12 dB between floor and ceiling.
    if (newMax - newMin < 12.0f)
        return;

    // Once the limits pin both ends, nothing changes and no callback fires.
    if (std::abs (newMin - axis.minDb) < 1.0e-4f && std::abs (newMax - axis.maxDb) < 1.0e-4f)
        return;

    setLevelRange (newMin, newMax);

    if (onLevelRangeChanged)
        onLevelRangeChanged();
}

//==============================================================================
void SpectrumAnalyzer::startBandAudition (int band, bool keep, bool reject)
{
    bandAudition = { band, spectrumBands[band].loHz, spectrumBands[band].hiHz, keep, reject };
    // The grid image carries the auditioned band's marks in the strip, so it must be rebuilt for
    // them to appear.
    rebuildGrid();
    repaintAll();

    if (onBandAuditionChanged)
        onBandAuditionChanged (true, bandCentre (band), bandQ (band), reject);
}

void SpectrumAnalyzer::moveBandAudition (int band)
{
    bandAudition.index = band;
    bandAudition.loHz = spectrumBands[band].loHz;
    bandAudition.hiHz = spectrumBands[band].hiHz;
    rebuildGrid();
    repaintAll();

    if (onBandAuditionChanged)
        onBandAuditionChanged (true, bandCentre (band), bandQ (band), bandAudition.reject);
}

void SpectrumAnalyzer::endBandAudition()
{
    if (bandAudition.index < 0)
        return;

    bandAudition = {};
    // Rebuilding removes the band marks that were baked into the grid.
    rebuildGrid();
    repaintAll();

    if (onBandAuditionChanged)
        onBandAuditionChanged (false, 1000.0f, 1.0f, false);
}
