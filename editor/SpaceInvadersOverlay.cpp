/*
 * Plays SpaceInvadersGame inside the component and draws it. A 16 ms timer calls step, which ticks
 * the game with the keys that pollKeys reports and then repaints. The sprites are built once in
 * the constructor from the character tables below. paint maps game units to pixels through one
 * scale factor k and an offset that centres the field. keyPressed consumes every key: Escape calls
 * onClose, and Return restarts a game that has ended.
 */
#include "editor/SpaceInvadersOverlay.h"

#include "ui/Theme.h"
#include "ui/Typography.h"

namespace
{
    // Each string is one sprite row for buildSprite: eight rows per sprite, with '1' marking a lit
    // pixel.
    const char* const invaderRowsA[] { "00100000100", "00010001000", "00111111100", "01101110110",
                                       "11111111111", "10111111101", "10100000101", "00011011000" };
    const char* const invaderRowsB[] { "00100000100", "10010001001", "10111111101", "11101110111",
                                       "11111111111", "01111111110", "00100000100", "01000000010" };
    const char* const cannonRows[] { "0000001000000", "0000011100000", "0000011100000", "0111111111110",
                                     "1111111111111", "1111111111111", "1111111111111", "1111111111111" };

    juce::Font boldMono (float height)
    {
        // Bold monospaced text that follows the user's text scale.
        return Typography::monoFont (height * Theme::textScale).boldened();
    }
}

juce::Image SpaceInvadersOverlay::buildSprite (const char* const* rows, int width, juce::Colour colour)
{
    // The image starts cleared, so every character other than '1' stays transparent. Every sprite
    // is eight rows tall, so each table must hold eight strings.
    juce::Image image (juce::Image::ARGB, width, 8, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < width && rows[y][x] != 0; ++x)
            if (rows[y][x] == '1')
                image.setPixelAt (x, y, colour);

    return image;
}

SpaceInvadersOverlay::SpaceInvadersOverlay()
    : pollKeys ([]
      {
          Game::Keys keys;
          keys.left = juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::leftKey);
          keys.right = juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::rightKey);
          keys.fire = juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey);
          return keys;
      })
{
    resetGame();
    const juce::Colour green (Theme::accentGreen);
    invaderA = buildSprite (invaderRowsA, 11, green);
    invaderB = buildSprite (invaderRowsB, 11, green);
    cannon = buildSprite (cannonRows, 13, green);

    // paint fills every pixel before drawing, so the component can declare itself opaque.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // 16 ms gives about 60 ticks a second, and the game's speeds are per tick.
    startTimer (16);
}

SpaceInvadersOverlay::~SpaceInvadersOverlay()
{
    // Stopped first, so no timer callback reaches a half-destroyed overlay.
    stopTimer();
}

void SpaceInvadersOverlay::step()
{
    // The game ticks only while playing, but the repaint still runs, so the end screen stays on
    // show.
    if (game.state == Game::playing)
        game.tick (pollKeys != nullptr ? pollKeys() : Game::Keys {});

    repaint();
}

bool SpaceInvadersOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape or Return with Shift, Ctrl or Alt held does nothing here, but is still consumed.
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
    }
    else if (plain && key.getKeyCode() == juce::KeyPress::returnKey && game.state != Game::playing)
    {
        resetGame();
    }

    // Returning true for every key keeps the editor's shortcuts from firing while the game is up.
    return true;
}

void SpaceInvadersOverlay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (juce::Colour (0xff05070au));

    // k fits the whole field into the smaller ratio, with a 14% margin. For an 800 x 600
    // component: min(3.57, 2.34) * 0.86 ≈ 2.02, so ox ≈ 400 - 225.8 ≈ 174.
    const float k = juce::jmin (w / Game::fieldWidth, h / Game::fieldHeight) * 0.86f;
    const float ox = w / 2.0f - Game::fieldWidth * k / 2.0f;
    const float oy = h / 2.0f - Game::fieldHeight * k / 2.0f;
    const juce::Colour green (Theme::accentGreen);

    g.setColour (green.withAlpha ((juce::uint8) 0x59));
    g.drawRect (juce::Rectangle<float> (ox, oy, Game::fieldWidth * k, Game::fieldHeight * k), 2.0f);

    // Low-quality resampling keeps the sprite pixels hard-edged when scaled up.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);   // images take the current colour's alpha

    const auto drawSprite = [&] (const juce::Image& sprite, float x, float y, float scale)
    {
        g.drawImageTransformed (sprite, juce::AffineTransform::scale (scale).translated (x, y));
    };

    // The invader frame alternates every 20 ticks.
    const auto& frame = ((game.tickCount / 20) % 2 == 1) ? invaderA : invaderB;
    for (const auto& invader : game.invaders)
        if (invader.alive)
            drawSprite (frame, ox + k * invader.x, oy + k * invader.y, k * 12.0f / 11.0f);

    drawSprite (cannon, ox + k * game.playerX, oy + k * Game::playerY, k * 18.0f / 13.0f);

    if (game.shotActive)
    {
        g.setColour (green);
        // 2 x 6 game units, matching shotWidth and shotHeight; bombs use bombWidth and bombHeight
        // the same way.
        g.fillRect (ox + k * game.shotX, oy + k * game.shotY, 2.0f * k, 6.0f * k);
    }

    g.setColour (juce::Colour (Theme::accentYellow));
    for (const auto& bomb : game.bombs)
        g.fillRect (ox + k * bomb.x, oy + k * bomb.y, 2.0f * k, 6.0f * k);

    g.setColour (juce::Colour (Theme::brightText));
    g.setFont (boldMono (14.0f));
    // The score and lives row sits 22 screen pixels above the field, an offset that does not scale
    // with k.
    g.drawText ("SCORE " + juce::String (game.score), juce::Rectangle<float> (ox, oy - 22.0f, 160.0f, 18.0f),
                juce::Justification::centredLeft, false);

    g.setOpacity (1.0f);
    // Life icons run leftward from the field's right edge at 70% size. With k = 2, each one is 18
    // * 2 * 0.7 + 6 = 31.2 pixels further left.
    for (int i = 1; i <= game.lives; ++i)
        drawSprite (cannon, ox + Game::fieldWidth * k - (float) i * (18.0f * k * 0.7f + 6.0f), oy - 22.0f,
                    k * 18.0f * 0.7f / 13.0f);

    // Darkens every third pixel row of the whole component.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    for (int y = 0; y < getHeight(); y += 3)
        g.fillRect (0, y, getWidth(), 1);

    // Once the game has ended, everything drawn so far is dimmed and the message is split at 55%
    // of the height.
    if (game.state == Game::won || game.state == Game::lost)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
        g.fillAll();

        const bool win = game.state == Game::won;
        g.setColour (juce::Colour (win ? Theme::accentGreen : Theme::accentYellow));
        g.setFont (boldMono (42.0f));
        g.drawText (win ? "YOU WIN" : "GAME OVER", juce::Rectangle<float> (0.0f, 0.0f, w, 0.55f * h),
                    juce::Justification::centredBottom, false);

        g.setColour (juce::Colour (Theme::brightText));
        g.setFont (boldMono (16.0f));
        g.drawText ("PRESS ENTER TO PLAY AGAIN     ESC TO QUIT", juce::Rectangle<float> (0.0f, 0.55f * h, w, 0.45f * h),
                    juce::Justification::centredTop, false);
    }
}
