/*
 * Draws the mark in a design space 60 units tall, scaled by height/60. A click switches between a
 * static, cached state and an animated one, where a 16 ms timer advances a phase. Each paint
 * records the letter's rectangle, which mouseDown uses to tell a letter click from a toggle click;
 * before the first paint that rectangle is empty, so any click toggles.
 */
#include "ui/Logo.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <cmath>

namespace
{
    struct Bar
    {
        float x, y, width, height;
    };

    constexpr Bar bars[] = { { 0.0f, 14.0f, 9.0f, 35.0f },
                             { 15.0f, 7.0f, 9.0f, 48.0f },
                             { 30.0f, 36.0f, 9.0f, 19.0f },
                             { 45.0f, 8.0f, 9.0f, 41.0f },
                             { 60.0f, 36.0f, 9.0f, 19.0f } };

    // At 0.15 per frame the phase takes about 4189 frames to reach this, and subtracting a
    // multiple of 2π keeps the sine continuous while the float stays small.
    constexpr float wobblePeriod = 628.31854f; // 200π: a whole number of wobble periods
}

Logo::Logo()
{
    PixelAlignedCachedImage::install (*this, true);
}

Logo::~Logo()
{
    stopTimer();
}

bool Logo::hitTest (int x, int)
{
    // Clicks count from x = 0 up to the design width 220 scaled by height/60 (110 at height 30),
    // at any y.
    return x >= 0 && (float) x <= (float) getHeight() / 60.0f * 220.0f;
}

void Logo::mouseDown (const juce::MouseEvent& e)
{
    if (onLetterClicked && letterArea.contains (e.position))
    {
        onLetterClicked();
        return;
    }

    animating = ! animating;

    if (onAnimationToggled)
        onAnimationToggled (animating);

    // While animating the mark repaints every frame, so caching it would only cost.
    PixelAlignedCachedImage::install (*this, ! animating);

    if (animating)
    {
        // Restarting from phase 0 makes each animation begin with the same wobble.
        phase = 0.0f;
        startTimer (16);
    }
    else
    {
        stopTimer();
        repaint();
    }
}

void Logo::timerCallback()
{
    phase += 0.15f;

    if (phase > wobblePeriod)
        phase -= wobblePeriod;

    repaint();
}

void Logo::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();
    const auto s = height / 60.0f;

    g.setColour (juce::Colour (animating ? Theme::accentGreen : Theme::brightText));

    for (int i = 0; i < 5; ++i)
    {
        const auto& bar = bars[i];
        // Each bar runs 1.2 radians behind the previous one, so the bars wave rather than move
        // together, with an amplitude of 6 design units.
        const auto d = animating ? std::sin (1.2f * (float) i + phase) * 6.0f * s : 0.0f;
        g.fillRoundedRectangle (s * bar.x, s * bar.y + d, s * bar.width, s * bar.height, 3.5f * s);
    }

    g.setColour (juce::Colour (Theme::brightText).withAlpha ((juce::uint8) 0x26));
    g.fillRect (juce::Rectangle<float> (85.0f * s, 10.0f * s, 2.0f * s, 38.0f * s));

    const auto font = Typography::monoFont (24.0f).boldened();
    // The text starts 10 units past x 92, to the right of the separator that spans x 85 to 87.
    const auto x0 = 92.0f * s + 10.0f * s;
    const juce::String letter ("T");

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, letter, 0.0f, 0.0f);
    // The letter's real glyph width in this font sets both the clickable area and where the rest
    // of the name starts.
    const auto letterWidth = glyphs.getBoundingBox (0, -1, false).getWidth();

    g.setFont (font);
    g.setColour (juce::Colour (Theme::accentGreen));
    // The area is rebuilt at every paint and covers the full height, so mouseDown always tests
    // against the latest layout.
    letterArea = { x0, 0.0f, letterWidth + 2.0f, height };
    g.drawText (letter, letterArea, juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (Theme::brightText));
    g.drawText ("/Essaron", juce::Rectangle<float> (x0 + letterWidth + 1.0f, 0.0f, 150.0f, height),
                juce::Justification::centredLeft, false);
}
