// The master's integrated loudness for the application, measured by the
// analysis layer's meter: the one meter of the program, which the
// application reaches through the bridge. It needs no engine, so it lives
// beside the handle.
#include "ZorviEngineBindings.h"
#include "ZorviEngineBindingsFailures.h"

#include "mir/Audio.h"

#include <algorithm>

ZorviEngineBindings::OptionalNumber ZorviEngineBindings::integratedLoudness (const Spectrum& left, const Spectrum& right, double sampleRate) noexcept
{
    const auto frames = std::min (left.size(), right.size());
    try
    {
        mir::IntegratedLoudness meter (2, sampleRate);
        // Interleaved in slices, so a long window needs no second copy of itself.
        constexpr std::size_t slice = 4096;
        std::vector<float> interleaved (2 * slice);
        for (std::size_t start = 0; start < frames; start += slice)
        {
            const auto n = std::min (slice, frames - start);
            for (std::size_t i = 0; i < n; ++i)
            {
                interleaved[2 * i] = left[start + i];
                interleaved[2 * i + 1] = right[start + i];
            }
            meter.add (interleaved.data(), n);
        }
        // The meter reads silence, and less than one block, as the absolute
        // gate itself: no loudness to tell.
        const double lufs = meter.integrated();
        if (! (lufs > -70.0))
            return std::nullopt;
        return lufs;
    }
    catch (...)
    {
        return ZorviEngineBindingsFailures::integratedLoudness();
    }
}
