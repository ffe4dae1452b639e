// Recording audio and MIDI on the armed track: the start, the stop, the
// recordings folder, the input, and the live waveform from the take's peaks.
#include "EditViewModel.h"

#include "../Services/SessionDirectoryManager.h"
#include "../Utils/Log.h"
#include "../Utils/Uuid.h"

#include <algorithm>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");

/** How often the live waveform asks the engine for the take's new peaks. */
constexpr double peakPollSeconds = 0.1;
} // namespace

// The first array entry that is an object with deviceType "wave" and a text name wins. Given a
// "midi" entry named Keys followed by a "wave" entry named Mic, the result is Mic. Text that does
// not parse, or is not an array, gives the same empty result as a list without a match.
std::optional<std::string> EditViewModel::findWaveInputDevice (const std::string& inputsJson)
{
    const auto list = json::parse (inputsJson);
    if (list && list->is_array())
        for (const auto& entry : *list)
            if (entry.is_object() && entry.value ("deviceType", json::Json()) == "wave" && entry.contains ("name") && entry["name"].is_string())
            {
                const auto name = entry["name"].get<std::string>();
                log ("Found wave input device: " + juce::String (name));
                return name;
            }
    log ("No wave input device found in JSON");
    return std::nullopt;
}

// Being able to create the folder does not prove that files can be written in it, so a small file
// is really written and deleted. The folder is returned only when every one of these steps
// succeeds.
std::optional<juce::File> EditViewModel::ensureRecordingDirectoryReady() const
{
    // The session's own "Recordings" beside its "Audio"; the root's while the session has no file.
    const auto& sessionURL = contentPart.sessionURL();
    const auto folder = sessionURL ? SessionDirectoryManager::sessionFolder (*sessionURL).getChildFile ("Recordings")
                                   : SessionDirectoryManager::recordingsDirectory();
    juce::String error;
    // JUCE reports success for a folder that already exists, so this serves the first take and
    // later ones alike.
    if (auto made = folder.createDirectory(); made.failed())
        error = made.getErrorMessage();
    else
    {
        log ("Created/verified Audio directory at: " + folder.getFullPathName());
        // The fresh UUID keeps the probe from hitting an existing file, which would be overwritten
        // and then deleted.
        const auto probe = folder.getChildFile (".write_test_" + juce::String (newUuidText()));
        if (! probe.replaceWithText ("test"))
            error = "cannot write " + probe.getFullPathName();
        else if (! probe.deleteFile())
            error = "cannot delete " + probe.getFullPathName();
    }
    if (error.isEmpty())
    {
        log ("Verified write permissions for Audio directory");
        return folder;
    }
    // What follows only adds detail to the log. Whatever it finds, the caller gets an empty result
    // and refuses to record.
    log ("Error setting up Audio directory for recording: " + error);
    if (folder.exists())
        log ("Current directory permissions: " + juce::String (folder.hasWriteAccess() ? "writable" : "read-only"));
    else
        log ("Could not read directory attributes: " + folder.getFullPathName() + " does not exist");
    return std::nullopt;
}

// The flag is flipped first and then read as the wanted state: true means start, false means stop.
// Every path that fails to start must set it back to false before returning, or the next toggle
// would be taken as a stop.
void EditViewModel::toggleRecording()
{
    isRecording = ! isRecording.get();
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("No engine available for recording");
        isRecording = false;
        return;
    }
    if (! isRecording.get())
    {
        stopRecording (*bridge);
        return;
    }

    // The first armed audio or MIDI track, in the order of the lanes.
    const Track* armed = nullptr;
    for (const auto& t : tracks.get())
        if ((t.type == TrackType::audio || t.type == TrackType::midi) && bridge->isArmed (std::to_string (t.engineTrackId)))
        {
            armed = &t;
            break;
        }
    if (armed == nullptr)
    {
        log ("No armed track found for recording");
        isRecording = false;
        return;
    }
    // Copied out of the list, so the engine calls and state changes below do not rely on a pointer
    // into tracks staying valid.
    const auto track = *armed;
    const auto id = std::to_string (track.engineTrackId);
    // Noted before the engine starts. The placeholder clip is put at this time, stopRecording
    // measures the duration from it, and addMidiNoteDuringRecording measures note positions from
    // it.
    recordingStartTime = transportPart.currentTime();
    if (track.type == TrackType::midi)
    {
        if (! bridge->startMidiRecording (id))
        {
            log ("Failed to start MIDI recording for track " + juce::String (id));
            isRecording = false;
            return;
        }
        // The third field says whether the take is audio. stopRecording uses it to choose how to
        // stop, and pollRecordingPeaks ends at once when it is false, which is why no poll is
        // scheduled on this path.
        recordingPart.start ({ track.id, id, false }, 1);
        isPlaying = true;
        services.analytics.track ("recording_started", { { "start_position_seconds", (double) recordingStartTime.get() }, { "track_type", "midi" }, { "track_index", track.id } });
        // A take goes into a new clip at the playhead, never into a clip already there.
        createRecordingClip (track.id, recordingStartTime.get());
        return;
    }

    // Checked before the input is set or the engine started, so a refusal has nothing to undo
    // except the flag.
    const auto folder = ensureRecordingDirectoryReady();
    if (! folder)
    {
        log ("Recording refused: the recordings folder cannot be written");
        isRecording = false;
        return;
    }
    // An input the track already has is left alone. Otherwise the first wave device on offer is
    // set. Finding none only logs a warning, and the start is still attempted, leaving the engine
    // to decide.
    const auto current = bridge->getInputForTrack (id);
    const auto currentDoc = current ? json::parse (*current) : std::nullopt;
    const bool hasWaveInput = currentDoc && currentDoc->is_object() && currentDoc->contains ("waveInput") && (*currentDoc)["waveInput"].is_object();
    if (hasWaveInput)
        log ("Track " + juce::String (id) + " already has input set: " + juce::String (*current));
    else if (const auto available = bridge->getAvailableInputsForTrack (id); ! available || available->empty())
        log ("Warning - No available inputs found for track " + juce::String (id));
    else if (const auto name = findWaveInputDevice (*available))
    {
        log ("Setting input device '" + juce::String (*name) + "' for track " + juce::String (id) + " before recording");
        bridge->setInputForTrack (id, *name);
    }
    else
        log ("Warning - No wave input device found for track " + juce::String (id));

    if (! bridge->startRecordingInFolder (folder->getFullPathName().toStdString()))
    {
        log ("Failed to start audio recording for track " + juce::String (id) + " in " + folder->getFullPathName());
        isRecording = false;
        return;
    }
    log ("Started audio recording for track " + juce::String (id));

    // The preview has as many channels as the input itself records.
    std::int64_t channels = track.channelCount;
    // Asked again rather than taken from the earlier answer, because the input may have been set
    // since. Two or more channels count as 2 and anything lower as 1, so 8 gives 2 and 0 gives 1.
    // If the answer holds no whole number, the track's own channel count stands.
    if (const auto input = bridge->getInputForTrack (id))
        if (const auto doc = json::parse (*input); doc && doc->is_object() && doc->contains ("waveInput"))
            if (const auto& wave = (*doc)["waveInput"]; wave.is_object() && wave.contains ("channels") && wave["channels"].is_number_integer())
                channels = wave["channels"].get<std::int64_t>() >= 2 ? 2 : 1;
    log ("Recording channel count: " + juce::String (channels));
    recordingPart.start ({ track.id, id, true }, channels);
    isPlaying = true;
    services.analytics.track ("recording_started", { { "start_position_seconds", (double) recordingStartTime.get() }, { "track_type", "audio" }, { "track_index", track.id } });
    createRecordingClip (track.id, recordingStartTime.get());
    // This comes last because the poll stops for good if it finds isRecording off or no audio
    // target, and both are in place by now.
    scheduleRecordingPeakPoll();
}

// toggleRecording has already switched isRecording off, which also ends the peak poll at its next
// turn. The order matters: the engine stops first, then its takes are read, then the placeholder
// goes, and only then is the recording state finished and a refresh scheduled.
void EditViewModel::stopRecording (ZorviEngineBindings& bridge)
{
    // Held by value, since id below refers into it and is still used after other parts of the
    // state have changed.
    const auto target = recordingPart.target();
    isPlaying = false;
    if (! target)
    {
        // Nothing of ours runs: the engine is told to stop all the same.
        log ("No recording to stop");
        bridge.stop();
        return;
    }
    const auto& id = target->engineTrackId;
    // Read before the engine is told to stop, so it measures up to the moment of the request. A
    // start at 4.0 and a playhead at 10.5 give 6.5 seconds.
    const auto duration = (double) (transportPart.currentTime() - recordingStartTime.get());
    if (target->isAudio)
    {
        bridge.stop();
        log ("Stopped audio recording for track " + juce::String (id));
    }
    else if (! bridge.stopMidiRecording (id))
    {
        log ("Failed to stop MIDI recording for track " + juce::String (id));
        // The transport must not go on recording while the lanes show none.
        bridge.stop();
        // The failed stop ends here, without reading takes or reporting the recording as stopped
        // to analytics. The placeholder and the recording state are still cleared, and the refresh
        // shows what the engine really holds.
        removeRecordingPlaceholder();
        recordingPart.finish();
        services.scheduler.postAfter (0.1, weakSelf.bind ([] (EditViewModel& vm) { vm.refreshTimeline(); }));
        return;
    }

    // The takes the engine made, read back.
    std::int64_t made = 0;
    if (const auto answer = bridge.getLastRecordingTakes())
        if (const auto takes = json::parse (*answer); takes && takes->is_array())
            for (const auto& take : *takes)
            {
                // Missing fields read as empty text or zero. A take counts only if it names a
                // clip, so three takes of which two have a clip_id report clips_created as 2. One
                // without a clip is logged only if it states a problem.
                if (! take.is_object())
                    continue;
                const auto clip = take.value ("clip_id", std::string());
                const auto problem = take.value ("problem", std::string());
                if (! clip.empty())
                    ++made;
                else if (! problem.empty())
                    log ("A take on track " + juce::String (take.value ("track_id", std::string())) + " left no clip: " + juce::String (problem));
                if (const auto dropped = take.value ("dropped_seconds", 0.0); dropped > 0.0)
                    log ("The take in " + juce::String (take.value ("file", std::string())) + " lost " + juce::String (dropped, 3)
                         + " s to a full buffer (written as silence)");
            }
    services.analytics.track ("recording_stopped", { { "duration_seconds", duration }, { "track_type", target->isAudio ? "audio" : "midi" }, { "track_index", target->trackId }, { "clips_created", made } });

    // The placeholder leaves at once, while the refresh runs 0.1 seconds later, so for that moment
    // the lane shows neither it nor a newly read clip.
    removeRecordingPlaceholder();
    if (! target->isAudio)
    {
        services.midiData.clearActiveNotes();
        services.midiData.loadMidiDataFromEngine (id, true);
    }
    recordingPart.finish();
    services.scheduler.postAfter (0.1, weakSelf.bind ([] (EditViewModel& vm) { vm.refreshTimeline(); }));
}

// Works from the id in recordingPart, so it has to be called before finish. Without an id nothing
// happens, and if the clip was never added to the list there is simply no match. The stored id
// itself is not cleared here.
void EditViewModel::removeRecordingPlaceholder()
{
    if (const auto& placeholder = recordingPart.recordingClipId())
    {
        const auto gone = *placeholder;
        clips.modify ([&] (auto& list) { std::erase_if (list, [&] (const AudioClip& c) { return c.id == gone; }); });
    }
}

// An empty list can mean no engine, no answer, unreadable JSON, an unexpected shape or truly no
// devices. Only some of these are told apart, and only in the log.
std::vector<std::string> EditViewModel::getAvailableMidiInputDevices() const
{
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("No engine available for MIDI device list");
        return {};
    }
    const auto answer = bridge->getAvailableMidiInputDevices();
    if (! answer)
    {
        log ("Failed to parse MIDI devices JSON");
        return {};
    }
    const auto doc = json::parse (*answer);
    if (! doc)
    {
        log ("Failed to decode MIDI devices");
        return {};
    }
    // A list of names, an object holding one under "devices", or the
    // engine's own list of device objects, each with its "name".
    const auto& list = doc->is_object() && doc->contains ("devices") ? (*doc)["devices"] : *doc;
    std::vector<std::string> names;
    if (! list.is_array())
        return names;
    for (const auto& entry : list)
    {
        // Names and objects may be mixed in one list. Order and duplicates are kept as the engine
        // gave them.
        if (entry.is_string())
            names.push_back (entry.get<std::string>());
        else if (entry.is_object() && entry.contains ("name") && entry["name"].is_string())
            names.push_back (entry["name"].get<std::string>());
        else
            return {}; // a list of something else names no device
    }
    return names;
}

// Nothing is remembered here about which devices are on. False covers both a missing engine and a
// device the engine would not switch.
bool EditViewModel::enableMidiInputDevice (const std::string& name, bool enabled)
{
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("No engine available for MIDI device control");
        return false;
    }
    const bool ok = bridge->enableMidiInputDevice (name, enabled);
    log (juce::String (enabled ? "Enabled" : "Disabled") + " MIDI input device: " + juce::String (name) + " - " + (ok ? "Success" : "Failed"));
    return ok;
}

// This is a single delayed call, not a repeating timer. Each poll schedules the next when its own
// work is done, so slow answers space the polls out instead of piling them up.
void EditViewModel::scheduleRecordingPeakPoll()
{
    services.scheduler.postAfter (peakPollSeconds, weakSelf.bind ([] (EditViewModel& vm) { vm.pollRecordingPeaks(); }));
}

// Returning early without scheduling again is what ends the chain, so stopping a recording needs
// no timer to cancel.
void EditViewModel::pollRecordingPeaks()
{
    const auto& target = recordingPart.target();
    if (! isRecording.get() || ! target || ! target->isAudio)
        return;
    // The index from recordingPart tells the engine where to go on from, so peaks already taken in
    // are not requested again.
    if (auto bridge = engine())
        if (const auto answer = bridge->getRecordingPeaks (target->engineTrackId, (int) recordingPart.nextPeakIndex()))
            if (const auto doc = json::parse (*answer); doc && doc->is_object() && doc->contains ("peaks") && (*doc)["peaks"].is_array())
            {
                std::vector<std::vector<float>> peaks;
                // A channel that is not an array still adds an empty row, which keeps the later
                // channels in their places. Values that are not numbers are dropped and the others
                // held to 0 to 1, so 1.3 becomes 1.0 and -0.2 becomes 0.0.
                for (const auto& channel : (*doc)["peaks"])
                {
                    std::vector<float> values;
                    if (channel.is_array())
                        for (const auto& v : channel)
                            if (v.is_number())
                                values.push_back (std::clamp (v.get<float>(), 0.0f, 1.0f));
                    peaks.push_back (std::move (values));
                }
                // Left empty when the answer gives no numeric rate, so appendPeaks can tell a
                // missing rate from a real one.
                std::optional<double> peaksPerSecond;
                if (const auto pps = doc->find ("peaks_per_second"); pps != doc->end() && pps->is_number())
                    peaksPerSecond = pps->get<double>();
                // Only whole answers: a channel shorter than the first is cut to it.
                recordingPart.appendPeaks (peaks, peaksPerSecond);
            }
    // Stands outside the checks above, so a missing or unreadable answer costs one round and does
    // not end the live waveform.
    scheduleRecordingPeakPoll();
}

} // namespace korimbale
