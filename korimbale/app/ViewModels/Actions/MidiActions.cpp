/*
 * Turns the notes of a request into one MIDI clip in two phases. While the request's actions run,
 * the create step checks the notes and stores them in run.notes, replacing what an earlier create
 * step left there. Afterwards placeNotes picks a track and a time, sees to the instrument, loads
 * the clip and waits until it shows in the clip list. That second phase needs run.notes to be set,
 * because place reads it without a test. The preferred preset and the last description live in the
 * object and pass from the create step to the instrument step.
 */
#include "MidiActions.h"

#include "../../Utils/NumberText.h"
#include "TransportActions.h"

#include <algorithm>
#include <cmath>

namespace korimbale::actions
{
namespace
{
// Compared with the list size before a note is read: 10000 notes pass, 10001 are refused as a
// whole.
constexpr std::size_t maximumNotes = 10000;
// Bounds a note's start, a note's duration and the clip length, each on its own and not their sum.
constexpr double maximumClipSeconds = 3600.0;

// A missing key, a value that is no number (such as the text "60") and a holder that is no object
// all come back empty, so callers need one test.
std::optional<double> number (const json::Json& o, const char* key)
{
    if (! o.is_object() || ! o.contains (key) || ! o[key].is_number())
        return std::nullopt;
    return o[key].get<double>();
}

// Takes 60 and 60.0 alike but refuses 60.5. The bound of 1.0e15 lies below 2^53, up to which a
// double holds each whole number exactly, so the cast neither rounds nor overflows.
std::optional<std::int64_t> whole (const json::Json& o, const char* key)
{
    const auto v = number (o, key);
    if (! v || ! std::isfinite (*v) || *v != std::trunc (*v) || std::abs (*v) > 1.0e15)
        return std::nullopt;
    return (std::int64_t) *v;
}

/** The notes of a "create_midi" action, each checked before the engine sees
    it; the first bad one is named. */
struct CheckedNotes
{
    // After a refusal this still holds the notes that passed before the bad one, so read it only
    // when refusal is empty.
    std::vector<MidiNote> notes;
    std::optional<std::string> refusal;
};

CheckedNotes checkNotes (const json::Json& list)
{
    CheckedNotes out;
    if (list.size() > maximumNotes)
    {
        out.refusal = "Refused the notes: " + std::to_string (list.size()) + " notes, at most " + std::to_string (maximumNotes) + " are taken";
        return out;
    }
    // Counts from 1, so the first entry of the list is "note 1" in a refusal.
    std::size_t n = 0;
    for (const auto& note : list)
    {
        ++n;
        const auto where = "note " + std::to_string (n);
        if (! note.is_object())
        {
            out.refusal = "Refused the notes: " + where + " is not an object";
            return out;
        }
        const auto pitch = whole (note, "pitch");
        const auto velocity = whole (note, "velocity");
        const auto start = number (note, "startTime");
        // Only an absent duration becomes 0.5 s. One that is present but not a number comes back
        // empty from number() and is refused below.
        const auto duration = note.contains ("duration") ? number (note, "duration") : std::optional<double> (0.5);
        // Each value is tested for presence before it is dereferenced, and the first failing test
        // names the fault. The isfinite tests matter because NaN is neither below nor above a
        // bound and would pass the range checks. Velocity starts at 1: in MIDI a note-on of
        // velocity 0 means note-off.
        if (! pitch || *pitch < 0 || *pitch > 127)
            out.refusal = "Refused the notes: " + where + " has no pitch from 0 to 127";
        else if (! velocity || *velocity < 1 || *velocity > 127)
            out.refusal = "Refused the notes: " + where + " has no velocity from 1 to 127";
        else if (! start || ! std::isfinite (*start) || *start < 0.0 || *start > maximumClipSeconds)
            out.refusal = "Refused the notes: " + where + " has no start time from 0 to 3600 seconds";
        else if (! duration || ! std::isfinite (*duration) || *duration <= 0.0 || *duration > maximumClipSeconds)
            out.refusal = "Refused the notes: " + where + " has no duration above 0 and up to 3600 seconds";
        if (out.refusal)
            return out;
        out.notes.emplace_back (*pitch, *start, *duration, *velocity);
    }
    return out;
}
} // namespace

void MidiActions::setPendingMetadata (std::optional<GeneratedClipMetadata> metadata, std::optional<std::string> excludeClipId)
{
    pendingMetadata = std::move (metadata);
    pendingExcludeClipId = std::move (excludeClipId);
}

// The excluded clip id goes out only together with metadata; set without it, the id is dropped
// here.
std::optional<PendingMidiRecord> MidiActions::takePendingMetadata()
{
    std::optional<PendingMidiRecord> taken;
    if (pendingMetadata)
        taken = PendingMidiRecord { std::move (*pendingMetadata), std::move (pendingExcludeClipId) };
    // Needed even after the moves: a moved-from optional still counts as holding a value, so
    // without this the next call would hand out an emptied record.
    clearPendingMetadata();
    return taken;
}

void MidiActions::clearPendingMetadata()
{
    pendingMetadata.reset();
    pendingExcludeClipId.reset();
}

// Checks everything before it stores anything, so a refused action leaves the notes, description
// and preset of an earlier one in place. Success here means that the notes were accepted, not that
// a clip exists.
Task<ActionResult> MidiActions::perform (CreateMidi params, ActionRun& run)
{
    if (! params.notes || ! params.notes->is_array() || params.notes->empty())
        co_return run.failed ("No MIDI notes data received from AI provider");
    const auto checked = checkNotes (*params.notes);
    if (checked.refusal)
        co_return run.failed (*checked.refusal);
    if (params.clipLength && (! std::isfinite (*params.clipLength) || *params.clipLength <= 0.0 || *params.clipLength > maximumClipSeconds))
        co_return run.failed ("Refused the notes: clipLength must be above 0 and at most 3600 seconds");
    log (juce::String::fromUTF8 ("🎵 MIDI notes received (") + juce::String ((int) checked.notes.size()) + " notes)");
    // Only the last notes of a request are placed, once, after its other actions.
    run.notes = GeneratedNotes { checked.notes, params.clipLength, params.description };
    // Overwritten even with nothing, so an older description does not linger, while a preset index
    // from an earlier action stays when this one names none.
    currentDescription = params.description;
    if (params.presetIndex)
        preferredPresetIndex = params.presetIndex;
    co_return run.succeeded ("MIDI notes ready: " + std::to_string (checked.notes.size()) + " notes, placed after the other actions",
                             { { "notesCount", (std::int64_t) checked.notes.size() } });
}

Task<ActionResult> MidiActions::perform (RetiredQuery, ActionRun& run)
{
    co_return run.failed ("Soundfont layout lookup is no longer supported. Dravo now uses presets with standard GM MIDI note mapping. Use "
                          + std::string (words::setPluginPreset) + " to select a Dravo preset by index.");
}

Task<ActionResult> MidiActions::perform (SessionRequest, ActionRun& run)
{
    log ("Executing session operation: " + parametersForLog (run.action.parameters));
    co_return run.failed ("Session operations not yet implemented");
}

//==============================================================================
std::optional<MidiActions::Target> MidiActions::targetOf (const ActionRun& run) const
{
    auto* e = run.session.edit();
    if (e == nullptr)
        return std::nullopt;
    const auto tracks = e->tracks.get();
    const double cursor = (double) e->cursorTime.get();
    // The sign is tested before the cast to an unsigned type, where -1 would turn into a huge
    // index.
    const auto midiAt = [&tracks] (std::optional<std::int64_t> i) {
        return i && *i >= 0 && *i < (std::int64_t) tracks.size() && tracks[(std::size_t) *i].type == TrackType::midi;
    };
    // A cursor the request moved is where it means the notes to go, on the
    // track it selected with it; otherwise the selection it began with.
    if (run.cursorMoved)
    {
        // Only the first selected index counts. If it is no MIDI track, or no selection is active,
        // control goes on to run.pluginTrack below.
        const auto& selected = e->selectedTrackIndices.get();
        const auto index = selected.empty() ? std::nullopt : std::optional<std::int64_t> (*selected.begin());
        if (e->hasActiveSelection.get() && midiAt (index))
            return Target { (std::size_t) *index, cursor };
    }
    else if (run.selection.hasSelection && midiAt (run.selection.trackIndex))
    {
        log (juce::String::fromUTF8 ("🎵 Using selection for MIDI placement on track ") + juce::String (*run.selection.trackIndex));
        // Uses the start of the stored selection, not the cursor.
        return Target { (std::size_t) *run.selection.trackIndex, run.selection.start };
    }
    // Last resort: the track noted in run.pluginTrack, with the notes at the cursor.
    if (! run.pluginTrack)
        return std::nullopt;
    const auto found = ActionSession::trackAmong (TrackRef { *run.pluginTrack }, tracks);
    if (! found.track || found.track->type != TrackType::midi)
        return std::nullopt;
    // The later steps work with a list position, so the track found is mapped back to one through
    // its engine id.
    if (const auto at = positionOfEngineId (tracks, found.track->engineTrackId))
        return Target { *at, cursor };
    return std::nullopt;
}

// Returns the instrument step's results first and the placement's last. Without a target there is
// a single failed result and no instrument is added.
Task<std::vector<ActionResult>> MidiActions::placeNotes (ActionRun& run, PluginActions& plugins)
{
    std::vector<ActionResult> results;
    const AIAction placing { AIAction::ActionType::midiOperation, json::Json { { "operation", placementOperation } }, 1.0 };
    run.action = placing;
    const auto target = targetOf (run);
    if (! target)
    {
        log (juce::String::fromUTF8 ("⚠️ Could not find MIDI track for automatic placement"));
        results.push_back (run.failed ("The generated notes were not placed: no MIDI track was selected or named. Select a MIDI "
                                       "track and ask again, or drag the MIDI clip onto a track"));
        co_return results;
    }
    // A copy, so the track's name and ids stay valid while the instrument step is awaited. The
    // edit is known to exist here, since targetOf found a target and nothing has suspended since.
    const auto track = run.session.edit()->tracks.get()[target->index];
    auto ensuring = ensureInstrument (run, plugins, track, target->index);
    auto instrument = co_await ensuring;
    // A failed instrument step is reported but does not stop the placement.
    for (auto& r : instrument)
        results.push_back (std::move (r));
    // Set again because ensureInstrument puts its own actions into run.action.
    run.action = placing;
    // Asked again after the wait, during which the session may have closed; place dereferences the
    // edit at once.
    if (run.session.edit() == nullptr)
    {
        results.push_back (run.failed ("Not run: the session window closed"));
        co_return results;
    }
    auto placingNotes = place (run, track, target->index, target->insertTime);
    results.push_back (co_await placingNotes);
    co_return results;
}

// Gives no result when the request already chose the instrument, one when a Dravo is kept, added
// or refused, and two when a preset is set after adding.
Task<std::vector<ActionResult>> MidiActions::ensureInstrument (ActionRun& run, PluginActions& plugins, const Track& track, std::size_t index)
{
    std::vector<ActionResult> results;
    // An instrument the request itself gave a preset or settings keeps them.
    if (run.instrumentChosen.count (track.engineTrackId) > 0)
        co_return results;

    const auto tracks = run.session.liveTracks (run.context);
    // Identifiers count from 1: index 0 is track "1".
    const auto position = std::to_string (index + 1);
    run.action = AIAction { AIAction::ActionType::pluginOperation,
                            json::Json { { "operation", std::string (words::addPluginWithSettings) }, { "trackIdentifier", position }, { "pluginName", "Dravo" } },
                            1.0 };
    // The instrument already on the track keeps the sound the person gave
    // it: notes alone set no preset on it.
    if (auto engine = run.session.bridge())
    {
        const plugins::PluginTarget target { position, std::to_string (track.engineTrackId), track.name, false, track };
        for (const auto& entry : plugins::chainOf (*engine, target))
        {
            const auto name = plugins::nameOf (entry);
            // Matches the word anywhere in the name in any case, so a longer name that contains it
            // also counts as the instrument.
            if (lower (name).find ("dravo") == std::string::npos)
                continue;
            log (juce::String::fromUTF8 ("🎵 Dravo already plays track ") + utf8 (position) + "; its preset is kept");
            json::Json details { { "pluginName", name }, { "trackIdentifier", position }, { "trackId", target.engineId }, { "skipped", true }, { "reason", "Plugin already exists on track" } };
            if (const auto id = plugins::instanceIdOf (entry))
                details["pluginId"] = *id;
            results.push_back (run.succeeded (name + " already plays track " + numbered (track, tracks) + "; its preset is kept", details));
            co_return results;
        }
    }
    // Named values and tasks: the compiler mishandles a temporary inside a co_await.
    const AddPlugin instrument { true, TrackRef { position }, PluginRef { "Dravo" }, std::nullopt };
    auto adding = plugins.perform (instrument, run);
    auto added = co_await adding;
    // Returns before the preferred preset is taken, so that preset stays stored for a later
    // attempt.
    if (! added.success)
    {
        added.message = "The instrument was not set up on track " + numbered (track, tracks) + ": " + added.message;
        results.push_back (std::move (added));
        co_return results;
    }
    // Copied and cleared, so one request for a preset serves one added instrument. Without it the
    // preset is inferred from the description, that of run.notes before the last one stored.
    auto preset = preferredPresetIndex;
    preferredPresetIndex.reset();
    const auto description = run.notes && run.notes->description ? run.notes->description : currentDescription;
    if (! preset && description)
        if (const auto inferred = plugins.inferBestDravoPresetIndex (*description, run))
            preset = *inferred;
    const auto pluginId = added.details.is_object() && added.details.contains ("pluginId") && added.details["pluginId"].is_string()
                              ? std::optional<std::string> (added.details["pluginId"].get<std::string>())
                              : std::nullopt;
    // A preset can be set only on a plugin with a known id; otherwise the result of adding it
    // stands alone.
    if (preset && pluginId)
    {
        run.action = AIAction { AIAction::ActionType::pluginOperation,
                                json::Json { { "operation", std::string (words::setPluginPreset) }, { "trackIdentifier", position }, { "pluginId", *pluginId }, { "presetIndex", *preset } },
                                1.0 };
        results.push_back (std::move (added));
        const SetPluginPreset choice { TrackRef { position }, PluginRef { *pluginId }, *preset, std::nullopt };
        auto choosing = plugins.perform (choice, run);
        results.push_back (co_await choosing);
        co_return results;
    }
    results.push_back (std::move (added));
    co_return results;
}

Task<ActionResult> MidiActions::place (ActionRun& run, const Track& track, std::size_t index, double insertTime)
{
    auto* e = run.session.edit();
    const auto& notes = run.notes->notes;
    const auto clipLength = run.notes->clipLength;
    const auto tracks = e->tracks.get();
    if (run.midiRecord)
        e->registerPendingGeneratedMidiClip (run.midiRecord->metadata, track.id, insertTime, clipLength, run.midiRecord->excludeClipId);
    // Taken before the load, so that a clip can be recognised as new by an id missing from this
    // list.
    const auto before = e->clips.get();
    const bool loaded = e->loadMidiClipToTrack (notes, (std::int64_t) index, insertTime, clipLength);
    if (loaded)
        if (auto* m = run.session.manager())
            m->refreshTimeline();
    // Holds references to run and before, which outlive the wait in this coroutine's frame. The
    // track is looked up by its engine id on each call, because its place in the list may change
    // meanwhile.
    const std::function<bool()> isNewClip = [&run, &before, engineId = track.engineTrackId, insertTime] {
        auto* now = run.session.edit();
        if (now == nullptr)
            return true;
        const auto& list = now->tracks.get();
        const auto at = positionOfEngineId (list, engineId);
        if (! at)
            return false;
        const auto id = list[*at].id;
        // A match needs the right track, an unknown id and a start less than 0.05 s away: for
        // notes at 8.0 s, a clip at 8.03 s counts and one at 8.05 s does not.
        for (const auto& c : now->clips.get())
            if (c.trackId == id && std::abs ((double) c.startTime - insertTime) < 0.05
                && std::none_of (before.begin(), before.end(), [&c] (const AudioClip& b) { return b.id == c.id; }))
                return true;
        return false;
    };
    // Stays false when the engine refused the clip; the wait is then skipped and the message below
    // names that case.
    bool seen = false;
    if (loaded)
    {
        auto waiting = run.session.waitUntil (isNewClip, 2.0);
        seen = co_await waiting;
    }
    if (! seen)
        co_return run.failed (loaded ? "The engine took the notes but no new clip shows on track " + numbered (track, tracks)
                                     : "The engine refused the MIDI clip on track " + numbered (track, tracks) + ": no notes were placed");
    co_return run.succeeded ("Placed " + std::to_string (notes.size()) + " notes as one MIDI clip on track " + numbered (track, tracks) + " at "
                                 + numberText (insertTime) + " s",
                             { { "trackName", track.name }, { "trackNumber", (std::int64_t) index + 1 }, { "insertTime", insertTime }, { "notesCount", (std::int64_t) notes.size() } });
}

} // namespace korimbale::actions
