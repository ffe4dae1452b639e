#include "EditViewModel.h"

#include "../Services/AudioImport.h"
#include "../Services/SessionDirectoryManager.h"
#include "../Utils/Log.h"
#include "../Models/TimelineParser.h"
#include "../Layout/Editor/DropFileRules.h"

#include <cmath>
#include <set>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");

std::set<std::int64_t> engineTrackIds (ZorviEngineBindings& bridge)
{
    std::set<std::int64_t> ids;
    for (const auto& t : TimelineParser::parseTracks (bridge.getTimeline().value_or (std::string())))
        ids.insert (t.engineTrackId);
    return ids;
}

/** Appends a track through the facade and answers the engine id of the
    track that was not there before, read from the engine's own timeline at
    once: the facade publishes its timeline only on a later turn. */
std::optional<std::string> appendTrack (ZorviEngineManager& manager, TrackType type)
{
    auto bridge = manager.getEngineInstance();
    if (bridge == nullptr)
        return std::nullopt;
    const auto before = engineTrackIds (*bridge);
    if (! (type == TrackType::midi ? manager.newMidiTrack() : manager.newAudioTrack()))
        return std::nullopt;
    for (const auto& t : TimelineParser::parseTracks (bridge->getTimeline().value_or (std::string())))
        if (t.type == type && before.count (t.engineTrackId) == 0)
            return std::to_string (t.engineTrackId);
    return std::nullopt;
}
} // namespace

std::optional<juce::File> EditViewModel::importFolder() const
{
    juce::File folder;
    if (const auto& sessionURL = contentPart.sessionURL())
    {
        if (auto made = SessionDirectoryManager::ensureDirectoryExists (*sessionURL, folder); made.failed())
        {
            log ("Error creating session audio directory: " + made.getErrorMessage());
            return std::nullopt;
        }
        return folder;
    }
    folder = SessionDirectoryManager::recordingsDirectory();
    if (auto made = folder.createDirectory(); made.failed())
    {
        log ("Error creating audio directory: " + made.getErrorMessage());
        return std::nullopt;
    }
    return folder;
}

void EditViewModel::recoverMissingGeneratedClips()
{
    auto bridge = engine();
    if (engineManager == nullptr || bridge == nullptr)
        return;
    // What the session holds: clip names and the names of their files, in
    // lower case (a renamed clip still has its file).
    std::set<std::string> present;
    std::set<std::int64_t> laneIds;
    for (const auto& t : tracks.get())
        laneIds.insert (t.id);
    for (const auto& c : clips.get())
        if (laneIds.count (c.trackId) != 0)
        {
            present.insert (juce::String (c.name).toLowerCase().toStdString());
            if (c.filePath)
                present.insert (juce::File (utf8 (*c.filePath)).getFileName().toLowerCase().toStdString());
            if (! c.sourceFileName.empty())
                present.insert (utf8 (c.sourceFileName).toLowerCase().toStdString());
        }
    const auto isPresent = [&present] (const std::string& key) {
        const auto k = utf8 (key).toLowerCase();
        return present.count (k.toStdString()) != 0 || present.count (k.upToLastOccurrenceOf (".", false, false).toStdString()) != 0
               || present.count (juce::File (k).getFileNameWithoutExtension().toStdString()) != 0;
    };

    int recovered = 0;
    for (const auto& [key, record] : generatedClipMetadata.get())
    {
        if (isPresent (key) || (record.audioFileName && isPresent (*record.audioFileName)))
            continue;
        if (! record.audioDirectory || ! record.audioFileName)
            continue;
        const auto file = juce::File (utf8 (*record.audioDirectory)).getChildFile (utf8 (*record.audioFileName));
        if (! file.existsAsFile())
        {
            log ("Recovery skipped for " + utf8 (key) + juce::String::fromUTF8 (" \xe2\x80\x94 file not found at ") + file.getFullPathName());
            continue;
        }
        const auto at = std::max (0.0, record.insertStartTime.value_or (0.0));
        std::optional<std::string> target;
        for (const auto& t : tracks.get())
            if (record.insertedOnTrackId && std::to_string (t.engineTrackId) == *record.insertedOnTrackId)
                target = std::to_string (t.engineTrackId);
        if (! target)
        {
            const auto stem = juce::File (utf8 (key)).getFileNameWithoutExtension().toLowerCase();
            for (const auto& t : tracks.get())
                if (! target && utf8 (t.name).toLowerCase() == stem)
                    target = std::to_string (t.engineTrackId);
        }
        const bool onNewTrack = ! target;
        if (onNewTrack)
            target = appendTrack (*engineManager, TrackType::audio);
        if (! target)
        {
            log ("Failed to recover clip '" + utf8 (key) + "' on new track");
            continue;
        }
        if (bridge->loadAudioToTrack (*target, *record.audioFileName, *record.audioDirectory, at))
        {
            ++recovered;
            log (onNewTrack ? "Recovered missing clip '" + utf8 (key) + "' on new track"
                            : "Recovered missing clip '" + utf8 (key) + "' onto track " + utf8 (*target));
            continue;
        }
        log ("Failed to recover clip '" + utf8 (key) + "' onto track " + utf8 (*target));
        if (onNewTrack)
            (void) bridge->deleteTrack (*target); // no empty track stays
    }
    if (recovered > 0)
    {
        log ("Recovered " + juce::String (recovered) + " missing generated clip(s)");
        refreshTimeline();
    }
}

bool EditViewModel::loadAudioFilesToNewTracks (const std::vector<juce::File>& audioFiles, float startTime)
{
    if (engineManager == nullptr || engine() == nullptr)
    {
        log ("Cannot load audio files - no engine");
        return false;
    }
    const auto into = importFolder();
    if (! into)
        return false;
    const auto folder = *into;

    juce::Array<juce::File> chosen;
    for (const auto& f : audioFiles)
        chosen.add (f);
    const auto copied = AudioImport::copyIntoFolder (chosen, folder);
    if (copied.names.empty())
    {
        log ("No audio file could be copied into the session");
        return false;
    }

    const auto start = std::max (0.0f, startTime);
    int placed = 0;
    for (std::size_t i = 0; i < copied.names.size(); ++i)
    {
        const auto& name = copied.names[i];
        // Nothing half-applied: a file that does not become a clip takes its
        // new track and its new copy away again.
        const auto undoCopy = [&] {
            if (copied.madeNow[i])
                folder.getChildFile (juce::String::fromUTF8 (name.c_str())).deleteFile();
        };
        const auto id = appendTrack (*engineManager, TrackType::audio);
        auto bridge = engine();
        if (! id || bridge == nullptr)
        {
            log ("Failed to create an audio track for " + utf8 (name));
            undoCopy();
            continue;
        }
        if (! bridge->loadAudioToTrack (*id, name, folder.getFullPathName().toStdString(), start))
        {
            log ("Failed to load " + utf8 (name) + " onto track " + utf8 (*id) + "; the track and the copy are removed");
            if (! bridge->deleteTrack (*id))
                log ("Could not remove the empty track " + utf8 (*id));
            undoCopy();
            continue;
        }
        bridge->setTrackName (*id, copied.sources[(int) i].getFileNameWithoutExtension().toStdString());
        ++placed;
    }
    engineManager->refreshTimeline();
    return placed > 0;
}

bool EditViewModel::loadMidiNotesToNewTrack (const std::vector<MidiNote>& notes, double startTime, std::optional<double> clipLength)
{
    if (engineManager == nullptr)
    {
        log ("Cannot load MIDI notes - no engine manager");
        return false;
    }
    const auto id = appendTrack (*engineManager, TrackType::midi);
    if (! id)
    {
        log ("Failed to create a MIDI track for the notes");
        return false;
    }
    if (clipLength && *clipLength <= 0.0)
        clipLength.reset();
    if (! engineManager->addMidiClipToTrack (*id, std::max (0.0, startTime), DropFileRules::notesDocument (notes), clipLength))
    {
        // No empty MIDI track is left behind.
        log ("Failed to load MIDI clip to track " + utf8 (*id) + "; the new track is removed");
        if (auto bridge = engine(); bridge == nullptr || ! bridge->deleteTrack (*id))
            log ("Could not remove the empty track " + utf8 (*id));
        engineManager->refreshTimeline();
        return false;
    }
    return true;
}

std::optional<double> EditViewModel::placeAudioFileOnTrack (std::int64_t engineTrackId, const juce::File& file, double startTime)
{
    auto bridge = engine();
    if (engineManager == nullptr || bridge == nullptr)
    {
        log ("Cannot load an audio file onto a track - no engine");
        return std::nullopt;
    }
    const auto into = importFolder();
    if (! into)
        return std::nullopt;
    juce::Array<juce::File> chosen;
    chosen.add (file);
    const auto copied = AudioImport::copyIntoFolder (chosen, *into);
    if (copied.names.empty())
    {
        log ("The dropped audio file could not be copied into the session: " + file.getFullPathName());
        return std::nullopt;
    }
    const auto id = std::to_string (engineTrackId);
    const auto at = std::max (0.0, startTime);
    const auto& name = copied.names.front();
    if (! bridge->loadAudioToTrack (id, name, into->getFullPathName().toStdString(), at))
    {
        log ("Failed to load " + utf8 (name) + " onto track " + utf8 (id));
        return std::nullopt;
    }
    // Where the clip ends, as the engine's own timeline holds it now (the
    // facade publishes it only on a later turn).
    const auto timelineText = bridge->getTimeline().value_or (std::string());
    std::optional<std::int64_t> lane;
    for (const auto& t : TimelineParser::parseTracks (timelineText))
        if (t.engineTrackId == engineTrackId)
            lane = t.id;
    double end = at;
    if (lane)
        for (const auto& c : TimelineParser::parseClips (timelineText))
            if (c.trackId == *lane && std::abs ((double) c.startTime - at) < 1.0e-3)
                end = std::max (end, (double) c.endTime);
    return end;
}

bool EditViewModel::placeMidiNotesOnTrack (std::int64_t engineTrackId, const std::vector<MidiNote>& notes, double startTime,
                                           std::optional<double> clipLength)
{
    if (engineManager == nullptr)
    {
        log ("Cannot load MIDI notes onto a track - no engine manager");
        return false;
    }
    if (clipLength && *clipLength <= 0.0)
        clipLength.reset();
    const auto id = std::to_string (engineTrackId);
    if (! engineManager->addMidiClipToTrack (id, std::max (0.0, startTime), DropFileRules::notesDocument (notes), clipLength))
    {
        log ("Failed to load MIDI clip to track " + utf8 (id));
        return false;
    }
    return true;
}

bool EditViewModel::addNewTrack (TrackType type)
{
    if (engineManager == nullptr)
    {
        log ("Cannot add a track - no engine manager");
        return false;
    }
    switch (type)
    {
        case TrackType::midi:
            return engineManager->newMidiTrack();
        case TrackType::aux:
            return engineManager->newAuxBus();
        case TrackType::audio:
            return engineManager->newAudioTrack();
        case TrackType::stem:
        case TrackType::master:
            break;
    }
    return false;
}

bool EditViewModel::loadMidiClipToTrack (const std::vector<MidiNote>& notes, std::int64_t trackIndex, double insertTime,
                                         std::optional<double> clipLength)
{
    log ("Loading MIDI clip with " + juce::String ((int) notes.size()) + " notes to track " + juce::String (trackIndex));
    const auto* track = trackAt (trackIndex);
    if (track == nullptr)
    {
        log ("Track index " + juce::String (trackIndex) + " out of range");
        return false;
    }
    if (track->type != TrackType::midi)
    {
        log ("Track " + juce::String (trackIndex) + " is not a MIDI track (type: " + utf8 (toText (track->type)) + ")");
        return false;
    }
    if (engineManager == nullptr)
    {
        log ("Engine manager not available");
        return false;
    }
    if (clipLength && ! (*clipLength > 0.0))
        clipLength.reset();
    const auto id = std::to_string (track->engineTrackId);
    if (! engineManager->addMidiClipToTrack (id, std::max (0.0, insertTime), DropFileRules::notesDocument (notes), clipLength))
    {
        log ("Failed to load MIDI clip to track " + juce::String (trackIndex));
        return false;
    }
    log ("Successfully loaded MIDI clip to track " + juce::String (trackIndex));
    return true;
}

} // namespace korimbale
