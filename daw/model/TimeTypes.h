#pragma once

// Strong types for positions and durations on the timeline, so that seconds and
// beats cannot be mixed up by accident. All values are doubles: seconds for the
// time types, beats (one count of the time signature) for the beat types.

#include <algorithm>
#include <cmath>
#include <compare>

namespace daw
{

struct TimeDuration;

struct TimePosition
{
    double seconds = 0.0;

    static constexpr TimePosition fromSeconds (double s) noexcept { return { s }; }
    constexpr double inSeconds() const noexcept { return seconds; }

    constexpr auto operator<=> (const TimePosition&) const = default;
};

struct TimeDuration
{
    double seconds = 0.0;

    static constexpr TimeDuration fromSeconds (double s) noexcept { return { s }; }
    constexpr double inSeconds() const noexcept { return seconds; }

    constexpr auto operator<=> (const TimeDuration&) const = default;
};

constexpr TimePosition operator+ (TimePosition p, TimeDuration d) noexcept { return { p.seconds + d.seconds }; }
constexpr TimePosition operator- (TimePosition p, TimeDuration d) noexcept { return { p.seconds - d.seconds }; }
constexpr TimeDuration operator- (TimePosition a, TimePosition b) noexcept { return { a.seconds - b.seconds }; }
constexpr TimeDuration operator+ (TimeDuration a, TimeDuration b) noexcept { return { a.seconds + b.seconds }; }
constexpr TimeDuration operator- (TimeDuration a, TimeDuration b) noexcept { return { a.seconds - b.seconds }; }
constexpr TimeDuration operator* (TimeDuration a, double f) noexcept { return { a.seconds * f }; }

struct BeatDuration;

struct BeatPosition
{
    double beats = 0.0;

    static constexpr BeatPosition fromBeats (double b) noexcept { return { b }; }
    constexpr double inBeats() const noexcept { return beats; }

    constexpr auto operator<=> (const BeatPosition&) const = default;
};

struct BeatDuration
{
    double beats = 0.0;

    static constexpr BeatDuration fromBeats (double b) noexcept { return { b }; }
    constexpr double inBeats() const noexcept { return beats; }

    constexpr auto operator<=> (const BeatDuration&) const = default;
};

constexpr BeatPosition operator+ (BeatPosition p, BeatDuration d) noexcept { return { p.beats + d.beats }; }
constexpr BeatPosition operator- (BeatPosition p, BeatDuration d) noexcept { return { p.beats - d.beats }; }
constexpr BeatDuration operator- (BeatPosition a, BeatPosition b) noexcept { return { a.beats - b.beats }; }
constexpr BeatDuration operator+ (BeatDuration a, BeatDuration b) noexcept { return { a.beats + b.beats }; }

/** A half-open range of time [start, end). */
struct TimeRange
{
    TimePosition start, end;

    constexpr TimeRange() = default;
    constexpr TimeRange (TimePosition s, TimePosition e) noexcept : start (s),
                                                                    end (std::max (s, e)) {}
    constexpr TimeRange (TimePosition s, TimeDuration length) noexcept : TimeRange (s, s + length) {}

    constexpr TimePosition getStart() const noexcept { return start; }
    constexpr TimePosition getEnd() const noexcept { return end; }
    constexpr TimeDuration getLength() const noexcept { return end - start; }
    constexpr bool isEmpty() const noexcept { return end <= start; }
    constexpr bool contains (TimePosition t) const noexcept { return t >= start && t < end; }
    constexpr bool overlaps (TimeRange o) const noexcept { return o.start < end && start < o.end; }

    constexpr bool operator== (const TimeRange&) const = default;
};

/** A position as whole bars and a fractional beat within the bar, both counted from 0. */
struct BarsAndBeats
{
    int bars = 0;
    double beats = 0.0;

    int getWholeBeats() const noexcept { return (int) std::floor (beats); }
    double getFractionalBeats() const noexcept { return beats - std::floor (beats); }

    bool operator== (const BarsAndBeats&) const = default;
};

} // namespace daw
