#include "views/oscilloscope/EnvelopeColumns.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr int subPixels = 256;
    constexpr int wholePixel = 0x10000;  // flags a value that covers its pixel at one level

    /** Where an edge crosses part of a row: x in 1/256 pixel, and how much of the row it crosses (signed). */
    struct Crossing
    {
        int row, x, winding;

        bool operator< (const Crossing& other) const noexcept
        {
            return row != other.row ? row < other.row : x < other.x;
        }
    };

    /** One filled shape of the envelope, covered a column at a time.

        Its outline is the polygon through the column middles. Each edge is sampled in sub-rows
        of 1/256 pixel (fewer for shallow edges) at the middle of each sub-row, with the same
        rounding a filled path gets, so that the runs give the path's own pixels. A column's
        coverage is what the crossings left of it carry into each row plus its own crossings. */
    class ShapeColumns
    {
    public:
        ShapeColumns (const float* topEdge, const float* bottomEdge, int columns, int firstColumn, int layerHeight, float growBy)
            : top (topEdge), bottom (bottomEdge), count (columns), first (firstColumn), height (layerHeight), grow (growBy),
              carry ((size_t) layerHeight, 0)
        {
        }

        /** Values of column k into values[row] for the rows it covers, which it adds to [lo, hi). */
        void column (int k, std::vector<int>& values, int& lo, int& hi)
        {
            const auto x0 = (float) first + (float) k;
            nextColumnX = (first + k + 1) * subPixels;
            current.swap (pending);
            pending.clear();

            if (k == 0)
                sample ((float) first, bottom[0] + grow, (float) first, top[0] - grow);

            if (k + 1 < count)
            {
                sample (x0 + 0.5f, top[k] - grow, x0 + 1.5f, top[k + 1] - grow);
                sample (x0 + 1.5f, bottom[k + 1] + grow, x0 + 0.5f, bottom[k] + grow);
            }
            else
            {
                sample ((float) (first + count), top[k] - grow, (float) (first + count), bottom[k] + grow);
            }

            auto rowLo = carryLo, rowHi = carryHi;
            if (! current.empty())
            {
                sortByRow();
                rowLo = std::min (rowLo, current.front().row);
                rowHi = std::max (rowHi, current.back().row + 1);
            }

            if (rowLo >= rowHi)
                return;

            lo = std::min (lo, rowLo);
            hi = std::max (hi, rowHi);
            const auto left = (first + k) * subPixels;
            auto next = current.cbegin();

            for (int row = rowLo; row < rowHi; ++row)
            {
                auto level = carry[(size_t) row];

                if (next == current.cend() || next->row != row)
                {
                    const auto whole = levelOf (level);
                    values[(size_t) row] = whole > 0 ? wholePixel | whole : 0;
                    continue;
                }

                int sum = 0, position = left;

                for (; next != current.cend() && next->row == row; ++next)
                {
                    sum += levelOf (level) * (next->x - position);
                    position = next->x;
                    level += next->winding;
                }

                sum += levelOf (level) * (left + subPixels - position);
                values[(size_t) row] = sum / subPixels;
                carry[(size_t) row] = level;
            }

            carryLo = rowLo;
            carryHi = rowHi;
            while (carryLo < carryHi && carry[(size_t) carryLo] == 0)
                ++carryLo;
            while (carryHi > carryLo && carry[(size_t) carryHi - 1] == 0)
                --carryHi;
        }

    private:
        /** Orders current by row, then by x within each row: rows by counting, the few crossings of a row by insertion. */
        void sortByRow()
        {
            int rowMin = current.front().row, rowMax = rowMin;
            for (const auto& c : current)
            {
                rowMin = std::min (rowMin, c.row);
                rowMax = std::max (rowMax, c.row);
            }

            const auto rows = (size_t) (rowMax - rowMin + 2);
            if (starts.size() < rows)
                starts.resize (rows);
            std::fill (starts.begin(), starts.begin() + (std::ptrdiff_t) rows, 0);

            for (const auto& c : current)
                ++starts[(size_t) (c.row - rowMin + 1)];
            for (size_t r = 1; r < rows; ++r)
                starts[r] += starts[r - 1];

            sorted.resize (current.size());
            for (const auto& c : current)
                sorted[(size_t) starts[(size_t) (c.row - rowMin)]++] = c;

            // starts[r] now ends row r.
            size_t begin = 0;
            for (size_t r = 0; r + 1 < rows; ++r)
            {
                const auto end = (size_t) starts[r];
                for (auto i = begin + 1; i < end; ++i)
                    for (auto j = i; j > begin && sorted[j].x < sorted[j - 1].x; --j)
                        std::swap (sorted[j], sorted[j - 1]);
                begin = end;
            }

            current.swap (sorted);
        }

        static int levelOf (int winding) noexcept
        {
            const auto level = std::abs (winding);
            return level >= subPixels ? 255 : level;
        }

        void sample (float x1, float y1, float x2, float y2)
        {
            auto from = juce::roundToInt (y1 * 256.0f);
            auto to = juce::roundToInt (y2 * 256.0f);

            if (from == to)
                return;

            const auto startY = from;
            auto direction = -1;

            if (from > to)
            {
                std::swap (from, to);
                direction = 1;
            }

            from = std::max (from, 0);
            to = std::min (to, height * subPixels);

            if (from >= to)
                return;

            const double startX = 256.0f * x1;
            const double slope = (x2 - x1) / (y2 - y1);
            const auto stepSize = juce::jlimit (1, subPixels, subPixels / (1 + (int) std::abs (slope)));
            const auto leftLimit = first * subPixels;
            const auto rightLimit = (first + count) * subPixels;

            do
            {
                const auto step = std::min ({ stepSize, to - from, subPixels - (from & (subPixels - 1)) });
                const auto x = juce::jlimit (leftLimit, rightLimit - 1,
                                             juce::roundToInt (startX + slope * ((from + (step >> 1)) - startY)));
                (x < nextColumnX ? current : pending).push_back ({ from / subPixels, x, direction * step });
                from += step;
            }
            while (from < to);
        }

        const float* top;
        const float* bottom;
        int count, first, height;
        float grow;
        std::vector<int> carry;
        int carryLo = 0, carryHi = 0;
        int nextColumnX = 0;
        std::vector<Crossing> current, pending, sorted;
        std::vector<int> starts;
    };

    bool coversWholly (int value) noexcept
    {
        return (value & wholePixel) != 0 ? (value & 0xff) == 255 : value >= 255;
    }

    void blendValue (juce::PixelARGB& pixel, juce::PixelARGB source, int value) noexcept
    {
        if ((value & wholePixel) != 0)
        {
            source.multiplyAlpha (value & 0xff);
            pixel.blend (source);
        }
        else if (value >= 255)
        {
            pixel.blend (source);
        }
        else if (value > 0)
        {
            pixel.blend (source, (juce::uint32) value);
        }
    }
}

void fillEnvelopeColumns (juce::Image& layer, int firstColumn, const float* top, const float* bottom, int count,
                          juce::Colour colour)
{
    if (! layer.isValid() || count <= 0 || layer.getFormat() != juce::Image::ARGB
        || firstColumn < 0 || firstColumn + count > layer.getWidth())
        return;

    const auto height = layer.getHeight();
    juce::Image::BitmapData pixels (layer, firstColumn, 0, count, height, juce::Image::BitmapData::readWrite);
    const auto source = colour.getPixelARGB();
    const auto opaque = source.getAlpha() == 255;

    // Filled, then filled again grown by half a pixel up and down: the 1-pixel outline.
    ShapeColumns plain (top, bottom, count, firstColumn, height, 0.0f);
    ShapeColumns grown (top, bottom, count, firstColumn, height, 0.5f);
    std::vector<int> plainValues ((size_t) height, 0), grownValues ((size_t) height, 0);

    for (int k = 0; k < count; ++k)
    {
        int lo = height, hi = 0;
        plain.column (k, plainValues, lo, hi);
        grown.column (k, grownValues, lo, hi);

        auto* pixel = pixels.getPixelPointer (k, std::min (lo, hi));

        for (int row = lo; row < hi; ++row, pixel += pixels.lineStride)
        {
            auto& p = *reinterpret_cast<juce::PixelARGB*> (pixel);
            const auto grownValue = grownValues[(size_t) row];

            // An opaque colour over the whole pixel hides what the plain shape put there.
            if (! (opaque && coversWholly (grownValue)))
                blendValue (p, source, plainValues[(size_t) row]);

            blendValue (p, source, grownValue);
            plainValues[(size_t) row] = grownValues[(size_t) row] = 0;
        }
    }
}
