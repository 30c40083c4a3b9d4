#pragma once

#include "editor/SpaceInvadersGame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The hidden game over the whole editor content: plays SpaceInvadersGame on a 16 ms timer
    and draws it scaled into the component. Escape asks the owner to close it; Return starts
    a new game once this one is over; no key reaches the editor. */
class SpaceInvadersOverlay : public juce::Component,
                             private juce::Timer
{
public:
    using Game = SpaceInvadersGame;
    using Invader = SpaceInvadersGame::Invader;
    using Bomb = SpaceInvadersGame::Bomb;

    SpaceInvadersOverlay();
    ~SpaceInvadersOverlay() override;

    std::function<void()> onClose;

    /** Reads the arrow and space keys; the default asks the framework which keys are down.
        Tests replace it (synthetic key events never show up as held keys). */
    std::function<Game::Keys()> pollKeys;

    void resetGame() { game.reset(); }

    /** One tick and a repaint, as the timer does. */
    void step();

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    /** A cleared ARGB image, one pixel per character, '1' set to the colour. */
    static juce::Image buildSprite (const char* const* rows, int width, juce::Colour colour);

    Game game;

private:
    void timerCallback() override { step(); }

    juce::Image invaderA, invaderB, cannon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceInvadersOverlay)
};
