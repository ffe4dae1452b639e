// Tracks, plug-ins and parameters named by path texts ("vocals/any/EQ/Gain").
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "core/PathCaches.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/Rack.h"

#include <cctype>

namespace
{
// Empty components are dropped, so "/vocals//EQ/" gives { "vocals", "EQ" }. A null path, or one of
// slashes alone, gives an empty list, for which the lookups answer nullptr.
std::vector<std::string> splitPath (const char* path)
{
    std::vector<std::string> parts;
    if (path == nullptr)
        return parts;
    std::string current;
    for (const char* p = path; *p != 0; ++p)
    {
        if (*p == '/')
        {
            if (! current.empty())
                parts.push_back (std::move (current));
            // A moved-from string holds an unspecified value, so it is emptied before the next
            // component is collected.
            current.clear();
        }
        else
            current += *p;
    }
    if (! current.empty())
        parts.push_back (std::move (current));
    return parts;
}

// The cache key: the components joined with single "/", so spellings that
// differ only in slashes share an entry, and nothing else does.
std::string cacheKey (const std::vector<std::string>& parts)
{
    // Letter case is kept, so "Vocals/EQ" and "vocals/EQ" get an entry each although the names
    // themselves are matched without regard to case.
    std::string key;
    for (auto& p : parts)
    {
        if (! key.empty())
            key += '/';
        key += p;
    }
    return key;
}

bool sameIgnoringCase (const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // tolower is defined for unsigned char values, while a plain char may be negative for bytes
    // above 127, hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;
    return true;
}

bool compname (const juce::String& name, const std::string& text) { return sameIgnoringCase (name.toStdString(), text); }

bool matchesAlias (const std::vector<const char*>& names, const std::string& text)
{
    for (auto* n : names)
        if (sameIgnoringCase (n, text))
            return true;
    return false;
}

// The row number carries meaning: row 0 is the master track and row n the nth track counted from
// stemTrackOffset, as worked out in GetTrackFromPath. Reordering the rows changes which track a
// name finds.
const std::vector<std::vector<const char*>>& aliasTable()
{
    static const std::vector<std::vector<const char*>> rows {
        { "mix", "master", "main", "all" },
        { "vocals", "stem1" },
        { "music", "stem2" },
        { "drums", "stem3" },
        { "bass", "stem4" },
    };
    return rows;
}

bool isAny (const std::string& s) { return sameIgnoringCase (s, "any"); }

// Resolves parts[first] up to but not including parts[end], one component per level, the first
// match in a list winning. Only a rack can be entered: "vocals/any/EQ" goes through the track's
// first rack to the EQ inside it, while a further component after a plain plug-in gives nullptr.
daw::Plugin* descend (const std::vector<std::string>& parts, juce::Array<daw::Plugin*> list, size_t first, size_t end)
{
    for (size_t j = first; j < end; ++j)
    {
        daw::Plugin* candidate = nullptr;
        // "any" is a wildcard only right after the track; deeper down it is compared like an
        // ordinary name.
        if (j == 1 && isAny (parts[1]))
        {
            for (auto* p : list)
                if (dynamic_cast<daw::RackInstance*> (p) != nullptr)
                {
                    candidate = p;
                    break;
                }
        }
        else
        {
            for (auto* p : list)
            {
                if (p == nullptr)
                    continue;
                // The type and id joined by a dash, as in "AUNewPitch-1012", can single out one of
                // several plug-ins that share a name.
                if (compname (p->getShortName (999), parts[j]) || compname (p->getName(), parts[j])
                    || compname (p->getPluginType() + "-" + p->state.getProperty ("id").toString(), parts[j]))
                {
                    candidate = p;
                    break;
                }
            }
        }
        if (candidate == nullptr)
            return nullptr;
        const bool last = j + 1 == end;
        if (auto* rack = dynamic_cast<daw::RackInstance*> (candidate))
        {
            if (last)
                return rack;
            // The rack's own plug-ins become the list for the next component. A rack without a
            // type leaves the list empty, so that component finds nothing.
            list.clear();
            if (rack->type != nullptr)
                for (auto* p : rack->type->getPlugins())
                    list.add (p);
            continue;
        }
        return last ? candidate : nullptr;
    }
    return nullptr;
}

// The master track's plug-ins come from the Edit's master list, not from the track. The pointers
// go into a plain array, which descend can refill as it enters racks.
juce::Array<daw::Plugin*> pluginsOf (daw::Edit& edit, daw::Track* track)
{
    juce::Array<daw::Plugin*> list;
    if (track == nullptr)
        return list;
    auto& pl = track->isMasterTrack() ? daw::getMasterPluginList (edit) : daw::getPluginList (*track);
    for (auto* p : pl.getPlugins())
        if (p != nullptr)
            list.add (p);
    return list;
}

// A cached plug-in is answered only while it is still in the Edit.
bool stillInEdit (daw::Plugin& p) { return p.getOwnerList() != nullptr && p.state.getParent().isValid(); }

juce::String quoted (const char* path) { return "\"" + zorvi::textOf (path) + "\""; }
} // namespace

void ZorviEngine::clearPathCaches()
{
    pathCaches->clear();
}

void ZorviEngine::clearPluginPathCaches()
{
    pathCaches->clearPlugins();
}

// Only the first component selects the track, yet the whole path is the key, so a plug-in path
// such as "vocals/EQ" can be passed in unchanged and gets a track entry of its own.
daw::Track* ZorviEngine::GetTrackFromPath (const char* path)
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return nullptr;
    const auto parts = splitPath (path);
    const auto key = cacheKey (parts);
    auto aliasTrack = [&] (size_t row) -> daw::Track* {
        if (row == 0)
            return edit->getMasterTrack();
        const auto tracks = daw::getAudioTracks (*edit);
        // Row 1 with offset 0 gives index 0, row 3 with offset 2 gives index 4. A negative sum
        // turns into a huge unsigned number, so the one comparison below rejects both ends.
        const auto index = (unsigned) (stemState.stemTrackOffset + (int) row - 1);
        return index < (unsigned) tracks.size() ? tracks.getUnchecked ((int) index) : nullptr;
    };

    if (auto it = pathCaches->tracks.find (key); it != pathCaches->tracks.end())
    {
        // The stem aliases follow stemTrackOffset and the track order, so a
        // hit is answered only while it is still the track the alias names.
        if (it->second.track != nullptr && ! it->second.track->isRemoved()
            && aliasTrack ((size_t) it->second.aliasRow) == it->second.track.get())
            return it->second.track.get();
        // The stale entry has to go, because the emplace further down does not replace an existing
        // key.
        pathCaches->tracks.erase (it);
    }

    daw::Track* found = nullptr;
    size_t foundRow = 0;
    if (! parts.empty())
    {
        const auto& rows = aliasTable();
        for (size_t row = 0; row < rows.size(); ++row)
            if (matchesAlias (rows[row], parts[0]))
            {
                found = aliasTrack (row);
                foundRow = row;
                break;
            }
    }

    if (found == nullptr)
    {
        ZORVI_LOG ("Track not found at " << quoted (path));
        return nullptr;
    }
    pathCaches->tracks.emplace (key, zorvi::PathCaches::CachedTrack { found, (int) foundRow });
    return found;
}

// The master track is turned down here even though GetTrackFromPath finds it.
daw::AudioTrack* ZorviEngine::GetAudioTrackFrom (const char* path)
{
    auto* t = GetTrackFromPath (path);
    auto* edit = getEdit();
    if (t != nullptr && edit != nullptr && t != edit->getMasterTrack())
        if (auto* at = dynamic_cast<daw::AudioTrack*> (t))
            return at;
    ZORVI_LOG ("AudioTrack not found at " << quoted (path));
    return nullptr;
}

daw::Plugin* ZorviEngine::GetPluginFromPath (const char* path)
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return nullptr;
    const auto parts = splitPath (path);
    const auto key = cacheKey (parts);
    if (auto it = pathCaches->plugins.find (key); it != pathCaches->plugins.end())
    {
        if (it->second != nullptr && stillInEdit (*it->second))
            return it->second.get();
        pathCaches->plugins.erase (it);
    }
    if (parts.size() < 2)
        return nullptr;

    auto* track = GetTrackFromPath (path);
    auto* plugin = track != nullptr ? descend (parts, pluginsOf (*edit, track), 1, parts.size()) : nullptr;
    if (plugin == nullptr)
    {
        ZORVI_LOG ("Plugin not found at " << quoted (path));
        return nullptr;
    }
    // A hit is checked only for still being in the Edit, which would not show that another rack
    // has become the first one, so paths through "any" are resolved anew on each call.
    if (! isAny (parts[1]))
    {
        ZORVI_LOG ("Plugin on " << quoted (path) << " cached");
        pathCaches->plugins.emplace (key, plugin);
    }
    return plugin;
}

// The last component names the parameter and the middle ones the plug-in, so "vocals/any/EQ/Gain"
// descends through "any" and "EQ" only. With "vocals/any/Gain" the parameter is looked up on the
// rack itself.
daw::AutomatableParameter* ZorviEngine::GetAutomatableFromPath (const char* path)
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return nullptr;
    const auto parts = splitPath (path);
    const auto key = cacheKey (parts);
    if (auto it = pathCaches->parameters.find (key); it != pathCaches->parameters.end())
    {
        auto* owner = it->second != nullptr ? it->second->getPlugin() : nullptr;
        if (owner != nullptr && stillInEdit (*owner))
            return it->second.get();
        pathCaches->parameters.erase (it);
    }
    if (parts.size() < 3)
        return nullptr;

    auto* track = GetTrackFromPath (path);
    auto* plugin = track != nullptr ? descend (parts, pluginsOf (*edit, track), 1, parts.size() - 1) : nullptr;
    if (plugin != nullptr)
        for (auto* param : plugin->getAutomatableParameters())
            if (param != nullptr && compname (param->getParameterName(), parts.back()))
            {
                if (! isAny (parts[1]))
                    pathCaches->parameters.emplace (key, param);
                return param;
            }

    ZORVI_LOG ("AutomatableParameter not found at " << quoted (path));
    return nullptr;
}
