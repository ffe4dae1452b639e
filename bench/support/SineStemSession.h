#pragma once
// The render benchmarks' session: stereo tracks in the engine's own session,
// each a clip of one of a few sine sources (support/SineSource.h) at the
// device's rate, so no resampling is measured, through volume and pan
// spread across the tracks.
#include "SineSource.h"
#include "ZorviEngine.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <optional>
#include <string>
#include <vector>

namespace bench
{
/** The rate the engine's device runs at, 44.1 kHz without one. */
inline double deviceRate (ZorviEngine& engine)
{
    const double rate = engine.getDeviceManager() != nullptr ? engine.getDeviceManager()->getSampleRate() : 0.0;
    return rate > 0 ? rate : 44100.0;
}

/** `numTracks` tracks of `seconds`-long clips of `numSourceFiles` sources
    written into `folder`; what could not be made, if anything. */
inline std::optional<std::string> addSineStemTracks (ZorviEngine& engine, const juce::File& folder, int numTracks, int numSourceFiles,
                                                     double seconds)
{
    auto& edit = *engine.getEdit();
    const double rate = deviceRate (engine);

    std::vector<juce::File> sources;
    for (int i = 0; i < numSourceFiles; ++i)
    {
        sources.push_back (writeSineSource (folder, i, rate, seconds));
        if (sources.back() == juce::File())
            return "could not write a source file";
    }
    for (int i = 0; i < numTracks; ++i)
    {
        if (! engine.newAudioTrack())
            return "could not add a track";
        auto* t = daw::getAudioTracks (edit).getLast();
        t->insertWaveClip ("clip", sources[(size_t) (i % numSourceFiles)],
                           { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (seconds)), {} });
        daw::getVolumePlugin (*t)->setVolumeDb (-18.0f + (float) (i % 7));
        daw::getVolumePlugin (*t)->setPan (-1.0f + 2.0f * (float) i / (numTracks - 1));
    }
    return std::nullopt;
}
} // namespace bench
