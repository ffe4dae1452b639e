#pragma once

#include "../Layout/Editor/DropFileRules.h"
#include "../Models/Track.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{

/** The notes of a dropped MIDI file: a drag file's, fitted to its length,
    or a Standard MIDI File's (every track and channel, through its whole
    tempo map); none when it cannot be read. */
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
    /** Why the file cannot be placed (empty when it can), for the log. */
    juce::String problem;
};

/** For any thread; touches no session. Each MIDI file is read, each sound
    file copied into `folder` (never over another file), an AAC or M4A file
    decoded by the engine into a WAV there instead. A file that is missing,
    too large, unreadable, or cannot be copied or decoded comes back with
    its problem; without a folder every sound file does. */
std::vector<PreparedFile> prepareFiles (const std::vector<juce::File>& files, const std::optional<juce::File>& folder,
                                        ZorviEngineBindings* decoder);

/** Removes the files the preparation made (for a drop that is not placed). */
void removeMadeFiles (const std::vector<PreparedFile>& prepared, const juce::File& folder);
} // namespace DroppedFiles

} // namespace korimbale
