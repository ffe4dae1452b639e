#include "DroppedFiles.h"

#include "../Services/AudioImport.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "ZorviEngineBindings.h"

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

bool acceptsOnLane (DropFileRules::Kind kind, TrackType laneType)
{
    using K = DropFileRules::Kind;
    if (kind == K::audio)
        return laneType == TrackType::audio;
    if (kind == K::midiDragFile || kind == K::midiFile)
        return laneType == TrackType::midi;
    return false;
}

bool needsDecoding (const juce::File& file)
{
    const auto ext = DropFileRules::extension (file.getFileName().toStdString());
    return ext == "aac" || ext == "m4a";
}

namespace
{
/** A name for the decoded WAV in the folder that no file has yet. */
juce::File freeWavName (const juce::File& folder, const juce::File& source)
{
    auto target = folder.getChildFile (source.getFileNameWithoutExtension() + ".wav");
    for (int n = 2; target.exists(); ++n)
        target = folder.getChildFile (source.getFileNameWithoutExtension() + " " + juce::String (n) + ".wav");
    return target;
}

void decodeInto (PreparedFile& p, const juce::File& folder, ZorviEngineBindings* decoder)
{
    if (decoder == nullptr)
    {
        p.problem = "no engine to decode it";
        return;
    }
    const auto target = freeWavName (folder, p.source);
    const auto answer = decoder->convertAudioFileToWav (p.source.getFullPathName().toStdString(), target.getFullPathName().toStdString());
    const auto doc = json::parse (answer.value_or (std::string()));
    if (doc && doc->is_object() && doc->contains ("file") && (*doc)["file"].is_string() && target.existsAsFile())
    {
        p.fileName = target.getFileName().toStdString();
        p.madeNow = true;
        return;
    }
    if (doc && doc->is_object() && doc->contains ("error") && (*doc)["error"].is_string())
        p.problem = utf8 ((*doc)["error"].get<std::string>());
    else
        p.problem = "the engine could not decode it";
    target.deleteFile(); // nothing half written stays
}
} // namespace

std::vector<PreparedFile> prepareFiles (const std::vector<juce::File>& files, const std::optional<juce::File>& folder, ZorviEngineBindings* decoder)
{
    std::vector<PreparedFile> prepared;
    for (const auto& file : files)
    {
        PreparedFile p;
        p.source = file;
        const auto name = file.getFileName().toStdString();
        p.kind = DropFileRules::isImportableSound (name) ? DropFileRules::Kind::audio : DropFileRules::classify (name);
        if (p.kind == DropFileRules::Kind::unsupported)
            p.problem = "it is of a kind that cannot be imported";
        else if (! file.existsAsFile())
            p.problem = "it does not exist";
        else if (p.kind != DropFileRules::Kind::audio)
        {
            if (file.getSize() > largestMidiFileBytes)
                p.problem = "it is larger than " + juce::String (largestMidiFileBytes >> 20) + " MB";
            else if (! (p.notes = readDroppedMidiFile (file)))
                p.problem = p.kind == DropFileRules::Kind::midiFile ? "it is no Standard MIDI File with notes" : "it is no MIDI note file";
        }
        else if (! folder)
            p.problem = "the session's audio folder cannot be made";
        else if (needsDecoding (file))
            decodeInto (p, *folder, decoder);
        else
        {
            juce::Array<juce::File> one;
            one.add (file);
            const auto copied = AudioImport::copyIntoFolder (one, *folder);
            if (copied.names.empty())
                p.problem = "it could not be copied into " + folder->getFullPathName() + " (is the disk full or the folder read-only?)";
            else
            {
                p.fileName = copied.names.front();
                p.madeNow = copied.madeNow.front();
                // Its waveform is read here, not when the clip is placed on the message thread.
                if (decoder != nullptr)
                    decoder->readWaveformAhead (folder->getChildFile (utf8 (p.fileName)).getFullPathName().toStdString());
            }
        }
        prepared.push_back (std::move (p));
    }
    return prepared;
}

void removeMadeFiles (const std::vector<PreparedFile>& prepared, const juce::File& folder)
{
    for (const auto& p : prepared)
        if (p.madeNow && ! p.fileName.empty())
            folder.getChildFile (utf8 (p.fileName)).deleteFile();
}

} // namespace korimbale::DroppedFiles
