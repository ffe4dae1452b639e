#pragma once

#include "../Layout/Editor/DropFileRules.h"
#include "../Services/AudioImport.h"
#include "../Models/Track.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{

namespace DroppedFiles
{
/** The most notes one import brings into the session, all its MIDI files
    together. Each note placed costs 1 to 1.7 KB (its element in the
    session, its undo record, its object, its place in the timeline; see
    bench/ImportMidiNotesMemory), so a file of a million notes held 1 to
    1.6 GB; a file of more is refused, and the person told the limit. */
inline constexpr std::size_t mostNotesPerImport = 100000;
} // namespace DroppedFiles

/** The notes of a dropped MIDI file: a drag file's, fitted to its length,
    or a Standard MIDI File's (every track and channel, through its whole
    tempo map); none when it cannot be read, with the reason in `why`. Only a
    regular file of at most largestMidiFileBytes is read, and its notes are
    paired in one pass; a time division of zero ticks, or a note at no
    finite time, is refused, and so is a file of more than `mostNotes`
    notes (read no further than one past them); `mostNotes` below
    mostNotesPerImport is the room an import has left after its earlier
    files, and the reason says so. */
std::optional<DropFileRules::MidiDragContent> readDroppedMidiFile (const juce::File& file, juce::String& why,
                                                                   std::size_t mostNotes = DroppedFiles::mostNotesPerImport);
std::optional<DropFileRules::MidiDragContent> readDroppedMidiFile (const juce::File& file);

/** What a file drop or an import does before anything reaches the session:
    the slow part, made to run off the message thread. The placing itself is
    EditViewModel::handleDroppedFiles's. */
namespace DroppedFiles
{
/** Whether a file of this kind goes onto a lane of this type: sound files
    onto audio lanes, MIDI drag files and MIDI files onto MIDI lanes. */
bool acceptsOnLane (DropFileRules::Kind kind, TrackType laneType);

/** Whether the engine plays a sound file of this name only once it is
    decoded into a WAV (AAC and M4A). */
bool needsDecoding (const juce::File& file);

/** The largest MIDI file or MIDI drag file that is read. */
inline constexpr juce::int64 largestMidiFileBytes = 16 * 1024 * 1024;

/** One dropped file, ready to be placed. */
struct PreparedFile
{
    juce::File source;
    DropFileRules::Kind kind = DropFileRules::Kind::unsupported;
    /** A MIDI file's notes. */
    std::optional<DropFileRules::MidiDragContent> notes;
    /** A sound file's name in the import folder, and whether this import
        made that file: a placement that fails removes only such a file. */
    std::string fileName;
    bool madeNow = false;
    /** A copy this import made, under its hidden name until the placement
        adopts it (then `fileName` is the name it took); none for a file
        that already lay there or was decoded. */
    std::shared_ptr<AudioImport::HeldCopy> held;
    /** Why the file cannot be placed (empty when it can), for the log. */
    juce::String problem;
};

/** For any thread; touches no session. Each MIDI file is read (within the
    notes the import has room for, mostNotesPerImport for all), each sound
    file copied into `folder` (never over another file; the copy held under
    its hidden name until it is adopted), an AAC or M4A file
    decoded by the engine into a WAV there instead; only regular files of a
    bounded size are read at all. A file that is missing, too large, no
    regular file, unreadable, or cannot be copied or decoded comes back with
    its problem; without a folder every sound file does. `progress` hears
    how far the copies have come; when it answers false the preparation
    stops, and every file from there on comes back with the problem "the
    import was cancelled" (what it made is left for removeMadeFiles). */
std::vector<PreparedFile> prepareFiles (const std::vector<juce::File>& files, const std::optional<juce::File>& folder,
                                        ZorviEngineBindings* decoder, const AudioImport::Progress& progress = {});

/** The bytes prepareFiles copies for these files. */
std::uint64_t bytesToCopy (const std::vector<juce::File>& files);

/** Whether any file came back cancelled. */
bool wasCancelled (const std::vector<PreparedFile>& prepared);

/** What the person is told about the files that could not be placed: one
    line per file, its name and why; empty when every file could be. */
std::string problemsText (const std::vector<PreparedFile>& prepared);

/** Gives a sound the preparation copied the name it is to have in the
    import folder, now that it is placed: the first free one (never over a
    file), in `fileName`. False, with the reason in `problem` and nothing of
    the copy left, when it cannot be renamed. Any other file is taken as it
    is. */
bool adopt (PreparedFile& prepared);

/** Removes the file the preparation made for this one (for a file that is
    not placed): its held copy, or the file it made in the folder. */
void removeMadeFile (const PreparedFile& prepared, const juce::File& folder);

/** Removes the files the preparation made (for a drop that is not placed). */
void removeMadeFiles (const std::vector<PreparedFile>& prepared, const juce::File& folder);
} // namespace DroppedFiles

} // namespace korimbale
