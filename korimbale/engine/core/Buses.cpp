// Buses (the engine's own routing points) and aux tracks.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <algorithm>

using zorvi::ordered_json;

namespace
{
void appendUnique (std::vector<std::string>& v, const std::string& s)
{
    if (std::find (v.begin(), v.end(), s) == v.end())
        v.push_back (s);
}

void removeAll (std::vector<std::string>& v, const std::string& s) { v.erase (std::remove (v.begin(), v.end(), s), v.end()); }

std::string auxFailure (const std::string& error)
{
    ordered_json j;
    j["success"] = false;
    j["error"] = error; // escaped by the writer, whatever the text holds
    return zorvi::writeJson (j, 15, zorvi::JsonLayout::spaced);
}

std::string auxSuccess (const std::string& id, const std::string& name, const char* message)
{
    ordered_json j;
    j["success"] = true;
    j["auxTrackId"] = id;
    j["auxTrackName"] = name;
    j["message"] = message;
    return zorvi::writeJson (j);
}
} // namespace

#define BUS_LOG(method, msg) ZORVI_LOG ("ZorviEngine: " method "() - " << msg)

daw::Track* ZorviEngine::findRoutingTrack (const std::string& trackId) const
{
    auto* edit = getEdit();
    const auto id = daw::EditItemID::fromString (juce::String (trackId));
    if (edit == nullptr || ! id.isValid())
        return nullptr;
    for (auto* t : daw::getAllTracks (*edit))
        if (t != nullptr && t->itemID == id)
            return dynamic_cast<daw::AudioTrack*> (t);
    return nullptr;
}

daw::Track* ZorviEngine::findReceivingAuxTrack (const std::string& busName) const
{
    for (auto& [trackId, bus] : inputBusMap)
        if (bus == busName)
            return findRoutingTrack (trackId);
    return nullptr;
}

bool ZorviEngine::routeWouldCycle (daw::Track& source, daw::Track& destination) const
{
    if (&source == &destination)
        return true;
    // Follow where the destination's audio goes; reaching the source closes a loop.
    int guard = 0;
    for (auto* t = destination.getOutput().getDestinationTrack(); t != nullptr && guard < 1000;
         t = t->getOutput().getDestinationTrack(), ++guard)
        if (t == &source)
            return true;
    return false;
}

std::string ZorviEngine::createBus (const char* busName)
{
    ZORVI_TRACE();
    if (zorvi::isEmptyText (busName))
    {
        BUS_LOG ("createBus", "Invalid bus name provided");
        return "{}";
    }
    const std::string name (busName);
    if (busMap.count (name) != 0)
    {
        BUS_LOG ("createBus", "Bus '" << juce::String (name) << "' already exists");
        return "{}";
    }
    // "bus_" + (count + 1), moved on past any id still in use so that ids
    // stay unique after deletes.
    auto idInUse = [this] (const std::string& id) {
        return std::any_of (busMap.begin(), busMap.end(), [&] (auto& e) { return e.second.busId == id; });
    };
    size_t n = busMap.size() + 1;
    while (idInUse ("bus_" + std::to_string (n)))
        ++n;

    BusInfo b;
    b.busName = name;
    b.busId = "bus_" + std::to_string (n);
    busMap[name] = b;
    BUS_LOG ("createBus", "Created bus '" << juce::String (name) << "' with ID '" << juce::String (b.busId) << "'");

    ordered_json j;
    j["busName"] = b.busName;
    j["busId"] = b.busId;
    j["enabled"] = true;
    j["inputTrackCount"] = 0;
    j["outputTrackCount"] = 0;
    return zorvi::writeJson (j);
}

bool ZorviEngine::deleteBus (const char* busName)
{
    ZORVI_TRACE();
    if (zorvi::isEmptyText (busName))
    {
        BUS_LOG ("deleteBus", "Invalid bus name provided");
        return false;
    }
    const std::string name (busName);
    if (busMap.count (name) == 0)
    {
        BUS_LOG ("deleteBus", "Bus '" << juce::String (name) << "' not found");
        return false;
    }
    for (auto* m : { &outputBusMap, &inputBusMap })
        for (auto it = m->begin(); it != m->end();)
            it = it->second == name ? m->erase (it) : std::next (it);
    busMap.erase (name);
    BUS_LOG ("deleteBus", "Deleted bus '" << juce::String (name) << "'");
    return true;
}

std::string ZorviEngine::getBusList()
{
    ZORVI_TRACE();
    ordered_json list = ordered_json::array();
    for (auto& [name, b] : busMap)
    {
        ordered_json j;
        j["busName"] = b.busName;
        j["busId"] = b.busId;
        j["enabled"] = b.enabled;
        j["auxTrackId"] = b.auxTrackId;
        j["inputTrackCount"] = b.inputTracks.size();
        j["outputTrackCount"] = b.outputTracks.size();
        j["inputTracks"] = b.inputTracks;
        j["outputTracks"] = b.outputTracks;
        list.push_back (j);
    }
    BUS_LOG ("getBusList", "Found " << (int) busMap.size() << " custom busses");
    const auto text = zorvi::writeJson (list);
    BUS_LOG ("getBusList", "Returning JSON: " << juce::String (text));
    return text;
}

std::string ZorviEngine::getAvailableBusses()
{
    ZORVI_TRACE();
    if (getEdit() == nullptr)
    {
        BUS_LOG ("getAvailableBusses", "Engine or edit not ready");
        return "[]";
    }
    ordered_json list = ordered_json::array();
    auto add = [&] (const std::string& id, const std::string& name, const char* type, const char* tag, bool enabled,
                    bool sends, bool aux) {
        ordered_json j;
        j["busId"] = id;
        j["busName"] = name;
        j["trackType"] = type;
        j["trackTag"] = tag;
        j["enabled"] = enabled;
        j["canReceiveSends"] = sends;
        j["isAuxBus"] = aux;
        j["inputTrackCount"] = 0;
        j["outputTrackCount"] = 0;
        j["inputTracks"] = ordered_json::array();
        j["outputTracks"] = ordered_json::array();
        list.push_back (j);
    };
    for (auto& [name, b] : busMap)
        if (b.enabled)
        {
            BUS_LOG ("getAvailableBusses", "Custom bus: " << juce::String (name));
            add (b.busId, name, "bus", "custom", b.enabled, true, true);
        }
    add ("master", "Master", "master", "master", true, true, false);
    add ("none", "None", "none", "none", true, false, false);
    BUS_LOG ("getAvailableBusses", "Found " << (int) list.size() << " available busses");
    const auto text = zorvi::writeJson (list);
    BUS_LOG ("getAvailableBusses", "Returning JSON: " << juce::String (text));
    return text;
}

bool ZorviEngine::setTrackOutputToBus (const char* trackIdText, const char* busNameText)
{
    ZORVI_TRACE();
    if (zorvi::isEmptyText (trackIdText))
    {
        BUS_LOG ("setTrackOutputToBus", "Invalid track ID provided");
        return false;
    }
    if (zorvi::isEmptyText (busNameText))
    {
        BUS_LOG ("setTrackOutputToBus", "Invalid bus name provided");
        return false;
    }
    const std::string trackId (trackIdText), busName (busNameText);
    auto* track = findRoutingTrack (trackId);

    if (busName == "None")
    {
        if (auto it = outputBusMap.find (trackId); it != outputBusMap.end())
        {
            if (auto b = busMap.find (it->second); b != busMap.end())
                removeAll (b->second.inputTracks, trackId);
            if (track != nullptr)
            {
                track->getOutput().setOutputToDefaultDevice (false);
                BUS_LOG ("setTrackOutputToBus", "Cleared bus routing for track '" << juce::String (trackId) << "'");
            }
            outputBusMap.erase (it);
        }
        return true;
    }

    auto bus = busMap.find (busName);
    if (bus == busMap.end())
    {
        BUS_LOG ("setTrackOutputToBus", "Bus '" << juce::String (busName) << "' not found");
        return false;
    }

    // A track may not feed the aux track it is itself fed from.
    auto* receiver = findReceivingAuxTrack (busName);
    if (receiver != nullptr && track != nullptr && routeWouldCycle (*track, *receiver))
    {
        BUS_LOG ("setTrackOutputToBus", "Refused: routing track '" << juce::String (trackId) << "' to bus '"
                                                                   << juce::String (busName) << "' would make a loop");
        return false;
    }

    if (auto it = outputBusMap.find (trackId); it != outputBusMap.end())
    {
        if (auto prev = busMap.find (it->second); prev != busMap.end())
            removeAll (prev->second.inputTracks, trackId);
        if (track != nullptr)
        {
            track->getOutput().setOutputToDefaultDevice (false);
            BUS_LOG ("setTrackOutputToBus", "Cleared previous routing for track '" << juce::String (trackId) << "'");
        }
    }

    outputBusMap[trackId] = busName;
    appendUnique (bus->second.inputTracks, trackId);

    if (receiver != nullptr && track != nullptr && track->getOutput().setOutputToTrack (receiver))
        BUS_LOG ("setTrackOutputToBus", "Routed track '" << juce::String (trackId) << "' to aux track '"
                                                         << receiver->itemID.toString() << "' (receiving from bus '" << juce::String (busName) << "')");

    BUS_LOG ("setTrackOutputToBus", "Set track '" << juce::String (trackId) << "' output to bus '" << juce::String (busName) << "'");
    return true;
}

bool ZorviEngine::setTrackInputFromBus (const char* trackIdText, const char* busNameText)
{
    ZORVI_TRACE();
    if (zorvi::isEmptyText (trackIdText))
    {
        BUS_LOG ("setTrackInputFromBus", "Invalid track ID provided");
        return false;
    }
    if (zorvi::isEmptyText (busNameText))
    {
        BUS_LOG ("setTrackInputFromBus", "Invalid bus name provided");
        return false;
    }
    const std::string trackId (trackIdText), busName (busNameText);
    auto bus = busMap.find (busName);
    if (bus == busMap.end())
    {
        BUS_LOG ("setTrackInputFromBus", "Bus '" << juce::String (busName) << "' not found");
        return false;
    }

    auto* track = findRoutingTrack (trackId);
    const bool aux = track != nullptr && zorvi::isAuxTrack (*track);
    if (aux)
        for (auto& source : bus->second.inputTracks)
            if (auto* s = findRoutingTrack (source); s != nullptr && routeWouldCycle (*s, *track))
            {
                BUS_LOG ("setTrackInputFromBus", "Refused: aux track '" << juce::String (trackId) << "' feeds bus '"
                                                                        << juce::String (busName) << "' itself, which would make a loop");
                return false;
            }

    if (auto it = inputBusMap.find (trackId); it != inputBusMap.end())
        if (auto prev = busMap.find (it->second); prev != busMap.end())
            removeAll (prev->second.outputTracks, trackId);
    inputBusMap[trackId] = busName;
    appendUnique (bus->second.outputTracks, trackId);

    if (track != nullptr)
    {
        if (aux)
        {
            BUS_LOG ("setTrackInputFromBus", "Target track '" << juce::String (trackId)
                                                              << "' is an aux track - routing all tracks that output to bus '" << juce::String (busName) << "'");
            for (auto& source : bus->second.inputTracks)
                if (auto* s = findRoutingTrack (source))
                    if (s->getOutput().setOutputToTrack (track))
                        BUS_LOG ("setTrackInputFromBus", "Routed track '" << juce::String (source) << "' to aux track '"
                                                                          << juce::String (trackId) << "'");
        }
        else
            BUS_LOG ("setTrackInputFromBus", "Target track '" << juce::String (trackId) << "' is a regular track - not implementing routing yet");
    }

    BUS_LOG ("setTrackInputFromBus", "Set track '" << juce::String (trackId) << "' input from bus '" << juce::String (busName) << "'");
    return true;
}

namespace
{
std::string busAssignment (const std::string& trackId, const std::string& busName,
                           const std::map<std::string, ZorviEngine::BusInfo>& buses)
{
    ordered_json j;
    j["trackId"] = trackId;
    j["busName"] = busName;
    auto it = buses.find (busName);
    j["busId"] = it != buses.end() ? it->second.busId : std::string();
    j["enabled"] = it != buses.end() && it->second.enabled;
    return zorvi::writeJson (j);
}
} // namespace

std::string ZorviEngine::getTrackOutputBus (const char* trackIdText)
{
    ZORVI_TRACE();
    if (zorvi::isEmptyText (trackIdText))
    {
        BUS_LOG ("getTrackOutputBus", "Invalid track ID provided");
        return "{}";
    }
    const std::string trackId (trackIdText);
    auto it = outputBusMap.find (trackId);
    if (it == outputBusMap.end())
    {
        BUS_LOG ("getTrackOutputBus", "Track '" << juce::String (trackId) << "' has no output bus assigned");
        return "{}";
    }
    BUS_LOG ("getTrackOutputBus", "Track '" << juce::String (trackId) << "' outputs to bus '" << juce::String (it->second) << "'");
    return busAssignment (trackId, it->second, busMap);
}

std::string ZorviEngine::getTrackInputBus (const char* trackIdText)
{
    ZORVI_TRACE();
    if (zorvi::isEmptyText (trackIdText))
    {
        BUS_LOG ("getTrackInputBus", "Invalid track ID provided");
        return "{}";
    }
    const std::string trackId (trackIdText);
    auto it = inputBusMap.find (trackId);
    if (it == inputBusMap.end())
    {
        BUS_LOG ("getTrackInputBus", "Track '" << juce::String (trackId) << "' has no input bus assigned");
        return "{}";
    }
    BUS_LOG ("getTrackInputBus", "Track '" << juce::String (trackId) << "' inputs from bus '" << juce::String (it->second) << "'");
    return busAssignment (trackId, it->second, busMap);
}

std::string ZorviEngine::createAuxTrack (const char* name)
{
    ZORVI_TRACE();
    try
    {
        auto* edit = getEdit();
        if (edit == nullptr)
        {
            BUS_LOG ("createAuxTrack", "Engine or edit not ready");
            return auxFailure ("Engine or edit not ready");
        }
        if (zorvi::isEmptyText (name) || ! daw::isWellFormedUtf8 (name))
        {
            BUS_LOG ("createAuxTrack", "Invalid aux track name");
            return auxFailure ("Invalid aux track name");
        }
        auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr, true);
        if (track == nullptr)
        {
            BUS_LOG ("createAuxTrack", "Failed to create audio track");
            return auxFailure ("Failed to create audio track");
        }
        track->setName (daw::textOrEmpty (name));
        track->setTags (juce::StringArray { "aux" });
        const auto id = zorvi::idText (*track);
        BUS_LOG ("createAuxTrack", "Created aux track: " << daw::loggableText (name != nullptr ? name : "") << " (ID: " << juce::String (id) << ")");
        return auxSuccess (id, name, "Aux track created successfully");
    }
    catch (const std::exception& e)
    {
        BUS_LOG ("createAuxTrack", "Exception: " << e.what());
        return auxFailure (std::string ("Exception: ") + e.what());
    }
    catch (...)
    {
        BUS_LOG ("createAuxTrack", "Unknown exception");
        return auxFailure ("Unknown exception");
    }
}

std::string ZorviEngine::deleteAuxTrack (const char* auxTrackId)
{
    ZORVI_TRACE();
    try
    {
        auto* edit = getEdit();
        if (edit == nullptr)
        {
            BUS_LOG ("deleteAuxTrack", "Engine or edit not ready");
            return auxFailure ("Engine or edit not ready");
        }
        if (zorvi::isEmptyText (auxTrackId))
        {
            BUS_LOG ("deleteAuxTrack", "Invalid aux track ID");
            return auxFailure ("Invalid aux track ID");
        }
        const std::string id (auxTrackId);
        for (auto* t : daw::getAllTracks (*edit))
        {
            if (t == nullptr || zorvi::idText (*t) != id)
                continue;
            if (dynamic_cast<daw::AudioTrack*> (t) == nullptr || ! zorvi::isAuxTrack (*t))
            {
                BUS_LOG ("deleteAuxTrack", "Track is not an aux track: " << juce::String (id));
                return auxFailure ("Track is not an aux track");
            }
            const auto name = t->getName().toStdString();
            // Meters are detached and the caches emptied as the track leaves
            // (the Edit tells the engine); the rebuild follows at once.
            edit->deleteTrack (t);
            clearPathCaches();
            initializeLevelMeterClients();
            BUS_LOG ("deleteAuxTrack", "Deleted aux track: " << juce::String (name) << " (ID: " << juce::String (id) << ")");
            return auxSuccess (id, name, "Aux track deleted successfully");
        }
        BUS_LOG ("deleteAuxTrack", "Track not found: " << juce::String (id));
        return auxFailure ("Track not found");
    }
    catch (const std::exception& e)
    {
        BUS_LOG ("deleteAuxTrack", "Exception: " << e.what());
        return auxFailure (std::string ("Exception: ") + e.what());
    }
    catch (...)
    {
        BUS_LOG ("deleteAuxTrack", "Unknown exception");
        return auxFailure ("Unknown exception");
    }
}

std::string ZorviEngine::getAvailableAuxTracks()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        BUS_LOG ("getAvailableAuxTracks", "Engine or edit not ready");
        return "[]";
    }
    ordered_json list = ordered_json::array();
    for (auto* t : daw::getAllTracks (*edit))
    {
        auto* at = dynamic_cast<daw::AudioTrack*> (t);
        if (at == nullptr || ! zorvi::isAuxTrack (*at))
            continue;
        BUS_LOG ("getAvailableAuxTracks", "Aux track: " << at->getName() << " (ID: " << at->itemID.toString() << ")");
        ordered_json j;
        j["auxTrackId"] = zorvi::idText (*at);
        j["auxTrackName"] = at->getName().toStdString();
        j["trackType"] = "audio";
        j["trackTag"] = "aux";
        j["enabled"] = true;
        j["canReceiveSends"] = true;
        j["inputChannels"] = 2;
        j["outputChannels"] = 2;
        j["pluginCount"] = daw::getPluginList (*at).size();
        list.push_back (j);
    }
    BUS_LOG ("getAvailableAuxTracks", "Found " << (int) list.size() << " available aux tracks");
    const auto text = zorvi::writeJson (list);
    BUS_LOG ("getAvailableAuxTracks", "Returning JSON: " << juce::String (text));
    return text;
}
