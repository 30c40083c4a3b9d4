#pragma once

/** Where the reference signal comes from; stored as an int in the processor. */
enum class ReferenceSource : int
{
    Sidechain = 0,
    File = 1
};
