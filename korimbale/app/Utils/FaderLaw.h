#pragma once

namespace korimbale
{

/** The level in dB that the engine applies for a fader position 0..1: the
    one conversion behind every level the application shows or logs.
    Position 1 is +6 dB, exp(-0.3) is 0 dB, 0 (or below) is silence at
    -100 dB. The engine's fader follows the same law. */
float levelDbForFaderPosition (float position) noexcept;

/** The fader position 0..1 at which the engine applies `levelDb`: the
    inverse of the law above, for places where the engine speaks decibels
    (the master). Above +6 dB is 1; -100 dB and below (or NaN) is 0. */
float faderPositionForLevelDb (float levelDb) noexcept;

/** Where the engine puts every new fader, and where a reset puts it back:
    0 dB, the position exp(-0.3). The one default level of the application. */
inline constexpr float defaultFaderPosition = 0.74081822f;

} // namespace korimbale
