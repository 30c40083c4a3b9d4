/*
 * Computes the loudness panel's rectangles from its bounds and maps levels onto its bar. compute
 * cuts a 6-pixel inset into a 22-pixel header holding the reset button, two pills and the target
 * label, then a divider and a body split into a meter column of at most 48 pixels and the
 * readouts. Seven rows stack from the readouts' top and three maximum cells sit at the bottom.
 */
#include "views/meters/LufsMeterLayout.h"

#include "views/meters/LufsReadouts.h"
#include "views/ViewRenderHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
}

LufsMeterLayout LufsMeterLayout::compute (juce::Rectangle<int> localBounds, int absoluteIdeal, int relativeIdeal)
{
    LufsMeterLayout layout;

    auto content = localBounds.reduced (6);
    auto header = content.removeFromTop (22);

    const auto s = std::min (header.getHeight(), 18);
    const auto resetColumn = header.removeFromRight (s);
    layout.resetButton = resetColumn.withSizeKeepingCentre (s, s);

    const auto w = header.getWidth();
    // With w = 100 and an ideal of 80, the absolute pill gets (100 − 4) / 2 = 48 and the relative
    // pill at most 100 − 48 − 4 = 48.
    const auto absoluteWidth = std::min (absoluteIdeal, std::max (0, (w - 4) / 2));
    layout.absolutePill = header.removeFromLeft (absoluteWidth);
    header.removeFromLeft (4);
    layout.relativePill = header.removeFromLeft (std::min (relativeIdeal, std::max (0, w - absoluteWidth - 4)));
    header.removeFromLeft (6);
    header.removeFromRight (6);
    layout.targetLabel = header;

    content.removeFromTop (5);
    layout.dividerY = content.getY();
    // Skips the 1-pixel divider, then 5 and 6 pixels of spacing.
    content.removeFromTop (1 + 5 + 6);
    content.removeFromBottom (6);
    layout.body = content;

    auto body = content;
    layout.meter = body.removeFromLeft (std::min (body.getWidth(), 48));
    body.removeFromLeft (6);
    layout.readouts = body;

    const auto bodyHeight = content.getHeight();
    // t runs from 0 at a body of 379 pixels to 1 at 438; at 408.5, t = 0.5 gives big 47, small
    // 37.5 rounded to even 38, gap 10 and cell 37.
    const auto t = juce::jlimit (0.0f, 1.0f, (float) (bodyHeight - 379) / 59.0f);
    const auto big = roundHalfEven (44.0f + 6.0f * t);
    const auto small = roundHalfEven (35.0f + 5.0f * t);
    const auto gap = roundHalfEven (8.0f + 4.0f * t);
    const auto cell = roundHalfEven (34.0f + 6.0f * t);

    const auto rowsHeight = std::min (bodyHeight, gap + 5 * small + 2 * big);
    auto rows = layout.readouts.withHeight (rowsHeight);
    layout.rows[0] = rows.removeFromTop (big);
    layout.rows[1] = rows.removeFromTop (big);
    rows.removeFromTop (gap);

    for (size_t i = 2; i < layout.rows.size(); ++i)
        layout.rows[i] = rows.removeFromTop (small);

    // The three cells, each cell pixels high with 3-pixel gaps, start maxBlock above the body's
    // bottom; maxBlock shrinks when the rows leave less room.
    const auto maxBlock = std::min (bodyHeight - rowsHeight, 3 * cell + 6);
    const auto top = content.getBottom() - maxBlock;

    for (int i = 0; i < 3; ++i)
        layout.maxCells[(size_t) i] = { layout.readouts.getX(), top + i * (cell + 3), layout.readouts.getWidth(), cell };

    return layout;
}

LufsBarGeometry::LufsBarGeometry (juce::Rectangle<int> m, float min, float max)
    : bar ((float) m.getX() + 32.0f, (float) m.getY() + 6.0f,
           (float) std::max (0, m.getWidth() - 34), (float) std::max (0, m.getHeight() - 12)),
      scaleMin (min), scaleMax (max), range (max - min)
{
}

float LufsBarGeometry::valueToY (float value) const
{
    const auto v = juce::jlimit (scaleMin, scaleMax, value);
    return bar.getBottom() - (v - scaleMin) / range * bar.getHeight();
}

std::vector<LufsBarGeometry::Tick> LufsBarGeometry::ticks (float offset, bool skipNear, float nearY) const
{
    const auto step = LufsReadouts::tickStep (bar.getHeight(), range);
    // first and last bound the multiples k·step whose level offset + k·step lies on the scale:
    // offset −23, step 6 and a scale of −60..0 give k from −6 to 3, so tick values run from −36 to
    // 18.
    const auto first = (int) std::ceil ((scaleMin - offset) / (float) step);
    const auto last = (int) std::floor ((scaleMax - offset) / (float) step);
    std::vector<Tick> result;

    for (int k = first; k <= last; ++k)
    {
        const auto n = k * step;
        const auto y = valueToY ((float) n + offset);

        if (! (skipNear && std::abs (y - nearY) < 9.0f))
            result.push_back ({ n, y });
    }

    return result;
}
