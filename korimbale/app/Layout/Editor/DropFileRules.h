#pragma once

#include "../../Models/MidiNote.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** The one rule every drop target of the arrangement uses to tell files
    apart, by extension and whatever its letter case. */
namespace DropFileRules
{
enum class Kind
{
    unsupported,
    /** The assistant's MIDI drag file (JSON). */
    midiDragFile,
    /** A Standard MIDI File. */
    midiFile,
    audio
};

/** "mp3", "wav", "aiff", "aac", "m4a", "flac" (audio), "mid" and "midi"
        (MIDI files), "json" (drag files). */
Kind classify (std::string_view fileName);
/** A sound file an import reads: every audio kind of classify, and the
        Ogg Vorbis and ".aif" files the File menu's import offers too. */
bool isImportableSound (std::string_view fileName);
/** The lower-cased extension without its dot ("" when there is none). */
std::string extension (std::string_view fileName);

/** What a MIDI drag file holds: notes from the clip start and the clip's length. */
struct MidiDragContent
{
    std::vector<MidiNote> notes;
    double clipLength = 0.0;
};
/** A JSON object with "notes" (an array of objects) and "clipLength" (a
        number). Each note needs "pitch", "startTime", "duration" and
        "velocity" as numbers (pitch and velocity cut to whole numbers); a
        note lacking one is skipped. Anything else gives nothing. */
std::optional<MidiDragContent> parseMidiDragFile (std::string_view bytes);

/** Notes fitted to a clip length above 0: those starting before it,
        shortened to end by it; a length of 0 or less keeps them all. */
std::vector<MidiNote> fitToClipLength (const std::vector<MidiNote>& notes, double clipLength);
/** The engine's notes document for a new MIDI clip:
        {"notes":[{"pitch","startTime","velocity","length"}]}. */
std::string notesDocument (const std::vector<MidiNote>& notes);
} // namespace DropFileRules

} // namespace korimbale
