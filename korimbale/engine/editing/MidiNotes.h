#pragma once
// Note edits on the MIDI clips of an Edit, without an engine. A note is
// addressed by the id "pitch_startTime_velocity" (start in seconds from the
// clip's start, as the notes document gives it); every edit is one undoable
// change of the Edit. ZorviEngine's note methods forward here once they have
// an Edit. Message thread.
#include "daw/model/Edit.h"

namespace daw
{
class AudioTrack;
class MidiClip;
}

namespace zorvi
{
/** The MIDI clip of that id on any audio track; null, with the reason logged
    under the method's prefix, otherwise. */
daw::MidiClip* findMidiClip (daw::Edit&, const char* clipId, const char* method);

/** A new clip "MIDI Clip" at insertTime (seconds, 0 or more) on the track,
    with the notes of a JSON array (or of an object's "notes", with an
    optional "clipLength"): "pitch" and "startTime" (seconds from the clip's
    start) required, "velocity" (80), "length" or "duration" optional; a note
    without a length lasts until the next one starts (0.5 s for the last).
    False for a refused time, a text that is not JSON, or a clip that could
    not be inserted. */
bool addMidiClip (daw::AudioTrack&, double insertTime, const char* notesJson);

/** A note of velocity 80; false for a clip that is not found or times that
    are not finite. */
bool addMidiNote (daw::Edit&, const char* clipId, double startTime, double length, int pitch);
bool deleteMidiNote (daw::Edit&, const char* clipId, const char* noteId);
/** Refuses a velocity outside 0..127 and times that are not finite. */
bool editMidiNote (daw::Edit&, const char* clipId, const char* noteId, double startTime, double length, int pitch, int velocity);
/** Moves the notes of a JSON array of ids to the beat division's grid by
    proportion (0..1), and their ends too when quantizeNoteOffs; false when
    no note was moved. */
/** Deletions, changes and additions of one clip's notes in one step: every
    note named is found and every value checked first, so nothing changes
    unless all of it can. {"delete": [...], "change": [...], "add": [...]}:
    a note is named by its own id (an integer uid in "delete", "uid" in a
    change), or by its "pitch_startTime_velocity" id; a change by uid gives
    only what it changes ("startTime", "length", "pitch", "velocity"): a new
    start alone keeps the length in beats, a new length alone keeps the
    start. A change by the other id gives all four. */
bool applyMidiNoteEdits (daw::Edit&, const char* clipId, const char* editsJson);
bool quantizeNotes (daw::Edit&, const char* clipId, const char* noteIdsJson, const char* beatDivision, float proportion, bool quantizeNoteOffs);
} // namespace zorvi
