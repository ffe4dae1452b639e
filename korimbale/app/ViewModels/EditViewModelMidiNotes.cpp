// The notes of a MIDI clip, added, deleted, changed and quantised through the engine.
#include "EditViewModel.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

namespace
{
// Changes the notes of a clip by checking the values, translating the clip and note ids into the
// engine's, and making one engine call. Local ids go through resolvedEngineClipId and
// normalizeMidiNoteIdForEngine, while analytics events carry the caller's clip id and are sent
// only after the engine has accepted. Of the methods here, only addMidiNote also writes to the
// local note data. Events for existing notes read the pitch from the part of the note id ahead of
// its first underscore.
std::vector<std::string> splitAtUnderscores (const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (auto at = text.find ('_'); at != std::string::npos; at = text.find ('_', from))
    {
        parts.push_back (text.substr (from, at - from));
        from = at + 1;
    }
    // The rest after the last underscore is added even when empty, so the result has at least one
    // part and callers may use front() without a test. "60_a" gives "60" and "a"; an empty text
    // gives one empty part.
    parts.push_back (text.substr (from));
    return parts;
}

// Text that parses to infinity or NaN counts as no number, so what callers cast to an integer is
// at least finite.
std::optional<double> numberIn (const std::string& text)
{
    const auto v = parseDouble (text);
    return v && std::isfinite (*v) ? v : std::nullopt;
}

// Times a clip can hold: finite, not before its start, and not absurdly far.
bool plausibleNoteTimes (double start, double length)
{
    // In seconds, 86400. Start and length are each held below it separately, not their sum; a
    // length of zero is refused, a start of zero is not.
    constexpr double longest = 24.0 * 3600.0;
    return std::isfinite (start) && std::isfinite (length) && start >= 0.0 && length > 0.0 && start < longest && length < longest;
}

} // namespace

bool EditViewModel::addMidiNote (const std::string& clipId, double startTime, double length, std::int64_t pitch)
{
    // Checked before anything is sent, which also makes the later cast of the pitch to int
    // lossless.
    if (! plausibleNoteTimes (startTime, length) || pitch < 0 || pitch > 127)
    {
        logLine ("addMidiNote: refused a note outside the clip's range (start " + juce::String (startTime) + ", length " + juce::String (length)
                 + ", pitch " + juce::String (pitch) + ")");
        return false;
    }
    const auto bridge = engine();
    if (bridge == nullptr)
    {
        logLine ("addMidiNote: No engine available");
        return false;
    }
    const auto engineClipId = services.midiData.resolvedEngineClipId (clipId);
    const bool added = bridge->addMidiNote (engineClipId, startTime, length, (int) pitch);
    logLine (juce::String ("addMidiNote: ") + (added ? "success" : "failed"));
    if (! added)
        return false;
    services.analytics.track ("midi_note_added", { { "clip_id", clipId }, { "pitch", pitch }, { "start_time", startTime }, { "length", length } });
    // Done only after the engine has taken the note, and under the local clip id, not the
    // engine's. The engine call carries no velocity; the local copy is given 80.
    services.midiData.addNoteToClip (clipId, pitch, startTime, length, 80);
    return true;
}

bool EditViewModel::deleteMidiNote (const std::string& clipId, const std::string& noteId)
{
    const auto bridge = engine();
    if (bridge == nullptr)
    {
        logLine ("deleteMidiNote: No engine available");
        return false;
    }
    const auto engineClipId = services.midiData.resolvedEngineClipId (clipId);
    // The engine gets the translated id, while the pitch for the event below is still read from
    // the id as the caller gave it.
    const auto engineNoteId = normalizeMidiNoteIdForEngine (noteId, clipId);
    logLine ("deleteMidiNote: Deleting note " + utf8 (engineNoteId) + " from clip " + utf8 (engineClipId));
    if (! bridge->deleteMidiNote (engineClipId, engineNoteId))
    {
        logLine ("deleteMidiNote: failed");
        return false;
    }
    const auto parts = splitAtUnderscores (noteId);
    const auto pitch = numberIn (parts.front());
    // An id that does not begin with a number is reported as -1, which cannot be mistaken for a
    // real pitch, as 0 could.
    services.analytics.track ("midi_note_deleted", { { "clip_id", clipId }, { "pitch", pitch ? (std::int64_t) *pitch : (std::int64_t) -1 } });
    return true;
}

// Works from the clip's local notes and its start on the timeline, so it has to run while those
// still describe the note being named. For a clip id that is not in the list, the note id is
// returned unchanged.
std::string EditViewModel::normalizeMidiNoteIdForEngine (const std::string& noteId, const std::string& clipId) const
{
    const auto& all = clips.get();
    const auto clip = std::find_if (all.begin(), all.end(), [&] (const AudioClip& c) { return c.id == clipId; });
    if (clip == all.end())
        return noteId;
    const auto data = services.midiData.getMidiDataForClip (clipId);
    return engineNoteIdFor (noteId, data->notes.get(), (double) clip->startTime);
}

bool EditViewModel::editMidiNote (const std::string& clipId, const std::string& noteId, double startTime, double length, std::int64_t pitch,
                                  std::int64_t velocity)
{
    const auto bridge = engine();
    if (bridge == nullptr)
    {
        logLine ("editMidiNote: No engine available");
        return false;
    }
    // Velocity here is on the 0 to 127 scale, unlike the 0 to 1 of triggerNotePreview. One value
    // out of range refuses the whole edit.
    if (! plausibleNoteTimes (startTime, length) || pitch < 0 || pitch > 127 || velocity < 0 || velocity > 127)
    {
        logLine ("editMidiNote: refused values outside a note's range for " + utf8 (noteId));
        return false;
    }
    const auto engineClipId = services.midiData.resolvedEngineClipId (clipId);
    const auto engineNoteId = normalizeMidiNoteIdForEngine (noteId, clipId);
    const bool edited = bridge->editMidiNote (engineClipId, engineNoteId, startTime, length, (int) pitch, (int) velocity);
    logLine (juce::String ("editMidiNote result: ") + (edited ? "success" : "failed") + " for clipId: " + utf8 (engineClipId)
             + ", noteId: " + utf8 (engineNoteId) + ", velocity: " + juce::String (velocity));
    if (! edited)
        return false;
    services.analytics.track ("midi_note_edited", { { "clip_id", clipId }, { "pitch", pitch }, { "property", std::string ("pitch") } });
    return true;
}

// The notes travel as one JSON array of engine ids in a single call. An empty selection returns
// false without reaching the engine, whereas an empty batch in applyMidiNoteEdits counts as
// success.
bool EditViewModel::quantizeNotes (const std::string& clipId, const std::vector<std::string>& noteIds, const std::string& beatDivision,
                                   float proportion, bool quantizeNoteOffs)
{
    const auto bridge = engine();
    if (bridge == nullptr || noteIds.empty())
        return false;
    auto list = json::Json::array();
    for (const auto& id : noteIds)
        list.push_back (normalizeMidiNoteIdForEngine (id, clipId));
    return bridge->quantizeNotes (services.midiData.resolvedEngineClipId (clipId), list.dump(), beatDivision, proportion, quantizeNoteOffs);
}

// Sends deletions, changes and additions as one document in one engine call. All times are checked
// before the document is built, so a single implausible one means that nothing is sent. An empty
// batch succeeds even without an engine.
bool EditViewModel::applyMidiNoteEdits (const std::string& clipId, const NoteEditBatch& batch)
{
    if (batch.empty())
        return true;
    const auto bridge = engine();
    if (bridge == nullptr)
    {
        logLine ("applyMidiNoteEdits: No engine available");
        return false;
    }
    // A field left out is replaced by a value that passes, 0 for the start and 1 for the length,
    // so only what was given is judged: a change with just a length of 0 is tested as start 0,
    // length 0 and refused.
    for (const auto& c : batch.changes)
        if ((c.startTime || c.length) && ! plausibleNoteTimes (c.startTime.value_or (0.0), c.length.value_or (1.0)))
            return false;
    for (const auto& a : batch.additions)
        if (! plausibleNoteTimes (a.startTime, a.length))
            return false;

    // A note is named by its own id when the engine gave it one: notes alike in
    // pitch, start and velocity stay apart, and only what changed is sent.
    const auto name = [&] (const NoteRef& note, json::OrderedJson& entry) {
        if (note.uid)
            entry["uid"] = *note.uid;
        else
            entry["noteId"] = normalizeMidiNoteIdForEngine (note.noteId, clipId);
    };
    auto doc = json::OrderedJson::object();
    auto deletions = json::OrderedJson::array();
    // Deletions are bare ids in the array, while each change below is an object that holds its id
    // under "uid" or "noteId".
    for (const auto& note : batch.deletions)
        if (note.uid)
            deletions.push_back (*note.uid);
        else
            deletions.push_back (normalizeMidiNoteIdForEngine (note.noteId, clipId));
    auto changes = json::OrderedJson::array();
    for (const auto& c : batch.changes)
    {
        auto entry = json::OrderedJson::object();
        name (c.note, entry);
        // Only the fields being changed are written: a change of pitch to 64 gives an entry with
        // the note's id and "pitch", and no times or velocity.
        if (c.startTime)
            entry["startTime"] = *c.startTime;
        if (c.length)
            entry["length"] = *c.length;
        if (c.pitch)
            entry["pitch"] = *c.pitch;
        if (c.velocity)
            entry["velocity"] = *c.velocity;
        changes.push_back (std::move (entry));
    }
    auto additions = json::OrderedJson::array();
    // A brace list made up of pairs that begin with text becomes a JSON object, so each addition
    // has four named fields.
    for (const auto& a : batch.additions)
        additions.push_back ({ { "startTime", a.startTime }, { "length", a.length }, { "pitch", a.pitch }, { "velocity", a.velocity } });
    doc["delete"] = std::move (deletions);
    doc["change"] = std::move (changes);
    doc["add"] = std::move (additions);

    const auto engineClipId = services.midiData.resolvedEngineClipId (clipId);
    const bool applied = bridge->applyMidiNoteEdits (engineClipId, doc.dump());
    logLine (juce::String ("applyMidiNoteEdits result: ") + (applied ? "success" : "failed") + " for clipId: " + utf8 (engineClipId) + " ("
             + juce::String ((int) batch.deletions.size()) + " deleted, " + juce::String ((int) batch.changes.size()) + " changed, "
             + juce::String ((int) batch.additions.size()) + " added)");
    if (! applied)
        return false;
    for (const auto& a : batch.additions)
        services.analytics.track ("midi_note_added", { { "clip_id", clipId }, { "pitch", a.pitch }, { "velocity", a.velocity }, { "method", std::string ("piano_roll") } });
    // Only for the events: an id that does not start with a number is reported as pitch 0.
    const auto pitchOf = [] (const NoteRef& note) {
        const auto pitch = numberIn (splitAtUnderscores (note.noteId).front());
        return pitch ? (std::int64_t) *pitch : (std::int64_t) 0;
    };
    for (const auto& note : batch.deletions)
        services.analytics.track ("midi_note_deleted", { { "clip_id", clipId }, { "pitch", pitchOf (note) } });
    // The new pitch is reported if the change sets one, otherwise the one in the note's id: an id
    // starting with "60" and only a new length gives 60.
    for (const auto& c : batch.changes)
        services.analytics.track ("midi_note_edited", { { "clip_id", clipId }, { "pitch", c.pitch.value_or (pitchOf (c.note)) }, { "property", std::string ("pitch") } });
    return true;
}

// Takes the engine's track id directly, with no translation. The velocity test is written as a
// negated range so that NaN fails it too.
bool EditViewModel::triggerNotePreview (const std::string& engineTrackId, std::int64_t pitch, float velocity)
{
    const auto bridge = engine();
    if (bridge == nullptr || engineTrackId.empty() || pitch < 0 || pitch > 127 || ! (velocity >= 0.0f && velocity <= 1.0f))
        return false;
    return bridge->triggerNotePreview (engineTrackId, (int) pitch, velocity);
}

// False when there is no engine or the id is empty, as well as when the engine itself reports
// failure.
bool EditViewModel::stopNotePreview (const std::string& engineTrackId)
{
    const auto bridge = engine();
    return bridge != nullptr && ! engineTrackId.empty() && bridge->stopNotePreview (engineTrackId);
}

void EditViewModel::reportMidiClipDetailOpened (const std::string& clipId, std::int64_t noteCount)
{
    services.analytics.track ("midi_clip_detail_opened", { { "clip_id", clipId }, { "note_count", noteCount } });
}

} // namespace korimbale
