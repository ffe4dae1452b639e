#pragma once
// The engine's buses: named routing points that tracks send to (their output
// link) and aux tracks receive from (their input link). They live beside the
// Edit, not in it. Message thread.
#include "core/EngineInternals.h"

#include <map>
#include <string>
#include <vector>

namespace zorvi
{
struct BusInfo
{
    std::string busName;
    std::string busId;
    bool enabled = true;
    std::string auxTrackId;
    /** The tracks whose output goes to the bus. */
    std::vector<std::string> inputTracks;
    /** The tracks that take their input from the bus. */
    std::vector<std::string> outputTracks;
};

class BusRegistry
{
public:
    /** Bus name to bus, in name order. */
    using Buses = std::map<std::string, BusInfo>;
    /** Track id to the name of the bus it is linked to. */
    using Links = std::map<std::string, std::string>;

    const Buses& buses() const noexcept { return all; }
    Buses& buses() noexcept { return all; }
    BusInfo* find (const std::string& name)
    {
        auto it = all.find (name);
        return it != all.end() ? &it->second : nullptr;
    }
    const BusInfo* find (const std::string& name) const { return const_cast<BusRegistry*> (this)->find (name); }
    bool contains (const std::string& name) const { return all.count (name) != 0; }

    /** Output links: where a track sends; input links: where an (aux) track
        receives from. */
    Links& links (Direction d) noexcept { return d == Direction::output ? outputLinks : inputLinks; }
    const Links& links (Direction d) const noexcept { return d == Direction::output ? outputLinks : inputLinks; }

    /** Forgets the bus and every link to it. */
    void remove (const std::string& name)
    {
        for (auto* m : { &outputLinks, &inputLinks })
            for (auto it = m->begin(); it != m->end();)
                it = it->second == name ? m->erase (it) : std::next (it);
        all.erase (name);
    }

private:
    Buses all;
    Links outputLinks, inputLinks;
};
} // namespace zorvi
