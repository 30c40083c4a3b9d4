/*
 * Checks the invader game's rules by setting its public fields directly and advancing it one tick
 * at a time with chosen keys, then checks the overlay that hosts it. Each game test arranges
 * invaders, shot, bombs, timers or lives before calling tick and reads the same fields back
 * afterwards. The overlay fixture sets the theme, gives the overlay a fixed size, counts onClose
 * calls and answers pollKeys from its own keys field, so a test sets keys before calling step.
 */
#include "support/ComponentTestSupport.h"

#include "editor/SpaceInvadersOverlay.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    using Game = SpaceInvadersGame;

    // Leaves the first survivors invaders in vector order alive and kills the rest; the
    // post-decrement counts down, so 1 keeps only invaders[0] and 0 kills all.
    void killAllBut (Game& game, int survivors)
    {
        for (auto& invader : game.invaders)
            invader.alive = survivors-- > 0;
    }

    // Keys with only fire held; the other members keep their defaults.
    Game::Keys fire() { Game::Keys k; k.fire = true; return k; }
}

TEST (SpaceInvadersGame, StartsWithTheFormationInPlace)
{
    Game game;
    ASSERT_EQ (game.invaders.size(), 40u);
    EXPECT_FLOAT_EQ (game.invaders[9].x, 32.0f);   // row 1, column 1
    EXPECT_FLOAT_EQ (game.invaders[9].y, 38.0f);
    EXPECT_EQ (game.invaders[39].row, 4);
    EXPECT_FLOAT_EQ (game.playerX, 103.0f);
    EXPECT_EQ (game.lives, 3);
    EXPECT_EQ (game.state, Game::playing);
}

TEST (SpaceInvadersGame, MarchSpeedsUpAsInvadersDie)
{
    Game game;
    EXPECT_FLOAT_EQ (game.marchStep(), 0.35f);

    killAllBut (game, 1);
    // With one survivor the step is 2.4625 times the full-formation step of 0.35, about 0.862 per
    // tick.
    EXPECT_NEAR (game.marchStep(), 2.4625f * 0.35f, 1e-5f);
    EXPECT_NEAR (game.marchStep(), 0.862f, 0.001f);

    const auto x = game.invaders[0].x;
    game.tick ({});
    // The same amount appears as the movement of invaders[0] over one tick.
    EXPECT_NEAR (game.invaders[0].x - x, 0.861875f, 1e-4f);
}

TEST (SpaceInvadersGame, FormationTurnsAndDropsAtTheEdge)
{
    Game game;
    int ticks = 0;
    // Ticks until the formation reverses; the 1000 cap keeps the loop finite if it never turns.
    while (game.direction == 1 && ticks < 1000)
    {
        game.tick ({});
        ++ticks;
    }
    EXPECT_EQ (game.direction, -1);
    // The turn drops the formation 8 below its starting y of 24, and only once.
    EXPECT_FLOAT_EQ (game.invaders[0].y, 24.0f + 8.0f);
    // The right edge of invaders[7], x plus 12, stays at or left of 216, which is 224 less 8.
    EXPECT_LE (game.invaders[7].x + 12.0f, 224.0f - 8.0f);
}

TEST (SpaceInvadersGame, HoldingFireKeepsOneShotInFlightAndWaitsTheCooldown)
{
    Game game;
    killAllBut (game, 0);
    game.invaders[0].alive = true;   // far to the left: the shot flies past
    game.playerX = 200.0f;

    std::vector<int> fireTicks;
    // A tick counts as a firing when a shot appears where none was, or when shotY grows, meaning
    // the old shot ended and a new one started lower; the loop stops early if the game ends.
    for (int t = 1; t <= 120 && game.state == Game::playing; ++t)
    {
        const bool wasActive = game.shotActive;
        const auto y = game.shotY;
        game.tick (fire());
        if (game.shotActive && (! wasActive || game.shotY > y))
            fireTicks.push_back (t);
    }

    ASSERT_GE (fireTicks.size(), 2u);
    EXPECT_EQ (fireTicks[0], 1);
    // A shot needs 40 ticks to leave the field, longer than the cooldown.
    EXPECT_EQ (fireTicks[1] - fireTicks[0], 40);
}

TEST (SpaceInvadersGame, ShotKillsTheFirstInvaderHitAndScoresByRow)
{
    Game game;
    // Places an active shot inside invaders[36] so the next tick resolves the hit.
    game.shotActive = true;
    game.shotX = game.invaders[36].x + 4.0f;   // bottom row
    game.shotY = game.invaders[36].y + 8.0f;
    game.shotCooldown = 10;
    game.tick ({});

    EXPECT_FALSE (game.invaders[36].alive);
    EXPECT_FALSE (game.shotActive);
    // A bottom-row kill scores 10.
    EXPECT_EQ (game.score, 10);
}

TEST (SpaceInvadersGame, AtMostThreeBombsAndTheTimerWaitsMeanwhile)
{
    Game game;
    game.playerX = 0.0f;
    for (int t = 0; t < 200; ++t)
    {
        // Zeroing the timer before every tick asks for a bomb each tick, so the size check shows
        // the cap of three holds.
        game.bombTimer = 0;
        game.tick ({});
        ASSERT_LE (game.bombs.size(), 3u);
    }
    EXPECT_EQ (game.bombs.size(), 3u);
    EXPECT_EQ (game.bombTimer, 0) << "no bomb was attempted, so the timer was not reset";

    game.bombs.clear();
    // With room again one bomb drops and the timer restarts at 45.
    game.tick ({});
    EXPECT_EQ (game.bombs.size(), 1u);
    EXPECT_EQ (game.bombTimer, 45);
}

TEST (SpaceInvadersGame, BombsCostLivesAndTheLastLoses)
{
    Game game;
    // A large timer keeps new bombs from dropping during the test.
    game.bombTimer = 1000;
    game.lives = 2;
    // A bomb at the cannon's x just above the cannon line lands within one tick.
    game.bombs.push_back ({ game.playerX + 4.0f, Game::playerY - 6.0f, true });
    game.tick ({});
    EXPECT_EQ (game.lives, 1);
    EXPECT_TRUE (game.bombs.empty());
    EXPECT_EQ (game.state, Game::playing);

    game.bombs.push_back ({ game.playerX + 4.0f, Game::playerY - 6.0f, true });
    game.tick ({});
    EXPECT_EQ (game.state, Game::lost);
}

TEST (SpaceInvadersGame, ReachingTheCannonLineLosesWithLivesLeftAndNoInvaderWins)
{
    Game game;
    game.bombTimer = 1000;
    // Bringing the last invader down to the cannon line loses the game even though all three lives
    // remain.
    game.invaders[39].y = Game::playerY - 8.0f;
    game.tick ({});
    EXPECT_EQ (game.state, Game::lost);
    EXPECT_EQ (game.lives, 3);

    const auto ticks = game.tickCount;
    game.tick ({});
    EXPECT_EQ (game.tickCount, ticks) << "nothing moves once the game is over";

    Game empty;
    // With no invader alive a single tick ends the game as won.
    killAllBut (empty, 0);
    empty.tick ({});
    EXPECT_EQ (empty.state, Game::won);
}

namespace
{
    struct SpaceInvadersOverlayTest : ::testing::Test
    {
        SpaceInvadersOverlayTest()
        {
            setTheme (0);
            overlay = std::make_unique<SpaceInvadersOverlay>();
            overlay->setBounds (0, 0, 1100, 600);
            overlay->onClose = [this] { ++closes; };
            overlay->pollKeys = [this] { return keys; };
        }

        uitest::ThemeGuard guard;
        std::unique_ptr<SpaceInvadersOverlay> overlay;
        Game::Keys keys;
        int closes = 0;
    };
}

TEST_F (SpaceInvadersOverlayTest, KeysCloseAndRestartAndNeverPassThrough)
{
    using K = juce::KeyPress;
    // Every key is consumed; Shift+Escape does not close, plain Escape does.
    EXPECT_TRUE (overlay->keyPressed (K ('a')));
    EXPECT_TRUE (overlay->keyPressed (K (K::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (overlay->keyPressed (K (K::escapeKey)));
    EXPECT_EQ (closes, 1);

    overlay->game.score = 50;
    EXPECT_TRUE (overlay->keyPressed (K (K::returnKey)));
    EXPECT_EQ (overlay->game.score, 50) << "Return while playing is ignored";

    overlay->game.state = Game::lost;
    overlay->keyPressed (K (K::returnKey));
    EXPECT_EQ (overlay->game.state, Game::playing);
    EXPECT_EQ (overlay->game.score, 0);

    // With onClose cleared, Escape is still consumed.
    overlay->onClose = nullptr;
    EXPECT_TRUE (overlay->keyPressed (K (K::escapeKey)));
}

TEST_F (SpaceInvadersOverlayTest, PolledKeysMoveTheCannon)
{
    const auto x = overlay->game.playerX;
    keys.right = true;
    overlay->step();
    // One step with right held moves the cannon 2.2.
    EXPECT_FLOAT_EQ (overlay->game.playerX, x + 2.2f);
    keys.left = true;
    overlay->step();
    EXPECT_FLOAT_EQ (overlay->game.playerX, x + 2.2f) << "both held cancel";
}

TEST_F (SpaceInvadersOverlayTest, PicturesOfPlayAndGameOver)
{
    keys.fire = true;
    // Sixty steps with fire held put shots in flight before the picture is taken.
    for (int i = 0; i < 60; ++i)
        overlay->step();
    overlay->game.score = 120;

    auto image = uitest::render (*overlay);
    uitest::savePng (image, "game");
    EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::accentGreen), 30), 1000);

    overlay->game.state = Game::lost;
    image = uitest::render (*overlay);
    EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::accentYellow).darker (0.0f), 60), 100);
    uitest::savePng (image, "game-over");
}
