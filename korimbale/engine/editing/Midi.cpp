// MIDI clips made from a notes document, and single-note edits addressed by
// "pitch_startTime_velocity" ids.
//
// One conversion is used for every note time: t seconds from the clip's start
// is the Edit time clipStart + t, and a note's stored beat b (from the clip's
// content start) is the Edit beat contentStart + b. So ids made from stored
// notes always match, whatever the tempo map.
#include "editing/MidiNotes.h"

#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "editing/MidiTimes.h"

#include "daw/model/MidiList.h"
#include "daw/model/QuantisationType.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorvi
{
// Makes MIDI clips from JSON notes documents and adds, deletes, edits and quantizes the notes of
// existing clips, one at a time or in batches. Times arrive in seconds from the clip's start and
// are stored as beats from its content start; the first three functions convert between the two.
// Notes are named by their values or, in batches, also by uid, and are looked up as indices that
// hold only until the list changes. Input is checked before the clip is touched, and note changes
// go through the Edit's undo manager. The ZorviEngine methods at the end check for an Edit and
// forward.
daw::BeatPosition noteBeatForSeconds (const daw::Clip& clip, double secondsFromClipStart)
{
    const auto& tempo = clip.edit.getTempoSequence();
    const auto at = clip.getPosition().getStart().inSeconds() + secondsFromClipStart;
    // With a steady 120 bpm, a clip starting at 2 s and a content start of beat 4, 0.5 s becomes
    // Edit time 2.5 s, Edit beat 5 and note beat 1.
    return daw::BeatPosition::fromBeats (tempo.toBeats (daw::TimePosition::fromSeconds (at)).inBeats() - clip.getContentStartBeat().inBeats());
}

// The length is the difference of two converted points rather than seconds times one tempo, so a
// note across a tempo change comes out right. In a clip at 0 s with 120 bpm for the first second
// and 60 bpm after, start 0.5 and length 1 run from beat 1 to beat 2.5: 1.5 beats.
daw::BeatDuration noteLengthForSeconds (const daw::Clip& clip, double startFromClipStart, double lengthSeconds)
{
    const auto a = noteBeatForSeconds (clip, startFromClipStart);
    const auto b = noteBeatForSeconds (clip, startFromClipStart + lengthSeconds);
    return b - a;
}

// The inverse of noteBeatForSeconds. The answer is negative for a note lying before the clip's
// start: with a steady 120 bpm, content start at beat 4 and the clip starting at 3 s, note beat 1
// is Edit beat 5, or 2.5 s, which gives -0.5.
double noteSecondsFromClipStart (const daw::Clip& clip, daw::BeatPosition noteBeat)
{
    const auto& tempo = clip.edit.getTempoSequence();
    const auto edit = tempo.toTime (daw::BeatPosition::fromBeats (clip.getContentStartBeat().inBeats() + noteBeat.inBeats())).inSeconds();
    return edit - clip.getPosition().getStart().inSeconds();
}
} // namespace zorvi

namespace
{
// The id is made of the note's own values, so changing the pitch, start or velocity of a note also
// changes the id that finds it.
struct NoteId
{
    int pitch = 0, velocity = 0;
    double start = 0;
    // Stacked notes of one pitch, start and velocity are told apart by their
    // place among the notes that match: "60_1.000000_100#2" is the second.
    int occurrence = 1;
};

// Splits at the underscores and needs exactly three pieces. "60_1.5_100#2" gives pitch 60, start
// 1.5, velocity 100 and occurrence 2; without a "#" part the occurrence is 1.
bool parseNoteId (const juce::String& text, NoteId& id)
{
    const auto tokens = juce::StringArray::fromTokens (text, "_", "");
    if (tokens.size() != 3)
        return false;
    id.pitch = tokens[0].getIntValue();
    id.start = tokens[1].getDoubleValue();
    // getIntValue stops at the first character that is no digit, so "100#2" still reads as
    // velocity 100.
    id.velocity = tokens[2].getIntValue();
    id.occurrence = 1;
    if (tokens[2].containsChar ('#'))
    {
        const auto n = tokens[2].fromFirstOccurrenceOf ("#", false, false);
        // The suffix must be one to six digits, which keeps getIntValue within the int range, and
        // must be at least 1 because occurrences count from one. "#", "#0" and "#1234567" are
        // refused.
        if (! n.containsOnly ("0123456789") || n.isEmpty() || n.length() > 6 || n.getIntValue() < 1)
            return false;
        id.occurrence = n.getIntValue();
    }
    return true;
}

// Walks the notes in list order and counts those that match the id, returning the one whose count
// reaches the occurrence. Asking for "#3" when only two notes match gives -1.
int findNote (const daw::MidiClip& clip, const NoteId& id)
{
    const auto& notes = clip.getSequence().getNotes();
    int seen = 0;
    for (int i = 0; i < notes.size(); ++i)
    {
        auto n = notes[i];
        // Pitch and velocity must be equal, while the start may differ by less than 0.0001 s,
        // since the id carries it as rounded decimal text. The increment stands last so that it
        // runs only for a note that passed all the other tests.
        if (n->getNoteNumber() == id.pitch && n->getVelocity() == id.velocity
            && std::abs (zorvi::noteSecondsFromClipStart (clip, n->getStartBeat()) - id.start) < 0.0001 && ++seen == id.occurrence)
            return i;
    }
    return -1;
}

// Rounds to the nearest 1/960 of a beat: 0.3338 beats is 320.448 steps, so the result is 320/960,
// about 0.3333.
double round960 (double beats) { return (double) std::llround (beats * 960.0) / 960.0; }

// False, with "Invalid <what> provided" logged, for a missing or empty text.
bool haveText (const juce::String& prefix, const char* text, const char* what)
{
    if (! zorvi::isEmptyText (text))
        return true;
    ZORVI_LOG (prefix << "Invalid " << what << " provided");
    return false;
}

bool parseNoteIdOrLog (const juce::String& prefix, const juce::String& idText, NoteId& id)
{
    if (parseNoteId (idText, id))
        return true;
    ZORVI_LOG (prefix << "Invalid note ID format: " << idText << " (expected: pitch_startTime_velocity)");
    return false;
}

// The index of the note an id names, or -1; logs the search and its outcome.
// listNotes also logs every note of the clip against the id.
int locateNote (const juce::String& prefix, const daw::MidiClip& clip, const NoteId& id, const juce::String& idText, bool listNotes)
{
    ZORVI_LOG (prefix << "Looking for note with pitch: " << id.pitch << ", startTime: " << id.start << ", velocity: " << id.velocity);
    // Written before the search, so the log shows how far each note was from the id even when
    // nothing matches. The diff is the value findNote compares with 0.0001.
    if (listNotes)
    {
        const auto& notes = clip.getSequence().getNotes();
        for (int i = 0; i < notes.size(); ++i)
        {
            auto n = notes[i];
            const auto t = zorvi::noteSecondsFromClipStart (clip, n->getStartBeat());
            ZORVI_LOG (prefix << "Checking note " << i << ": pitch=" << n->getNoteNumber() << ", startTime=" << t
                              << ", velocity=" << n->getVelocity() << ", diff=" << std::abs (t - id.start));
        }
    }
    const int index = findNote (clip, id);
    if (index < 0)
        ZORVI_LOG (prefix << "Note not found with ID: " << idText << " (pitch: " << id.pitch << ", startTime: " << id.start
                          << ", velocity: " << id.velocity << ")");
    else
        ZORVI_LOG (prefix << "Found matching note at index " << index);
    return index;
}
} // namespace

namespace zorvi
{
// Looks only at clips lying on the Edit's audio tracks. An id that belongs to a clip of another
// kind gets the same log line and the same null as an id that isn't there.
daw::MidiClip* findMidiClip (daw::Edit& edit, const char* clipId, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    const auto text = zorvi::textOf (clipId);
    const auto id = daw::EditItemID::fromString (text);
    if (! id.isValid())
    {
        ZORVI_LOG (prefix << "Invalid clip ID format: " << text);
        return nullptr;
    }
    for (auto* t : daw::getAudioTracks (edit))
        for (auto* c : t->getClips())
            if (c->itemID == id)
            {
                if (auto* m = dynamic_cast<daw::MidiClip*> (c))
                    return m;
                // Leaves the loop over this track's clips only; the walk goes on with the next
                // track and then ends in the log line below.
                break;
            }
    ZORVI_LOG (prefix << "MIDI clip not found with ID: " << text);
    return nullptr;
}
} // namespace zorvi

// Needs an Edit to be present, since getEdit's answer is dereferenced here.
daw::MidiClip* ZorviEngine::lookupMidiClip (const char* clipId, const char* method) { return zorvi::findMidiClip (*getEdit(), clipId, method); }

namespace
{
// Times are seconds from the clip's start as the document gives them, so a start may still be
// negative. A length of 0 stands for one that was not given; addMidiClip fills it in.
struct DocumentNote
{
    int pitch;
    double start, length;
    int velocity;
};

// A MIDI number of 0 to 127: an integer of JSON, signed or unsigned, in range.
// 128, -1 and numbers past the int range are refused rather than clamped or
// wrapped, so a note never sounds at a pitch nobody asked for.
bool readMidiNumber (const nlohmann::json& v, int& out)
{
    // is_number_integer is also true for unsigned values, so this branch comes first and compares
    // the number in its own type with 127 before narrowing it to int.
    if (v.is_number_unsigned())
    {
        const auto u = v.get<std::uint64_t>();
        if (u > 127)
            return false;
        out = (int) u;
        return true;
    }
    if (v.is_number_integer())
    {
        const auto i = v.get<std::int64_t>();
        if (i < 0 || i > 127)
            return false;
        out = (int) i;
        return true;
    }
    // Reached by everything that is not stored as an integer, so 60.0 and "60" are both refused as
    // a pitch.
    return false;
}

// The type is tested first because get<double> throws on a string or null.
bool isFiniteJsonNumber (const nlohmann::json& v) { return v.is_number() && std::isfinite (v.get<double>()); }

/** Reads a notes document: an array of notes, or an object with "notes" (an
    array of notes) and an optional "clipLength", or with a "clipLength" alone
    for an empty clip. Everything else, and every note that is not a note, is
    refused with the reason in fault: nothing half-read becomes a clip. */
bool readNotesDocument (const nlohmann::json& doc, std::vector<DocumentNote>& notes, double& clipLength, std::string& fault)
{
    // Points into doc, without a copy. It stays null in one accepted case: an object that has
    // "clipLength" but no "notes".
    const nlohmann::json* list = nullptr;
    if (doc.is_array())
        list = &doc;
    else if (doc.is_object())
    {
        const auto length = doc.find ("clipLength");
        const auto items = doc.find ("notes");
        if (length != doc.end())
        {
            if (! isFiniteJsonNumber (*length))
            {
                fault = "\"clipLength\" is not a number";
                return false;
            }
            // Only finiteness is checked here; addMidiClip treats a length of 0 or less as not
            // given.
            clipLength = length->get<double>();
        }
        if (items != doc.end())
        {
            if (! items->is_array())
            {
                fault = "\"notes\" is not an array";
                return false;
            }
            list = &*items;
        }
        else if (length == doc.end())
        {
            fault = "an object without \"notes\"";
            return false;
        }
    }
    else
    {
        fault = std::string ("a ") + doc.type_name() + " is not a notes document";
        return false;
    }

    if (list == nullptr)
        return true;
    notes.reserve (list->size());
    for (size_t i = 0; i < list->size(); ++i)
    {
        const auto& n = (*list)[i];
        const auto where = "note " + std::to_string (i) + ": ";
        if (! n.is_object())
        {
            fault = where + "not an object";
            return false;
        }
        // Holds the defaults for what a note may leave out: velocity 80, and length 0 to mark a
        // missing length. Pitch and start are always read below or the note does not get in.
        DocumentNote note { 0, 0.0, 0.0, 80 };
        const auto p = n.find ("pitch");
        if (p == n.end() || ! readMidiNumber (*p, note.pitch))
        {
            fault = where + "\"pitch\" is not a MIDI note number (an integer from 0 to 127)";
            return false;
        }
        const auto s = n.find ("startTime");
        if (s == n.end() && n.contains ("startBeat"))
        {
            // This document takes seconds; a note that gives only a beat was
            // always left out, and the documents that write one (the UI-test
            // clip among them) still make their clip.
            ZORVI_LOG ("addMidiClipToTrack: " << juce::String (where) << "left out: it gives its start in beats only");
            continue;
        }
        if (s == n.end() || ! isFiniteJsonNumber (*s))
        {
            fault = where + "\"startTime\" is not a number";
            return false;
        }
        note.start = s->get<double>();
        // A missing velocity keeps the 80 set above, but one that is present and out of range
        // refuses the whole document.
        if (const auto v = n.find ("velocity"); v != n.end() && ! readMidiNumber (*v, note.velocity))
        {
            fault = where + "\"velocity\" is not a MIDI velocity (an integer from 0 to 127)";
            return false;
        }
        const auto l = n.find ("length");
        const auto d = n.find ("duration");
        // "length" wins over "duration" when both are numbers. A value that is not a number counts
        // as missing, so {"length": "1", "duration": 0.5} gives 0.5, and with neither usable the
        // length stays 0 to be filled in later.
        const auto* length = l != n.end() && l->is_number() ? &*l : (d != n.end() && d->is_number() ? &*d : nullptr);
        if (length != nullptr)
        {
            if (! isFiniteJsonNumber (*length))
            {
                fault = where + "its length is not a finite number";
                return false;
            }
            note.length = length->get<double>();
        }
        // The document's order is kept, and it matters: a missing length is later taken from the
        // note that follows.
        notes.push_back (note);
    }
    return true;
}
} // namespace

namespace zorvi
{
// Reads the whole document first, then completes the lengths, moves early notes inside the clip,
// works out the clip's length and only then inserts it. A refused document therefore leaves the
// track as it was. Null or empty notesJson is accepted and makes an empty clip of one second.
bool addMidiClip (daw::AudioTrack& track, double insertTime, const char* notesJson)
{
    if (! zorvi::isTimelineSeconds (insertTime))
    {
        ZORVI_LOG ("addMidiClipToTrack: Invalid insert time: " << insertTime);
        return false;
    }

    std::vector<DocumentNote> notes;
    double clipLength = 0.0;
    if (! zorvi::isEmptyText (notesJson))
    {
        nlohmann::json doc;
        try
        {
            doc = nlohmann::json::parse (notesJson);
        }
        catch (const std::exception& e)
        {
            ZORVI_LOG ("addMidiClipToTrack: Failed to parse notes JSON: " << e.what());
            return false;
        }
        std::string fault;
        if (! readNotesDocument (doc, notes, clipLength, fault))
        {
            ZORVI_LOG ("addMidiClipToTrack: Refused the notes JSON: " << juce::String (fault));
            return false;
        }
    }
    clipLength = zorvi::finiteOr (clipLength, 0.0);

    // The earliest start, capped at 0: it stays 0 unless some note begins before the clip does.
    double m = 0.0;
    for (auto& n : notes)
        m = std::min (m, n.start);
    // A note without a length lasts until the next one in the document starts. If the next starts
    // at the same time or earlier, or there is none, it gets 0.5 s. Starts 0, 1 and 1 without
    // lengths become lengths 1, 0.5 and 0.5.
    for (size_t i = 0; i < notes.size(); ++i)
    {
        auto& n = notes[i];
        if (n.length > 0)
            continue;
        if (i + 1 < notes.size())
            n.length = notes[i + 1].start - n.start;
        // Written as a negated comparison so that a gap of zero, a negative gap and NaN all end in
        // the default.
        if (! (n.length > 0) || i + 1 == notes.size())
            n.length = 0.5;
    }
    // The latest end of all notes, which need not be that of the last one: an early long note can
    // outlast those after it.
    double end = 0.0;
    for (auto& n : notes)
        end = std::max (end, n.start + n.length);
    // Notes that begin before the clip push the whole set later, keeping the distances between
    // them. Starts -0.5 and 1 become 0 and 1.5, and the end moves by the same 0.5, while the clip
    // itself stays at insertTime.
    if (m < 0)
    {
        for (auto& n : notes)
            n.start -= m;
        end -= m;
    }
    // A given clip length can extend the clip past its notes but never cut them off: with notes
    // ending at 3.5 s, a clipLength of 2 gives 3.5 and one of 4 gives 4. Without notes the given
    // length counts alone, or 1 s if there is none.
    double L = 1.0;
    if (notes.empty())
        L = clipLength > 0 ? clipLength : 1.0;
    else
        L = clipLength > 0 ? std::max (clipLength, end) : end;

    auto clip = track.insertMIDIClip ("MIDI Clip", daw::TimeRange (daw::TimePosition::fromSeconds (insertTime), daw::TimeDuration::fromSeconds (L)));
    if (clip == nullptr)
    {
        ZORVI_LOG ("addMidiClipToTrack: Failed to insert MIDI clip");
        return false;
    }
    clip->setName ("MIDI Clip");
    clip->setLength (daw::TimeDuration::fromSeconds (L), false);
    if (! notes.empty())
    {
        // The notes go in after the clip exists because the conversion to beats reads the clip's
        // start and content start.
        auto& list = clip->getSequence();
        for (auto& n : notes)
            list.addNote (n.pitch, zorvi::noteBeatForSeconds (*clip, n.start), zorvi::noteLengthForSeconds (*clip, n.start, n.length), n.velocity, 0,
                          &track.edit.getUndoManager());
        ZORVI_LOG ("addMidiClipToTrack: Added " << (int) notes.size() << " notes to MIDI clip");
    }
    return true;
}
} // namespace zorvi

bool ZorviEngine::addMidiClipToTrack (const char* trackId, double insertTime, const char* notesJson)
{
    ZORVI_TRACE();
    auto* track = lookupAudioTrack (trackId, "addMidiClipToTrack: ");
    // addMidiClip logs the reason for each of its refusals, so only the success line is left for
    // this method.
    if (track == nullptr || ! zorvi::addMidiClip (*track, insertTime, notesJson))
        return false;
    ZORVI_LOG ("addMidiClipToTrack: Successfully added MIDI clip to track: " << zorvi::textOf (trackId));
    return true;
}

namespace zorvi
{
// Takes start and length in seconds from the clip's start. There is no velocity argument: the note
// gets 80, the same value a notes document falls back to.
bool addMidiNote (daw::Edit& edit, const char* clipId, double startTime, double length, int pitch)
{
    const auto prefix = zorvi::methodPrefix ("addMidiNote");
    if (! haveText (prefix, clipId, "clip ID"))
        return false;
    auto* clip = zorvi::findMidiClip (edit, clipId, "addMidiNote");
    if (clip == nullptr)
        return false;
    // NaN or infinity would otherwise be carried through the tempo conversion into the beats
    // stored for the note.
    if (! zorvi::areFiniteNumbers (startTime, length))
    {
        ZORVI_LOG (prefix << "Invalid start or length");
        return false;
    }
    clip->getSequence().addNote (pitch, zorvi::noteBeatForSeconds (*clip, startTime), zorvi::noteLengthForSeconds (*clip, startTime, length), 80, 0,
                                 &edit.getUndoManager());
    ZORVI_LOG (prefix << "Added MIDI note: pitch=" << pitch << ", start=" << startTime << ", length=" << length);
    return true;
}

// Deletes exactly one note. Where several share pitch, start and velocity, the id without a suffix
// means the first of them in list order.
bool deleteMidiNote (daw::Edit& edit, const char* clipId, const char* noteId)
{
    const auto prefix = zorvi::methodPrefix ("deleteMidiNote");
    if (! haveText (prefix, clipId, "clip ID") || ! haveText (prefix, noteId, "note ID"))
        return false;
    auto* clip = zorvi::findMidiClip (edit, clipId, "deleteMidiNote");
    if (clip == nullptr)
        return false;
    const auto idText = zorvi::textOf (noteId);
    NoteId id;
    if (! parseNoteIdOrLog (prefix, idText, id))
        return false;
    const int index = locateNote (prefix, *clip, id, idText, true);
    if (index < 0)
        return false;
    const auto& notes = clip->getSequence().getNotes();
    // The counted pointer keeps the note alive while the sequence drops its own reference to it.
    daw::MidiNote::Ptr note (notes[index]);
    clip->getSequence().removeNote (*note, &edit.getUndoManager());
    ZORVI_LOG (prefix << "Deleted MIDI note with ID: " << idText);
    return true;
}

// Replaces all four values of the note, so a caller has to pass the current ones for what should
// stay. Afterwards the old id no longer fits: after a change of pitch from 60 to 62, an id
// starting with "60_" has to be made anew.
bool editMidiNote (daw::Edit& edit, const char* clipId, const char* noteId, double startTime, double length, int pitch, int velocity)
{
    const auto prefix = zorvi::methodPrefix ("editMidiNote");
    if (! haveText (prefix, clipId, "clip ID") || ! haveText (prefix, noteId, "note ID"))
        return false;
    if (velocity < 0 || velocity > 127)
    {
        ZORVI_LOG (prefix << "Invalid velocity: " << velocity << " (must be 0-127)");
        return false;
    }
    auto* clip = zorvi::findMidiClip (edit, clipId, "editMidiNote");
    if (clip == nullptr)
        return false;
    const auto idText = zorvi::textOf (noteId);
    NoteId id;
    if (! parseNoteIdOrLog (prefix, idText, id))
        return false;
    if (! zorvi::areFiniteNumbers (startTime, length))
    {
        ZORVI_LOG (prefix << "Invalid start or length");
        return false;
    }
    // The last thing that can refuse the call; the setters below run only when every check has
    // passed, so a refused edit changes nothing.
    const int index = locateNote (prefix, *clip, id, idText, false);
    if (index < 0)
        return false;
    auto* um = &edit.getUndoManager();
    // Held by pointer rather than by index, as changing the start may move the note within the
    // list.
    daw::MidiNote::Ptr note (clip->getSequence().getNotes()[index]);
    note->setNoteNumber (pitch, um);
    // The length is converted from the new start, so the note lasts the requested seconds at the
    // tempo found there.
    note->setStartAndLength (zorvi::noteBeatForSeconds (*clip, startTime), zorvi::noteLengthForSeconds (*clip, startTime, length), um);
    note->setVelocity (velocity, um);
    ZORVI_LOG (prefix << "Edited MIDI note with ID: " << idText << ", new pitch=" << pitch << ", new velocity=" << velocity
                      << ", new start=" << startTime << ", new length=" << length);
    return true;
}

// Rounds the named notes to a grid counted in Edit beats and stores them back in clip beats. The
// arguments must be valid as a whole, but single ids that are malformed or match nothing are
// logged and skipped while the rest are still quantized. It answers true as soon as one note was
// handled.
bool quantizeNotes (daw::Edit& edit, const char* clipId, const char* noteIdsJson, const char* beatDivision, float proportion, bool quantizeNoteOffs)
{
    const auto prefix = zorvi::methodPrefix ("quantizeNotes");
    if (! haveText (prefix, clipId, "clip ID"))
        return false;
    if (! haveText (prefix, noteIdsJson, "note IDs JSON"))
        return false;
    if (! haveText (prefix, beatDivision, "beat division"))
        return false;
    // The negated range test also refuses NaN, which a plain "below 0 or above 1" would let
    // through.
    if (! (proportion >= 0.0f && proportion <= 1.0f))
    {
        ZORVI_LOG (prefix << "Invalid proportion: " << proportion << " (must be 0.0-1.0)");
        return false;
    }
    auto* clip = zorvi::findMidiClip (edit, clipId, "quantizeNotes");
    if (clip == nullptr)
        return false;

    nlohmann::json ids;
    try
    {
        ids = nlohmann::json::parse (noteIdsJson);
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Failed to parse note IDs JSON: " << e.what());
        return false;
    }
    if (! ids.is_array())
    {
        ZORVI_LOG (prefix << "Note IDs must be a JSON array");
        return false;
    }
    if (ids.empty())
    {
        ZORVI_LOG (prefix << "Note IDs array is empty");
        return false;
    }

    daw::QuantisationType q;
    q.setType (zorvi::textOf (beatDivision));
    q.setProportion (proportion);
    q.setIsQuantisingNoteOffs (quantizeNoteOffs);
    // isEnabled counts as a verdict on the division only when the proportion is above 0; with a
    // proportion of 0 the call goes on whatever it answers.
    if (proportion > 0.0f && ! q.isEnabled())
    {
        ZORVI_LOG (prefix << "Invalid beat division: " << zorvi::textOf (beatDivision));
        return false;
    }

    // The content start in Edit beats. Adding it before rounding and taking it off afterwards
    // lines the notes up with the Edit's grid instead of the clip's own start. With content start
    // 0.5, whole-beat grid and full proportion, a note at 0.6 is Edit beat 1.1, goes to 1 and is
    // stored as 0.5.
    const double C = clip->getContentStartBeat().inBeats();
    auto* um = &edit.getUndoManager();
    int count = 0;
    for (auto& element : ids)
    {
        if (! element.is_string())
        {
            ZORVI_LOG (prefix << "Invalid note ID in array (must be string)");
            continue;
        }
        const auto idText = daw::textOrEmpty (element.get<std::string>());
        NoteId id;
        if (! parseNoteId (idText, id))
        {
            ZORVI_LOG (prefix << "Invalid note ID format: " << idText << " (expected: pitch_startTime_velocity)");
            continue;
        }
        // Looked up afresh for each id, as moving the note of an earlier round may have changed
        // the order of the list.
        const int index = findNote (*clip, id);
        if (index < 0)
        {
            ZORVI_LOG (prefix << "Note not found with ID: " << idText);
            continue;
        }
        daw::MidiNote::Ptr note (clip->getSequence().getNotes()[index]);
        const double s = note->getStartBeat().inBeats(), d = note->getLengthBeats().inBeats();
        const double S = q.roundBeatToNearest (daw::BeatPosition::fromBeats (C + s)).inBeats() - C;
        // Without note-off quantizing this value is stored unrounded, so the note only moves and
        // keeps its exact length.
        double length = d;
        if (quantizeNoteOffs)
        {
            // The end is rounded up, not to the nearest line. On a half-beat grid at full
            // proportion with content start 0, a note at 1.1 lasting 0.6 starts at 1.0, its end at
            // 1.7 goes to 2.0, and the length becomes 1.0.
            const double F = q.roundBeatUp (daw::BeatPosition::fromBeats (C + s + d)).inBeats() - C;
            // When the rounded end does not lie after the rounded start, a tiny positive length
            // stands in for it.
            length = F > S ? F - S : 0.001953125;
            length = std::max (round960 (length), 1.0 / 960.0);
        }
        note->setStartAndLength (daw::BeatPosition::fromBeats (round960 (S)), daw::BeatDuration::fromBeats (length), um);
        ZORVI_LOG (prefix << "Quantized note with ID: " << idText << ", beat division: " << zorvi::textOf (beatDivision) << ", proportion: " << proportion);
        ++count;
    }
    // A list in which every entry was skipped counts as a failure, although the call itself was
    // well formed.
    if (count == 0)
    {
        ZORVI_LOG (prefix << "No notes were quantized");
        return false;
    }
    ZORVI_LOG (prefix << "Successfully quantized " << count << " note(s)");
    return true;
}
} // namespace zorvi

namespace
{
// One batch of note edits, read whole before anything changes (see
// applyMidiNoteEdits): the notes it names, by their places in the clip's
// list, and the values it gives, all checked.
struct NoteEdits
{
    // A change carries only what it changes: a move its start (and pitch),
    // a resize its length, a velocity drag its velocity; the rest of the
    // note stays exactly as it is.
    struct Change
    {
        // A place in the clip's note list as it was when the batch was read; applyNoteEdits has to
        // turn it into a pointer before it changes anything.
        int index;
        std::optional<int> pitch, velocity;
        std::optional<double> start, length;
    };
    // A new note has nothing to fall back on, so unlike in a change all four values are required.
    struct Addition
    {
        int pitch, velocity;
        double start, length;
    };
    std::vector<int> deletions;
    std::vector<Change> changes;
    std::vector<Addition> additions;
};

// A finite number under `key`.
bool readNumber (const nlohmann::json& o, const char* key, double& out)
{
    auto it = o.find (key);
    if (it == o.end() || ! it->is_number())
        return false;
    // out is written even if the value turns out not to be finite, so it may be used only when the
    // answer is true.
    out = it->get<double>();
    return std::isfinite (out);
}

// An integer from `low` to 127 under `key`.
bool readMidiValue (const nlohmann::json& o, const char* key, int low, int& out)
{
    auto it = o.find (key);
    if (it == o.end() || ! it->is_number_integer())
        return false;
    const auto v = it->get<std::int64_t>();
    // The lower bound is 0 for pitches and 1 for velocities, so a batch refuses velocity 0, which
    // a notes document accepts.
    if (v < low || v > 127)
        return false;
    out = (int) v;
    return true;
}

// Finds the notes a batch names, each at most once: by its own id ("uid",
// its place in the list found through it) or, as before, by the id of its
// values. Logs what it cannot find.
class NoteNames
{
public:
    // Keeps references only, so both the prefix and the clip must outlive this object. The clip's
    // notes must not change while it is in use, since it hands out and remembers indices.
    NoteNames (const juce::String& p, const daw::MidiClip& c) : prefix (p),
                                                                clip (c) {}

    // The index of the note `entry` names, or -1.
    int locate (const nlohmann::json& entry)
    {
        // A bare integer is a uid, and so is whatever an object holds under "uid". Once a uid is
        // present it alone decides: if it is of the wrong type or unknown, "noteId" is not tried
        // instead.
        const nlohmann::json* uid = nullptr;
        if (entry.is_number_integer())
            uid = &entry;
        else if (entry.is_object())
            if (auto it = entry.find ("uid"); it != entry.end())
                uid = &*it;
        if (uid != nullptr)
            return byUid (*uid);
        // An object without "noteId" yields a JSON null, which is no string and ends in -1. The
        // const reference extends the life of the temporary that the expression makes.
        const auto& idValue = entry.is_object() ? entry.value ("noteId", nlohmann::json()) : entry;
        if (! idValue.is_string())
            return -1;
        return byValues (daw::textOrEmpty (idValue.get<std::string>()));
    }

private:
    int byUid (const nlohmann::json& uid)
    {
        if (! uid.is_number_integer())
            return -1;
        const auto value = uid.get<std::int64_t>();
        const auto& sequence = clip.getSequence();
        // The range is checked before the cast, because a number past the int range, such as
        // 4294967297, could otherwise wrap round to a small uid and name the wrong note.
        auto* note = value > 0 && value <= std::numeric_limits<int>::max() ? sequence.findNoteByUid ((int) value) : nullptr;
        const int index = note != nullptr ? sequence.getNotes().indexOf (note) : -1;
        if (index < 0)
        {
            ZORVI_LOG (prefix << "Note not found with uid: " << (juce::int64) value);
            return -1;
        }
        return claim (index, "uid " + std::to_string (value));
    }

    int byValues (const juce::String& idText)
    {
        NoteId id;
        if (! parseNoteId (idText, id))
        {
            ZORVI_LOG (prefix << "Invalid note ID format: " << idText << " (expected: pitch_startTime_velocity)");
            return -1;
        }
        indexByValues();
        // Gives the same answer as findNote without walking the whole list for each id. The
        // candidates sit in list order, so "#2" means the same note in both.
        const auto found = byPitchAndVelocity.find ({ id.pitch, id.velocity });
        int seen = 0;
        if (found != byPitchAndVelocity.end())
            for (const auto& [t, index] : found->second)
                if (std::abs (t - id.start) < 0.0001 && ++seen == id.occurrence)
                    return claim (index, idText.toStdString());
        ZORVI_LOG (prefix << "Note not found with ID: " << idText);
        return -1;
    }

    // The notes' start times by pitch and velocity, made once, when first needed.
    void indexByValues()
    {
        // exchange sets the flag and returns its old value, so only the first call builds the
        // index. A clip without notes is thus not indexed again either.
        if (std::exchange (valueIndexBuilt, true))
            return;
        const auto& notes = clip.getSequence().getNotes();
        for (int i = 0; i < notes.size(); ++i)
            byPitchAndVelocity[{ notes[i]->getNoteNumber(), notes[i]->getVelocity() }].push_back (
                { zorvi::noteSecondsFromClipStart (clip, notes[i]->getStartBeat()), i });
    }

    // The set is shared by the whole batch and both ways of naming. A note can't be deleted twice,
    // changed twice, or deleted by uid and changed by the id of its values; the second naming
    // gives -1, which ends the batch.
    int claim (int index, const std::string& what)
    {
        if (named.insert (index).second)
            return index;
        ZORVI_LOG (prefix << "Note named twice: " << what);
        return -1;
    }

    const juce::String& prefix;
    const daw::MidiClip& clip;
    // Pitch and velocity lead to pairs of start in seconds from the clip's start and index in the
    // note list.
    std::map<std::pair<int, int>, std::vector<std::pair<double, int>>> byPitchAndVelocity;
    bool valueIndexBuilt = false;
    std::set<int> named;
};

// A change entry of the batch, or nothing when it is not one. A change by
// uid may give any of the values; one by the id of its values gives them all.
std::optional<NoteEdits::Change> readChange (const nlohmann::json& e, NoteNames& names)
{
    NoteEdits::Change change {};
    // locate also claims the note, so it must run just once per entry; a second call would report
    // the note as named twice.
    if (! e.is_object() || (change.index = names.locate (e)) < 0)
        return std::nullopt;
    // Decides what a missing key means in the two helpers below. {"uid": 7, "length": 0.5} is a
    // valid change, while {"noteId": "60_1_100", "length": 0.5} is refused because the other
    // values are missing.
    const bool byUid = e.contains ("uid");
    const auto optionalNumber = [&] (const char* key, std::optional<double>& out) {
        if (! e.contains (key))
            return byUid;
        double v = 0.0;
        if (! readNumber (e, key, v))
            return false;
        out = v;
        return true;
    };
    const auto optionalMidi = [&] (const char* key, int low, std::optional<int>& out) {
        if (! e.contains (key))
            return byUid;
        int v = 0;
        if (! readMidiValue (e, key, low, v))
            return false;
        out = v;
        return true;
    };
    // Besides the types, a given start must be 0 or more, a given length above 0, and at least one
    // value must be there: {"uid": 7} alone is refused as a change.
    const bool valid = optionalNumber ("startTime", change.start) && optionalNumber ("length", change.length)
                       && optionalMidi ("pitch", 0, change.pitch) && optionalMidi ("velocity", 1, change.velocity)
                       && ! (change.start && *change.start < 0) && ! (change.length && ! (*change.length > 0))
                       && (change.start || change.length || change.pitch || change.velocity);
    if (! valid)
        return std::nullopt;
    return change;
}

// An addition entry of the batch, or nothing when it is not one.
std::optional<NoteEdits::Addition> readAddition (const nlohmann::json& e)
{
    // All four values must be present and in range. A start of 0 is fine, but a length of 0 is
    // refused.
    NoteEdits::Addition addition {};
    if (! e.is_object() || ! readNumber (e, "startTime", addition.start) || ! readNumber (e, "length", addition.length)
        || ! readMidiValue (e, "pitch", 0, addition.pitch) || ! readMidiValue (e, "velocity", 1, addition.velocity) || addition.start < 0
        || ! (addition.length > 0))
        return std::nullopt;
    return addition;
}

// The batch of `editsJson` for `clip`: every note it names found and every
// value checked; nothing (the reason logged) when any part of it is wrong.
std::optional<NoteEdits> readNoteEdits (const juce::String& prefix, const daw::MidiClip& clip, const char* editsJson)
{
    NoteEdits edits;
    // One object serves both the "delete" and the "change" list, which is what makes a note named
    // in both of them an error.
    NoteNames names (prefix, clip);
    try
    {
        const auto doc = nlohmann::json::parse (editsJson);
        if (! doc.is_object())
        {
            ZORVI_LOG (prefix << "Edits must be a JSON object");
            return std::nullopt;
        }
        // A key that is missing or holds no array gives null and its step is skipped, so "{}"
        // reads as an empty batch rather than as an error.
        const auto list = [&] (const char* key) -> const nlohmann::json* {
            auto it = doc.find (key);
            return it != doc.end() && it->is_array() ? &*it : nullptr;
        };
        if (const auto* d = list ("delete"))
            for (const auto& id : *d)
            {
                const int index = names.locate (id);
                if (index < 0)
                    return std::nullopt;
                edits.deletions.push_back (index);
            }
        if (const auto* c = list ("change"))
            for (const auto& e : *c)
            {
                auto change = readChange (e, names);
                // One bad entry gives up the whole batch. Nothing needs to be undone, because up
                // to here only the local edits were filled.
                if (! change)
                {
                    ZORVI_LOG (prefix << "Invalid note change");
                    return std::nullopt;
                }
                edits.changes.push_back (*change);
            }
        if (const auto* a = list ("add"))
            for (const auto& e : *a)
            {
                auto addition = readAddition (e);
                if (! addition)
                {
                    ZORVI_LOG (prefix << "Invalid note addition");
                    return std::nullopt;
                }
                edits.additions.push_back (*addition);
            }
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Failed to parse edits JSON: " << e.what());
        return std::nullopt;
    }
    return edits;
}

// Applies a batch read whole by readNoteEdits, through the Edit's undo manager:
// the changes, then the deletions, then the additions.
void applyNoteEdits (daw::Edit& edit, daw::MidiClip& clip, const NoteEdits& edits)
{
    auto* um = &edit.getUndoManager();
    auto& sequence = clip.getSequence();
    // A reference to the live list, not a copy, so indices may be used on it only in the two loops
    // that collect pointers.
    const auto& notes = sequence.getNotes();
    // Held by their pointers: the indices go with the first change.
    std::vector<daw::MidiNote::Ptr> removed;
    for (const int index : edits.deletions)
        removed.emplace_back (notes[index]);
    std::vector<std::pair<daw::MidiNote::Ptr, NoteEdits::Change>> changed;
    for (const auto& c : edits.changes)
        changed.emplace_back (daw::MidiNote::Ptr (notes[c.index]), c);
    // Each note was named at most once, so no two changes meet on one note and none of these notes
    // is among the removed.
    for (auto& [note, c] : changed)
    {
        if (c.pitch)
            note->setNoteNumber (*c.pitch, um);
        // With both values given, the length is converted at the new start, so it lasts the
        // requested seconds under the tempo there.
        if (c.start && c.length)
            note->setStartAndLength (zorvi::noteBeatForSeconds (clip, *c.start), zorvi::noteLengthForSeconds (clip, *c.start, *c.length), um);
        else if (c.start)
            // A move keeps the note's length in beats, exactly.
            note->setStartAndLength (zorvi::noteBeatForSeconds (clip, *c.start), note->getLengthBeats(), um);
        else if (c.length)
            note->setStartAndLength (note->getStartBeat(),
                                     zorvi::noteLengthForSeconds (clip, zorvi::noteSecondsFromClipStart (clip, note->getStartBeat()), *c.length), um);
        if (c.velocity)
            note->setVelocity (*c.velocity, um);
    }
    // Removal goes by the note itself, so it does not matter that the changes above may have
    // reordered the list.
    for (auto& note : removed)
        sequence.removeNote (*note, um);
    for (const auto& a : edits.additions)
        sequence.addNote (a.pitch, zorvi::noteBeatForSeconds (clip, a.start), zorvi::noteLengthForSeconds (clip, a.start, a.length), a.velocity, 0, um);
}
} // namespace

namespace zorvi
{
bool applyMidiNoteEdits (daw::Edit& edit, const char* clipId, const char* editsJson)
{
    const auto prefix = zorvi::methodPrefix ("applyMidiNoteEdits");
    if (! haveText (prefix, clipId, "clip ID") || ! haveText (prefix, editsJson, "edits JSON"))
        return false;
    auto* clip = zorvi::findMidiClip (edit, clipId, "applyMidiNoteEdits");
    if (clip == nullptr)
        return false;
    // Every note a batch names is found, and every value checked, before
    // anything changes: a batch applies whole or not at all.
    const auto edits = readNoteEdits (prefix, *clip, editsJson);
    // Tests for a refused batch, not for an empty one: a batch without any entries passes, changes
    // nothing and answers true.
    if (! edits)
        return false;
    applyNoteEdits (edit, *clip, *edits);
    ZORVI_LOG (prefix << "Applied " << (int) edits->deletions.size() << " deletion(s), " << (int) edits->changes.size() << " change(s), "
                      << (int) edits->additions.size() << " addition(s)");
    return true;
}
} // namespace zorvi

//==============================================================================
namespace
{
// Guards the ZorviEngine methods below: each dereferences its Edit only after this has answered
// true, thanks to the short circuit of &&.
bool editReady (daw::Edit* edit, const char* method)
{
    if (edit != nullptr)
        return true;
    ZORVI_LOG (zorvi::methodPrefix (method) << "Engine or edit not ready");
    return false;
}
} // namespace

bool ZorviEngine::addMidiNote (const char* clipId, double startTime, double length, int pitch)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return editReady (edit, "addMidiNote") && zorvi::addMidiNote (*edit, clipId, startTime, length, pitch);
}

bool ZorviEngine::deleteMidiNote (const char* clipId, const char* noteId)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return editReady (edit, "deleteMidiNote") && zorvi::deleteMidiNote (*edit, clipId, noteId);
}

bool ZorviEngine::editMidiNote (const char* clipId, const char* noteId, double startTime, double length, int pitch, int velocity)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return editReady (edit, "editMidiNote") && zorvi::editMidiNote (*edit, clipId, noteId, startTime, length, pitch, velocity);
}

bool ZorviEngine::applyMidiNoteEdits (const char* clipId, const char* editsJson)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return editReady (edit, "applyMidiNoteEdits") && zorvi::applyMidiNoteEdits (*edit, clipId, editsJson);
}

bool ZorviEngine::quantizeNotes (const char* clipId, const char* noteIdsJson, const char* beatDivision, float proportion, bool quantizeNoteOffs)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return editReady (edit, "quantizeNotes") && zorvi::quantizeNotes (*edit, clipId, noteIdsJson, beatDivision, proportion, quantizeNoteOffs);
}
