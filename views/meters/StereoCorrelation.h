#pragma once

#include "views/meters/StereoHistory.h"

/** Correlation of a whole stereo history, -1..1; 0 when either channel is silent. */
float stereoCorrelation (const StereoHistory& history) noexcept;

/** One smoothing step (per tick) toward a new correlation; a non-finite value counts as 0. */
float smoothCorrelation (float previous, float current) noexcept;
