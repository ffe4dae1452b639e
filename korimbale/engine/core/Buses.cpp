// Buses (the engine's own routing points) and aux tracks.
#include "ZorviEngine.h"

#include "core/BusRegistry.h"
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

// The failure answer of the aux-track methods, logged under their prefix.
std::string auxRefusal (const juce::String& prefix, const std::string& error)
{
    ZORVI_LOG (prefix << juce::String (error));
    return auxFailure (error);
}

// The frame of the aux-track methods: an Edit, then body (edit, prefix)
// inside a guard whose exceptions become the failure answer.
template <typename Body>
std::string auxTrackCall (daw::Edit* edit, const char* method, Body&& body)
{
    const auto prefix = zorvi::methodPrefix (method);
    try
    {
        if (edit == nullptr)
            return auxRefusal (prefix, "Engine or edit not ready");
        return body (*edit, prefix);
    }
    catch (const std::exception& e)
    {
        return auxRefusal (prefix, std::string ("Exception: ") + e.what());
    }
    catch (...)
    {
        return auxRefusal (prefix, "Unknown exception");
    }
}
} // namespace

namespace
{
const juce::Identifier busOutputID ("busOutput"), busInputID ("busInput");

// "bus_" + (count + 1), moved on past any id still in use so that ids stay
// unique after deletes.
std::string freeBusId (const zorvi::BusRegistry::Buses& all)
{
    auto idInUse = [&all] (const std::string& id) {
        return std::any_of (all.begin(), all.end(), [&] (auto& e) { return e.second.busId == id; });
    };
    size_t n = all.size() + 1;
    while (idInUse ("bus_" + std::to_string (n)))
        ++n;
    return "bus_" + std::to_string (n);
}

// A track id and a bus name, both given; false with the refusal logged.
bool linkRequestIsValid (const char* trackId, const char* busName, const juce::String& prefix)
{
    if (zorvi::isEmptyText (trackId))
    {
        ZORVI_LOG (prefix << "Invalid track ID provided");
        return false;
    }
    if (zorvi::isEmptyText (busName))
    {
        ZORVI_LOG (prefix << "Invalid bus name provided");
        return false;
    }
    return true;
}
} // namespace

const std::map<std::string, ZorviEngine::BusInfo>& ZorviEngine::getBusMap() const noexcept { return buses->buses(); }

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
    for (auto& [trackId, bus] : buses->links (zorvi::Direction::input))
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
    const auto prefix = zorvi::methodPrefix ("createBus");
    if (zorvi::isEmptyText (busName))
    {
        ZORVI_LOG (prefix << "Invalid bus name provided");
        return "{}";
    }
    if (! daw::isWellFormedUtf8 (busName))
    {
        ZORVI_LOG (prefix << "Refused a bus name that is not UTF-8 text");
        return "{}";
    }
    const std::string name (busName);
    auto& all = buses->buses();
    if (all.count (name) != 0)
    {
        ZORVI_LOG (prefix << "Bus '" << juce::String (name) << "' already exists");
        return "{}";
    }
    BusInfo b;
    b.busName = name;
    b.busId = freeBusId (all);
    all[name] = b;
    ZORVI_LOG (prefix << "Created bus '" << juce::String (name) << "' with ID '" << juce::String (b.busId) << "'");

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
    const auto prefix = zorvi::methodPrefix ("deleteBus");
    if (zorvi::isEmptyText (busName))
    {
        ZORVI_LOG (prefix << "Invalid bus name provided");
        return false;
    }
    const std::string name (busName);
    if (! buses->contains (name))
    {
        ZORVI_LOG (prefix << "Bus '" << juce::String (name) << "' not found");
        return false;
    }
    buses->remove (name);
    keepBusLinksInSession();
    ZORVI_LOG (prefix << "Deleted bus '" << juce::String (name) << "'");
    return true;
}

std::string ZorviEngine::getBusList()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getBusList");
    ordered_json list = ordered_json::array();
    for (auto& [name, b] : buses->buses())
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
    ZORVI_LOG (prefix << "Found " << (int) buses->buses().size() << " custom busses");
    const auto text = zorvi::writeJson (list);
    ZORVI_LOG (prefix << "Returning JSON: " << juce::String (text));
    return text;
}

std::string ZorviEngine::getAvailableBusses()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getAvailableBusses");
    if (getEdit() == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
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
    for (auto& [name, b] : buses->buses())
        if (b.enabled)
        {
            ZORVI_LOG (prefix << "Custom bus: " << juce::String (name));
            add (b.busId, name, "bus", "custom", b.enabled, true, true);
        }
    add ("master", "Master", "master", "master", true, true, false);
    add ("none", "None", "none", "none", true, false, false);
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " available busses");
    const auto text = zorvi::writeJson (list);
    ZORVI_LOG (prefix << "Returning JSON: " << juce::String (text));
    return text;
}

bool ZorviEngine::setTrackOutputToBus (const char* trackIdText, const char* busNameText)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setTrackOutputToBus");
    if (! linkRequestIsValid (trackIdText, busNameText, prefix))
        return false;
    const std::string trackId (trackIdText), busName (busNameText);
    auto* track = findRoutingTrack (trackId);
    auto& outputLinks = buses->links (zorvi::Direction::output);

    if (busName == "None")
    {
        if (auto it = outputLinks.find (trackId); it != outputLinks.end())
        {
            if (auto* b = buses->find (it->second))
                removeAll (b->inputTracks, trackId);
            if (track != nullptr)
            {
                track->getOutput().setOutputToDefaultDevice (false);
                ZORVI_LOG (prefix << "Cleared bus routing for track '" << juce::String (trackId) << "'");
            }
            outputLinks.erase (it);
            keepBusLinksInSession();
        }
        return true;
    }

    auto* bus = buses->find (busName);
    if (bus == nullptr)
    {
        ZORVI_LOG (prefix << "Bus '" << juce::String (busName) << "' not found");
        return false;
    }
    // With a session open, an id that names none of its tracks would be
    // recorded as routed while nothing is; without one only the books are kept.
    if (track == nullptr && getEdit() != nullptr)
    {
        ZORVI_LOG (prefix << "Track '" << juce::String (trackId) << "' not found");
        return false;
    }

    // A track may not feed the aux track it is itself fed from.
    auto* receiver = findReceivingAuxTrack (busName);
    if (receiver != nullptr && track != nullptr && routeWouldCycle (*track, *receiver))
    {
        ZORVI_LOG (prefix << "Refused: routing track '" << juce::String (trackId) << "' to bus '"
                          << juce::String (busName) << "' would make a loop");
        return false;
    }

    if (auto it = outputLinks.find (trackId); it != outputLinks.end())
    {
        if (auto* prev = buses->find (it->second))
            removeAll (prev->inputTracks, trackId);
        if (track != nullptr)
        {
            track->getOutput().setOutputToDefaultDevice (false);
            ZORVI_LOG (prefix << "Cleared previous routing for track '" << juce::String (trackId) << "'");
        }
    }

    outputLinks[trackId] = busName;
    appendUnique (bus->inputTracks, trackId);
    keepBusLinksInSession();

    if (receiver != nullptr && track != nullptr && track->getOutput().setOutputToTrack (receiver))
        ZORVI_LOG (prefix << "Routed track '" << juce::String (trackId) << "' to aux track '"
                          << receiver->itemID.toString() << "' (receiving from bus '" << juce::String (busName) << "')");

    ZORVI_LOG (prefix << "Set track '" << juce::String (trackId) << "' output to bus '" << juce::String (busName) << "'");
    return true;
}

bool ZorviEngine::setTrackInputFromBus (const char* trackIdText, const char* busNameText)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setTrackInputFromBus");
    if (! linkRequestIsValid (trackIdText, busNameText, prefix))
        return false;
    const std::string trackId (trackIdText), busName (busNameText);
    auto* bus = buses->find (busName);
    if (bus == nullptr)
    {
        ZORVI_LOG (prefix << "Bus '" << juce::String (busName) << "' not found");
        return false;
    }

    auto* track = findRoutingTrack (trackId);
    const bool aux = track != nullptr && zorvi::isAuxTrack (*track);
    if (aux)
        for (auto& source : bus->inputTracks)
            if (auto* s = findRoutingTrack (source); s != nullptr && routeWouldCycle (*s, *track))
            {
                ZORVI_LOG (prefix << "Refused: aux track '" << juce::String (trackId) << "' feeds bus '"
                                  << juce::String (busName) << "' itself, which would make a loop");
                return false;
            }

    auto& inputLinks = buses->links (zorvi::Direction::input);
    if (auto it = inputLinks.find (trackId); it != inputLinks.end())
        if (auto* prev = buses->find (it->second))
            removeAll (prev->outputTracks, trackId);
    inputLinks[trackId] = busName;
    appendUnique (bus->outputTracks, trackId);
    keepBusLinksInSession();

    if (track != nullptr)
    {
        if (aux)
        {
            ZORVI_LOG (prefix << "Target track '" << juce::String (trackId)
                              << "' is an aux track - routing all tracks that output to bus '" << juce::String (busName) << "'");
            for (auto& source : bus->inputTracks)
                if (auto* s = findRoutingTrack (source))
                    if (s->getOutput().setOutputToTrack (track))
                        ZORVI_LOG (prefix << "Routed track '" << juce::String (source) << "' to aux track '"
                                          << juce::String (trackId) << "'");
        }
        else
            ZORVI_LOG (prefix << "Target track '" << juce::String (trackId) << "' is a regular track - not implementing routing yet");
    }

    ZORVI_LOG (prefix << "Set track '" << juce::String (trackId) << "' input from bus '" << juce::String (busName) << "'");
    return true;
}

void ZorviEngine::keepBusLinksInSession()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // Not undoable, as the maps are not: the element says what the maps say.
    // A change is still a change to save.
    for (auto* t : daw::getAllTracks (*edit))
    {
        if (dynamic_cast<daw::AudioTrack*> (t) == nullptr)
            continue;
        const auto id = zorvi::idText (*t);
        for (auto [direction, key] : { std::pair { zorvi::Direction::output, busOutputID }, std::pair { zorvi::Direction::input, busInputID } })
        {
            const auto& links = buses->links (direction);
            if (auto it = links.find (id); it != links.end())
                t->state.setProperty (key, juce::String (it->second), nullptr);
            else
                t->state.removeProperty (key, nullptr);
        }
    }
}

void ZorviEngine::takeBusLinksFromSession()
{
    const auto prefix = zorvi::methodPrefix ("loadEdit");
    auto& outputLinks = buses->links (zorvi::Direction::output);
    auto& inputLinks = buses->links (zorvi::Direction::input);
    // The maps describe the session the engine holds: ids of another
    // session's tracks may well be ids of this one's (each Edit counts from
    // the same start).
    outputLinks.clear();
    inputLinks.clear();
    for (auto& [name, b] : buses->buses())
    {
        b.inputTracks.clear();
        b.outputTracks.clear();
    }
    auto* edit = getEdit();
    if (edit == nullptr)
        return;

    auto busNamed = [&] (const std::string& name) -> BusInfo& {
        if (auto* b = buses->find (name))
            return *b;
        // A bus made by the session's own engine, not one of the defaults.
        BusInfo b;
        b.busName = name;
        b.busId = freeBusId (buses->buses());
        ZORVI_LOG (prefix << "Made bus '" << juce::String (name) << "' (ID '" << juce::String (b.busId) << "') that the session routes to");
        return buses->buses()[name] = b;
    };
    for (auto* t : daw::getAllTracks (*edit))
    {
        if (dynamic_cast<daw::AudioTrack*> (t) == nullptr)
            continue;
        const auto id = zorvi::idText (*t);
        if (const auto out = t->state[busOutputID].toString().toStdString(); ! out.empty())
        {
            outputLinks[id] = out;
            appendUnique (busNamed (out).inputTracks, id);
            ZORVI_LOG (prefix << "Track '" << juce::String (id) << "' outputs to bus '" << juce::String (out) << "'");
        }
        if (const auto in = t->state[busInputID].toString().toStdString(); ! in.empty())
        {
            // "Master" is an input an aux track may take without a bus of that name.
            inputLinks[id] = in;
            if (in != "Master" || buses->contains (in))
                appendUnique (busNamed (in).outputTracks, id);
            ZORVI_LOG (prefix << "Track '" << juce::String (id) << "' takes its input from bus '" << juce::String (in) << "'");
        }
    }
}

namespace
{
// The bus a track is linked to in one direction, as getTrackOutputBus and
// getTrackInputBus answer it ("{}" without a link).
std::string trackBusLink (const zorvi::BusRegistry& buses, zorvi::Direction direction, const char* trackIdText, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    const bool output = direction == zorvi::Direction::output;
    if (zorvi::isEmptyText (trackIdText))
    {
        ZORVI_LOG (prefix << "Invalid track ID provided");
        return "{}";
    }
    const std::string trackId (trackIdText);
    const auto& links = buses.links (direction);
    auto it = links.find (trackId);
    if (it == links.end())
    {
        ZORVI_LOG (prefix << "Track '" << juce::String (trackId) << (output ? "' has no output bus assigned" : "' has no input bus assigned"));
        return "{}";
    }
    ZORVI_LOG (prefix << "Track '" << juce::String (trackId) << (output ? "' outputs to bus '" : "' inputs from bus '")
                      << juce::String (it->second) << "'");
    ordered_json j;
    j["trackId"] = trackId;
    j["busName"] = it->second;
    auto* bus = buses.find (it->second);
    j["busId"] = bus != nullptr ? bus->busId : std::string();
    j["enabled"] = bus != nullptr && bus->enabled;
    return zorvi::writeJson (j);
}
} // namespace

std::string ZorviEngine::getTrackOutputBus (const char* trackIdText)
{
    ZORVI_TRACE();
    return trackBusLink (*buses, zorvi::Direction::output, trackIdText, "getTrackOutputBus");
}

std::string ZorviEngine::getTrackInputBus (const char* trackIdText)
{
    ZORVI_TRACE();
    return trackBusLink (*buses, zorvi::Direction::input, trackIdText, "getTrackInputBus");
}

std::string ZorviEngine::createAuxTrack (const char* name)
{
    ZORVI_TRACE();
    return auxTrackCall (getEdit(), "createAuxTrack", [&] (daw::Edit& edit, const juce::String& prefix) {
        if (zorvi::isEmptyText (name) || ! daw::isWellFormedUtf8 (name))
            return auxRefusal (prefix, "Invalid aux track name");
        auto track = edit.insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr, true);
        if (track == nullptr)
            return auxRefusal (prefix, "Failed to create audio track");
        track->setName (daw::textOrEmpty (name));
        track->setTags (juce::StringArray { "aux" });
        const auto id = zorvi::idText (*track);
        ZORVI_LOG (prefix << "Created aux track: " << daw::loggableText (name != nullptr ? name : "") << " (ID: " << juce::String (id) << ")");
        return auxSuccess (id, name, "Aux track created successfully");
    });
}

std::string ZorviEngine::deleteAuxTrack (const char* auxTrackId)
{
    ZORVI_TRACE();
    return auxTrackCall (getEdit(), "deleteAuxTrack", [&] (daw::Edit& edit, const juce::String& prefix) {
        if (zorvi::isEmptyText (auxTrackId))
            return auxRefusal (prefix, "Invalid aux track ID");
        const std::string id (auxTrackId);
        for (auto* t : daw::getAllTracks (edit))
        {
            if (t == nullptr || zorvi::idText (*t) != id)
                continue;
            if (dynamic_cast<daw::AudioTrack*> (t) == nullptr || ! zorvi::isAuxTrack (*t))
            {
                ZORVI_LOG (prefix << "Track is not an aux track: " << juce::String (id));
                return auxFailure ("Track is not an aux track");
            }
            const auto name = t->getName().toStdString();
            // Meters are detached and the caches emptied as the track leaves
            // (the Edit tells the engine); the rebuild follows at once.
            edit.deleteTrack (t);
            clearPathCaches();
            initializeLevelMeterClients();
            ZORVI_LOG (prefix << "Deleted aux track: " << juce::String (name) << " (ID: " << juce::String (id) << ")");
            return auxSuccess (id, name, "Aux track deleted successfully");
        }
        ZORVI_LOG (prefix << "Track not found: " << juce::String (id));
        return auxFailure ("Track not found");
    });
}

std::string ZorviEngine::getAvailableAuxTracks()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getAvailableAuxTracks");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
        return "[]";
    }
    ordered_json list = ordered_json::array();
    for (auto* t : daw::getAllTracks (*edit))
    {
        auto* at = dynamic_cast<daw::AudioTrack*> (t);
        if (at == nullptr || ! zorvi::isAuxTrack (*at))
            continue;
        ZORVI_LOG (prefix << "Aux track: " << at->getName() << " (ID: " << at->itemID.toString() << ")");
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
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " available aux tracks");
    const auto text = zorvi::writeJson (list);
    ZORVI_LOG (prefix << "Returning JSON: " << juce::String (text));
    return text;
}
