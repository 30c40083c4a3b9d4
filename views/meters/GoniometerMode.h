#pragma once

/** How the stereo panel draws its goniometer. Other values draw as Lissajous. */
enum GoniometerMode : int
{
    Lissajous = 0,
    Polar = 1
};
