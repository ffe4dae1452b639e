#pragma once

#include "../Layout/Editor/DropFileRules.h"
#include "EditViewModel.h"

#include <functional>
#include <optional>
#include <vector>

namespace korimbale
{

/** The notes of a dropped MIDI file: a drag file's, fitted to its length,
    or a Standard MIDI File's; none when it cannot be read. */
std::optional<DropFileRules::MidiDragContent> readDroppedMidiFile (const juce::File& file);

/** Files dropped where each becomes a track of its own (the area below the
    lanes, the header column's drop area). */
namespace DroppedFiles
{
/** Reads the notes of a MIDI file (readDroppedMidiFile, or a test's
    stand-in); none when it cannot be read. */
using MidiFileReader = std::function<std::optional<DropFileRules::MidiDragContent> (const juce::File&)>;

/** Every dropped file is used, told apart by the one file-type rule of
    DropFileRules: each MIDI drag file and each MIDI file a new MIDI track,
    each audio file a new audio track, all starting at startTime; a file
    that is missing, unreadable or of another kind is logged and skipped.
    True when anything was placed. */
bool placeOnNewTracks (EditViewModel& vm, const std::vector<juce::File>& files, float startTime, const MidiFileReader& readMidiFile);

/** Whether a file of this kind goes onto a lane of this type: sound files
    onto audio lanes, MIDI drag files and MIDI files onto MIDI lanes. */
bool acceptsOnLane (DropFileRules::Kind kind, TrackType laneType);

/** Files dropped on the lane of `engineTrackId`: each file of the lane's
    kind in turn, the first at startTime and each next one where the one
    before ends; a sound file is copied into the session's audio folder
    first, as one dropped below the lanes is. A file of another kind, one
    that is missing or unreadable, is logged and skipped. The lanes are read
    again afterwards. True when anything was placed. */
bool placeOnLane (EditViewModel& vm, std::int64_t engineTrackId, const std::vector<juce::File>& files, double startTime,
                  const MidiFileReader& readMidiFile = readDroppedMidiFile);
} // namespace DroppedFiles

} // namespace korimbale
