/*
 * Paints the stereo panel's three displays from values computed elsewhere: a goniometer drawn as
 * the polar histogram's fan or a supplied persistence image, a horizontal correlation bar, and ten
 * octave-correlation columns. Each function lays itself out inside the rectangle it gets, using
 * the theme colours and a scaled 14-point mono font, and keeps no state.
 */
#include "views/meters/StereoMeteringDrawing.h"

#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/ViewRenderHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr juce::uint32 negativeRed = 0xffcc4444;

    juce::Font panelFont()
    {
        return Typography::monoFont (14.0f * Theme::textScale);
    }

    juce::Colour correlationColour (float v)
    {
        return juce::Colour (v >= 0.0f ? Theme::accentGreen : negativeRed);
    }

}

namespace StereoMeteringDrawing
{
    void drawGoniometer (juce::Graphics& g, const StereoMeteringLayout& layout, int goniometerMode,
                         const PolarHistogram::Bins& polarBins, const juce::Image& persistenceImage)
    {
        const auto& area = layout.goniometerArea;
        const auto& square = layout.goniometerSquare;
        const auto font = panelFont();
        const auto dim = juce::Colour (Theme::dimText);
        const auto polar = goniometerMode == GoniometerMode::Polar;

        g.setFont (font);
        g.setColour (dim);
        g.drawText ("Goniometer", area.getX(), area.getY(), area.getWidth(), 20, juce::Justification::centred, true);

        const auto sx = (float) square.getX();
        const auto sy = (float) square.getY();
        const auto d = square.getWidth();
        const auto cx = (float) (square.getX() + d / 2);
        const auto cy = (float) (square.getY() + d / 2);
        const auto half = (float) d * 0.5f;
        // The plot radius is 90% of half the square, leaving a 5% margin on every side.
        const auto radius = half * 0.9f;
        const auto side = (float) d;

        g.setColour (juce::Colour (Theme::windowBackground));
        g.fillRect (square);

        if (polar)
        {
            // An all-zero histogram, as after silence, draws no shape.
            const auto peak = *std::max_element (polarBins.begin(), polarBins.end());

            if (peak > 0.0f && radius > 0.0f)
            {
                juce::Path shape;
                // Starting at the centre makes the closed path a fan from the centre through every
                // bin's tip.
                shape.startNewSubPath (cx, cy);

                for (int i = 0; i < PolarHistogram::numBins; ++i)
                {
                    // Bin i sits at angle a = i·π/120 − π/2 from straight up: bin 60 (mono) points
                    // up, 90 (left) up-right, 30 (right) up-left, 0 and 120 flat.
                    const auto a = (float) i / 120.0f * juce::MathConstants<float>::pi - juce::MathConstants<float>::halfPi;
                    const auto rho = radius * polarBins[(size_t) i];
                    shape.lineTo (cx + std::sin (a) * rho, cy - std::cos (a) * rho);
                }

                shape.closeSubPath();
                const auto green = juce::Colour (Theme::accentGreen);
                g.setColour (green.withAlpha ((juce::uint8) 0x59));
                g.fillPath (shape);
                g.setColour (green);
                g.strokePath (shape, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            }
        }
        else if (persistenceImage.isValid())
        {
            g.drawImage (persistenceImage, square.toFloat());
        }

        const auto guide = juce::Colour (Theme::controlBackground).withAlpha ((juce::uint8) 0x99);

        if (polar)
        {
            g.setColour (juce::Colour (Theme::controlBackground));
            // Polar mode guides only the upper half the folded histogram uses: a vertical to the
            // centre, the baseline and two 45° spokes.
            g.drawLine (cx, sy, cx, cy, 1.0f);
            g.setColour (guide);
            g.drawLine (sx, cy, sx + side, cy, 0.5f);
            // Each offset is radius·√2/2, so the spokes are exactly radius long and point along
            // the right and left channel directions.
            const auto e = radius * 1.4142135f * 0.5f;
            g.drawLine (cx, cy, cx - e, cy - e, 0.5f);
            g.drawLine (cx, cy, cx + e, cy - e, 0.5f);
        }
        else
        {
            g.setColour (guide);
            g.drawLine (cx, sy, cx, sy + side, 0.5f);
            g.drawLine (sx, cy, sx + side, cy, 0.5f);
        }

        g.setColour (guide);
        // Width 1.8·half equals twice the radius, so this circle passes through the histogram's
        // full-scale points.
        g.drawEllipse (cx - radius, cy - radius, 1.8f * half, 1.8f * half, 0.5f);

        // The right channel is plotted to the left, so its letter stands on the left.
        const auto x = square.getX();
        const auto y = square.getY();
        const auto ic = (int) cy;
        g.setColour (dim);
        g.drawText ("M", x, y - 6, d, 18, juce::Justification::centred, true);
        g.drawText ("R", x - 6, ic - 9, 18, 18, juce::Justification::centred, true);
        g.drawText ("L", x + d - 12, ic - 9, 18, 18, juce::Justification::centred, true);
        g.drawText (polar ? "Polar" : "S", x, y + d - 18, d, 18, juce::Justification::centred, true);
    }

    void drawCorrelation (juce::Graphics& g, juce::Rectangle<int> area, float correlation)
    {
        const auto x = area.getX();
        const auto y = area.getY();
        const auto w = area.getWidth();
        const auto h = area.getHeight();
        const auto font = panelFont();
        const auto dim = juce::Colour (Theme::dimText);

        // Title and scale labels each take up to 20 px; the bar gets the rest less 4 px. Example:
        // h = 80 gives a 36 px bar 2 px below the title.
        const auto t1 = std::min (h, 20);
        g.setFont (font);
        g.setColour (dim);
        g.drawText ("Correlation", x, y, w, t1, juce::Justification::centred, true);

        const auto rest = h - t1;
        const auto top = y + t1;
        const auto t2 = std::min (rest, 20);
        const auto labelY = top + rest - t2;
        const auto k = rest - t2 - 4;
        const auto barH = std::max (k, 0);
        const auto barW = std::max (w - 8, 0);

        g.setColour (juce::Colour (Theme::windowBackground));
        g.fillRect (x + 4, top + 2, barW, barH);

        const auto left = (float) (x + 4);
        const auto barTop = (float) (top + 2);
        // When no room is left for a bar, barBottom equals barTop, so the fill and centre line
        // below draw nothing.
        const auto barBottom = (float) ((k > 0 ? labelY - 4 : top) + 2);
        const auto bh = barBottom - barTop;
        const auto mid = left + (float) barW * 0.5f;
        const auto v = correlation;
        const auto colour = correlationColour (v);

        // Readings within ±0.01 of 0 draw no fill or marker, only the centre line.
        if (std::abs (v) > 0.01f)
        {
            // Maps -1..+1 onto the bar's width: with barW 192, v = 0.5 puts the marker 144 px from
            // its left edge.
            const auto pos = left + (v + 1.0f) / 2.0f * (float) barW;
            // The fill fades from transparent at the centre to about 30% opacity at the marker, on
            // whichever side the value lies.
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0), mid, 0.0f,
                                                     colour.withAlpha ((juce::uint8) 0x4c), pos, 0.0f, false));
            g.fillRect (std::min (mid, pos), barTop, std::abs (pos - mid), bh);
            g.setColour (colour);
            g.fillRect (pos - 0.5f, barTop, 1.0f, bh);
        }

        if (barBottom > barTop)
        {
            g.setColour (dim);
            g.fillRect ((float) roundHalfEven (mid), barTop, 1.0f, bh);
        }

        // End-label box: the wider of "+1" and "-1", rounded up plus 1 px; "+1" is right-aligned
        // in the last u pixels.
        const auto u = std::ceil (std::max (font.getStringWidthFloat ("+1"), font.getStringWidthFloat ("-1"))) + 1.0f;
        const auto rightStart = x + (int) ((float) w - u);
        g.setColour (dim);
        g.drawText ("-1", x, labelY, std::max ((int) u, 0), t2, juce::Justification::centredLeft, true);
        g.drawText ("0", x, labelY, w, t2, juce::Justification::centred, true);
        g.drawText ("+1", rightStart, labelY, std::max (x + w - rightStart, 0), t2, juce::Justification::centredRight, true);

        g.setColour (juce::Colour (Theme::text));
        g.drawText (formatFixed (v, 2), juce::Rectangle<float> (left, barTop, (float) barW, (float) barH),
                    juce::Justification::centred, true);
    }

    void drawOctaves (juce::Graphics& g, juce::Rectangle<int> area, const std::array<float, OctaveCorrelation::numBands>& bandCorrelation)
    {
        const auto x = area.getX();
        const auto y = area.getY();
        const auto w = area.getWidth();
        const auto h = area.getHeight();
        const auto font = panelFont();
        const auto dim = juce::Colour (Theme::dimText);

        // Same strips as the correlation bar: title and labels up to 20 px each.
        const auto t1 = std::min (h, 20);
        const auto z = y + t1;
        g.setFont (font);
        g.setColour (dim);
        g.drawText ("Correlation / Oct", x, y + 2, w, std::max (t1 - 2, 0), juce::Justification::centred, true);

        const auto rest = h - t1;
        const auto t2 = std::min (rest, 20);
        const auto rest2 = rest - t2;
        const auto labelY = z + rest2;
        const auto areaH = std::max (rest2 - 4, 0);
        const auto top = (float) (z + 2);
        const auto left = (float) (x + 4);
        // Ten equal columns across the width less 8 px, each filled 1 px in from both sides.
        const auto colW = (float) std::max (w - 8, 0) / 10.0f;
        const auto halfH = (float) areaH * 0.5f;

        for (int b = 0; b < OctaveCorrelation::numBands; ++b)
        {
            const auto bx = left + (float) b * colW;
            g.setColour (juce::Colour (Theme::windowBackground));
            g.fillRect (bx + 1.0f, top, colW - 2.0f, (float) areaH);

            const auto v = bandCorrelation[(size_t) b];
            const auto colour = correlationColour (v);
            const auto vc = juce::jlimit (-1.0f, 1.0f, v);
            // Bars grow from the column's midline, up for positive and down for negative, half the
            // height at ±1; values beyond ±1 are limited first.
            const auto len = std::abs (vc) * halfH;

            if (len > 0.5f)
            {
                const auto m = top + halfH;
                const auto end = vc >= 0.0f ? m - len : m + len;
                // As in the correlation bar, the gradient is transparent at the zero line and
                // strongest at the tip.
                g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x4c), 0.0f, end,
                                                         colour.withAlpha ((juce::uint8) 0), 0.0f, m, false));
                g.fillRect (bx + 1.0f, std::min (end, m), colW - 2.0f, len);
                g.setColour (colour);
                // The 1 px tip line is kept inside the bar: at its top row for positive values and
                // its bottom row for negative ones.
                g.fillRect (bx + 1.0f, vc >= 0.0f ? end : end - 1.0f, colW - 2.0f, 1.0f);
            }

            // Every other band is labelled, in a box two columns wide whose centre is the boundary
            // after the band's column.
            if (b % 2 == 0)
            {
                g.setColour (dim);
                g.drawText (OctaveCorrelation::labels[(size_t) b], juce::Rectangle<float> (bx, (float) labelY, 2.0f * colW, 20.0f),
                            juce::Justification::centred, true);
            }
        }

        // The zero line stops 4 px short of the right edge; with w of 8 or less endX equals left
        // and the line is skipped.
        const auto endX = x + (w > 8 ? w - 4 : 4);

        if ((float) endX > left)
        {
            g.setColour (dim);
            g.fillRect (left, (float) (z + 2 + areaH / 2), (float) endX - left, 1.0f);
        }
    }
}
