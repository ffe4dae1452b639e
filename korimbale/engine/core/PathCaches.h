#pragma once
// What the path lookups (GetTrackFromPath, GetPluginFromPath,
// GetAutomatableFromPath) found, keyed by the path's components joined with
// "/", so "vocals/EQ" and "vocalsEQ" are different keys. Entries hold their
// objects counted (tracks weakly) and the lookups check them on every hit.
// Message thread.
#include "daw/model/Track.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/Plugin.h"

#include <string>
#include <unordered_map>

namespace zorvi
{
struct PathCaches
{
    struct CachedTrack
    {
        juce::WeakReference<daw::Track> track;
        /** The alias row the path named the track by. */
        int aliasRow = 0;
    };

    std::unordered_map<std::string, CachedTrack> tracks;
    std::unordered_map<std::string, daw::Plugin::Ptr> plugins;
    std::unordered_map<std::string, daw::AutomatableParameter::Ptr> parameters;

    void clear()
    {
        tracks.clear();
        clearPlugins();
    }
    void clearPlugins()
    {
        plugins.clear();
        parameters.clear();
    }
};
} // namespace zorvi
