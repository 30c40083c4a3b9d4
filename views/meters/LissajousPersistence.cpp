/*
 * Fades and plots the Lissajous goniometer's persistence image in place. fade keeps, per byte of a
 * pixel, a 256-entry table of fadeChannel results for one background, rebuilds it only when the
 * background changes, and maps every byte through it. plot takes every fourth of the newest m
 * samples from StereoHistory and blends a weighted 3 × 3 dot into the image.
 */
#include "views/meters/LissajousPersistence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

juce::uint8 LissajousPersistence::fadeChannel (juce::uint8 value, juce::uint8 background, bool isAlpha) noexcept
{
    // Keeps 218/256 of the value and adds 38/256 of the background; for alpha the background
    // counts as 255, which also gives 38. Value 200 toward background 0 becomes (200·218) >> 8 =
    // 170.
    const int s = isAlpha ? 38 : (background * 38 + 127) >> 8;
    auto faded = std::min (255, s + ((value * 218) >> 8));

    // The integer blend has fixed points up to about 10 levels off the background: where it
    // stalls, take one level toward it, and close the last few levels at once.
    if (faded == (int) value && value != background)
        faded += value < background ? 1 : -1;

    // Value 7 toward 0 fades to 5, which is within 6, so it snaps to 0.
    return std::abs (faded - (int) background) <= 6 ? background : (juce::uint8) faded;
}

void LissajousPersistence::buildTables (juce::Colour background)
{
    // The image holds premultiplied pixels; an opaque background is the same either way.
    const auto pixel = background.getPixelARGB();
    std::array<juce::uint8, 4> bytes {};
    static_assert (sizeof (pixel) == 4);
    // bytes[c] is the background's channel at byte c of a pixel in memory, so it matches p[c] in
    // fade.
    std::memcpy (bytes.data(), &pixel, 4);

    for (size_t c = 0; c < 4; ++c)
        for (int v = 0; v < 256; ++v)
            tables[c][(size_t) v] = fadeChannel ((juce::uint8) v, bytes[c], c == (size_t) juce::PixelARGB::indexA);

    tablesBackground = background.getARGB();
    tablesBuilt = true;
}

void LissajousPersistence::fade (juce::Image& image, juce::Colour background)
{
    if (! image.isValid())
        return;

    if (! tablesBuilt || tablesBackground != background.getARGB())
        buildTables (background);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    // The tables cover four bytes per pixel, so images with any other pixel stride are left as
    // they are.
    if (pixels.pixelStride != 4)
        return;

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* p = pixels.getLinePointer (y);

        for (int x = 0; x < pixels.width; ++x, p += 4)
            for (size_t c = 0; c < 4; ++c)
                p[c] = tables[c][p[c]];
    }
}

void LissajousPersistence::plot (juce::Image& image, const StereoHistory& history, int m, juce::Colour trace)
{
    if (! image.isValid() || m <= 0)
        return;

    static constexpr float weights[3][3] = { { 0.15f, 0.45f, 0.15f },
                                             { 0.45f, 1.0f,  0.45f },
                                             { 0.15f, 0.45f, 0.15f } };

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto w = pixels.width;
    const auto h = pixels.height;
    const auto cx = (double) w / 2.0;
    const auto cy = (double) h / 2.0;
    const auto k = 0.88 * cx;
    const auto start = history.startOfNewest (m);

    for (int j = 0; j < m; j += 4)
    {
        const double l = history.leftAt (start + j);
        const double r = history.rightAt (start + j);
        // Side moves the dot right and mid moves it up: at a width of 200, k is 88, so l = 1, r =
        // 0 lands 44 pixels right of centre and 44 above it.
        const auto fx = std::nearbyint ((l - r) * 0.5 * k + cx);
        const auto fy = std::nearbyint (cy - (l + r) * 0.5 * k);

        // Far outside: no pixel of the dot is in the image (and the conversion could overflow).
        if (! (fx >= -1.0 && fx <= (double) w && fy >= -1.0 && fy <= (double) h))
            continue;

        const auto x = (int) fx;
        const auto y = (int) fy;

        // Dot pixels outside the image are skipped one by one, so a centre at −1 still tints
        // column 0.
        for (int dy = -1; dy <= 1; ++dy)
        {
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto px = x + dx;
                const auto py = y + dy;

                if (px < 0 || py < 0 || px >= w || py >= h)
                    continue;

                const auto colour = pixels.getPixelColour (px, py);
                pixels.setPixelColour (px, py, colour.interpolatedWith (trace, weights[dy + 1][dx + 1]));
            }
        }
    }
}
