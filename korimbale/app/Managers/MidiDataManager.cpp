/*
 * Keeps clip notes in a table of shared objects, filled from the engine and extended by added or
 * live notes. A load asks the bridge for plain notes first and falls back to the JSON document;
 * either way each clip goes through putLoadedClip, and finishLoad records the track and its clip
 * ids. Those ids and their start times are what a timeline clip id is later matched against. Added
 * notes are written into the clip object at once, while a posted step swaps in a copy and tells
 * the observers.
 */
#include "MidiDataManager.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("MidiDataManager: ");

// Engine answers can be long; a log line keeps their start.
juce::String forLog (const std::string& text)
{
    // Text of exactly 4000 is logged whole; one of 5000 gives its first 4000 and then "... (5000
    // characters)".
    constexpr std::size_t limit = 4000;
    if (text.size() <= limit)
        return utf8 (text);
    return utf8 (text.substr (0, limit)) + "... (" + juce::String ((juce::int64) text.size()) + " characters)";
}
} // namespace

MidiDataManager::MidiDataManager (Scheduler& s) : scheduler (s) {}

MidiDataManager& MidiDataManager::shared()
{
    static MidiDataManager manager;
    return manager;
}

void MidiDataManager::setEngineManager (ZorviEngineManager& manager)
{
    // Setting the same manager again keeps what is loaded. The comparison has to come before the
    // reference is overwritten below.
    if (engineManager.get() != &manager)
        clearForNewSession();
    engineManager = manager.weakReference();
    sessionConnection = manager.sessionReplaced.connect ([this] { clearForNewSession(); });
}

void MidiDataManager::clearForNewSession()
{
    // Taken before anything is emptied, so that clearing an already empty store writes no log
    // line.
    const bool hadState = ! clipData->empty() || ! uiToEngine.empty() || ! loadedTrackIds.empty() || ! activeNotes.empty();
    uiToEngine.clear();
    engineClipStartTimes.clear();
    lastLoadedClipIds.clear();
    loadedTrackIds.clear();
    activeNotes.clear();
    // Assigning the table tells its observers, so an empty one is left alone. It comes last so
    // that whoever is told already finds the mappings, loaded tracks and sounding notes gone.
    if (! clipData->empty())
        clipData = ClipTable {};
    if (hadState)
        log ("Session changed; the MIDI data of the previous session is cleared");
}

// Null when no manager was set, when it is gone, or when it has no engine. The caller's shared
// pointer keeps the bindings alive for as long as it works with them.
std::shared_ptr<ZorviEngineBindings> MidiDataManager::reachEngine() const
{
    auto* manager = engineManager.get();
    return manager != nullptr ? manager->getEngineInstance() : nullptr;
}

std::string MidiDataManager::resolvedEngineClipId (const std::string& uiClipId) const
{
    const auto found = uiToEngine.find (uiClipId);
    return found != uiToEngine.end() ? found->second : uiClipId;
}

// Replaces any entry under the key. Whoever still holds the former object keeps it, but no longer
// sees later changes to the clip.
void MidiDataManager::putClip (const std::string& key, std::shared_ptr<MidiClipData> data)
{
    clipData.modify ([&] (ClipTable& table) { table[key] = std::move (data); });
}

std::shared_ptr<MidiClipData> MidiDataManager::getMidiDataForClip (const std::string& clipId, std::optional<double> duration)
{
    // The id itself is looked up before its mapping, so an entry created below under a timeline id
    // is from then on found ahead of the engine's entry.
    std::shared_ptr<MidiClipData> result;
    if (const auto found = clipData->find (clipId); found != clipData->end())
        result = found->second;
    else if (const auto mapped = uiToEngine.find (clipId); mapped != uiToEngine.end())
        if (const auto byEngineId = clipData->find (mapped->second); byEngineId != clipData->end())
            result = byEngineId->second;

    if (result == nullptr)
    {
        result = std::make_shared<MidiClipData>();
        putClip (clipId, result);
    }
    // Written into the shared object, so every holder sees the new length; the table's entry stays
    // the same pointer.
    if (duration.has_value())
        result->clipLength = *duration;
    return result;
}

void MidiDataManager::replaceWithCopy (const std::string& key)
{
    // A new object under the key, so observers that compare the table's
    // entries see the clip change.
    if (const auto found = clipData->find (key); found != clipData->end())
        putClip (key, found->second->copy());
    // Sent even when the key has no entry and nothing was copied.
    changed.emit();
}

void MidiDataManager::addNoteToClip (const std::string& clipId, std::int64_t pitch, double startTime, double duration, std::int64_t velocity)
{
    auto data = getMidiDataForClip (clipId);
    // The note is in the clip as soon as this returns; only the swap to a new object waits. Two
    // notes added before the step runs are both in the first copy.
    data->notes.modify ([&] (std::vector<MidiNote>& notes) { notes.emplace_back (pitch, startTime, duration, velocity); });
    // The key is looked up when the step runs, after any mapping learned meanwhile.
    scheduler.post (weakSelf.bind ([clipId] (MidiDataManager& m) { m.replaceWithCopy (m.resolvedEngineClipId (clipId)); }));
}

void MidiDataManager::loadMidiDataFromEngine (const std::string& trackId, bool forceReload)
{
    // A track is marked as loaded only after its notes were read, so a failed load is tried again
    // by the next call even without forceReload.
    if (! forceReload && loadedTrackIds.count (trackId) > 0)
        return;

    auto bridge = reachEngine();
    if (bridge == nullptr)
    {
        log ("No engine available to load MIDI data");
        return;
    }

    // The plain answer first: a large clip's document takes longer than a
    // frame to write and read back. A bridge without it (none is also the
    // answer for a track it cannot read) gets the document, as before.
    if (auto plain = bridge->getMidiNotesForTrack (trackId))
    {
        std::set<std::string> loaded;
        for (const auto& clip : plain->clips)
        {
            const std::string id (plain->text (clip.clipId));
            putLoadedClip (id, midiNotesOf (*plain, clip), clip.startTime, clip.sourceDuration);
            loaded.insert (id);
        }
        finishLoad (trackId, std::move (loaded));
        return;
    }

    // The bridge answers none for text that is not UTF-8.
    const auto answer = bridge->getMidiDataForTrack (trackId);
    if (! answer.has_value())
    {
        log ("Failed to convert JSON string to data");
        // Emptied so that loadMidiDataForClipFromEngine gives up after this failure instead of
        // matching its clip against those of an earlier track.
        lastLoadedClipIds.clear();
        return;
    }

    auto decoded = EngineMidiTrackData::decode (*answer);
    if (! decoded.ok())
    {
        log ("Failed to decode MIDI data: " + utf8 (decoded.error().message()));
        log ("Raw JSON response: " + forLog (*answer));
        lastLoadedClipIds.clear();
        return;
    }
    if (decoded->skippedClips > 0)
        log ("Skipped " + juce::String (decoded->skippedClips) + " clip(s) of track " + utf8 (trackId) + " without a usable clip id");

    std::set<std::string> loaded;
    for (auto& clip : decoded.value().clips)
    {
        putLoadedClip (clip.clipId, std::move (clip).toMidiNotes(), clip.startTime, clip.sourceDuration);
        loaded.insert (clip.clipId);
    }
    finishLoad (trackId, std::move (loaded));
}

void MidiDataManager::reloadClipFromEngine (const std::string& clipId, const std::string& trackId, std::optional<double> clipStartTime,
                                            std::optional<double> clipDuration)
{
    auto bridge = reachEngine();
    const auto engineId = resolvedEngineClipId (clipId);
    // The short way needs an entry under the engine id. A clip not loaded yet takes the full load
    // at the end, which can also learn its mapping from the start time and length.
    if (bridge != nullptr && clipData->count (engineId) > 0)
        if (auto plain = bridge->getMidiNotesForTrack (trackId))
            for (const auto& clip : plain->clips)
                if (plain->text (clip.clipId) == engineId)
                {
                    // Only this entry and its start time change; the sets of loaded tracks and
                    // last loaded clips stay as they are.
                    putLoadedClip (engineId, midiNotesOf (*plain, clip), clip.startTime, clip.sourceDuration);
                    scheduler.post (weakSelf.bind ([] (MidiDataManager& m) { m.changed.emit(); }));
                    return;
                }
    loadMidiDataForClipFromEngine (clipId, trackId, true, clipStartTime, clipDuration);
}

void MidiDataManager::refreshTracksFromEngine (const std::vector<std::string>& trackIds)
{
    auto bridge = reachEngine();
    if (bridge == nullptr || trackIds.empty())
        return;
    // Gathered over all tracks, so that several replaced clips lead to one notification after the
    // loop.
    bool replaced = false;
    for (const auto& trackId : trackIds)
    {
        auto plain = bridge->getMidiNotesForTrack (trackId);
        if (! plain)
        {
            // A bridge without the plain notes: the whole track from its document.
            loadMidiDataFromEngine (trackId, true);
            // That load posts its own notification through finishLoad, so the flag is not needed
            // for it.
            continue;
        }
        std::set<std::string> loaded;
        for (const auto& clip : plain->clips)
        {
            const std::string id (plain->text (clip.clipId));
            auto notes = midiNotesOf (*plain, clip);
            // The held notes had their ids made unique when they were stored. Without the same
            // step here, stacked notes would differ from them on every refresh and the clip would
            // be replaced each time.
            makeNoteIdsUnique (notes);
            // A clip that was only moved keeps its entry, but its start time must still be
            // updated, because resolveEngineClipId compares against it.
            if (holds (id, notes))
                engineClipStartTimes[id] = clip.startTime;
            else
            {
                putLoadedClip (id, std::move (notes), clip.startTime, clip.sourceDuration);
                replaced = true;
            }
            loaded.insert (id);
        }
        // The set describes one track at a time, so the next track in the loop overwrites it.
        lastLoadedClipIds = std::move (loaded);
        loadedTrackIds.insert (trackId);
    }
    if (replaced)
        scheduler.post (weakSelf.bind ([] (MidiDataManager& m) { m.changed.emit(); }));
}

bool MidiDataManager::holds (const std::string& engineClipId, const std::vector<MidiNote>& uniqueNotes) const
{
    // The length is left out: the views set it to the clip's length on the lane.
    const auto found = clipData->find (engineClipId);
    // The vectors are compared element by element, so the same notes in another order count as a
    // change.
    return found != clipData->end() && found->second->notes.get() == uniqueNotes;
}

void MidiDataManager::putLoadedClip (const std::string& engineClipId, std::vector<MidiNote> notes, double startTime, double sourceDuration)
{
    // A fresh object instead of a write into the old one, so that observers comparing pointers
    // notice the reload.
    auto data = std::make_shared<MidiClipData>();
    // Stacked notes of one pitch, start and velocity share the engine's
    // id; each gets its own, so none is lost and each can be addressed.
    makeNoteIdsUnique (notes);
    data->notes = std::move (notes);
    data->clipLength = sourceDuration;
    putClip (engineClipId, std::move (data));
    engineClipStartTimes[engineClipId] = startTime;
}

void MidiDataManager::finishLoad (const std::string& trackId, std::set<std::string> loaded)
{
    lastLoadedClipIds = std::move (loaded);
    loadedTrackIds.insert (trackId);
    // Posted rather than sent here, so that a caller such as loadMidiDataForClipFromEngine can
    // store the id mapping before observers ask for the clip.
    scheduler.post (weakSelf.bind ([] (MidiDataManager& m) { m.changed.emit(); }));
}

std::optional<std::string> MidiDataManager::resolveEngineClipId (std::optional<double> startTime, std::optional<double> duration) const
{
    // Without a start time there is nothing to compare: a single loaded clip
    // is taken as the one meant. With one, even a single clip must match it,
    // so a different clip of the track is never taken for this one.
    if (! startTime.has_value())
    {
        if (lastLoadedClipIds.size() == 1)
            return *lastLoadedClipIds.begin();
        return std::nullopt;
    }
    // The first match in the set's sorted order wins when several clips fit.
    for (const auto& id : lastLoadedClipIds)
    {
        const auto start = engineClipStartTimes.find (id);
        // The difference must stay under 0.01: a clip loaded at 2.0 matches 2.005 but not 2.02. An
        // id without a recorded start is passed over.
        if (start == engineClipStartTimes.end() || std::abs (start->second - *startTime) >= 0.01)
            continue;
        if (duration.has_value())
            if (const auto entry = clipData->find (id); entry != clipData->end() && std::abs (entry->second->clipLength.get() - *duration) >= 0.01)
                continue;
        return id;
    }
    return std::nullopt;
}

void MidiDataManager::loadMidiDataForClipFromEngine (const std::string& clipId, const std::string& trackId, bool forceReload,
                                                     std::optional<double> clipStartTime, std::optional<double> clipDuration)
{
    loadMidiDataFromEngine (trackId, forceReload);
    // Only an entry under clipId itself counts here. A clip known by another engine id therefore
    // has its track read again, which also refills lastLoadedClipIds with this track's clips for
    // the matching below.
    if (clipData->count (clipId) == 0 && ! forceReload)
        loadMidiDataFromEngine (trackId, true);
    if (clipData->count (clipId) > 0 || lastLoadedClipIds.empty())
        return;

    if (const auto engineId = resolveEngineClipId (clipStartTime, clipDuration))
    {
        uiToEngine[clipId] = *engineId;
        log ("Resolved UI clipId " + utf8 (clipId) + " → engine clipId " + utf8 (*engineId));
        return;
    }
    juce::StringArray ids;
    for (const auto& id : lastLoadedClipIds)
        ids.add ("\"" + utf8 (id) + "\"");
    log ("Warning - clip " + utf8 (clipId) + " not found after loading track " + utf8 (trackId) + ". Loaded engine clipIds: ["
         + ids.joinIntoString (", ") + "]");
}

std::vector<MidiNote> MidiDataManager::loadLiveMidiNotes (const std::string& trackId, double recordingStartTime)
{
    auto bridge = reachEngine();
    if (bridge == nullptr)
    {
        log ("No engine available to load live MIDI notes");
        return {};
    }
    const auto answer = bridge->getLiveMidiNotes (trackId);
    if (! answer.has_value())
        return {};
    // A poll without new events ends here, before any decoding.
    const auto trimmed = utf8 (*answer).trim();
    if (trimmed.isEmpty() || trimmed == "[]")
        return {};
    const auto events = LiveMidiNote::decodeList (*answer);
    if (! events.ok())
    {
        log ("Failed to decode live MIDI notes: " + utf8 (events.error().message()));
        log ("Raw JSON response: " + forLog (*answer));
        return {};
    }

    std::vector<MidiNote> result;
    // A note that starts and ends within one call is already listed with its provisional length
    // and is overwritten. One that started in an earlier call is appended under its old id, by
    // which addLiveMidiNotesToClip finds it in the clip.
    const auto placeInResult = [&result] (const MidiNote& note) {
        for (auto& existing : result)
        {
            if (existing.id == note.id)
            {
                existing = note;
                return;
            }
        }
        result.push_back (note);
    };

    for (const auto& event : events.value())
    {
        // Pitch and channel together identify a sounding note, so the same pitch on two channels
        // can sound and end independently.
        const auto key = std::to_string (event.pitch) + "_" + std::to_string (event.channel);
        if (event.isNoteOn && event.velocity >= 1)
        {
            const auto id = std::to_string (event.pitch) + "_" + shortestText (event.startTime) + "_" + std::to_string (event.velocity);
            // The length 0.1 stands until the release is read. With the recording starting at 10,
            // an event at 12.5 is placed at 2.5; one from before the recording is placed at 0.
            MidiNote note (id, event.pitch, std::max (0.0, event.startTime - recordingStartTime), 0.1, std::min<std::int64_t> (event.velocity, 127),
                           event.isOnGrid.value_or (false), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt);
            // Kept beyond this call, since the release may arrive in a later one. The unshifted
            // start time is stored for measuring the length.
            activeNotes.insert_or_assign (key, ActiveNote { note, event.startTime });
            result.push_back (std::move (note));
        }
        else if (event.isNoteOn && event.velocity < 0)
        {
            // A negative velocity neither starts nor ends a note. Velocity 0 goes on to the next
            // branch and ends one, as is usual in MIDI.
            continue;
        }
        else if (const auto active = activeNotes.find (key); active != activeNotes.end())
        {
            auto note = active->second.note;
            // Both times are the engine's own, so the length is right even where the start was
            // clamped to 0: from 12.5 to 13.25 gives 0.75. A release without a sounding note is
            // ignored.
            note.duration = std::max (0.01, event.startTime - active->second.startTime);
            activeNotes.erase (active);
            placeInResult (note);
        }
    }
    return result;
}

void MidiDataManager::addLiveMidiNotesToClip (const std::string& clipId, const std::vector<MidiNote>& notes)
{
    if (notes.empty())
        return;
    auto data = getMidiDataForClip (clipId);
    // Merged in a working copy, so the clip's own list is written once, and only if something
    // differs.
    auto held = data->notes.get();
    bool changedAny = false;
    for (const auto& note : notes)
    {
        const auto found = std::find_if (held.begin(), held.end(), [&] (const MidiNote& n) { return n.id == note.id; });
        if (found == held.end())
        {
            held.push_back (note);
            changedAny = true;
        }
        else if (found->duration != note.duration)
        {
            *found = note;
            changedAny = true;
        }
    }
    // The same notes handed in twice leave the clip untouched and cause no redraw.
    if (! changedAny)
        return;
    data->notes = std::move (held);
    scheduler.post (weakSelf.bind ([clipId] (MidiDataManager& m) { m.replaceWithCopy (clipId); }));
}

void MidiDataManager::clearActiveNotes()
{
    // Releases of notes begun before this find no entry and yield nothing.
    activeNotes.clear();
}

void MidiDataManager::clearDataForTrack (const std::string& trackId)
{
    // The clips themselves stay in the table, so views keep showing them until the next load
    // replaces them.
    loadedTrackIds.erase (trackId);
}

} // namespace korimbale
