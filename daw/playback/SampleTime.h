#pragma once
// The render graph runs on whole samples of the timeline: sample k sounds at
// k / rate seconds. The model and its files keep seconds; clip edges, events,
// loop ends and the playhead become sample positions when a graph is built
// or the transport moves, so block splits and loop ends are exact and the
// position never drifts however long playback runs.
#include <juce_core/juce_core.h>

#include <cmath>

namespace daw
{

using SamplePosition = juce::int64;

// A time this close to a whole sample (in samples) counts as that sample:
// seconds written in decimal, or turned from beats, are rarely exact.
inline constexpr double sampleTolerance = 1.0e-6;

namespace detail
{
inline SamplePosition toSamples (double samples) noexcept
{
    constexpr double limit = 4.0e18;
    if (! (samples > -limit))
        return samples != samples ? 0 : (SamplePosition) -limit;
    return (SamplePosition) std::min (samples, limit);
}
} // namespace detail

// The first sample at or after a time: where a clip, a loop or the playhead
// starts, and the sample just past the end of a range.
inline SamplePosition firstSampleAtOrAfter (double seconds, double sampleRate) noexcept
{
    return detail::toSamples (std::ceil (seconds * sampleRate - sampleTolerance));
}

// The sample a time falls in: where a MIDI event or a click goes.
inline SamplePosition sampleContaining (double seconds, double sampleRate) noexcept
{
    return detail::toSamples (std::floor (seconds * sampleRate + sampleTolerance));
}

inline double sampleToSeconds (SamplePosition sample, double sampleRate) noexcept
{
    return (double) sample / sampleRate;
}

} // namespace daw
