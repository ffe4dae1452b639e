#pragma once
// The engine's buses: named routing points that tracks send to (their output
// link) and aux tracks receive from (their input link). They live beside the
// Edit, not in it. Message thread.
#include "core/EngineInternals.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi
{
/** The longest bus name, in characters: as long as a track's name may be. */
inline constexpr int maximumBusNameLength = daw::Track::maximumNameLength;
/** The most buses the engine holds, its own ten among them: a bus is a
    routing point for the tracks of a session, which holds at most 400. */
inline constexpr size_t maximumBusCount = 128;

/** The words the routing menus show for their own entries ("None",
    "Master", "No Output"), in any letter case and with blanks around: a bus
    of such a name could not be told from the entry, nor chosen apart from it. */
inline bool isRoutingMenuWord (const juce::String& name)
{
    const auto word = name.trim();
    return word.equalsIgnoreCase ("None") || word.equalsIgnoreCase ("Master") || word.equalsIgnoreCase ("No Output");
}

/** A bus name within maximumBusNameLength characters: the first ones of a
    longer name. Only the start of the text is turned into a name. */
inline juce::String boundedBusName (std::string_view utf8)
{
    size_t end = 0;
    int characters = 0;
    while (end < utf8.size())
    {
        if (((unsigned char) utf8[end] & 0xc0) != 0x80 && characters++ == maximumBusNameLength)
            break;
        ++end;
    }
    return daw::textOrEmpty (utf8.substr (0, end));
}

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
