/*
 * Keeps the stacking order of the curve layers, starting from the default order, and saves it as
 * comma-joined ids through ScopedSettings. setOrder and resetToDefault save first and then call
 * onChanged. loadStored replaces the list only when the parsed stored text has the same length.
 */
#include "views/spectrum/CurveDrawOrder.h"

#include "ui/ScopedSettings.h"
#include "views/DefaultCurveDrawOrder.h"
#include "views/ViewRenderHelpers.h"

void saveCurveDrawOrder (const std::vector<int>& layers)
{
    juce::StringArray ids;
    for (const auto id : layers)
        ids.add (juce::String (id));

    ScopedSettings settings;
    if (settings)
        settings->setValue ("curveDrawOrder", ids.joinIntoString (","));
}

CurveDrawOrder::CurveDrawOrder()
    : layers (defaultCurveDrawOrder())
{
}

void CurveDrawOrder::setOrder (const std::vector<int>& newLayers)
{
    // Only the length is checked. Ids are not validated or deduplicated here.
    if (newLayers.size() != layers.size())
        return;

    layers = newLayers;
    saveCurveDrawOrder();

    if (onChanged)
        onChanged();
}

void CurveDrawOrder::resetToDefault()
{
    layers = defaultCurveDrawOrder();
    saveCurveDrawOrder();

    if (onChanged)
        onChanged();
}

// The global qualifier reaches the free function, which this member's own name would otherwise
// hide.
void CurveDrawOrder::saveCurveDrawOrder() const
{
    ::saveCurveDrawOrder (layers);
}

void CurveDrawOrder::loadStored()
{
    const auto text = loadCurveDrawOrder();
    if (text.isEmpty())
        return;

    auto ids = parse (text);
    if (ids.size() == layers.size())
        layers = std::move (ids);
}

std::vector<int> CurveDrawOrder::parse (const juce::String& text)
{
    std::vector<int> ids;
    juce::StringArray pieces;
    pieces.addTokens (text, ",", {});

    for (const auto& piece : pieces)
    {
        auto p = piece.getCharPointer();
        while (*p == ' ' || *p == '\t')
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = *p++ == '-';

        long long value = 0;
        // The cap stops long digit runs from overflowing. For "12345", reading stops at 1234,
        // which is then dropped.
        while (*p >= '0' && *p <= '9' && value < 1000)
            value = value * 10 + (*p++ - '0');

        // "-3" becomes -3 and is dropped. "2x" gives 2, and an empty piece gives 0, both kept.
        if (negative)
            value = -value;

        if (value >= 0 && value <= 4)
            ids.push_back ((int) value);
    }

    return ids;
}
