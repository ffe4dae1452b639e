#pragma once

#include "../Layout/Editor/DropFileRules.h"
#include "EditViewModel.h"

#include <functional>
#include <optional>
#include <vector>

namespace korimbale
{

/** Files dropped where each becomes a track of its own (the area below the
    lanes, the header column's drop area). */
namespace DroppedFiles
{
/** Reads the notes of a Standard MIDI File (the view's reader: the core
    reads no MIDI files); none when it cannot be read. */
using MidiFileReader = std::function<std::optional<DropFileRules::MidiDragContent> (const juce::File&)>;

/** Every dropped file is used, told apart by the one file-type rule of
    DropFileRules: each MIDI drag file and each MIDI file a new MIDI track,
    each audio file a new audio track, all starting at startTime; a file
    that is missing, unreadable or of another kind is logged and skipped.
    True when anything was placed. */
bool placeOnNewTracks (EditViewModel& vm, const std::vector<juce::File>& files, float startTime, const MidiFileReader& readMidiFile);
} // namespace DroppedFiles

} // namespace korimbale
