#pragma once

// Strong types for positions and durations on the timeline, so that seconds and
// beats cannot be mixed up by accident. All values are doubles: seconds for the
// time types, beats (one count of the time signature) for the beat types.

#include <algorithm>
#include <cmath>
#include <compare>
#include <concepts>

namespace daw
{

// What a strong value counts (seconds or beats), and whether it is a point
// on the timeline or a distance between two.
namespace timeunits
{
struct Seconds;
struct Beats;
struct Position;
struct Duration;
} // namespace timeunits

// One template for all four types: a position plus a duration is a
// position, two positions are a duration apart, and nothing mixes units.
template <typename Unit, typename Kind>
struct StrongDouble
{
    using Seconds = timeunits::Seconds;
    using Beats = timeunits::Beats;

    double value = 0.0;

    static constexpr StrongDouble fromSeconds (double s) noexcept
        requires std::same_as<Unit, Seconds>
    {
        return { s };
    }
    constexpr double inSeconds() const noexcept
        requires std::same_as<Unit, Seconds>
    {
        return value;
    }

    static constexpr StrongDouble fromBeats (double b) noexcept
        requires std::same_as<Unit, Beats>
    {
        return { b };
    }
    constexpr double inBeats() const noexcept
        requires std::same_as<Unit, Beats>
    {
        return value;
    }

    constexpr auto operator<=> (const StrongDouble&) const = default;
};

using TimePosition = StrongDouble<timeunits::Seconds, timeunits::Position>;
using TimeDuration = StrongDouble<timeunits::Seconds, timeunits::Duration>;
using BeatPosition = StrongDouble<timeunits::Beats, timeunits::Position>;
using BeatDuration = StrongDouble<timeunits::Beats, timeunits::Duration>;

template <typename U>
constexpr StrongDouble<U, timeunits::Position> operator+ (StrongDouble<U, timeunits::Position> p, StrongDouble<U, timeunits::Duration> d) noexcept
{
    return { p.value + d.value };
}
template <typename U>
constexpr StrongDouble<U, timeunits::Position> operator- (StrongDouble<U, timeunits::Position> p, StrongDouble<U, timeunits::Duration> d) noexcept
{
    return { p.value - d.value };
}
template <typename U>
constexpr StrongDouble<U, timeunits::Duration> operator- (StrongDouble<U, timeunits::Position> a, StrongDouble<U, timeunits::Position> b) noexcept
{
    return { a.value - b.value };
}
template <typename U>
constexpr StrongDouble<U, timeunits::Duration> operator+ (StrongDouble<U, timeunits::Duration> a, StrongDouble<U, timeunits::Duration> b) noexcept
{
    return { a.value + b.value };
}
template <typename U>
constexpr StrongDouble<U, timeunits::Duration> operator- (StrongDouble<U, timeunits::Duration> a, StrongDouble<U, timeunits::Duration> b) noexcept
{
    return { a.value - b.value };
}
template <typename U>
constexpr StrongDouble<U, timeunits::Duration> operator* (StrongDouble<U, timeunits::Duration> d, double f) noexcept
{
    return { d.value * f };
}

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
