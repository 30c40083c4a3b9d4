/*
 * Implements the program's look-and-feel on top of the framework's V4 style. applyTheme copies the
 * current Theme palette into member colours and fills the framework colour table and colour scheme
 * from them, so a new palette reaches this look-and-feel only when applyTheme runs again. The draw
 * overrides mostly read those copied members or the component's colour ids, while a few (button
 * pill, alert icons) read Theme directly at paint time. Font overrides scale heights by
 * Theme::textScale, and getTypefaceForFont sends any font without an embedded face to the
 * monospaced family.
 */
#include "ui/TessaronLookAndFeel.h"

#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>

using juce::Colour;

namespace
{
    // A disabled slider is drawn whole at half strength, as a disabled toggle's text is.
    struct DisabledDimming
    {
        // The enabled state is read once here, so the destructor ends a layer exactly when the
        // constructor began one, even if the component changes state while painting.
        DisabledDimming (juce::Graphics& context, const juce::Component& component)
            : g (context), dimmed (! component.isEnabled())
        {
            // A transparency layer composites everything drawn until it ends at 0.5 opacity, so
            // overlapping track and thumb shapes dim as one image rather than each showing through
            // the other.
            if (dimmed)
                g.beginTransparencyLayer (0.5f);
        }

        // Runs when the guard leaves scope at the end of the draw call, after every shape of the
        // slider has been drawn, including on the early return for bar sliders.
        ~DisabledDimming()
        {
            if (dimmed)
                g.endTransparencyLayer();
        }

        juce::Graphics& g;
        const bool dimmed;
    };
}

// Defaulted here rather than in the header.
TessaronLookAndFeel::~TessaronLookAndFeel() = default;

// Must run after setTheme for a new palette to show, because the draw methods below paint from
// these members rather than from Theme.
void TessaronLookAndFeel::applyTheme()
{
    windowBackground  = Theme::windowBackground;
    controlBackground = Theme::controlBackground;
    border            = Theme::border;
    accent            = Theme::interactiveBlue;
    text              = Theme::text;
    dimText           = Theme::dimText;
    panelBackground   = Theme::panelBackground;

    // Wraps each copied ARGB value once so the table below can derive shades (brighter, overlaid,
    // alpha) from them.
    const Colour window (windowBackground), control (controlBackground), outline (border),
                 accentColour (accent), textColour (text), dim (dimText), panel (panelBackground);

    // Whatever the table below leaves out comes from the colour scheme: the framework's own
    // dialogs (the file chooser's list and title, window title bars) would otherwise keep the
    // default dark scheme's white text on the light theme's white.
    const auto menu = window.brighter (0.08f);
    setColourScheme ({ window, panel, menu, outline, textColour, accentColour, Colour (Theme::brightText),
                       panel.overlaidWith (accentColour.withAlpha ((juce::uint8) 0x4c)), textColour });

    // The explicit ids below override the scheme for the components this program styles itself.
    setColour (juce::ResizableWindow::backgroundColourId, window);

    setColour (juce::Slider::thumbColourId, accentColour);
    setColour (juce::Slider::trackColourId, outline);
    setColour (juce::Slider::backgroundColourId, control);
    setColour (juce::Slider::textBoxTextColourId, textColour);
    setColour (juce::Slider::textBoxBackgroundColourId, panel);
    // A colour of zero alpha, so the slider's value box shows no outline against its panel fill.
    setColour (juce::Slider::textBoxOutlineColourId, Colour (0x00000000u));

    setColour (juce::Label::textColourId, textColour);

    setColour (juce::ToggleButton::textColourId, textColour);
    setColour (juce::ToggleButton::tickColourId, accentColour);
    setColour (juce::ToggleButton::tickDisabledColourId, dim);

    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, textColour);
    setColour (juce::ComboBox::outlineColourId, outline);
    setColour (juce::ComboBox::buttonColourId, accentColour.withAlpha ((juce::uint8) 0x38));
    // Brightening 0.35 keeps the arrow visible over the button colour set just above, which is the
    // same accent at low alpha.
    setColour (juce::ComboBox::arrowColourId, accentColour.brighter (0.35f));

    setColour (juce::PopupMenu::backgroundColourId, menu);
    setColour (juce::PopupMenu::textColourId, textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::PopupMenu::highlightedTextColourId, textColour);

    setColour (juce::AlertWindow::backgroundColourId, window);
    setColour (juce::AlertWindow::textColourId, textColour);
    setColour (juce::AlertWindow::outlineColourId, panel);

    setColour (juce::TextEditor::backgroundColourId, panel);
    setColour (juce::TextEditor::textColourId, textColour);
    setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha ((juce::uint8) 0x66));
    setColour (juce::TextEditor::outlineColourId, Colour (Theme::border));
    setColour (juce::TextEditor::focusedOutlineColourId, accentColour);

    setColour (juce::ListBox::backgroundColourId, panel);
    setColour (juce::ListBox::textColourId, textColour);
    setColour (juce::ListBox::outlineColourId, Colour (Theme::border));

    setColour (juce::TextButton::buttonColourId, accentColour);
    setColour (juce::TextButton::textColourOffId, textColour);
    setColour (juce::TextButton::textColourOnId, textColour);
}

// Embedded faces are tried first; any font Typography has no embedded face for is renamed to the
// monospaced family and resolved by the base class, so no interface text falls back to a system
// family by its own name.
juce::Typeface::Ptr TessaronLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = Typography::getEmbeddedTypefaceForFont (font))
        return face;

    juce::Font fallback (font);
    fallback.setTypefaceName (Typography::monoFamilyName());
    return juce::LookAndFeel_V4::getTypefaceForFont (fallback);
}

// The supplied background colour and the down state are not used: every button is a rounded pill
// in Theme::pillBackground, read live from Theme, lifted by 0.1 while hovered.
void TessaronLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool)
{
    auto fill = Colour (Theme::pillBackground);

    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.1f);

    g.setColour (fill);
    // The half-pixel origin and one-pixel-smaller size keep the edge on pixel centres; max guards
    // a zero-sized button against a negative width.
    g.fillRoundedRectangle (0.5f, 0.5f,
                            (float) std::max (button.getWidth() - 1, 0),
                            (float) std::max (button.getHeight() - 1, 0), 4.0f);
}

// Text is drawn in the copied accent colour in bold mono at 14 times the text scale, on a single
// line fitted to the whole button.
void TessaronLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (Typography::monoFont (14.0f * Theme::textScale).boldened());
    g.setColour (Colour (accent));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

void TessaronLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The text grows with the button's height up to 15: a 16-pixel button gives 12 and a 30-pixel
    // one is capped at 15, with the tick box 1.1 times that (13.2 and 16.5).
    const auto fontSize = std::min ((float) button.getHeight() * 0.75f, 15.0f);
    const auto tickSize = fontSize * 1.1f;

    // The box sits 4 pixels from the left and is centred vertically; its size ignores the text
    // scale, which only the font below uses.
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickSize) * 0.5f, tickSize, tickSize,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (Typography::monoFont (fontSize * Theme::textScale));

    // Only the label is dimmed here; drawTickBox dims its own outline when the button is disabled.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The label starts 10 pixels past the rounded tick size, keeps 2 pixels clear on the right and
    // may wrap to up to 10 lines.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickSize) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

// An unticked box is a filled rounded square with an outline; a ticked box is the same fill with
// the tick shape and no outline. The two trailing hover and down flags do not change the look.
void TessaronLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                       float x, float y, float w, float h,
                                       bool ticked, bool isEnabled, bool, bool)
{
    const juce::Rectangle<float> box (x, y, w, h);

    // Uses the copied control colour, so the fill follows applyTheme rather than the component's
    // colour ids.
    g.setColour (Colour (controlBackground));
    g.fillRoundedRectangle (box, 3.0f);

    if (! ticked)
    {
        // The fill alone barely differs from a preference card.
        g.setColour (Colour (dimText).withMultipliedAlpha (isEnabled ? 1.0f : 0.5f));
        g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
        return;
    }

    // The tick is fitted into the box inset by 4 pixels on every side; max keeps the inner area
    // non-negative for boxes smaller than 8 pixels.
    const juce::Rectangle<float> inner (x + 4.0f, y + 4.0f, std::max (w - 8.0f, 0.0f), std::max (h - 8.0f, 0.0f));
    auto tick = getTickShape (0.75f);

    g.setColour (component.findColour (juce::ToggleButton::tickColourId));
    // Scaling to fit without keeping proportions stretches the tick to the inner square's exact
    // width and height.
    g.fillPath (tick, tick.getTransformToScaleToFit (inner, false));
}

namespace
{
    // The framework's alert box keeps this column free for an icon and starts its text here.
    constexpr int alertIconColumn = 80;
    // Used both to place the text layout in drawAlertBox and to offset the icon, whose position is
    // measured in the layout's own coordinates.
    constexpr int alertTextTop = 30;

    // A warning gets a triangle in the yellow accent with '!'; an info alert gets a circle with
    // 'i'; any other type, question included, gets a circle with '?'. All colours are read from
    // Theme at paint time.
    void drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
    {
        juce::Path shape;
        juce::juce_wchar mark;
        Colour colour;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(),
                               area.getX(), area.getBottom());
            // Rounding the corners by 12 per cent of the icon's height keeps the rounding
            // proportional to the icon size.
            shape = shape.createPathWithRoundedCorners (area.getHeight() * 0.12f);
            mark = '!';
            colour = Colour (Theme::accentYellow);
        }
        else
        {
            shape.addEllipse (area);
            mark = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            colour = Colour (Theme::interactiveBlue);
        }

        g.setColour (colour);
        g.fillPath (shape);

        // The mark sits in the lower, wider part of a triangle.
        const auto markArea = type == juce::MessageBoxIconType::WarningIcon
                                ? area.withTrimmedTop (area.getHeight() * 0.3f).withTrimmedBottom (area.getHeight() * 0.08f)
                                : area.reduced (area.getHeight() * 0.15f);
        // The mark is cut out in the window background colour, and its font height equals the
        // height of its area so the glyph fills it.
        g.setColour (Colour (Theme::windowBackground));
        g.setFont (Typography::monoFont (markArea.getHeight()).boldened());
        g.drawText (juce::String::charToString (mark), markArea, juce::Justification::centred, false);
    }
}

// Without a title line the icon is centred on an assumed 18-pixel line at the layout's top. For
// that height the side is round(21.6) = 22, giving x = box x + (80 − 22) / 2 = box x + 29 and y =
// 30 + 0 + (18 − 22) / 2 = 28.
juce::Rectangle<float> TessaronLookAndFeel::alertIconArea (juce::Rectangle<int> boxBounds, const juce::TextLayout& text)
{
    // The title is the layout's first line.
    auto top = 0.0f, height = 18.0f;

    if (text.getNumLines() > 0)
    {
        // The line's top is its baseline origin minus its ascent, and its height is ascent plus
        // descent, so the icon is centred on the glyphs rather than on the line spacing.
        const auto& line = text.getLine (0);
        top = line.lineOrigin.y - line.ascent;
        height = line.ascent + line.descent;
    }

    const auto side = std::round (height * 1.2f);
    return { (float) boxBounds.getX() + ((float) alertIconColumn - side) * 0.5f,
             (float) alertTextTop + top + (height - side) * 0.5f, side, side };
}

// The outline is stroked over the full bounds first. The clip and fill then cover its inner half,
// leaving a one-pixel ring. The supplied text area is ignored: the layout is placed from the
// constants above so it lines up with alertIconArea.
void TessaronLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    constexpr auto cornerSize = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // Clipping to the inner rectangle keeps the following drawing, icon and text included, off the
    // outline ring.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    const auto hasIcon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;

    if (hasIcon)
        drawAlertIcon (g, alert.getAlertType(), alertIconArea (bounds, textLayout));

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // With an icon the text starts 80 pixels in, at the column alertIconArea centres the icon in;
    // the height leaves room for the buttons and a further 20 pixels below the text.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + (hasIcon ? alertIconColumn : 0), alertTextTop, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

// The base class's menu font, with its height multiplied by the text scale.
juce::Font TessaronLookAndFeel::getPopupMenuFont()
{
    auto font = juce::LookAndFeel_V4::getPopupMenuFont();
    font.setHeight (font.getHeight() * Theme::textScale);
    return font;
}

juce::Font TessaronLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The height is 85 per cent of the box, capped at 16 times the text scale: a 24-pixel box
    // gives 20.4, capped to 16 at scale 1.0. The family is resolved later by getTypefaceForFont.
    return juce::Font (std::min ((float) box.getHeight() * 0.85f, 16.0f * Theme::textScale));
}

void TessaronLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Declared first so that everything this call draws falls inside the dimming layer.
    const DisabledDimming dimming (g, slider);
    const auto horizontal = slider.isHorizontal();

    // A bar slider is a plain rectangle in the track colour filled from the slider's start up to
    // the current position, with no rounded track or thumb.
    if (slider.isBar())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (horizontal ? juce::Rectangle<float> ((float) x, (float) y + 0.5f, sliderPos - (float) x, (float) height - 1.0f)
                               : juce::Rectangle<float> ((float) x + 0.5f, sliderPos, (float) width - 1.0f, (float) y + ((float) height - sliderPos)));
        return;
    }

    const auto isTwoValue   = style == juce::Slider::TwoValueVertical   || style == juce::Slider::TwoValueHorizontal;
    const auto isThreeValue = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;

    // The track is a quarter of the slider's cross size, at most 6: a 20-pixel-high horizontal
    // slider gets 5.
    const auto trackWidth = std::min (6.0f, horizontal ? (float) height * 0.25f : (float) width * 0.25f);

    // A horizontal track runs left to right through the vertical middle; a vertical one runs from
    // bottom to top through the horizontal middle, so the value fill grows upward from the bottom.
    const juce::Point<float> startPoint (horizontal ? (float) x : (float) x + (float) width * 0.5f,
                                         horizontal ? (float) y + (float) height * 0.5f : (float) (height + y));
    const juce::Point<float> endPoint (horizontal ? (float) (width + x) : startPoint.x,
                                       horizontal ? startPoint.y : (float) y);

    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath (startPoint);
    backgroundTrack.lineTo (endPoint);
    g.setColour (Colour (controlBackground));
    // The full-length background is stroked first so the value track and thumb paint over it.
    g.strokePath (backgroundTrack, stroke);

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    // Multi-value styles take their ends from the positions the framework passes in; the
    // single-value style fills from the track's start to the current position.
    if (isTwoValue || isThreeValue)
    {
        minPoint = { horizontal ? minSliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : minSliderPos };
        thumbPoint = { horizontal ? sliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : sliderPos };
        maxPoint = { horizontal ? maxSliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : maxSliderPos };
    }
    else
    {
        minPoint = startPoint;
        maxPoint = { horizontal ? sliderPos : (float) x + (float) width * 0.5f,
                     horizontal ? (float) y + (float) height * 0.5f : sliderPos };
        thumbPoint = maxPoint;
    }

    juce::Path valueTrack;
    valueTrack.startNewSubPath (minPoint);
    // A three-value slider fills only from its minimum to the middle thumb; a two-value slider
    // fills the whole span between its two ends.
    valueTrack.lineTo (isThreeValue ? thumbPoint : maxPoint);

    const Colour accentColour (accent);
    // The gradient spans the whole track from start to end, so a point on the fill keeps the same
    // shade whatever the value.
    g.setGradientFill (juce::ColourGradient (accentColour.brighter (0.3f), startPoint, accentColour, endPoint, false));
    g.strokePath (valueTrack, stroke);

    // Two-value sliders draw no round thumb; the others get an outer disc with an inner disc of 60
    // per cent of its size.
    if (! isTwoValue)
    {
        const auto diameter = (float) getSliderThumbRadius (slider);
        g.setColour (accentColour.brighter (0.5f));
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (thumbPoint));
        g.setColour (accentColour.darker (0.2f));
        g.fillEllipse (juce::Rectangle<float> (diameter * 0.6f, diameter * 0.6f).withCentre (thumbPoint));
    }
}

// Half the slider's cross size, at most 12: a 30-pixel-high horizontal slider gives 15, capped to
// 12, and a 16-pixel one gives 8. drawLinearSlider uses this as the outer disc's full width.
int TessaronLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    return std::min (12, slider.isHorizontal() ? static_cast<int> ((float) slider.getHeight() * 0.5f)
                                               : static_cast<int> ((float) slider.getWidth() * 0.5f));
}

void TessaronLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    const DisabledDimming dimming (g, slider);
    // Halving with integer division and subtracting 4 keeps the 4-pixel arc stroke inside the
    // bounds: a 50 by 60 area gives 25 − 4 = 21.
    const auto radius = (float) (std::min (width / 2, height / 2) - 4);
    const auto centreX = (float) x + (float) width * 0.5f;
    const auto centreY = (float) y + (float) height * 0.5f;
    // Linear interpolation between the rotary limits: with limits −2.4 and 2.4 radians and a
    // proportion of 0.5 the angle is 0.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const Colour accentColour (accent);

    g.setColour (Colour (controlBackground));
    g.fillEllipse (centreX - radius, centreY - radius, radius * 2.0f, radius * 2.0f);

    juce::Path arc;
    // The arc runs from the start angle to the current angle only, so it grows as the value rises
    // and is empty at the minimum.
    arc.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (accentColour);
    g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // The pointer is built at the origin pointing straight up, from the rim inward for 60 per cent
    // of the radius, then rotated by the angle and moved to the centre. Rotation must come before
    // translation or it would swing around the origin.
    pointer.addRectangle (-1.5f, -radius, 3.0f, radius * 0.6f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    g.setColour (accentColour.brighter (0.5f));
    g.fillPath (pointer);
}

// The label comes from the base class and only its font height is scaled.
juce::Label* TessaronLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    const auto font = label->getFont();
    const auto scaledHeight = font.getHeight() * Theme::textScale;

    // At a scale of 1.0 the heights are equal and the label's font is left untouched.
    if (scaledHeight != font.getHeight())
        label->setFont (font.withHeight (scaledHeight));

    return label;
}
