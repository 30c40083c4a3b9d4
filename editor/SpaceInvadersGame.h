#pragma once

#include <cstdint>
#include <vector>

/** The hidden arcade game's rules, without any drawing: a formation of invaders marches
    and drops bombs, the cannon moves and shoots. One tick per call; speeds are units per
    tick in a 224 x 256 field. */
class SpaceInvadersGame
{
public:
    static constexpr float fieldWidth = 224.0f, fieldHeight = 256.0f;
    static constexpr int rows = 5, columns = 8;
    static constexpr float invaderWidth = 12.0f, invaderHeight = 8.0f;
    static constexpr float gapX = 4.0f, gapY = 6.0f, top = 24.0f, left = 16.0f;
    static constexpr float edgeMargin = 8.0f, marchSpeed = 0.35f, drop = 8.0f;
    static constexpr float playerWidth = 18.0f, playerHeight = 8.0f, playerSpeed = 2.2f;
    static constexpr float playerY = fieldHeight - 18.0f;
    static constexpr float shotWidth = 2.0f, shotHeight = 6.0f, shotSpeed = 6.0f;
    static constexpr float bombWidth = 2.0f, bombHeight = 6.0f, bombSpeed = 2.2f;
    static constexpr int shotCooldownTicks = 16, bombInterval = 45, bombLimit = 3, startLives = 3;
    static constexpr std::uint32_t seed = 0x1234567u;

    enum State { playing = 0, won = 1, lost = 2 };

    struct Invader
    {
        float x, y;
        int row;
        bool alive;
    };

    struct Bomb
    {
        float x, y;
        bool alive;
    };

    struct Keys
    {
        bool left = false, right = false, fire = false;
    };

    SpaceInvadersGame() { reset(); }

    void reset();

    /** One step of play; nothing happens unless playing. */
    void tick (Keys keys);

    int aliveCount() const;

    /** The signed sideways step the formation takes this tick. */
    float marchStep() const;

    std::vector<Invader> invaders;
    std::vector<Bomb> bombs;
    float shotX = 0.0f, shotY = 0.0f;
    bool shotActive = false;
    float playerX = 0.0f;
    int direction = 1, score = 0, lives = startLives;
    int tickCount = 0, shotCooldown = 0, bombTimer = 0;
    int state = playing;
    std::uint32_t random = seed;

private:
    void moveShot();
    void march();
    void dropBomb();
    void moveBombs();
};
