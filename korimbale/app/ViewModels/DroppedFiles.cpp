#include "DroppedFiles.h"

#include "../Utils/Log.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace korimbale
{

std::optional<DropFileRules::MidiDragContent> readDroppedMidiFile (const juce::File& file)
{
    if (DropFileRules::classify (file.getFileName().toStdString()) == DropFileRules::Kind::midiDragFile)
    {
        auto content = DropFileRules::parseMidiDragFile (file.loadFileAsString().toStdString());
        if (content)
            content->notes = DropFileRules::fitToClipLength (content->notes, content->clipLength);
        return content;
    }
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        return std::nullopt;
    midi.convertTimestampTicksToSeconds();
    DropFileRules::MidiDragContent content;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        juce::MidiMessageSequence sequence (*midi.getTrack (t));
        sequence.updateMatchedPairs();
        for (const auto* event : sequence)
            if (event->message.isNoteOn() && event->noteOffObject != nullptr)
            {
                const auto start = event->message.getTimeStamp(), end = event->noteOffObject->message.getTimeStamp();
                content.notes.emplace_back (event->message.getNoteNumber(), start, std::max (end - start, 0.0), event->message.getVelocity());
                content.clipLength = std::max (content.clipLength, end);
            }
    }
    if (content.notes.empty())
    {
        logLine ("EditViewModel: No MIDI notes found in file " + file.getFullPathName());
        return std::nullopt;
    }
    // Every track and channel in one list, by start time.
    std::stable_sort (content.notes.begin(), content.notes.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTime < b.startTime; });
    return content;
}

} // namespace korimbale

namespace korimbale::DroppedFiles
{

namespace
{
const TypeLog log ("DroppedFiles: ");
}

bool placeOnNewTracks (EditViewModel& vm, const std::vector<juce::File>& files, float startTime, const MidiFileReader& readMidiFile)
{
    if (files.empty())
    {
        log ("No files were dropped");
        return false;
    }
    bool placed = false;
    std::vector<juce::File> audio;
    for (const auto& file : files)
    {
        const auto kind = DropFileRules::classify (file.getFileName().toStdString());
        if (kind == DropFileRules::Kind::unsupported)
        {
            log ("Skipped a file of an unsupported kind: " + file.getFullPathName());
            continue;
        }
        if (! file.existsAsFile())
        {
            log ("Skipped a dropped file that does not exist: " + file.getFullPathName());
            continue;
        }
        if (kind == DropFileRules::Kind::audio)
        {
            audio.push_back (file);
            continue;
        }
        std::optional<DropFileRules::MidiDragContent> content;
        if (kind == DropFileRules::Kind::midiDragFile)
            content = DropFileRules::parseMidiDragFile (file.loadFileAsString().toStdString());
        else if (readMidiFile)
            content = readMidiFile (file);
        if (! content)
        {
            log ("Skipped a MIDI file that could not be read: " + file.getFullPathName());
            continue;
        }
        placed = vm.loadMidiNotesToNewTrack (content->notes, startTime, content->clipLength) || placed;
    }
    if (! audio.empty())
        placed = vm.loadAudioFilesToNewTracks (audio, startTime) || placed;
    return placed;
}

bool acceptsOnLane (DropFileRules::Kind kind, TrackType laneType)
{
    using K = DropFileRules::Kind;
    if (kind == K::audio)
        return laneType == TrackType::audio;
    if (kind == K::midiDragFile || kind == K::midiFile)
        return laneType == TrackType::midi;
    return false;
}

bool placeOnLane (EditViewModel& vm, std::int64_t engineTrackId, const std::vector<juce::File>& files, double startTime,
                  const MidiFileReader& readMidiFile)
{
    const auto& tracks = vm.tracks.get();
    const auto lane = std::find_if (tracks.begin(), tracks.end(), [engineTrackId] (const Track& t) { return t.engineTrackId == engineTrackId; });
    if (lane == tracks.end())
    {
        log ("No lane of engine track " + juce::String (engineTrackId) + " for the drop");
        return false;
    }
    const auto laneType = lane->type;
    bool placed = false;
    double at = std::max (0.0, startTime);
    for (const auto& file : files)
    {
        const auto kind = DropFileRules::classify (file.getFileName().toStdString());
        if (! acceptsOnLane (kind, laneType))
        {
            log ("Skipped a dropped file of another kind than the lane's: " + file.getFullPathName());
            continue;
        }
        if (! file.existsAsFile())
        {
            log ("Skipped a dropped file that does not exist: " + file.getFullPathName());
            continue;
        }
        if (kind == DropFileRules::Kind::audio)
        {
            if (const auto end = vm.placeAudioFileOnTrack (engineTrackId, file, at))
            {
                at = std::max (at, *end);
                placed = true;
            }
            continue;
        }
        const auto content = readMidiFile ? readMidiFile (file) : std::nullopt;
        if (! content)
        {
            log ("Skipped a MIDI file that could not be read: " + file.getFullPathName());
            continue;
        }
        if (vm.placeMidiNotesOnTrack (engineTrackId, content->notes, at, content->clipLength))
        {
            at += std::max (content->clipLength, 0.0);
            placed = true;
        }
    }
    vm.refreshTimeline();
    return placed;
}

} // namespace korimbale::DroppedFiles
