#pragma once
// The MIDI documents of a track, without an engine: the track's MIDI clips
// with their notes, and the notes recorded into it since the last call.
// ZorviEngine's methods look the track up and forward here. Message thread.
#include "bridge/MidiTrackNotes.h"
#include "daw/model/Edit.h"

#include <memory>
#include <string>
#include <vector>

namespace daw
{
class AudioTrack;
class MidiInputDevice;
} // namespace daw

namespace zorvi
{
/** Every MIDI clip of the track with its notes, on the Edit's beat and time
    lines; trackId is the caller's text, given back as "trackId". "{}" when
    the document cannot be made. */
std::string midiDataForTrack (daw::AudioTrack&, const char* trackId);

/** What the piano roll reads of that document, as plain values filled
    straight from the clips' MIDI lists. */
MidiTrackNotes midiNotesForTrack (daw::AudioTrack&);

/** The note-ons and note-offs the enabled devices among midiInputs recorded
    into the track since the last call, as a JSON array; each call takes the
    events it returns. "[]" without a playback context. */
std::string takeLiveMidiNotes (daw::Edit&, daw::EditItemID trackId, const std::vector<std::shared_ptr<daw::MidiInputDevice>>& midiInputs);
} // namespace zorvi
