#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "../../Models/MusicalTimeMap.h"

namespace korimbale
{

/** What the transport row's fields take and show. */
namespace TransportRules
{
/** The tempo typed into the tempo box: a whole number or decimal (white
        space around it allowed), above 0 and at most 300. */
std::optional<float> parseTempo (std::string_view text);
/** "%.1f BPM". */
std::string tempoText (float bpm);

/** A time signature typed as "n/d": the pieces between slashes (empty
        ones dropped, each trimmed) that read as integers must be exactly
        two, each 1 to 32. */
std::optional<std::pair<int, int>> parseTimeSignature (std::string_view text);
/** Beats per bar from the signature's text: its first piece, at least
        1; 4 when it does not read. */
int beatsPerBar (std::string_view timeSignature);

/** "m:ss.hh", the minutes not folded into hours (75.25 s is "1:15.25"). */
std::string timeText (float seconds);

/** A musical position: bar and beat from 1, the sixteenth within the beat from 0. */
struct Position
{
    std::int64_t bar = 1, beat = 1, sixteenth = 0;
    bool operator== (const Position&) const = default;
};
/** One typed part of the position: a whole number (white space around it
        allowed), else the value shown. */
std::int64_t partValue (std::string_view typed, std::int64_t shown);
/** The position clamped into the bar: bar at least 1, the beat 1 to the
        beats per bar, the sixteenth 0 to 3. */
Position clamped (Position, int beatsPerBar) noexcept;
/** Seconds of a position through the session's tempo and time-signature
        changes, the beat clamped into its bar (a sixteenth is a quarter beat;
        a single tempo under 1 counts 60 s a beat). */
float secondsFor (Position, const MusicalTimeMap&) noexcept;
/** The position a time falls in (the sixteenth it starts in). */
Position positionAt (double seconds, const MusicalTimeMap&) noexcept;
/** A count-in entry: "None" for 0, else the beats ("1 beat", "2 beats"). */
std::string countInLabel (std::int64_t beats);

} // namespace TransportRules

} // namespace korimbale
