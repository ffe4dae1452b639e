// Track creation, deletion, copies and order, audio files placed on tracks,
// and the track index listing.
#include "ZorviEngine.h"

#include "core/BusRegistry.h"
#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/EngineHelpers.h"
#include "sessions/SessionFiles.h"

#include "daw/model/AudioFile.h"
#include "daw/devices/DeviceManager.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <cmath>

namespace
{
// Aux bus names keep counting for the whole run, across sessions.
int auxBusCounter = 1;

// Deleting and duplicating refuse these tracks, and reordering neither moves one nor puts another
// track in front of one. A kind added to or taken from this test changes all three operations.
bool isSystemTrack (const daw::Track& t)
{
    return daw::isArrangerTrack (t) || daw::isChordTrack (t) || daw::isMarkerTrack (t) || daw::isTempoTrack (t) || daw::isMasterTrack (t);
}

// Goes by the track's class alone. The listing uses it directly for tracks inside a folder, while
// topLevelTypeOf asks it first and takes "unknown" as the sign to try the special kinds.
const char* childTypeOf (const daw::Track& t)
{
    if (dynamic_cast<const daw::AudioTrack*> (&t) != nullptr)
        return "audio";
    if (dynamic_cast<const daw::FolderTrack*> (&t) != nullptr)
        return "folder";
    if (dynamic_cast<const daw::AutomationTrack*> (&t) != nullptr)
        return "automation";
    return "unknown";
}

const char* topLevelTypeOf (const daw::Track& t)
{
    // Wrapping the result in juce::String compares the text, where two plain char pointers would
    // be compared by address. A class match wins, so the tests below run just for tracks that are
    // not audio, folder or automation tracks.
    if (const auto* type = childTypeOf (t); juce::String (type) != "unknown")
        return type;
    if (daw::isMasterTrack (t))
        return "master";
    if (daw::isArrangerTrack (t))
        return "arranger";
    if (daw::isChordTrack (t))
        return "chord";
    if (daw::isMarkerTrack (t))
        return "marker";
    if (daw::isTempoTrack (t))
        return "tempo";
    return "unknown";
}
} // namespace

//==============================================================================
bool ZorviEngine::loadAudioToTrack (const char* trackId, const char* fileName, const char* directory, double insertTime)
{
    ZORVI_TRACE();
    // The file and folder are checked before the track is looked up.
    if (! trackIdCanBeLookedUp (trackId, "loadAudioToTrack: "))
        return false;
    if (zorvi::isEmptyText (fileName))
    {
        ZORVI_LOG ("loadAudioToTrack: Invalid file name provided");
        return false;
    }
    if (zorvi::isEmptyText (directory))
    {
        ZORVI_LOG ("loadAudioToTrack: Invalid directory provided");
        return false;
    }
    auto* track = lookupAudioTrack (trackId, "loadAudioToTrack: ");
    if (track == nullptr)
        return false;

    // Existence is tested apart from validity, so that the log tells a missing file from one that
    // is there but can't be used as audio.
    const auto file = resolveStemFile (directory, zorvi::textOf (fileName));
    if (! file.existsAsFile())
    {
        ZORVI_LOG ("loadAudioToTrack: File missing: " << file.getFullPathName());
        return false;
    }
    const daw::AudioFile audio (*getEngine(), file);
    if (! audio.isValid())
    {
        ZORVI_LOG ("loadAudioToTrack: Invalid audio file: " << file.getFullPathName());
        return false;
    }
    // NaN and the infinities are refused before the number becomes a TimePosition. Up to here the
    // method has inserted nothing, so a refusal leaves no half-made clip behind.
    if (! zorvi::isFiniteNumber (insertTime))
    {
        ZORVI_LOG ("loadAudioToTrack: Invalid insert time");
        return false;
    }

    auto clip = EngineHelpers::insertWholeFile (*track, audio, daw::TimePosition::fromSeconds (insertTime));
    if (clip == nullptr)
    {
        ZORVI_LOG ("loadAudioToTrack: Failed to insert wave clip");
        return false;
    }
    EngineHelpers::applyStemClipSettings (*clip);
    ZORVI_LOG ("loadAudioToTrack: Successfully loaded audio file to track: " << zorvi::textOf (trackId));
    return true;
}

// Appends by asking for the audio track at the index equal to the present count: with three audio
// tracks the indexes 0 to 2 are taken, so index 3 is asked for.
bool ZorviEngine::newAudioTrack()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("newAudioTrack");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
        return false;
    }
    const int n = daw::getAudioTracks (*edit).size();
    if (EngineHelpers::getOrInsertAudioTrackAt (*edit, n) == nullptr)
    {
        ZORVI_LOG (prefix << "Failed to create new audio track");
        return false;
    }
    ZORVI_LOG (prefix << "Created new audio track at index " << n);
    // The methods here that add, delete, copy or move a track make this call once the change has
    // succeeded. A new operation that changes the set or order of tracks needs it too.
    initializeLevelMeterClients();
    return true;
}

// A MIDI track is an audio track that carries the tag "midi". The tag is what isMidiTrack reads,
// so renaming the track does not change its kind, but losing the tag would.
bool ZorviEngine::newMidiTrack()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("newMidiTrack");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
        return false;
    }
    const int n = daw::getAudioTracks (*edit).size();
    auto* track = EngineHelpers::getOrInsertAudioTrackAt (*edit, n);
    if (track == nullptr)
    {
        ZORVI_LOG (prefix << "Failed to create new MIDI track");
        return false;
    }
    ZORVI_LOG (prefix << "Created new MIDI track at index " << n);
    // The number counts audio tracks of both kinds, starting from one: with four tracks present n
    // is 4 and the name becomes "MIDI Track 5", even if none of the four is a MIDI track.
    track->setName ("MIDI Track " + juce::String (n + 1));
    track->setTags (juce::StringArray { "midi" });
    if (auto* meter = daw::getLevelMeterPlugin (*track))
        meter->showMidiActivity = true;

    // The shared pointer keeps the device alive after the loop, whatever becomes of the list it
    // was found in. The device may match by name or by ID, and the first match is taken.
    std::shared_ptr<daw::MidiInputDevice> allIns;
    if (auto* dm = getDeviceManager())
        for (auto& d : dm->getMidiInDevices())
            if (d != nullptr && (d->getName() == daw::DeviceManager::allMidiInsName || d->getDeviceID() == daw::DeviceManager::allMidiInsID))
            {
                allIns = d;
                break;
            }
    // Routing needs the id as text, so it comes after the track exists. A missing device is logged
    // but is no failure: the track stays, without this input, and the method still returns true.
    const auto id = zorvi::idText (*track);
    if (allIns != nullptr)
    {
        // The MIDI tracks that already play from it keep it.
        routeInputToTrack (id.c_str(), allIns->getName().toRawUTF8(), true);
        ZORVI_LOG (prefix << "Set input to '" << allIns->getName() << "' for track: " << juce::String (id));
    }
    else
        ZORVI_LOG (prefix << "Could not find 'All MIDI Ins' device");

    initializeLevelMeterClients();
    return true;
}

// An aux bus is an audio track tagged "aux", appended after the existing tracks and then tied to
// an entry of the bus registry. The result tells whether the track was made, not whether a bus was
// free for it.
bool ZorviEngine::newAuxBus()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("newAuxBus");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
        return false;
    }
    auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
    if (track == nullptr)
    {
        ZORVI_LOG (prefix << "Failed to create new aux bus");
        return false;
    }
    ZORVI_LOG (prefix << "Created new aux bus (audio track)");
    // The counter moves once the track exists, so a failed insertion uses up no number. It is
    // unrelated to the registry's numbering below: "Aux Bus 4" may well serve "Bus1".
    track->setName ("Aux Bus " + juce::String (auxBusCounter++));
    track->setTags (juce::StringArray { "aux" });

    // The first registered bus with no aux track takes the new one. If "Bus1" is already linked
    // and "Bus2" is free, "Bus2" gets it and the loop stops, so that one track never serves two
    // buses. With all ten missing or linked, the track stays without a bus.
    for (int j = 1; j <= 10; ++j)
    {
        const auto name = "Bus" + std::to_string (j);
        auto* bus = buses->find (name);
        if (bus == nullptr || ! bus->auxTrackId.empty())
            continue;
        bus->auxTrackId = zorvi::idText (*track);
        ZORVI_LOG (prefix << "Assigned aux track to bus: " << juce::String (name));
        break;
    }
    initializeLevelMeterClients();
    return true;
}

// The index counts audio tracks, as in the numbers newMidiTrack logs. It is not the "index" of
// logAllTracksWithIndexes, which counts positions among siblings of every kind. False also stands
// for an index out of range.
bool ZorviEngine::isMidiTrack (int index)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("isMidiTrack");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
        return false;
    }
    const auto tracks = daw::getAudioTracks (*edit);
    if (index < 0 || index >= tracks.size())
    {
        ZORVI_LOG (prefix << "Invalid track index: " << index);
        return false;
    }
    auto* t = tracks[index];
    if (t == nullptr)
    {
        ZORVI_LOG (prefix << "Track is null at index: " << index);
        return false;
    }
    const bool midi = t->getTags().contains ("midi");
    ZORVI_LOG (prefix << "Track " << index << " is " << (midi ? "MIDI" : "not MIDI"));
    return midi;
}

bool ZorviEngine::deleteTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("deleteTrack");
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return false;
    // The pointer is used below without a null test, so this method depends on the check above
    // having passed.
    auto* edit = getEdit();
    const auto text = zorvi::textOf (trackId);
    ZORVI_LOG (prefix << "Attempting to delete track with ID: " << text);
    try
    {
        const auto id = daw::EditItemID::fromString (text);
        if (! id.isValid())
        {
            ZORVI_LOG (prefix << "Invalid track ID format: " << text);
            ZORVI_LOG (prefix << "Expected format: EditItemID string, got: " << text);
            return false;
        }
        ZORVI_LOG (prefix << "Available tracks:");
        // Folders and nested tracks are searched too. Each track is logged before it is compared,
        // so after a failed search the log holds the whole list of candidates, and after a match
        // it ends at the track found.
        for (auto* t : daw::getAllTracks (*edit))
        {
            if (t == nullptr)
                continue;
            ZORVI_LOG ("  - Track: " << t->getName() << " (ID: " << t->itemID.toString() << ")");
            if (t->itemID != id)
                continue;
            if (isSystemTrack (*t))
            {
                ZORVI_LOG (prefix << "Cannot delete system track: " << t->getName());
                return false;
            }
            // Copied now because the track, and its name with it, can't be read any more once it
            // is deleted.
            const auto name = t->getName();
            // The caches are emptied while the track still exists; left until after the deletion,
            // they could lead to a track that is gone.
            clearPathCaches();
            edit->deleteTrack (t);
            ZORVI_LOG (prefix << "Successfully deleted track: " << name << " (ID: " << text << ")");
            initializeLevelMeterClients();
            ZORVI_LOG (prefix << "Reinitialized level meter clients after track deletion");
            // Returning here also ends the walk. The list was taken before the deletion, so going
            // on could touch tracks that went with the deleted one.
            return true;
        }
        ZORVI_LOG (prefix << "Track not found with ID: " << text);
        return false;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while deleting track: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while deleting track");
    }
    return false;
}

// Returns the copy's id as text, or an empty string on failure, so callers test for emptiness.
// Folders can be copied as well as audio tracks, since the lookup is not limited to audio tracks.
std::string ZorviEngine::duplicateTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("duplicateTrack");
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return {};
    auto* edit = getEdit();
    const auto text = zorvi::textOf (trackId);
    ZORVI_LOG (prefix << "Attempting to duplicate track with ID: " << text);
    try
    {
        auto* source = lookupTrack (trackId, "ZorviEngine: duplicateTrack() - ", false);
        if (source == nullptr)
            return {};
        if (isSystemTrack (*source))
        {
            ZORVI_LOG (prefix << "Cannot duplicate system track: " << source->getName());
            return {};
        }
        auto copy = edit->copyTrack (*source, daw::TrackInsertPoint (*source, false));
        if (copy == nullptr)
        {
            ZORVI_LOG (prefix << "Failed to copy track: " << source->getName());
            return {};
        }
        linkCopiedTrack (*copy);
        const auto newId = zorvi::idText (*copy);
        ZORVI_LOG (prefix << "Successfully duplicated track: " << source->getName() << " (Original ID: " << text
                          << ", New ID: " << juce::String (newId) << ")");
        initializeLevelMeterClients();
        ZORVI_LOG (prefix << "Reinitialized level meter clients after track duplication");
        return newId;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while duplicating track: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while duplicating track");
    }
    return {};
}

// newIndex is a position among the track's siblings, the number the listing gives as "index", and
// it means the place the track has after the move. Both ends of the range are checked against the
// list as it stands before the move.
bool ZorviEngine::reorderTrack (const char* trackId, int newIndex)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("reorderTrack");
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return false;
    auto* edit = getEdit();
    if (newIndex < 0)
    {
        ZORVI_LOG (prefix << "Invalid new index: " << newIndex);
        return false;
    }
    const auto text = zorvi::textOf (trackId);
    try
    {
        auto* track = lookupTrack (trackId, "ZorviEngine: reorderTrack() - ", false);
        if (track == nullptr)
            return false;
        // Siblings are the tracks with the same parent, or the top-level tracks when there is
        // none. The parent is passed on unchanged to the insert point, so a move never takes a
        // track into or out of a folder.
        auto* parent = track->getParentTrack();
        const auto siblings = parent != nullptr ? parent->getAllSubTracks (false) : daw::getTopLevelTracks (*edit);
        const int j = siblings.indexOf (track);
        if (j < 0)
        {
            ZORVI_LOG (prefix << "Track not found in sibling tracks: " << text);
            return false;
        }
        if (newIndex >= siblings.size())
        {
            ZORVI_LOG (prefix << "New index out of bounds: " << newIndex << " (max: " << (siblings.size() - 1) << ")");
            return false;
        }
        // Tested before the system track check, so asking for the place a track already has
        // succeeds even for a system track.
        if (newIndex == j)
        {
            ZORVI_LOG (prefix << "Track already at index: " << newIndex);
            return true;
        }
        // The Edit keeps its system tracks (tempo, master...) in front of the
        // user tracks and moves none of them: the indexes the listing gives
        // them can't be reached, and a system track stays where it is.
        if (isSystemTrack (*track))
        {
            ZORVI_LOG (prefix << "Cannot move system track: " << track->getName());
            return false;
        }
        // One past the last system track among the siblings. For tempo, master, A, B it is 2, so A
        // and B can go to 2 or 3; in a folder without system tracks it stays 0 and the whole range
        // is open.
        int firstMovable = 0;
        for (int i = 0; i < siblings.size(); ++i)
            if (siblings[i] != nullptr && isSystemTrack (*siblings[i]))
                firstMovable = i + 1;
        if (newIndex < firstMovable)
        {
            ZORVI_LOG (prefix << "New index " << newIndex << " is in front of the system tracks (tracks move to indexes "
                              << firstMovable << " to " << (siblings.size() - 1) << ")");
            return false;
        }
        // The track that the moved one will follow; null puts it first among its siblings.
        daw::Track* preceding = nullptr;
        if (newIndex > 0)
        {
            // The list still contains the moved track. Going from 4 to 2, it must follow the track
            // now at 1. Going from 1 to 3, its removal shifts the later tracks down by one, so it
            // must follow the track now at 3.
            const int k = j >= newIndex ? newIndex - 1 : newIndex;
            preceding = siblings[k];
            if (preceding == track)
                preceding = j > 0 ? siblings[j - 1] : nullptr;
        }
        edit->moveTrack (*track, daw::TrackInsertPoint (parent, preceding));
        ZORVI_LOG (prefix << "Successfully moved track: " << text << " from index " << j << " to index " << newIndex);
        initializeLevelMeterClients();
        return true;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while reordering track: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while reordering track");
    }
    return false;
}

// Lists two levels: the top-level tracks, and straight after each folder its direct children. Any
// failure gives "[]", the same text as an Edit without tracks, so the result is valid JSON in each
// case.
std::string ZorviEngine::logAllTracksWithIndexes()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return "[]";
    try
    {
        auto list = zorvi::ordered_json::array();
        // The ordered JSON type keeps the keys in the order they are set here.
        auto entry = [] (const daw::Track& t, int index, const char* type, const std::string& parentId, int level) {
            zorvi::ordered_json o;
            o["trackId"] = zorvi::idText (t);
            o["name"] = t.getName().toStdString();
            o["index"] = index;
            o["type"] = type;
            o["parentTrackId"] = parentId;
            o["level"] = level;
            return o;
        };
        const auto top = daw::getTopLevelTracks (*edit);
        for (int i = 0; i < top.size(); ++i)
        {
            auto* t = top[i];
            // A skipped null still uses up its index, so the numbers stay those of the sibling
            // list that reorderTrack works on.
            if (t == nullptr)
                continue;
            list.push_back (entry (*t, i, topLevelTypeOf (*t), {}, 0));
            if (dynamic_cast<daw::FolderTrack*> (t) == nullptr)
                continue;
            const auto children = t->getAllSubTracks (false);
            // The index starts again from 0 in each folder, so it identifies a track just together
            // with parentTrackId.
            for (int k = 0; k < children.size(); ++k)
                if (auto* c = children[k])
                    list.push_back (entry (*c, k, childTypeOf (*c), zorvi::idText (*t), 1));
        }
        // dump throws on text that is not valid UTF-8; the handler below then returns the empty
        // list.
        return list.dump (2);
    }
    catch (...)
    {
        return "[]";
    }
}
