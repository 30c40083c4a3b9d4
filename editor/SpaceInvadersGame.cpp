/*
 * Runs the game's rules one tick at a time, with no drawing. tick moves the cannon and may fire,
 * then calls moveShot, march, dropBomb and moveBombs in that order, and finally decides between
 * won and lost. All state is kept in public fields that the overlay reads to draw. reset rebuilds
 * the formation and restores every counter; the constructor calls it, so a new object is ready to
 * tick. Bombs are placed by a 32-bit xorshift in random that restarts from seed on each reset, so
 * the same keys always replay the same game.
 */
#include "editor/SpaceInvadersGame.h"

#include <algorithm>

void SpaceInvadersGame::reset()
{
    // An xorshift state of zero would stay zero forever, so a zero seed is replaced by 1.
    random = seed != 0 ? seed : 1u;
    invaders.clear();

    // Row i, column j starts at (left + 16j, top + 14i); for example, row 2, column 3 sits at (64,
    // 52). Row 0 is the top row and scores the most.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            invaders.push_back ({ left + (invaderWidth + gapX) * (float) j, top + (invaderHeight + gapY) * (float) i, i, true });

    shotActive = false;
    shotX = shotY = 0.0f;
    bombs.clear();
    // Centred: (224 - 18) / 2 = 103.
    playerX = (fieldWidth - playerWidth) / 2.0f;
    direction = 1;
    score = 0;
    lives = startLives;
    tickCount = shotCooldown = bombTimer = 0;
    state = playing;
}

int SpaceInvadersGame::aliveCount() const
{
    return (int) std::count_if (invaders.begin(), invaders.end(), [] (const Invader& i) { return i.alive; });
}

float SpaceInvadersGame::marchStep() const
{
    const auto total = (float) (rows * columns);
    // The formation speeds up as invaders die. With all 40 alive the factor is 1, giving 0.35.
    // With 20 alive it is 20/40 * 1.5 + 1 = 1.75, giving about 0.61. With the last one alive it is
    // about 2.46, giving about 0.86. The sign follows direction.
    return ((total - (float) aliveCount()) / total * 1.5f + 1.0f) * marchSpeed * (float) direction;
}

void SpaceInvadersGame::tick (Keys keys)
{
    if (state != playing)
        return;

    ++tickCount;
    // Both counters run down to zero, one per tick, and gate firing and bomb drops.
    if (shotCooldown > 0) --shotCooldown;
    if (bombTimer > 0) --bombTimer;

    if (keys.left)  playerX -= playerSpeed;
    if (keys.right) playerX += playerSpeed;
    // Keeps the cannon inside the field: playerX stays in [0, 206].
    playerX = std::clamp (playerX, 0.0f, fieldWidth - playerWidth);

    // Only one shot can be in the air at a time, and at least 16 ticks must pass between shots.
    if (keys.fire && shotCooldown == 0 && ! shotActive)
    {
        shotActive = true;
        shotCooldown = shotCooldownTicks;
        shotX = playerX + playerWidth / 2.0f - shotWidth / 2.0f;
        // The shot starts at playerY (238) less its own height, so at 232, just above the cannon.
        shotY = fieldHeight - 18.0f - shotHeight;
    }

    // The shot moves before the formation marches, so it is tested against where the invaders
    // stood after the last tick. Bombs drop from the formation's new place and then fall on the
    // same tick.
    moveShot();
    march();
    dropBomb();
    moveBombs();

    // moveBombs may already have set lost when the last life went, and this check leaves that
    // result alone.
    if (state == playing)
    {
        // An invader counts as landed once its bottom edge reaches playerY (238). Only live
        // invaders count.
        if (aliveCount() == 0)
            state = won;
        else if (std::any_of (invaders.begin(), invaders.end(),
                              [] (const Invader& i) { return i.alive && i.y + invaderHeight >= playerY; }))
            state = lost;
    }
}

void SpaceInvadersGame::moveShot()
{
    if (! shotActive)
        return;

    shotY -= shotSpeed;
    // The shot is gone once its bottom passes the top edge.
    if (shotY + shotHeight < 0.0f)
    {
        shotActive = false;
        return;
    }

    for (auto& invader : invaders)
    {
        // This is an axis-aligned overlap test. The first live invader hit in vector order dies,
        // and the return stops the loop, so one shot kills at most one invader.
        if (invader.alive && shotX < invader.x + invaderWidth && shotX + shotWidth > invader.x
            && shotY < invader.y + invaderHeight && shotY + shotHeight > invader.y)
        {
            invader.alive = false;
            shotActive = false;
            // Row 0 gives 5 * 5 + 5 = 30 points; row 4 gives 10.
            score += 5 * (5 - invader.row) + 5;
            return;
        }
    }
}

void SpaceInvadersGame::march()
{
    const int alive = aliveCount();
    if (alive == 0)
        return;

    // The extents are taken from live invaders only, so when the edge columns die the formation
    // marches further before it turns.
    float leftmost = fieldWidth, rightmost = 0.0f;
    for (const auto& invader : invaders)
    {
        if (! invader.alive)
            continue;
        leftmost = std::min (leftmost, invader.x);
        rightmost = std::max (rightmost, invader.x + invaderWidth);
    }

    const float step = marchStep();
    // The test uses the next position. If the step would cross the 8-unit margin, the formation
    // reverses and drops 8 instead, and takes no sideways step on that tick.
    if ((direction > 0 && rightmost + step > fieldWidth - edgeMargin) || (direction < 0 && leftmost + step < edgeMargin))
    {
        direction = -direction;
        for (auto& invader : invaders)
            if (invader.alive)
                invader.y += drop;
    }
    else
    {
        for (auto& invader : invaders)
            if (invader.alive)
                invader.x += step;
    }
}

void SpaceInvadersGame::dropBomb()
{
    const int alive = aliveCount();
    // At most three bombs can be in flight, with at least 45 ticks between drops.
    if (bombTimer > 0 || (int) bombs.size() >= bombLimit || alive == 0)
        return;

    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    // n picks the nth live invader in vector order. For example, with 7 alive and random = 100, n
    // = 2, which is the third live invader.
    int n = (int) (random % (std::uint32_t) alive);

    for (const auto& invader : invaders)
    {
        if (invader.alive && n-- == 0)
        {
            // The bomb starts centred under the invader's bottom edge.
            bombs.push_back ({ invader.x + invaderWidth / 2.0f - bombWidth / 2.0f, invader.y + invaderHeight, true });
            break;
        }
    }

    bombTimer = bombInterval;
}

void SpaceInvadersGame::moveBombs()
{
    for (auto& bomb : bombs)
    {
        if (! bomb.alive)
            continue;

        bomb.y += bombSpeed;

        // Overlap test against the cannon, whose y never changes.
        if (bomb.x < playerX + playerWidth && playerX < bomb.x + bombWidth
            && bomb.y < playerY + playerHeight && playerY < bomb.y + bombHeight)
        {
            bomb.alive = false;
            --lives;
            // A hit costs one life and removes the bomb; the game is lost once lives reach zero.
            if (lives <= 0)
                state = lost;
        }
        else if (bomb.y > fieldHeight)
        {
            bomb.alive = false;
        }
    }

    // Dead bombs are erased only after the loop, so the vector is not resized while it is being
    // walked.
    bombs.erase (std::remove_if (bombs.begin(), bombs.end(), [] (const Bomb& b) { return ! b.alive; }), bombs.end());
}
