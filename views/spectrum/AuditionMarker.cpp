/*
 * Tracks the audition point on the spectrum plot. startAt and dragTo turn a plot-relative position
 * into a centre frequency through the axis and into a Q through qFromHeight. They then refresh the
 * label text and its measured width and rebuild the response path in plot coordinates. draw shifts
 * that cached path to the plot's origin, fills and strokes it, and places the label box just above
 * where 0 dB falls on the axis.
 */
#include "views/spectrum/AuditionMarker.h"

#include "ui/Typography.h"
#include "views/spectrum/SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Font& labelFont()
    {
        // Built once on first use, so updateLabel's measuring and draw's text share the same font.
        static const juce::Font font = Typography::scaledBoldMonoFont (12.0f);
        return font;
    }
}

juce::String AuditionMarker::formatFrequency (float f)
{
    if (f >= 1000.0f)
        return juce::String (f / 1000.0f, 1) + " kHz";

    // The cast truncates, so 999.9 Hz shows as "999 Hz" rather than rounding up into the kHz form.
    return juce::String ((int) f) + " Hz";
}

void AuditionMarker::startAt (float x, float y, float plotWidth, float plotHeight, const FrequencyAxis& axis)
{
    active = true;
    frequencyHz = axis.xToFrequency (x, plotWidth);
    q = qFromHeight (y, plotHeight);
    updateLabel();
    rebuildResponse (plotWidth, plotHeight, axis);
}

void AuditionMarker::dragTo (float x, float y, float plotWidth, float plotHeight, const FrequencyAxis& axis)
{
    frequencyHz = axis.xToFrequency (std::clamp (x, 0.0f, std::max (plotWidth, 0.0f)), plotWidth);
    q = qFromHeight (std::clamp (y, 0.0f, std::max (plotHeight, 0.0f)), plotHeight);
    updateLabel();
    rebuildResponse (plotWidth, plotHeight, axis);
}

void AuditionMarker::updateLabel()
{
    labelText = formatFrequency (frequencyHz);
    // The extra 8 pixels leave 4 pixels of padding on each side of the text.
    labelWidth = (int) std::ceil (labelFont().getStringWidthFloat (labelText)) + 8;
}

void AuditionMarker::rebuildResponse (float width, float height, const FrequencyAxis& axis)
{
    responsePath.clear();
    // Starting and ending on the bottom edge makes the filled shape close along the plot's bottom.
    responsePath.startNewSubPath (0.0f, height);

    const auto lo = std::log2 (axis.minFreq);
    const auto span = std::log2 (axis.maxFreq) - lo;
    const auto range = axis.maxDb - axis.minDb;
    const auto f0 = frequencyHz;

    for (int i = 0; i < 256; ++i)
    {
        // Log-spaced samples: i = 0 gives minFreq and i = 255 gives maxFreq.
        const auto f = std::exp2 ((float) i / 255.0f * span + lo);
        const auto x = axis.frequencyToX (f, width);
        const auto detune = f / f0 - f0 / f;
        // At f = f0 the detune is 0 and r is 0 dB. For Q 4 and f = 2 * f0, detune is 2 - 0.5 =
        // 1.5, so r = -20 * log10(37), about -31.4 dB.
        const auto r = -20.0f * std::log10 (q * q * detune * detune + 1.0f);
        // Levels below minDb are held at the bottom. A zero dB range puts every point at the top.
        const auto y = range != 0.0f ? (1.0f - (std::max (r, axis.minDb) - axis.minDb) / range) * height : 0.0f;
        responsePath.lineTo (x, y);
    }

    responsePath.lineTo (width, height);
    responsePath.closeSubPath();
}

void AuditionMarker::clear()
{
    active = false;
    responsePath.clear();
}

void AuditionMarker::draw (juce::Graphics& g, juce::Rectangle<float> plot, const FrequencyAxis& axis,
                           juce::Colour background) const
{
    if (! active || responsePath.isEmpty())
        return;

    const auto toPlot = juce::AffineTransform::translation (plot.getX(), plot.getY());
    // An alpha of 38 out of 255 gives a faint fill of about 15 percent. The stroke below uses
    // about 80 percent.
    g.setColour (colour.withAlpha ((juce::uint8) 38));
    g.fillPath (responsePath, toPlot);
    g.setColour (colour.withAlpha ((juce::uint8) 204));
    g.strokePath (responsePath, juce::PathStrokeType (1.0f), toPlot);

    const auto x = plot.getX() + axis.frequencyToX (frequencyHz, plot.getWidth());
    const auto range = axis.maxDb - axis.minDb;
    // y0 is the 0 dB height, the response's peak. The 16-pixel box ends 6 pixels above it.
    const auto y0 = range != 0.0f ? (1.0f - (0.0f - axis.minDb) / range) * plot.getHeight() : 0.0f;
    const juce::Rectangle<float> box (x - (float) labelWidth / 2.0f, plot.getY() + y0 - 22.0f, (float) labelWidth, 16.0f);

    g.setColour (background.withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (colour);
    g.setFont (labelFont());
    // The text rectangle truncates the float box to whole pixels.
    g.drawText (labelText, juce::Rectangle<int> ((int) box.getX(), (int) box.getY(), labelWidth, 16),
                juce::Justification::centred, false);
}
