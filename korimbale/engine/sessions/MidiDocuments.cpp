// The MIDI-track document: every MIDI clip of a track with its notes, on the
// Edit's beat and time lines.
#include "sessions/MidiDocuments.h"

#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/model/MidiList.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using zorvi::ordered_json;

// Turns a track's MIDI clips and notes into a JSON document or into plain values, and hands out
// the notes being recorded as a JSON array. Both track readers collect clips with midiClipsOf and
// work out each note with noteValues; appendNoteEntry then writes it as text, or plainNote stores
// it. Sharing those steps keeps note ids the same in both forms. Live notes take another path:
// they are removed from the recording queues as they are read. The engine methods at the end check
// the track id before calling any of this.
bool onTickGrid (double beats)
{
    // Counts 960 ticks to a beat, and the tolerance below is a fraction of one tick. 0.25 beats is
    // 240 ticks and passes; 0.2501 is 240.096 and does not.
    const double ticks = beats * 960.0;
    return std::abs (ticks - (double) std::llround (ticks)) < 1.0 / 1920.0;
}

// A position as people read it: bar and beat count from 1, the tick from 0 with 960 to a beat.
struct ShownPosition
{
    int bar, beat, tick;
};

ShownPosition shownPosition (const daw::TempoSequence& tempo, double seconds)
{
    const auto bb = tempo.toBarsAndBeats (daw::TimePosition::fromSeconds (seconds));
    // The tempo sequence counts bars and beats from 0, hence the added ones: bar 2, beat 1.5
    // becomes 3|2|480.
    return { bb.bars + 1, bb.getWholeBeats() + 1, (int) (bb.getFractionalBeats() * 960.0) };
}

/** Text written into a buffer of its own and appended to the document whole:
    a note entry is some forty pieces, and each append costs a call. The
    buffer holds any note entry (under 1,500 characters whatever its values). */
class EntryText
{
public:
    template <std::size_t n>
    void literal (const char (&text)[n])
    {
        // n includes the closing zero of the literal, which is left out; the buffer is never
        // zero-terminated, its length comes from at.
        std::memcpy (at, text, n - 1);
        at += n - 1;
    }
    // 24 characters hold any long long, the longest being 20 with its sign.
    void integer (long long v) { at = std::to_chars (at, at + 24, v).ptr; }
    void number (double v) { at = zorvi::writeJsonNumber (at, v, 15); }

    /** Fixed notation with six decimals, as "%.6f" writes it. */
    void fixedSix (double v)
    {
        // 330 characters hold any finite double in this form: at most 309 digits before the point,
        // plus a sign, the point and six decimals.
        const auto res = std::to_chars (at, at + 330, v, std::chars_format::fixed, 6);
        if (res.ec == std::errc())
            at = res.ptr;
        else
            at += std::snprintf (at, 330, "%.6f", v);
    }

    /** A member after the first: ,"key": and its value. */
    template <std::size_t n>
    void numberMember (const char (&key)[n], double v)
    {
        // The comma comes first, so the object must already hold a member when this is called.
        lead (key);
        number (v);
    }
    template <std::size_t n>
    void integerMember (const char (&key)[n], long long v)
    {
        lead (key);
        integer (v);
    }

    /** bar|beat|tick, the tick with at least three digits, as "%d|%d|%03d" writes it. */
    void shown (const ShownPosition& p)
    {
        integer (p.bar);
        literal ("|");
        integer (p.beat);
        literal ("|");
        // Pads to three characters: 7 becomes 007, 45 becomes 045, and 480 stays as it is.
        if (p.tick >= 0 && p.tick < 10)
            literal ("00");
        else if (p.tick >= 10 && p.tick < 100)
            literal ("0");
        else if (p.tick < 0 && p.tick > -10)
            literal ("-0"); // printf pads after the sign: -5 is "-05"
        // For -1 to -9 the sign already stands in the padding, so only the digit follows; -10 and
        // below fill three characters with their own sign.
        integer (p.tick < 0 && p.tick > -10 ? -p.tick : p.tick);
    }

    // A view into this object's buffer, covering what has been written so far. It must be copied
    // before the entry goes out of scope.
    std::string_view text() const { return { buf, (size_t) (at - buf) }; }

private:
    // Writes the key without escaping it, so keys must be plain literals with no quotes or
    // backslashes.
    template <std::size_t n>
    void lead (const char (&key)[n])
    {
        *at++ = ',';
        *at++ = '"';
        std::memcpy (at, key, n - 1);
        at += n - 1;
        *at++ = '"';
        *at++ = ':';
    }

    // Nothing checks the bounds while writing: an entry with more members must still fit in this
    // size.
    char buf[2048];
    // The next free character in buf. It points into this very object, so an EntryText is filled
    // where it stands and not copied.
    char* at = buf;
};

std::string shownText (const ShownPosition& p)
{
    EntryText t;
    t.shown (p);
    // Copied into a string because the view would point into t, which ends here.
    return std::string (t.text());
}

/** What the document tells of one note, before it is written. */
struct NoteValues
{
    // Beats and times on the Edit's lines, not relative to the clip; times are in seconds.
    double startBeat, endBeat, lengthBeats, startTime, endTime;
    int pitch, velocity, uid;
    bool onGrid;
    // Filled only when onGrid is true, otherwise all zeros.
    ShownPosition start {}, end {};
};

// Stored notes count beats from the clip's content start, and origin moves them onto the Edit's
// line. With origin 8, a note at 1.5 lasting 0.5 runs from beat 9.5 to 10, which at a steady 120
// beats a minute is 4.75 s to 5 s.
NoteValues noteValues (const daw::TempoSequence& tempo, const daw::MidiNote& n, double origin)
{
    NoteValues v {};
    const double b = n.getStartBeat().inBeats(), len = n.getLengthBeats().inBeats();
    v.startBeat = origin + b;
    v.endBeat = origin + b + len;
    v.lengthBeats = len;
    v.startTime = tempo.toTime (daw::BeatPosition::fromBeats (v.startBeat)).inSeconds();
    // The end is converted on its own, not from the length, so a tempo change inside the note is
    // counted.
    v.endTime = tempo.toTime (daw::BeatPosition::fromBeats (v.endBeat)).inSeconds();
    v.pitch = n.getNoteNumber();
    v.velocity = n.getVelocity();
    v.uid = n.getUid();
    // Judged on the stored start and length, before origin is added, so where the clip lies does
    // not affect the flag.
    v.onGrid = onTickGrid (b) && onTickGrid (len);
    if (v.onGrid)
    {
        v.start = shownPosition (tempo, v.startTime);
        v.end = shownPosition (tempo, v.endTime);
    }
    return v;
}

// The id: pitch, start with six decimals, velocity.
void writeNoteId (EntryText& e, const NoteValues& v)
{
    // Pitch 60 at 4.75 s with velocity 100 gives 60_4.750000_100. The start is in seconds, so a
    // tempo change or a moved clip changes the id, and two notes with equal values share one; uid
    // is written beside it for that reason.
    e.integer (v.pitch);
    e.literal ("_");
    e.fixedSix (v.startTime);
    e.literal ("_");
    e.integer (v.velocity);
}

// One note entry; its text takes about 380 characters on the grid, 200 off it.
void appendNoteEntry (std::string& out, const NoteValues& v, int index)
{
    EntryText e;
    // The first member has no comma before it; the comma between entries is the caller's to add.
    e.literal ("{\"index\":");
    e.integer (index);
    e.literal (",\"noteId\":\"");
    writeNoteId (e, v);
    e.literal ("\"");
    // The note's own id within its clip, beside the id of its values.
    e.integerMember ("uid", v.uid);
    e.integerMember ("pitch", v.pitch);
    e.integerMember ("velocity", v.velocity);
    e.numberMember ("startBeat", v.startBeat);
    e.numberMember ("endBeat", v.endBeat);
    e.numberMember ("lengthBeats", v.lengthBeats);
    e.numberMember ("startTime", v.startTime);
    e.numberMember ("endTime", v.endTime);
    // Seconds, unlike lengthBeats above.
    e.numberMember ("length", v.endTime - v.startTime);
    // Off the grid these members are left out altogether, so a reader of the document has to look
    // at isOnGrid before using them.
    if (v.onGrid)
    {
        e.literal (",\"startBarsBeats\":\"");
        e.shown (v.start);
        e.literal ("\",\"endBarsBeats\":\"");
        e.shown (v.end);
        e.literal ("\"");
        e.integerMember ("startBars", v.start.bar);
        e.integerMember ("startBeats", v.start.beat);
        e.integerMember ("startTicks", v.start.tick);
        e.integerMember ("endBars", v.end.bar);
        e.integerMember ("endBeats", v.end.beat);
        e.integerMember ("endTicks", v.end.tick);
        e.literal (",\"isOnGrid\":true}");
    }
    else
        e.literal (",\"isOnGrid\":false}");
    out.append (e.text());
}

/** The same note as plain values, its texts added to the track's. */
zorvi::MidiTrackNotes::Note plainNote (const NoteValues& v, zorvi::MidiTrackNotes& into)
{
    using zorvi::readBackAsWritten;
    // Starts from the struct's own defaults, which the bar, beat and tick fields keep when the
    // note is off the grid.
    zorvi::MidiTrackNotes::Note note;
    EntryText id;
    writeNoteId (id, v);
    // Written by the same function as the document's noteId and from the unrounded start, so an id
    // from either form names the same note.
    note.noteId = into.addText (id.text());
    note.uid = v.uid;
    note.pitch = v.pitch;
    note.velocity = v.velocity;
    note.startTime = readBackAsWritten (v.startTime);
    note.length = readBackAsWritten (v.endTime - v.startTime);
    note.isOnGrid = v.onGrid;
    if (v.onGrid)
    {
        EntryText shown;
        shown.shown (v.start);
        note.startBarsBeats = into.addText (shown.text());
        // A second buffer, because text() returns everything written so far: reusing the first
        // would put the start in front of the end.
        EntryText shownEnd;
        shownEnd.shown (v.end);
        note.endBarsBeats = into.addText (shownEnd.text());
        note.startBars = v.start.bar;
        note.startBeats = v.start.beat;
        note.startTicks = v.start.tick;
        note.endBars = v.end.bar;
        note.endBeats = v.end.beat;
        note.endTicks = v.end.tick;
    }
    return note;
}

// Returns the track's MIDI clips in track order, skipping other kinds. The pointers stay owned by
// the track. noteCount is added to, not set, so callers start it at 0.
std::vector<daw::MidiClip*> midiClipsOf (daw::AudioTrack& track, size_t& noteCount)
{
    std::vector<daw::MidiClip*> midiClips;
    for (auto* c : track.getClips())
        if (auto* clip = dynamic_cast<daw::MidiClip*> (c))
        {
            midiClips.push_back (clip);
            noteCount += (size_t) clip->getSequence().getNotes().size();
        }
    return midiClips;
}

/** A member of the track or clip entry, after the first. */
template <std::size_t n>
void appendNumberMember (std::string& out, const char (&key)[n], double value)
{
    // Adds a comma, the key and the value, so out must end inside an object that already has a
    // member.
    EntryText e;
    e.numberMember (key, value);
    out.append (e.text());
}

template <std::size_t n>
void appendIntegerMember (std::string& out, const char (&key)[n], long long value)
{
    EntryText e;
    e.integerMember (key, value);
    out.append (e.text());
}
} // namespace

namespace zorvi
{
// The document is written straight into one string: a tree of objects per
// note and its dump took most of the time of a large clip's read.
std::string midiDataForTrack (daw::AudioTrack& track, const char* trackId)
{
    const auto prefix = zorvi::methodPrefix ("getMidiDataForTrack");
    try
    {
        auto& edit = track.edit;
        const auto& tempo = edit.getTempoSequence();
        const auto loop = daw::getTransport (edit).getLoopRange();

        // Counted up front only to size the string below.
        size_t noteCount = 0;
        const auto midiClips = midiClipsOf (track, noteCount);

        std::string out;
        // An estimate that avoids regrowing, not a limit: 2 clips with 100 notes reserve 512 + 512
        // + 40000 = 41024 characters.
        out.reserve (512 + midiClips.size() * 256 + noteCount * 400);
        out += "{\"trackId\":";
        // Ids, names and tags can hold quotes or other special characters, so they go through the
        // JSON string writer and not in as literals.
        zorvi::appendJsonString (out, trackId);
        out += ",\"trackName\":";
        zorvi::appendJsonString (out, track.getName().toStdString());
        out += ",\"tags\":[";
        bool firstTag = true;
        for (auto& t : track.getTags())
        {
            if (! firstTag)
                out += ',';
            firstTag = false;
            zorvi::appendJsonString (out, t.toStdString());
        }
        out += ']';
        // The loop is given twice, from its own start and on the Edit's line: a loop from 10 s to
        // 18 s gives 0 and 8 here, then 10 and 18.
        appendNumberMember (out, "loopStart", 0.0);
        appendNumberMember (out, "loopEnd", loop.getEnd().inSeconds() - loop.getStart().inSeconds());
        appendNumberMember (out, "loopStartAbs", loop.getStart().inSeconds());
        appendNumberMember (out, "loopEndAbs", loop.getEnd().inSeconds());
        out += ",\"clips\":[";
        for (size_t c = 0; c < midiClips.size(); ++c)
        {
            auto* clip = midiClips[c];
            const auto pos = clip->getPosition();
            const auto& notes = clip->getSequence().getNotes();
            ZORVI_LOG (prefix << "Found MIDI clip with " << notes.size() << " notes");
            // Stored beats count from the content start; the same origin the
            // note edits use, so ids made here address the same notes.
            const double origin = clip->getContentStartBeat().inBeats();

            out += c > 0 ? ",{\"clipId\":" : "{\"clipId\":";
            zorvi::appendJsonString (out, clip->itemID.toString().toStdString());
            appendNumberMember (out, "startTime", pos.getStart().inSeconds());
            appendNumberMember (out, "endTime", pos.getEnd().inSeconds());
            // The length of the clip's place on the timeline.
            appendNumberMember (out, "sourceDuration", pos.getLength().inSeconds());
            out += clip->isLooping() ? ",\"isLooping\":true" : ",\"isLooping\":false";
            appendIntegerMember (out, "numNotes", notes.size());
            out += ",\"notes\":[";
            for (int i = 0; i < notes.size(); ++i)
            {
                if (i > 0)
                    out += ',';
                // The index is the note's place in the clip's sequence and starts again at 0 for
                // each clip.
                appendNoteEntry (out, noteValues (tempo, *notes[i], origin), i);
            }
            out += "]}";
        }
        out += ']';
        appendIntegerMember (out, "numClips", (long long) midiClips.size());
        out += '}';
        ZORVI_LOG (prefix << "Successfully retrieved MIDI data for track: " << zorvi::textOf (trackId) << " (" << (int) midiClips.size() << " clips)");
        // A large clip's document runs to megabytes and is read on every
        // reload: the log keeps its start and its size.
        ZORVI_LOG_RETURNED_JSON (prefix, out);
        return out;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while getting MIDI data: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while getting MIDI data");
    }
    // Reached only after an exception. The half-built string went with the try block, so callers
    // never see a cut-off document.
    return "{}";
}

// The same content as midiDataForTrack without the text. It catches nothing itself;
// getMidiNotesForTrack does that.
MidiTrackNotes midiNotesForTrack (daw::AudioTrack& track)
{
    auto& edit = track.edit;
    const auto& tempo = edit.getTempoSequence();
    const auto loop = daw::getTransport (edit).getLoopRange();

    size_t noteCount = 0;
    const auto midiClips = midiClipsOf (track, noteCount);
    MidiTrackNotes out;
    out.loopStart = 0.0;
    out.loopEnd = readBackAsWritten (loop.getEnd().inSeconds() - loop.getStart().inSeconds());
    out.loopStartAbs = readBackAsWritten (loop.getStart().inSeconds());
    out.loopEndAbs = readBackAsWritten (loop.getEnd().inSeconds());
    out.clips.reserve (midiClips.size());
    out.notes.reserve (noteCount);
    // An id is some twenty characters, a shown position under ten.
    out.texts.reserve (midiClips.size() * 16 + noteCount * 40);
    for (auto* clip : midiClips)
    {
        const auto pos = clip->getPosition();
        const auto& notes = clip->getSequence().getNotes();
        // The same origin as in the document, which the matching of ids depends on.
        const double origin = clip->getContentStartBeat().inBeats();
        MidiTrackNotes::Clip c;
        c.clipId = out.addText (clip->itemID.toString().toStdString());
        c.startTime = readBackAsWritten (pos.getStart().inSeconds());
        c.endTime = readBackAsWritten (pos.getEnd().inSeconds());
        c.sourceDuration = readBackAsWritten (pos.getLength().inSeconds());
        c.isLooping = clip->isLooping();
        // Notes of all clips lie in one list, and each clip names its stretch of it. This is read
        // before the clip's notes are added: clips of 3 and 5 notes get first 0, count 3 and first
        // 3, count 5.
        c.firstNote = (std::uint32_t) out.notes.size();
        c.noteCount = (std::uint32_t) notes.size();
        for (auto* n : notes)
            out.notes.push_back (plainNote (noteValues (tempo, *n, origin), out));
        out.clips.push_back (c);
    }
    return out;
}

// Empties the queues as it reads, so each note event is handed out once and the next call returns
// only what came in since. Events are listed device by device, not merged by time.
std::string takeLiveMidiNotes (daw::Edit& edit, daw::EditItemID id, const std::vector<std::shared_ptr<daw::MidiInputDevice>>& midiInputs)
{
    const auto prefix = zorvi::methodPrefix ("getLiveMidiNotes");
    try
    {
        // Without a playback context there are no device instances to ask, so the answer is an
        // empty list.
        auto* context = daw::getTransport (edit).getCurrentPlaybackContext();
        if (context == nullptr)
        {
            ZORVI_LOG (prefix << "No playback context available");
            return "[]";
        }
        const auto& tempo = edit.getTempoSequence();
        ordered_json events = ordered_json::array();
        for (auto& device : midiInputs)
        {
            if (device == nullptr || ! device->isEnabled())
                continue;
            // The context's instance of the device holds the recording queue; devices not
            // recording into this id are passed over and their queues left alone.
            auto* instance = dynamic_cast<daw::MidiInputDeviceInstance*> (context->getInputFor (device.get()));
            if (instance == nullptr || ! instance->isRecording (id))
                continue;
            auto& queue = instance->getRecordingNotes (id);
            daw::TimedMidiFifo::Item item;
            while (queue.pop (item))
            {
                const auto m = item.toMessage();
                // A note-on with velocity 0 is a note-off by MIDI convention: it fails this test
                // and passes the next. Other messages, such as controllers, are taken from the
                // queue and dropped.
                const bool on = m.isNoteOn (false);
                if (! on && ! m.isNoteOff (true))
                    continue;
                const double beat = tempo.toBeats (daw::TimePosition::fromSeconds (item.time)).inBeats();
                ordered_json e;
                e["pitch"] = m.getNoteNumber();
                // A release velocity is not passed on; every note-off reports 0.
                e["velocity"] = on ? (int) m.getVelocity() : 0;
                e["startTime"] = item.time;
                e["startBeat"] = beat;
                e["isNoteOn"] = on;
                e["channel"] = m.getChannel();
                // Judged on the Edit's beat line, as there is no clip yet to measure from;
                // noteValues measures from the content start instead.
                if (onTickGrid (beat))
                {
                    const auto s = shownPosition (tempo, item.time);
                    e["startBarsBeats"] = shownText (s);
                    e["startBars"] = s.bar;
                    e["startBeats"] = s.beat;
                    e["startTicks"] = s.tick;
                    e["isOnGrid"] = true;
                }
                else
                    e["isOnGrid"] = false;
                events.push_back (std::move (e));
            }
        }
        return zorvi::writeJson (events, 15);
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while getting live MIDI notes: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while getting live MIDI notes");
    }
    return "[]";
}
} // namespace zorvi

//==============================================================================
std::string ZorviEngine::getMidiDataForTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getMidiDataForTrack");
    // An id that can't be looked up, an absent track and a failed read all give {}. A track
    // without MIDI clips still gives a full document, with an empty clips list.
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return "{}";
    ZORVI_LOG (prefix << "Looking for track with ID: " << zorvi::textOf (trackId));
    auto* track = lookupAudioTrack (trackId, prefix.toStdString());
    return track != nullptr ? zorvi::midiDataForTrack (*track, trackId) : "{}";
}

// nullopt means the notes could not be had; a track without MIDI clips gives a value with empty
// lists.
std::optional<zorvi::MidiTrackNotes> ZorviEngine::getMidiNotesForTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getMidiNotesForTrack");
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return std::nullopt;
    auto* track = lookupAudioTrack (trackId, prefix.toStdString());
    if (track == nullptr)
        return std::nullopt;
    try
    {
        auto notes = zorvi::midiNotesForTrack (*track);
        ZORVI_LOG (prefix << "Track " << zorvi::textOf (trackId) << ": " << (int) notes.clips.size() << " MIDI clips, " << (int) notes.notes.size() << " notes");
        return notes;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while getting MIDI notes: " << e.what());
    }
    return std::nullopt;
}

std::string ZorviEngine::getLiveMidiNotes (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getLiveMidiNotes");
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return "[]";
    // The track itself is not looked up: the parsed id is only used to ask each device whether it
    // is recording there.
    const auto id = daw::EditItemID::fromString (zorvi::textOf (trackId));
    if (! id.isValid())
    {
        ZORVI_LOG (prefix << "Invalid track ID format: " << zorvi::textOf (trackId));
        return "[]";
    }
    return zorvi::takeLiveMidiNotes (*getEdit(), id, getDeviceManager()->getMidiInDevices());
}
