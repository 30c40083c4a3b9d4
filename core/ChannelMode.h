#pragma once

/** The four ways the two channels are split into a primary and a secondary output. The
    display state, the editor and the engine pass it as an int (its value below). */
enum class ChannelMode
{
    midSide = 0,
    leftRight = 1,
    tonalTransient = 2,
    mono = 3
};

/** A stored or passed mode; anything outside 0..3 reads as Mid/Side. */
constexpr ChannelMode toChannelMode (int mode) noexcept
{
    return mode >= 1 && mode <= 3 ? static_cast<ChannelMode> (mode) : ChannelMode::midSide;
}

constexpr int toInt (ChannelMode mode) noexcept
{
    return static_cast<int> (mode);
}
