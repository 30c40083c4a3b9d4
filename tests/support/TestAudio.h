#pragma once

namespace TestAudio
{
    /** The rate tests and benchmarks run at unless they say otherwise. */
    inline constexpr double testRate = 48000.0;
}
