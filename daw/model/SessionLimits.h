#pragma once

// The largest times a session can hold. Nothing a person arranges comes near
// them; a value beyond them is a fault or a hostile file, and left in the Edit
// it would overflow sample positions and make every later edit misbehave.

namespace daw
{

/** The longest timeline of an Edit: 48 hours. Clip starts, ends, offsets and
    lengths, marker positions and loop points stay within it. */
constexpr double maximumEditSeconds = 48.0 * 60.0 * 60.0;

/** The same length in beats at the fastest tempo an Edit allows (300 bpm):
    note starts and lengths in a MIDI list stay within it. */
constexpr double maximumEditBeats = maximumEditSeconds * 300.0 / 60.0;

} // namespace daw
