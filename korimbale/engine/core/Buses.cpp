// Buses (the engine's own routing points) and aux tracks.
#include "ZorviEngine.h"

#include "core/BusRegistry.h"
#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/model/DisconnectedOutput.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <algorithm>
#include <set>

using zorvi::ordered_json;

namespace
{
// The search is linear and keeps insertion order. A value already in the list leaves it unchanged,
// so linking a track twice to the same bus cannot list its id twice.
void appendUnique (std::vector<std::string>& v, const std::string& s)
{
    if (std::find (v.begin(), v.end(), s) == v.end())
        v.push_back (s);
}

// std::remove moves the kept ids forward and erase cuts the leftover tail, so the order of the
// others survives. A value that is absent changes nothing, which lets callers unlink without
// checking first.
void removeAll (std::vector<std::string>& v, const std::string& s) { v.erase (std::remove (v.begin(), v.end(), s), v.end()); }

// Builds the answer without logging it. auxRefusal adds the log line; deleteAuxTrack calls this
// directly where it has logged a fuller line, with the id, itself.
std::string auxFailure (const std::string& error)
{
    ordered_json j;
    j["success"] = false;
    j["error"] = error; // escaped by the writer, whatever the text holds
    return zorvi::writeJson (j, 15, zorvi::JsonLayout::spaced);
}

// createAuxTrack and deleteAuxTrack both answer through here, so a caller reads the same four keys
// from either one.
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
    // Built before the try block because both catch handlers below log with it.
    const auto prefix = zorvi::methodPrefix (method);
    try
    {
        // The one null check for the Edit: body receives a reference, so the methods passed in
        // need no test of their own.
        if (edit == nullptr)
            return auxRefusal (prefix, "Engine or edit not ready");
        // The body runs before this call returns, so a lambda that captures its caller's arguments
        // by reference does not outlive them.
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
// The property names under which a track's own state carries its links, one for each direction.
// keepBusLinksInSession writes them from the registry's maps, and followBusLinksOfTracks reads
// them back.
const juce::Identifier busOutputID ("busOutput"), busInputID ("busInput");

// "bus_" + (count + 1), moved on past any id still in use so that ids stay
// unique after deletes.
std::string freeBusId (const zorvi::BusRegistry::Buses& all)
{
    auto idInUse = [&all] (const std::string& id) {
        return std::any_of (all.begin(), all.end(), [&] (auto& e) { return e.second.busId == id; });
    };
    // With bus_1 and bus_3 left after a delete, the size is 2, so the first try is bus_3; that is
    // taken and the answer is bus_4. With only bus_1 left the answer is bus_2, so an id that a
    // deleted bus had can be given out again. The loop ends because finitely many ids are in use.
    size_t n = all.size() + 1;
    while (idInUse ("bus_" + std::to_string (n)))
        ++n;
    return "bus_" + std::to_string (n);
}

// A track id and a bus name, both given; false with the refusal logged.
bool linkRequestIsValid (const char* trackId, const char* busName, const juce::String& prefix)
{
    // Tests the text alone. Whether the track or the bus exists is left to the callers, which
    // treat a missing track differently depending on whether a session is open.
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

// Hands out the live map, not a copy: a reference kept by the caller sees later buses and links,
// and iterators to a bus stop being valid once it is deleted.
const std::map<std::string, ZorviEngine::BusInfo>& ZorviEngine::getBusMap() const noexcept { return buses->buses(); }

// Null covers several cases at once: no session, text that is no valid id, an id that names no
// track, and a track that is not an audio track. A caller that must tell the first case from the
// others asks getEdit() itself, as setTrackOutputToBus does.
daw::Track* ZorviEngine::findRoutingTrack (const std::string& trackId) const
{
    auto* edit = getEdit();
    const auto id = daw::EditItemID::fromString (juce::String (trackId));
    if (edit == nullptr || ! id.isValid())
        return nullptr;
    return dynamic_cast<daw::AudioTrack*> (edit->findTrackForID (id));
}

// The links are keyed by track id, so finding the track that takes a given bus means scanning the
// input links for that bus name. Null when no link names the bus, which callers read as "linked,
// but nowhere to route yet".
daw::Track* ZorviEngine::findReceivingAuxTrack (const std::string& busName) const
{
    for (auto& [trackId, bus] : buses->links (zorvi::Direction::input))
        if (bus == busName)
            return findRoutingTrack (trackId);
    return nullptr;
}

// Asks whether sending source into destination would close a loop, and changes nothing. With A
// playing into B and B into C, a request to send C into A starts at A's destination B, then meets
// C, the source, and answers true.
bool ZorviEngine::routeWouldCycle (daw::Track& source, daw::Track& destination) const
{
    if (&source == &destination)
        return true;
    // Follow where the destination's audio goes; reaching the source closes a loop.
    int guard = 0;
    // Each track has one destination at most, so following a single chain is enough. The count of
    // 1000 ends the walk even if the existing routes already form a ring that does not contain the
    // source.
    for (auto* t = destination.getOutput().getDestinationTrack(); t != nullptr && guard < 1000;
         t = t->getOutput().getDestinationTrack(), ++guard)
        if (t == &source)
            return true;
    return false;
}

// Answers the new bus as JSON, or "{}" for any refusal, with the reason in the log. The checks run
// on the name as it will be stored, after the cut, and the registry is changed after the last of
// them. No track's state is written, since a new bus has no links.
std::string ZorviEngine::createBus (const char* busName)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("createBus");
    if (zorvi::isEmptyText (busName))
    {
        ZORVI_LOG (prefix << "Invalid bus name provided");
        return "{}";
    }
    // Has to come before the name is cut and measured in characters, which makes sense for
    // well-formed text alone.
    if (! daw::isWellFormedUtf8 (busName))
    {
        ZORVI_LOG (prefix << "Refused a bus name that is not UTF-8 text");
        return "{}";
    }
    // Bounded as a track's name is: the first characters of a longer one.
    const std::string_view given (busName);
    const auto name = zorvi::boundedBusName (given).toStdString();
    // Both sizes are in bytes, while the limit is in characters; a difference in bytes is enough
    // to show that something was cut.
    if (name.size() != given.size())
        ZORVI_LOG (prefix << "Cut the bus name to its first " << zorvi::maximumBusNameLength << " characters: " << zorvi::loggableName (given));
    // Tested on the cut name, so a long name that becomes a menu word by being shortened is
    // refused as well.
    if (zorvi::isRoutingMenuWord (juce::String (juce::CharPointer_UTF8 (name.c_str()))))
    {
        ZORVI_LOG (prefix << "Refused the bus name '" << zorvi::loggableName (name) << "': the routing menus use that word for an entry of their own");
        return "{}";
    }
    auto& all = buses->buses();
    // Two long names that agree in their first maximumBusNameLength characters are the same bus by
    // this point, and the second one is refused.
    if (all.count (name) != 0)
    {
        ZORVI_LOG (prefix << "Bus '" << zorvi::loggableName (name) << "' already exists");
        return "{}";
    }
    if (all.size() >= zorvi::maximumBusCount)
    {
        ZORVI_LOG (prefix << "Refused bus '" << zorvi::loggableName (name) << "': the engine holds the most buses it may ("
                          << (int) zorvi::maximumBusCount << ")");
        return "{}";
    }
    BusInfo b;
    b.busName = name;
    // Picked before the insert below, so the count it starts from does not include this bus.
    b.busId = freeBusId (all);
    all[name] = b;
    ZORVI_LOG (prefix << "Created bus '" << zorvi::loggableName (name) << "' with ID '" << juce::String (b.busId) << "'");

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
        ZORVI_LOG (prefix << "Bus '" << zorvi::loggableName (name) << "' not found");
        return false;
    }
    buses->remove (name);
    // Runs after the removal because it copies the registry's links as they stand at that moment
    // into the tracks' state.
    keepBusLinksInSession();
    ZORVI_LOG (prefix << "Deleted bus '" << zorvi::loggableName (name) << "'");
    return true;
}

// Works without a session, since all it reads is the registry. Buses come in order of name, the
// order of the map, and disabled ones are included with their flag, unlike in getAvailableBusses.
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
    ZORVI_LOG_RETURNED_JSON (prefix, text);
    return text;
}

// Offers the enabled buses followed by the two fixed entries "Master" and "None". An open session
// is required even though the buses come from the registry; without one the answer is an empty
// list.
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
    // One writer for all three kinds of entry keeps their keys alike. The track counts and lists
    // are written as zero and empty here; getBusList is the method that fills them from the
    // registry.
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
            ZORVI_LOG (prefix << "Custom bus: " << zorvi::loggableName (name));
            add (b.busId, name, "bus", "custom", b.enabled, true, true);
        }
    // These two are added whatever the registry holds, so the list has at least two entries once a
    // session is open. "None" is the one entry that cannot receive sends, and neither of the two
    // is marked as an aux bus.
    add ("master", "Master", "master", "master", true, true, false);
    add ("none", "None", "none", "none", true, false, false);
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " available busses");
    const auto text = zorvi::writeJson (list);
    ZORVI_LOG_RETURNED_JSON (prefix, text);
    return text;
}

// Links a track's output to a bus and, if a track already takes that bus as its input, routes the
// audio there. Every refusal comes before the first change, so an answer of false leaves maps,
// lists and routes as they were. "None" removes the link.
bool ZorviEngine::setTrackOutputToBus (const char* trackIdText, const char* busNameText)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setTrackOutputToBus");
    if (! linkRequestIsValid (trackIdText, busNameText, prefix))
        return false;
    const std::string trackId (trackIdText), busName (busNameText);
    auto* track = findRoutingTrack (trackId);
    auto& outputLinks = buses->links (zorvi::Direction::output);

    // Handled before the bus lookup, because no bus needs to exist under this word. A track
    // without a link gets true and keeps whatever output it has; the default output is set when
    // there was a link to undo.
    if (busName == "None")
    {
        if (auto it = outputLinks.find (trackId); it != outputLinks.end())
        {
            // The link and the bus's list describe the same fact twice, so both have to go. The
            // bus is looked up with a check because a link may name one that the registry no
            // longer holds.
            if (auto* b = buses->find (it->second))
                removeAll (b->inputTracks, trackId);
            if (track != nullptr)
            {
                track->getOutput().setOutputToDefaultDevice (false);
                ZORVI_LOG (prefix << "Cleared bus routing for track '" << zorvi::loggableName (trackId) << "'");
            }
            // Comes after the last use of it, which the erase makes invalid, and before the
            // session is brought in line with the maps.
            outputLinks.erase (it);
            keepBusLinksInSession();
        }
        return true;
    }

    auto* bus = buses->find (busName);
    if (bus == nullptr)
    {
        ZORVI_LOG (prefix << "Bus '" << zorvi::loggableName (busName) << "' not found");
        return false;
    }
    // With a session open, an id that names none of its tracks would be
    // recorded as routed while nothing is; without one only the books are kept.
    if (track == nullptr && getEdit() != nullptr)
    {
        ZORVI_LOG (prefix << "Track '" << zorvi::loggableName (trackId) << "' not found");
        return false;
    }

    // A track may not feed the aux track it is itself fed from.
    auto* receiver = findReceivingAuxTrack (busName);
    // Without a receiver no audio is routed now, so there is no loop to look for.
    // setTrackInputFromBus makes the same test for each source when an aux track takes the bus
    // later.
    if (receiver != nullptr && track != nullptr && routeWouldCycle (*track, *receiver))
    {
        ZORVI_LOG (prefix << "Refused: routing track '" << zorvi::loggableName (trackId) << "' to bus '"
                          << zorvi::loggableName (busName) << "' would make a loop");
        return false;
    }

    // Moving a track from bus A to bus B takes its id out of A's list and sends it back to the
    // default output. Without that reset, a B that no track receives yet would leave the audio
    // still running into A's aux track. Choosing the same bus again passes through here too, and
    // the id is appended anew below.
    if (auto it = outputLinks.find (trackId); it != outputLinks.end())
    {
        if (auto* prev = buses->find (it->second))
            removeAll (prev->inputTracks, trackId);
        if (track != nullptr)
        {
            track->getOutput().setOutputToDefaultDevice (false);
            ZORVI_LOG (prefix << "Cleared previous routing for track '" << zorvi::loggableName (trackId) << "'");
        }
    }
    // A track its menu had sent nowhere is heard through the bus now: its
    // link names where it plays, the bus's aux track or, while none takes
    // the bus, its default output.
    if (track != nullptr && daw::isOutputDisconnected (*track))
        track->getOutput().setOutputToDefaultDevice (false);

    // The assignment replaces an old link or adds a new one, so a track has one output bus at
    // most. The session is then updated from the maps, which is why both the map and the list are
    // written first.
    outputLinks[trackId] = busName;
    appendUnique (bus->inputTracks, trackId);
    keepBusLinksInSession();

    // The link is already recorded by now. With no receiver it waits, and setTrackInputFromBus
    // makes the route once an aux track takes this bus.
    if (receiver != nullptr && track != nullptr && track->getOutput().setOutputToTrack (receiver))
        ZORVI_LOG (prefix << "Routed track '" << zorvi::loggableName (trackId) << "' to aux track '"
                          << receiver->itemID.toString() << "' (receiving from bus '" << zorvi::loggableName (busName) << "')");

    ZORVI_LOG (prefix << "Set track '" << zorvi::loggableName (trackId) << "' output to bus '" << zorvi::loggableName (busName) << "'");
    return true;
}

// Makes a track take a bus as its input. For an aux track, the tracks already linked to the bus
// are rerouted into it; for another track, or an id that resolves to none, the link alone is
// recorded. As with the output side, refusals come before any change.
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
        ZORVI_LOG (prefix << "Bus '" << zorvi::loggableName (busName) << "' not found");
        return false;
    }

    auto* track = findRoutingTrack (trackId);
    const bool aux = track != nullptr && zorvi::isAuxTrack (*track);
    // All sources are tested before one of them is rerouted, so a loop found at the last source
    // does not leave the earlier ones half moved. Ids that resolve to no track have no route to
    // test and are passed over.
    if (aux)
        for (auto& source : bus->inputTracks)
            if (auto* s = findRoutingTrack (source); s != nullptr && routeWouldCycle (*s, *track))
            {
                ZORVI_LOG (prefix << "Refused: aux track '" << zorvi::loggableName (trackId) << "' feeds bus '"
                                  << zorvi::loggableName (busName) << "' itself, which would make a loop");
                return false;
            }

    auto& inputLinks = buses->links (zorvi::Direction::input);
    // The id leaves the former bus's list before the map entry is overwritten, because the old bus
    // name is known from that entry alone.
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
            ZORVI_LOG (prefix << "Target track '" << zorvi::loggableName (trackId)
                              << "' is an aux track - routing all tracks that output to bus '" << zorvi::loggableName (busName) << "'");
            // Covers the sources linked up to now. One linked afterwards is routed by
            // setTrackOutputToBus, which finds this track through the input link just written, so
            // the two calls may come in either order.
            for (auto& source : bus->inputTracks)
                if (auto* s = findRoutingTrack (source))
                    if (s->getOutput().setOutputToTrack (track))
                        ZORVI_LOG (prefix << "Routed track '" << zorvi::loggableName (source) << "' to aux track '"
                                          << zorvi::loggableName (trackId) << "'");
        }
        else
            ZORVI_LOG (prefix << "Target track '" << zorvi::loggableName (trackId) << "' is a regular track - not implementing routing yet");
    }

    ZORVI_LOG (prefix << "Set track '" << zorvi::loggableName (trackId) << "' input from bus '" << zorvi::loggableName (busName) << "'");
    return true;
}

// Copies the links from the maps to the tracks, the opposite way to followBusLinksOfTracks. It
// goes over all audio tracks rather than the one that changed, so a single call suffices after any
// change, such as a deleted bus that touched several tracks. Call it after the maps are final.
// Without a session it does nothing.
void ZorviEngine::keepBusLinksInSession()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // The element says what the maps say, through the Edit's undo manager:
    // a link changes in the undo step of the routing that changed it, and
    // an undo brings it back with the route (the maps then follow the
    // elements again, stepUndoHistory).
    for (auto* t : daw::getAllTracks (*edit))
    {
        if (dynamic_cast<daw::AudioTrack*> (t) == nullptr)
            continue;
        const auto id = zorvi::idText (*t);
        for (auto [direction, key] : { std::pair { zorvi::Direction::output, busOutputID }, std::pair { zorvi::Direction::input, busInputID } })
        {
            const auto& links = buses->links (direction);
            // JUCE records no undo action when a property is set to the value it already holds,
            // and the removal is guarded by hasProperty. Tracks whose links did not change
            // therefore add nothing to the undo step.
            if (auto it = links.find (id); it != links.end())
                t->state.setProperty (key, juce::String (it->second), t->getUndoManager());
            else if (t->state.hasProperty (key))
                t->state.removeProperty (key, t->getUndoManager());
        }
    }
}

// Drops the link and leaves the track's output alone, unlike "None" in setTrackOutputToBus, which
// sets the default output as well. A track without a link returns early, with no write to the
// session.
void ZorviEngine::forgetOutputBusLink (const std::string& trackId)
{
    auto& outputLinks = buses->links (zorvi::Direction::output);
    auto it = outputLinks.find (trackId);
    if (it == outputLinks.end())
        return;
    if (auto* b = buses->find (it->second))
        removeAll (b->inputTracks, trackId);
    // Logged before the erase, since the bus name is read through the iterator.
    ZORVI_LOG (zorvi::methodPrefix ("setOutputForTrack") << "Track '" << juce::String (trackId) << "' no longer outputs to bus '"
                                                         << zorvi::loggableName (it->second) << "'");
    outputLinks.erase (it);
    keepBusLinksInSession();
}

// A copied track carries its source's properties, but its new id is unknown to the maps. This
// either enters the copy under its own id or takes the property away, so that state and maps agree
// again. The copy must already have its id and its output when this is called.
void ZorviEngine::linkCopiedTrack (daw::Track& copy)
{
    auto* um = copy.getUndoManager();
    // An input link is not carried over, so copying an aux track does not yield a second receiver
    // for the same bus.
    copy.state.removeProperty (busInputID, um);
    // A property that is not set reads as empty text, which means the source had no output link
    // and there is nothing to settle.
    const auto bus = copy.state[busOutputID].toString().toStdString();
    if (bus.empty())
        return;
    // The copy's route is its source's: where that is what the link gives,
    // the copy goes through the bus too, else it keeps no link.
    auto* receiver = findReceivingAuxTrack (bus);
    auto& output = copy.getOutput();
    // Say the bus is received by aux track T: the copy is linked if it plays into T, and not if it
    // plays into some other track. If no track receives the bus, a linked track plays on the
    // default output, so the copy has to do so with no destination track.
    const bool linked = buses->contains (bus)
                        && (receiver != nullptr ? output.getDestinationTrack() == receiver
                                                : output.outputsToDefaultDevice() && output.getDestinationTrack() == nullptr);
    const auto id = zorvi::idText (copy);
    const auto prefix = zorvi::methodPrefix ("duplicateTrack");
    if (! linked)
    {
        copy.state.removeProperty (busOutputID, um);
        ZORVI_LOG (prefix << "The copy " << juce::String (id) << " plays where its source plays, not through bus '" << zorvi::loggableName (bus)
                          << "': it keeps no link to it");
        return;
    }
    // Only the maps need the new entry; the property on the copy already names the bus, so no pass
    // over the session follows.
    buses->links (zorvi::Direction::output)[id] = bus;
    // The result of find is used without a check because linked is true only if the registry
    // contains the bus.
    appendUnique (buses->find (bus)->inputTracks, id);
    ZORVI_LOG (prefix << "The copy " << juce::String (id) << " outputs to bus '" << zorvi::loggableName (bus) << "' as its source does");
}

namespace
{
/** What opening a session changed of its links to buses, said once to the
    person: how many of each kind, and the first few names. */
struct LinkChanges
{
    // Limits the names quoted in a notice, not the numbers: the counts cover every name.
    static constexpr int namesShown = 3;

    /** Distinct names cut, as they are now. */
    std::set<juce::String> cut;
    // The first distinct cut names in the order they were met. The set beside it sorts its names
    // and serves to count them and to spot repeats.
    juce::StringArray cutNames;
    /** A name of the routing menus' own (as the session gives it, cut) and
        the bus it became. */
    std::vector<std::pair<juce::String, juce::String>> renamed;
    // Counts links, not buses: two tracks that name the same bus with no room for it add two.
    int dropped = 0;

    static juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

    // Quotes the names and tells how many are left out. Three names with a total of 5 end in "and
    // 2 more"; with a total of 3 nothing is added.
    static juce::String listed (const juce::StringArray& names, int total)
    {
        juce::StringArray shown;
        for (auto& n : names)
            shown.add (quoted (n));
        auto text = shown.joinIntoString (", ");
        if (total > names.size())
            text << " and " << (total - names.size()) << " more";
        return text;
    }

    // One sentence for each kind of change that took place, so between none and three. The wording
    // switches between singular and plural on the full count, not on the number of names quoted.
    std::vector<std::string> notices() const
    {
        std::vector<std::string> out;
        if (const int n = (int) cut.size(); n > 0)
            out.push_back ((juce::String (n) + (n == 1 ? " bus name of the session was" : " bus names of the session were") + " longer than "
                            + juce::String (zorvi::maximumBusNameLength) + " characters, as long as a bus name may be: "
                            + (n == 1 ? "it is" : "each is") + " cut to its first " + juce::String (zorvi::maximumBusNameLength)
                            + " (" + listed (cutNames, n) + ").")
                               .toStdString());
        if (! renamed.empty())
        {
            juce::StringArray from, to;
            // The old and new names are gathered at the same index, so the two lists in the
            // sentence match name for name.
            for (size_t i = 0; i < renamed.size() && i < (size_t) namesShown; ++i)
            {
                from.add (renamed[i].first);
                to.add (renamed[i].second);
            }
            out.push_back (("The session names " + juce::String (renamed.size() == 1 ? "a bus " : "buses ") + listed (from, (int) renamed.size())
                            + ", as the routing menus name entries of their own: " + (renamed.size() == 1 ? "it is" : "they are") + " now "
                            + listed (to, (int) renamed.size()) + ".")
                               .toStdString());
        }
        if (dropped > 0)
            out.push_back ((juce::String (dropped) + (dropped == 1 ? " link of a track" : " links of tracks") + " to a bus past the "
                            + juce::String ((int) zorvi::maximumBusCount) + " buses the program holds " + (dropped == 1 ? "was" : "were")
                            + " not kept: " + (dropped == 1 ? "the track plays" : "the tracks play") + " where " + (dropped == 1 ? "it" : "they")
                            + " played, linked to no bus.")
                               .toStdString());
        return out;
    }
};
} // namespace

// The form for a session that has just been opened: besides rebuilding the links it logs them and
// collects the notices.
void ZorviEngine::takeBusLinksFromSession() { followBusLinksOfTracks (true); }

// Rebuilds both link maps and the buses' track lists from the properties on the tracks, the
// reverse of keepBusLinksInSession. Buses already in the registry stay, and ones the tracks name
// but it lacks are added while there is room. It sets no track's output: the links are read, the
// routes are left as they are.
void ZorviEngine::followBusLinksOfTracks (bool opening)
{
    const auto prefix = zorvi::methodPrefix (opening ? "loadEdit" : "followBusLinksOfTracks");
    auto& outputLinks = buses->links (zorvi::Direction::output);
    auto& inputLinks = buses->links (zorvi::Direction::input);
    // The maps describe the session the engine holds: ids of another
    // session's tracks may well be ids of this one's (each Edit counts from
    // the same start).
    outputLinks.clear();
    inputLinks.clear();
    // Each bus keeps its own copy of the links as two id lists, which have to be emptied together
    // with the maps or old ids would stay behind.
    for (auto& [name, b] : buses->buses())
    {
        b.inputTracks.clear();
        b.outputTracks.clear();
    }
    // Cleared before the test for a session, so that notices of the former session do not linger
    // when there is no Edit.
    if (opening)
        sessionLoadNotices.clear();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;

    // Collected once because the tracks are gone through twice: first for the names in use, then
    // to settle each link.
    std::vector<daw::Track*> tracks;
    for (auto* t : daw::getAllTracks (*edit))
        if (dynamic_cast<daw::AudioTrack*> (t) != nullptr)
            tracks.push_back (t);

    // A name from the file is read only as far as a bus name may go.
    auto bounded = [] (const juce::String& raw) {
        return zorvi::boundedBusName (std::string_view (raw.toRawUTF8(), raw.getNumBytesAsUTF8()));
    };
    // The names the session itself gives its buses: a renamed one takes none of them.
    std::set<juce::String> sessionNames;
    // Needs a full pass before any link is settled. Otherwise a menu word on the first track could
    // be renamed to a name that a later track uses for a different bus.
    for (auto* t : tracks)
        for (const auto& key : { busOutputID, busInputID })
            if (const auto raw = t->state[key].toString(); raw.isNotEmpty())
                sessionNames.insert (bounded (raw));

    LinkChanges changes;
    // Remembers the new name for each menu word, so that all links with the same word end up at
    // one bus and the change is reported once.
    std::map<juce::String, juce::String> renamedAs;
    // For a word X the tries are "X Bus", "X Bus 2", "X Bus 3" and so on, until one is neither
    // used by the session nor itself a menu word.
    auto renamedFor = [&] (const juce::String& word) {
        if (auto it = renamedAs.find (word); it != renamedAs.end())
            return it->second;
        const auto base = word.trim();
        for (int n = 1;; ++n)
        {
            const juce::String suffix = n == 1 ? juce::String (" Bus") : " Bus " + juce::String (n);
            // The base is shortened, not the suffix: " Bus" takes 4 characters of the limit and "
            // Bus 2" takes 6. The number that sets two tries apart therefore survives even for a
            // word as long as the limit.
            const auto candidate = base.substring (0, zorvi::maximumBusNameLength - suffix.length()) + suffix;
            if (sessionNames.count (candidate) == 0 && ! zorvi::isRoutingMenuWord (candidate))
            {
                changes.renamed.emplace_back (word, candidate);
                renamedAs.emplace (word, candidate);
                return candidate;
            }
        }
    };
    // The bus a link of the file names, as the engine holds it; empty when
    // there is no room for another bus.
    auto settle = [&] (const juce::String& raw, bool input) -> juce::String {
        // The order of the steps matters: cut first, so that the later tests see the name as it
        // would be stored; then the words with a meaning of their own; then the lookup; and the
        // limit on buses last, so links to buses that already exist are kept even when the
        // registry is full.
        auto name = bounded (raw);
        if (name.getNumBytesAsUTF8() != raw.getNumBytesAsUTF8())
        {
            // insert reports whether the name is new, so a cut name used by ten tracks is counted
            // and quoted once.
            if (changes.cut.insert (name).second && changes.cutNames.size() < LinkChanges::namesShown)
                changes.cutNames.add (name);
        }
        // "Master" is an input an aux track may take without a bus of that name.
        if (input && name == "Master")
            return name;
        // An output link named "Master" gets as far as this test; the exception above is for
        // inputs.
        if (zorvi::isRoutingMenuWord (name))
            name = renamedFor (name);
        const auto key = name.toStdString();
        if (buses->contains (key))
            return name;
        // The empty name tells the loop below to take the property off the track.
        if (buses->buses().size() >= zorvi::maximumBusCount)
        {
            ++changes.dropped;
            return {};
        }
        // A bus made by the session's own engine, not one of the defaults.
        BusInfo b;
        // Also reached when not opening: if a track's property names a bus the registry no longer
        // holds, for instance one deleted since, the bus is made again, with whatever id is free
        // now.
        b.busName = key;
        b.busId = freeBusId (buses->buses());
        if (opening)
            ZORVI_LOG (prefix << "Made bus '" << zorvi::loggableName (key) << "' (ID '" << juce::String (b.busId) << "') that the session routes to");
        buses->buses()[key] = b;
        return name;
    };

    for (auto* t : tracks)
    {
        const auto id = zorvi::idText (*t);
        // Output before input for each track. When the registry is nearly full, this decides which
        // of a track's two links gets the last place.
        for (const bool input : { false, true })
        {
            const auto& key = input ? busInputID : busOutputID;
            const auto raw = t->state[key].toString();
            if (raw.isEmpty())
                continue;
            // May differ from raw by a cut or a rename. The result is written back to the track,
            // so that its property and the map entry made below name the same bus.
            const auto name = settle (raw, input);
            // The session as it opens says what plays: no undo step, and no change to save.
            if (name.isEmpty())
                t->state.removeProperty (key, nullptr);
            else if (name != raw)
                t->state.setProperty (key, name, nullptr);
            if (name.isEmpty())
                continue;
            const auto bus = name.toStdString();
            // Each track comes once: its id joins a bus's list without a search.
            if (input)
            {
                // Entered even for "Master" with no such bus. The map then holds a name that find
                // does not know, and that is why lookups through a link check for null.
                inputLinks[id] = bus;
                // "Master" with no bus of that name is the master's output.
                if (auto* b = buses->find (bus))
                    b->outputTracks.push_back (id);
            }
            else
            {
                outputLinks[id] = bus;
                // Used without a check: for an output, a name that is not empty comes from settle
                // only when the registry held that bus or has just been given it.
                buses->find (bus)->inputTracks.push_back (id);
            }
            if (opening)
                ZORVI_LOG (prefix << "Track '" << juce::String (id) << (input ? "' takes its input from bus '" : "' outputs to bus '")
                                  << zorvi::loggableName (bus) << "'");
        }
    }
    // After an undo or redo the notices stay as the opening left them, since names changed then
    // are not the session file's.
    if (! opening)
        return;
    sessionLoadNotices = changes.notices();
    for (auto& notice : sessionLoadNotices)
        ZORVI_LOG (prefix << juce::String (juce::CharPointer_UTF8 (notice.c_str())));
}

// Answers the sentences as a JSON array of strings, empty when opening changed nothing. Reading
// does not clear them: they stay until a session is opened again.
std::string ZorviEngine::getSessionLoadNotices()
{
    ZORVI_TRACE();
    return zorvi::writeJson (ordered_json (sessionLoadNotices));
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
    // Looks the id up as text in the link map, without asking the session. A link therefore
    // answers even when no track with that id can be found.
    const std::string trackId (trackIdText);
    const auto& links = buses.links (direction);
    auto it = links.find (trackId);
    if (it == links.end())
    {
        ZORVI_LOG (prefix << "Track '" << zorvi::loggableName (trackId) << (output ? "' has no output bus assigned" : "' has no input bus assigned"));
        return "{}";
    }
    ZORVI_LOG (prefix << "Track '" << zorvi::loggableName (trackId) << (output ? "' outputs to bus '" : "' inputs from bus '")
                      << zorvi::loggableName (it->second) << "'");
    ordered_json j;
    j["trackId"] = trackId;
    j["busName"] = it->second;
    // Null when the link names no bus of the registry, as an input from "Master" may. The link is
    // still answered, with an empty busId and enabled false.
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

// Makes the track and nothing more. It receives no bus until setTrackInputFromBus is called with
// the id returned here.
std::string ZorviEngine::createAuxTrack (const char* name)
{
    ZORVI_TRACE();
    return auxTrackCall (getEdit(), "createAuxTrack", [&] (daw::Edit& edit, const juce::String& prefix) {
        if (zorvi::isEmptyText (name) || ! daw::isWellFormedUtf8 (name))
            return auxRefusal (prefix, "Invalid aux track name");
        // A null result becomes a refusal before the track is used for its name, tag and id.
        auto track = edit.insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr, true);
        if (track == nullptr)
            return auxRefusal (prefix, "Failed to create audio track");
        track->setName (daw::textOrEmpty (name));
        // Name and tag are all that is set on the new audio track here, and of the two the tag
        // marks it as aux.
        track->setTags (juce::StringArray { "aux" });
        const auto id = zorvi::idText (*track);
        ZORVI_LOG (prefix << "Created aux track: " << zorvi::loggableName (name) << " (ID: " << juce::String (id) << ")");
        return auxSuccess (id, name, "Aux track created successfully");
    });
}

// Finds the track by comparing ids as text, so malformed text needs no parsing and simply ends in
// "Track not found". A track that exists but is not aux is refused with its own message and left
// in place.
std::string ZorviEngine::deleteAuxTrack (const char* auxTrackId)
{
    ZORVI_TRACE();
    return auxTrackCall (getEdit(), "deleteAuxTrack", [&] (daw::Edit& edit, const juce::String& prefix) {
        if (zorvi::isEmptyText (auxTrackId))
            return auxRefusal (prefix, "Invalid aux track ID");
        const std::string id (auxTrackId);
        // Every branch that gets past the id test returns, so the walk does not continue over the
        // track list once a track has been deleted.
        for (auto* t : daw::getAllTracks (edit))
        {
            if (t == nullptr || zorvi::idText (*t) != id)
                continue;
            if (dynamic_cast<daw::AudioTrack*> (t) == nullptr || ! zorvi::isAuxTrack (*t))
            {
                ZORVI_LOG (prefix << "Track is not an aux track: " << zorvi::loggableName (id));
                return auxFailure ("Track is not an aux track");
            }
            // Copied while the track is still there: after the delete below, t must not be used,
            // and both the log and the answer need the name.
            const auto name = t->getName().toStdString();
            // Meters are detached and the caches emptied as the track leaves
            // (the Edit tells the engine); the rebuild follows at once.
            edit.deleteTrack (t);
            clearPathCaches();
            initializeLevelMeterClients();
            ZORVI_LOG (prefix << "Deleted aux track: " << zorvi::loggableName (name) << " (ID: " << juce::String (id) << ")");
            return auxSuccess (id, name, "Aux track deleted successfully");
        }
        ZORVI_LOG (prefix << "Track not found: " << zorvi::loggableName (id));
        return auxFailure ("Track not found");
    });
}

// Walks the tracks afresh on each call, so tracks just created or deleted need no bookkeeping
// here. Without a session the answer is an empty list.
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
        ZORVI_LOG (prefix << "Aux track: " << zorvi::loggableName (at->getName()) << " (ID: " << at->itemID.toString() << ")");
        ordered_json j;
        // The same text form of the id that deleteAuxTrack compares against, so an entry of this
        // list can be passed straight back to it.
        j["auxTrackId"] = zorvi::idText (*at);
        j["auxTrackName"] = at->getName().toStdString();
        j["trackType"] = "audio";
        j["trackTag"] = "aux";
        j["enabled"] = true;
        j["canReceiveSends"] = true;
        // The channel counts, like the type, tag and flags around them, are fixed values, the same
        // for each entry. The id, the name and the plugin count are read from the track.
        j["inputChannels"] = 2;
        j["outputChannels"] = 2;
        j["pluginCount"] = daw::getPluginList (*at).size();
        list.push_back (j);
    }
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " available aux tracks");
    const auto text = zorvi::writeJson (list);
    ZORVI_LOG_RETURNED_JSON (prefix, text);
    return text;
}
