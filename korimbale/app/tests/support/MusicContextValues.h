#pragma once
// Tracks and clips of a music context snapshot, as the tests of its texts
// write them.
#include "Assistant/MusicContext.h"

#include <string>
#include <vector>

namespace korimbale::test
{

inline MusicContext::TrackInfo track (std::int64_t id, std::string name, std::string type, std::vector<std::string> plugins = {})
{
    MusicContext::TrackInfo t;
    t.id = id;
    t.name = std::move (name);
    t.type = type;
    t.volume = 0.8f;
    t.hasAudio = type == "audio" || type == "stem";
    t.hasMidi = type == "midi";
    t.plugins = std::move (plugins);
    return t;
}

/** A clip whose id is its name. */
inline ClipInfo clipOn (std::int64_t trackId, std::string name, double start, double duration = 2.0)
{
    ClipInfo c;
    c.id = name;
    c.name = std::move (name);
    c.trackId = trackId;
    c.startTime = start;
    c.duration = duration;
    return c;
}

} // namespace korimbale::test
