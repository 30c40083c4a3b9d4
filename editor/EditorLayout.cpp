/*
 * Computes the editor's rectangles and sizes without touching any component. layout nests three
 * flex boxes: an outer column splits the main area, with side margins, from the hint bar; a main
 * column splits header, view row, optional reference strip and footer; and a row splits the view
 * from the optional divider and side panel. The size helpers convert between unscaled pixels and
 * UI scales, and pick or explain the scales that fit a display.
 */
#include "editor/EditorLayout.h"

#include <cmath>

namespace EditorLayout
{
    namespace
    {
        // Grow 0, shrink 1 and basis 0 keep the given size while there is room and let the item
        // shrink only when space runs short.
        juce::FlexItem fixedHeight (float height)  { return juce::FlexItem().withHeight (height).withFlex (0.0f, 1.0f, 0.0f); }
        juce::FlexItem fixedWidth (float width)    { return juce::FlexItem().withWidth (width).withFlex (0.0f, 1.0f, 0.0f); }
        juce::FlexItem growing()                   { return juce::FlexItem().withFlex (1.0f, 1.0f, 0.0f); }

        // Rounds outward, so fractional flex bounds never lose a pixel at either edge.
        juce::Rectangle<int> toInt (juce::Rectangle<float> r) { return r.getSmallestIntegerContainer(); }

        juce::Rectangle<int> offset (juce::Rectangle<float> r, juce::Point<float> origin)
        {
            return toInt (r + origin);
        }
    }

    Result layout (juce::Rectangle<int> area, const Flags& flags)
    {
        Result result;
        const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

        if (flags.fullscreen)
        {
            // Full screen fills only the hint bar and view. The other rectangles stay empty, and
            // the view height is floored at zero on an area shorter than the hint bar.
            result.showsChrome = false;
            result.hintBar = { x, y + h - hintBarHeight, w, hintBarHeight };
            result.view = { x, y, w, std::max (h - hintBarHeight, 0) };
            return result;
        }

        const bool sideShown = flags.meteringVisible || flags.lufsVisible;

        // Nested boxes are laid out in their parent's coordinates and then moved into place.
        juce::FlexBox outer;
        outer.flexDirection = juce::FlexBox::Direction::column;
        // At 1100 by 600 the hint bar takes the bottom 24 px, which leaves a main area of 1076 by
        // 576 inside the 12 px side margins.
        outer.items.add (growing().withMargin ({ 0.0f, (float) sideMargin, 0.0f, (float) sideMargin }));
        outer.items.add (fixedHeight ((float) hintBarHeight));
        outer.performLayout (area.toFloat());

        const auto mainArea = outer.items[0].currentBounds;
        result.hintBar = toInt (outer.items[1].currentBounds);

        juce::FlexBox main;
        main.flexDirection = juce::FlexBox::Direction::column;
        main.items.add (fixedHeight ((float) headerHeight));
        main.items.add (growing());
        if (flags.refPanelVisible)
            main.items.add (fixedHeight ((float) referenceHeight));
        main.items.add (fixedHeight ((float) footerHeight));
        // Continuing the example, header and footer leave a view row of 484 px, or 428 px with the
        // reference strip. A 180 px side panel plus the 5 px divider leaves the view 891 px wide.
        main.performLayout (mainArea.withZeroOrigin());

        const auto mainOrigin = mainArea.getPosition();
        result.header = offset (main.items[0].currentBounds, mainOrigin);
        const auto rowArea = main.items[1].currentBounds + mainOrigin;
        if (flags.refPanelVisible)
        {
            result.referencePanel = offset (main.items[2].currentBounds, mainOrigin);
            result.showsReference = true;
        }
        // The footer is read as the last item because the index it sits at depends on whether the
        // reference strip is present.
        result.footer = offset (main.items.getLast().currentBounds, mainOrigin);

        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.items.add (growing());
        if (sideShown)
        {
            row.items.add (fixedWidth ((float) dividerWidth));
            row.items.add (fixedWidth ((float) flags.sidePanelWidth));
        }
        row.performLayout (rowArea.withZeroOrigin());

        const auto rowOrigin = rowArea.getPosition();
        result.view = offset (row.items[0].currentBounds, rowOrigin);
        if (sideShown)
        {
            result.divider = offset (row.items[1].currentBounds, rowOrigin);
            result.sidePanel = offset (row.items[2].currentBounds, rowOrigin);
            result.showsDivider = true;
        }
        return result;
    }

    // Both panels are 620 wide and end 8 px from the right edge at y 36; only the area's width is
    // used, not its position.
    juce::Rectangle<int> preferencesBounds (juce::Rectangle<int> area) { return { area.getWidth() - 628, 36, 620, 550 }; }
    juce::Rectangle<int> calibrationBounds (juce::Rectangle<int> area) { return { area.getWidth() - 628, 36, 620, 450 }; }

    juce::Rectangle<int> aboutBounds (juce::Rectangle<int> area)
    {
        // The 360 by 300 box is centred in the area: at 1100 by 600 it starts at 370, 150.
        return { area.getX() + area.getWidth() / 2 - 180, area.getY() + area.getHeight() / 2 - 150, 360, 300 };
    }

    juce::Rectangle<int> performanceBounds() { return { 2, 2, 210, 178 }; }

    juce::Point<int> clampEditorSize (int width, int height)
    {
        return { juce::jlimit (minWidth, maxWidth, width), juce::jlimit (minHeight, maxHeight, height) };
    }

    juce::Point<int> scaledSize (juce::Point<int> unscaled, float scale)
    {
        return { juce::roundToInt ((float) unscaled.x * scale), juce::roundToInt ((float) unscaled.y * scale) };
    }

    juce::Point<int> rescaledSize (juce::Point<int> current, float oldScale, float newScale)
    {
        // Undoes the old scale, then applies the new one: 1320 by 720 at 1.25 gives 1056 by 576
        // unscaled, which becomes 1584 by 864 at 1.5.
        const juce::Point<int> unscaled { juce::roundToInt ((float) current.x / oldScale),
                                          juce::roundToInt ((float) current.y / oldScale) };
        return scaledSize (unscaled, newScale);
    }

    juce::Point<int> minimumSize (float scale) { return scaledSize ({ minWidth, minHeight }, scale); }
    juce::Point<int> maximumSize (float scale) { return scaledSize ({ maxWidth, maxHeight }, scale); }

    juce::Point<int> sizeWithinRoom (juce::Point<int> size, float scale, juce::Point<int> room)
    {
        const auto minimum = minimumSize (scale), maximum = maximumSize (scale);
        // The upper limit is the smaller of the maximum and the room, but never less than the
        // minimum. At scale 1 with room 1000 by 800, a size of 1500 by 700 becomes 1100 by 700.
        return { juce::jlimit (minimum.x, juce::jmax (minimum.x, juce::jmin (maximum.x, room.x)), size.x),
                 juce::jlimit (minimum.y, juce::jmax (minimum.y, juce::jmin (maximum.y, room.y)), size.y) };
    }

    int clampSidePanelWidth (int width) { return juce::jlimit (minSideWidth, maxSideWidth, width); }

    bool uiScaleFits (float scale, juce::Point<int> room)
    {
        const auto minimum = minimumSize (scale);
        return minimum.x <= room.x && minimum.y <= room.y;
    }

    float usableUiScale (float wanted, juce::Point<int> room)
    {
        if (uiScaleFits (wanted, room))
            return wanted;

        // Walks from the largest scale down. Wanting 1.5 with room 1500 by 900, the minimum of
        // 1650 by 900 does not fit, so 1.25, needing 1375 by 750, is returned.
        for (auto scale = offeredUiScales.rbegin(); scale != offeredUiScales.rend(); ++scale)
            if (*scale < wanted && uiScaleFits (*scale, room))
                return *scale;

        // When nothing smaller fits, the result is the smallest scale on offer, or the wanted
        // scale itself if that is even smaller.
        return juce::jmin (wanted, offeredUiScales.front());
    }

    juce::String unfitUiScalesHint (juce::Point<int> room)
    {
        juce::StringArray unfit;
        juce::Point<int> firstNeeds;
        for (const auto scale : offeredUiScales)
        {
            if (uiScaleFits (scale, room))
                continue;

            // The size reported is the one needed by the smallest scale that does not fit. With
            // room 1500 by 900 the hint reads "150% 200%: too large…" and then "Needs 1650 x 900,
            // has 1500 x 900".
            if (unfit.isEmpty())
                firstNeeds = minimumSize (scale);
            unfit.add (juce::String (juce::roundToInt (scale * 100.0f)) + "%");
        }

        if (unfit.isEmpty())
            return {};

        return unfit.joinIntoString (" ") + ": too large for this display  |  "
             + "Needs " + juce::String (firstNeeds.x) + " x " + juce::String (firstNeeds.y)
             + ", has " + juce::String (juce::jmax (0, room.x)) + " x " + juce::String (juce::jmax (0, room.y));
    }

    int draggedSidePanelWidth (int width, float delta, float uiScale)
    {
        // Dividing by the scale turns screen pixels into unscaled ones: width 180 with a 30 px
        // drag at 1.5 becomes 200, then is clamped to 160 to 320.
        return clampSidePanelWidth (width + juce::roundToInt (delta / uiScale));
    }

    // Values 0 and 1 pass through unchanged; any other stored value becomes 2.
    int themeFromSetting (int stored) { return stored == 0 || stored == 1 ? stored : 2; }

    float textScaleFromSetting (double stored)
    {
        // A non-finite or non-positive value falls back to 1. Other values are clamped to 1 to
        // 1.3, so 0.5 gives 1 and 2 gives 1.3.
        if (! std::isfinite (stored) || stored <= 0.0)
            return 1.0f;
        return (float) juce::jlimit (1.0, 1.3, stored);
    }
}
