#pragma once

namespace korimbale
{

/** The fader position a track starts at, is shown at while the engine has
    not told its volume, and returns to on a reset: one value for every
    place that needs it, on the law below. */
inline constexpr float defaultFaderPosition = 0.37f;

/** The level in dB that the engine applies for a fader position 0..1: the
    one conversion behind every level the application shows or logs.
    Position 1 is +6 dB, exp(-0.3) is 0 dB, 0 (or below) is silence at
    -100 dB. The engine's fader follows the same law. */
float levelDbForFaderPosition (float position) noexcept;

/** The fader position 0..1 at which the engine applies `levelDb`: the
    inverse of the law above, for places where the engine speaks decibels
    (the master). Above +6 dB is 1; -100 dB and below (or NaN) is 0. */
float faderPositionForLevelDb (float levelDb) noexcept;

} // namespace korimbale
