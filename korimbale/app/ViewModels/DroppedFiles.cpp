#include "DroppedFiles.h"

#include "../Utils/Log.h"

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

} // namespace korimbale::DroppedFiles
