/*
 * Keeps a spectrogram picture as a ring of rows, plus a row-major buffer with one level per pixel.
 * setArea sizes both buffers, and pushRow turns dB values into 0..1 levels. pushRow stores those
 * levels one row above the previous newest row, wrapping at the top, and paints that row. recolour
 * repaints every row from the stored levels. draw copies the ring in two parts so the newest row
 * lands at the top. newestRow is the shared state: pushRow moves it, draw reads it, and setArea
 * and clear reset it to 0.
 */
#include "views/waterfall/WaterfallImage.h"

#include <algorithm>

void WaterfallImage::setArea (juce::Rectangle<int> newArea, juce::Colour background)
{
    // The area is stored before the size check, so a move without a resize still changes where
    // draw paints.
    area = newArea;

    const auto w = newArea.getWidth();
    const auto h = newArea.getHeight();
    const auto currentW = image.isValid() ? image.getWidth() : 0;
    const auto currentH = image.isValid() ? image.getHeight() : 0;

    // An unchanged size keeps both the pixels and newestRow, so the history survives a relayout.
    if (w == currentW && h == currentH)
        return;

    if (w < 1 || h < 1)
    {
        image = {};
        levels = {};
    }
    else
    {
        image = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), background);
        // w*h levels start at -1, which writeLine paints in the background colour until a row
        // covers them.
        levels.assign ((size_t) w * (size_t) h, -1.0f);
    }

    newestRow = 0;
}

void WaterfallImage::clear (juce::Colour background)
{
    if (hasPicture())
        image.clear (image.getBounds(), background);

    std::fill (levels.begin(), levels.end(), -1.0f);
    newestRow = 0;
}

void WaterfallImage::writeLine (int y, const float* lineLevels, const WaterfallColourTable& table,
                                juce::Colour background) noexcept
{
    const auto w = image.getWidth();
    const juce::Image::BitmapData pixels (image, 0, y, w, 1, juce::Image::BitmapData::writeOnly);
    auto* p = pixels.getLinePointer (0);
    const auto backgroundArgb = background.getARGB();

    for (int i = 0; i < w; ++i, p += pixels.pixelStride)
    {
        const auto level = lineLevels[i];
        // Only negative levels take the background. Everything else is looked up through
        // waterfallColourIndex, and alpha is forced to 0xff because the image has no alpha
        // channel.
        const auto argb = level < 0.0f ? backgroundArgb : table[(size_t) waterfallColourIndex (level)];
        reinterpret_cast<juce::PixelRGB*> (p)->setARGB (0xff, (juce::uint8) (argb >> 16),
                                                         (juce::uint8) (argb >> 8), (juce::uint8) argb);
    }
}

void WaterfallImage::pushRow (const std::vector<float>& row, float minDb, float maxDb, float brightness,
                              const WaterfallColourTable& table) noexcept
{
    if (! hasPicture())
        return;

    const auto w = image.getWidth();
    const auto h = image.getHeight();

    if (row.size() != (size_t) w)
        return;

    // Steps one row up with wrap. With h = 100, newestRow goes 0, 99, 98. Adding h keeps the
    // modulo operand non-negative.
    newestRow = (newestRow + h - 1) % h;

    const auto range = maxDb - minDb;
    // For example, minDb -100, maxDb 0 and brightness 1 give scale 0.01, so -40 dB becomes level
    // 0.6. An empty or inverted range gives every column level 0.
    const auto scale = range > 0.0f ? brightness / range : 0.0f;

    auto* line = levels.data() + (size_t) newestRow * (size_t) w;

    for (int i = 0; i < w; ++i)
        line[i] = scale > 0.0f ? std::clamp ((row[(size_t) i] - minDb) * scale, 0.0f, 1.0f) : 0.0f;

    // These levels are never negative, so the default background colour passed here is never used.
    writeLine (newestRow, line, table, {});
}

void WaterfallImage::recolour (const WaterfallColourTable& table, juce::Colour background) noexcept
{
    if (! hasPicture())
        return;

    const auto w = (size_t) image.getWidth();

    for (int y = 0; y < image.getHeight(); ++y)
        writeLine (y, levels.data() + (size_t) y * w, table, background);
}

void WaterfallImage::draw (juce::Graphics& g) const
{
    if (! hasPicture() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto w = image.getWidth();
    const auto h = image.getHeight();
    const auto r = newestRow;

    // With h = 100 and r = 98, source rows 98..99 go to the top two lines and rows 0..97 fill the
    // rest from area.y + 2. The copy uses the picture's own size, which setArea made equal to the
    // area.
    g.drawImage (image, area.getX(), area.getY(), w, h - r, 0, r, w, h - r);

    if (r > 0)
        g.drawImage (image, area.getX(), area.getY() + h - r, w, r, 0, 0, w, r);
}
