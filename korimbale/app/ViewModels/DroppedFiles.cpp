#include "DroppedFiles.h"

#include "../Services/AudioImport.h"
#include "../Utils/RegularFile.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "ZorviEngineBindings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace korimbale
{

namespace
{
/** Seconds for ticks through a file's tempo map, read once and then walked,
    so that converting every event costs no more than the events and the
    tempo changes together (a file of many tempo changes and many notes
    would otherwise take their product). */
class TickClock
{
public:
    /** False for a time division that gives no time (zero ticks). */
    bool readFrom (const juce::MidiFile& midi, juce::String& why)
    {
        const int division = midi.getTimeFormat();
        if (division > 0)
        {
            tickSeconds = 1.0 / (double) (division & 0x7fff);
            // Every tempo change of every track, in time order; the last of
            // those at one tick counts from there, as the file's readers take it.
            std::vector<std::pair<double, double>> changes;
            for (int t = 0; t < midi.getNumTracks(); ++t)
                for (const auto* e : *midi.getTrack (t))
                    if (e->message.isTempoMetaEvent())
                        changes.emplace_back (e->message.getTimeStamp(), e->message.getTempoSecondsPerQuarterNote());
            std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
            segments.push_back ({ 0.0, 0.0, 0.5 * tickSeconds });
            for (const auto& [tick, secondsPerQuarter] : changes)
            {
                auto& last = segments.back();
                if (tick <= last.tick)
                    last.secondsPerTick = tickSeconds * secondsPerQuarter;
                else
                    segments.push_back ({ tick, last.seconds + (tick - last.tick) * last.secondsPerTick, tickSeconds * secondsPerQuarter });
            }
            return true;
        }
        const int framesPerSecond = -(division >> 8), ticksPerFrame = division & 0xff;
        if (division == 0 || framesPerSecond <= 0 || ticksPerFrame == 0)
        {
            why = "its time division gives no time (zero ticks)";
            return false;
        }
        smpteTicksPerSecond = (double) framesPerSecond * (double) ticksPerFrame;
        return true;
    }

    /** Seconds of a tick; ticks asked for in order are found in constant time. */
    double seconds (double tick)
    {
        if (smpteTicksPerSecond > 0.0)
            return tick / smpteTicksPerSecond;
        // The last segment that starts at or before the tick (time runs on
        // through a change, so a tick on one is the same time either side).
        if (segments[at].tick > tick)
            at = (std::size_t) (std::upper_bound (segments.begin(), segments.end(), tick, [] (double t, const Segment& s) { return t < s.tick; }) - segments.begin()) - 1;
        while (at + 1 < segments.size() && segments[at + 1].tick <= tick)
            ++at;
        const auto& s = segments[at];
        return s.seconds + (tick - s.tick) * s.secondsPerTick;
    }

private:
    struct Segment
    {
        double tick, seconds, secondsPerTick;
    };
    std::vector<Segment> segments;
    std::size_t at = 0;
    double tickSeconds = 0.0, smpteTicksPerSecond = 0.0;
};

/** "100,000": a count as a person reads it. */
std::string groupedDigits (std::size_t count)
{
    auto digits = std::to_string (count);
    for (auto at = digits.size(); at > 3; at -= 3)
        digits.insert (at - 3, ",");
    return digits;
}

juce::String tooManyNotes (std::size_t mostNotes)
{
    const auto limit = groupedDigits (DroppedFiles::mostNotesPerImport);
    if (mostNotes >= DroppedFiles::mostNotesPerImport)
        return "it holds more than " + limit + " notes, the most one import takes";
    return "with the files before it, it would bring more than the " + limit + " notes one import takes (room was left for "
           + groupedDigits (mostNotes) + ")";
}

/** The notes of one track: each note-on ends at the next note-off of its key
    and channel, or at the next note-on of them (which starts the next note);
    one that never ends is no note. One pass over the track, and no further
    than one note past `mostNotes`. */
void addNotesOf (const juce::MidiMessageSequence& track, TickClock& clock, DropFileRules::MidiDragContent& content, juce::String& why,
                 std::size_t mostNotes)
{
    // The note-on sounding on each channel and key, as its start and velocity.
    struct Sounding
    {
        double start = -1.0;
        int velocity = 0;
    };
    std::array<Sounding, 16 * 128> sounding {};
    for (const auto* event : track)
    {
        const auto& m = event->message;
        if (! m.isNoteOnOrOff())
            continue;
        const auto at = clock.seconds (m.getTimeStamp());
        if (! std::isfinite (at))
        {
            why = "a note of it lies at no finite time";
            return;
        }
        const int key = m.getNoteNumber();
        auto& s = sounding[(std::size_t) ((m.getChannel() - 1) * 128 + key)];
        if (s.start >= 0.0)
        {
            if (content.notes.size() >= mostNotes)
            {
                why = tooManyNotes (mostNotes);
                return;
            }
            content.notes.emplace_back (key, s.start, std::max (at - s.start, 0.0), s.velocity);
            content.clipLength = std::max (content.clipLength, at);
            s.start = -1.0;
        }
        if (m.isNoteOn())
            s = { at, m.getVelocity() };
    }
}
} // namespace

std::optional<DropFileRules::MidiDragContent> readDroppedMidiFile (const juce::File& file, juce::String& why, std::size_t mostNotes)
{
    why.clear();
    std::string bytes;
    if (const auto read = RegularFile::read (file, (std::uint64_t) DroppedFiles::largestMidiFileBytes, bytes); read.failed())
    {
        why = read.getErrorMessage();
        return std::nullopt;
    }
    if (DropFileRules::classify (file.getFileName().toStdString()) == DropFileRules::Kind::midiDragFile)
    {
        auto content = DropFileRules::parseMidiDragFile (bytes);
        if (content)
            content->notes = DropFileRules::fitToClipLength (content->notes, content->clipLength);
        else
            why = "it is no MIDI note file";
        if (content && content->notes.size() > mostNotes)
        {
            why = tooManyNotes (mostNotes);
            return std::nullopt;
        }
        return content;
    }
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile midi;
    // Read without the reader's own note pairing, which takes time in the
    // square of a track's notes; the pairing below takes one pass.
    if (! midi.readFrom (in, false))
    {
        why = "it is no Standard MIDI File";
        return std::nullopt;
    }
    TickClock clock;
    if (! clock.readFrom (midi, why))
        return std::nullopt;
    DropFileRules::MidiDragContent content;
    for (int t = 0; t < midi.getNumTracks() && why.isEmpty(); ++t)
        addNotesOf (*midi.getTrack (t), clock, content, why, mostNotes);
    if (why.isNotEmpty())
        return std::nullopt;
    if (content.notes.empty())
    {
        why = "it holds no notes";
        logLine ("EditViewModel: No MIDI notes found in file " + file.getFullPathName());
        return std::nullopt;
    }
    // Every track and channel in one list, by start time.
    std::stable_sort (content.notes.begin(), content.notes.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTime < b.startTime; });
    return content;
}

std::optional<DropFileRules::MidiDragContent> readDroppedMidiFile (const juce::File& file)
{
    juce::String why;
    return readDroppedMidiFile (file, why);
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
/** A name for the decoded WAV in the folder that no file has yet, and no
    copy waits for. */
juce::File freeWavName (const juce::File& folder, const juce::File& source)
{
    return AudioImport::firstFreeFile (folder, source.getFileNameWithoutExtension() + ".wav");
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

namespace
{
constexpr const char* cancelledProblem = "the import was cancelled";

bool copiedAsSound (const juce::File& file)
{
    return DropFileRules::isImportableSound (file.getFileName().toStdString()) && ! needsDecoding (file);
}

/** Why the engine's readers would not play the file, asked before it is
    copied; none when they would, or when the engine gave no answer to go by
    (the placement then tells). */
juce::String soundRefusal (ZorviEngineBindings* reader, const juce::File& file)
{
    if (reader == nullptr)
        return {};
    const auto doc = json::parse (reader->getAudioFileInfo (file.getFullPathName().toStdString()).value_or (std::string()));
    if (! doc || ! doc->is_object() || doc->empty())
        return {};
    if (doc->contains ("error"))
        return "it does not open as sound";
    const auto number = [&doc] (const char* key) {
        const auto it = doc->find (key);
        return it != doc->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    const auto channels = number ("channels"), rate = number ("sample_rate");
    if (channels < 1.0 || channels > 64.0 || ! (rate > 0.0))
        return "it holds no sound a track plays (" + juce::String ((int) channels) + " channels at " + juce::String ((int) rate) + " Hz)";
    if (! (number ("frames") > 0.0))
        return "it holds no sound";
    return {};
}
} // namespace

std::uint64_t bytesToCopy (const std::vector<juce::File>& files)
{
    juce::Array<juce::File> sounds;
    for (const auto& f : files)
        if (copiedAsSound (f))
            sounds.add (f);
    return AudioImport::bytesToCopy (sounds);
}

std::vector<PreparedFile> prepareFiles (const std::vector<juce::File>& files, const std::optional<juce::File>& folder, ZorviEngineBindings* decoder,
                                        const AudioImport::Progress& progress)
{
    std::vector<PreparedFile> prepared;
    const auto total = bytesToCopy (files);
    std::uint64_t before = 0;
    bool cancelled = false;
    auto notesLeft = mostNotesPerImport;
    for (const auto& file : files)
    {
        PreparedFile p;
        p.source = file;
        const auto name = file.getFileName().toStdString();
        p.kind = DropFileRules::isImportableSound (name) ? DropFileRules::Kind::audio : DropFileRules::classify (name);
        const auto regular = RegularFile::check (file, p.kind == DropFileRules::Kind::audio ? AudioImport::largestSoundFileBytes : (std::uint64_t) largestMidiFileBytes);
        if (cancelled)
            p.problem = cancelledProblem;
        else if (p.kind == DropFileRules::Kind::unsupported)
            p.problem = "it is of a kind that cannot be imported";
        else if (! file.exists())
            p.problem = "it does not exist";
        else if (regular.failed())
            // A device never ends and a named pipe blocks its reader: neither is read.
            p.problem = "it " + regular.getErrorMessage().fromFirstOccurrenceOf ("\" ", false, false);
        else if (p.kind != DropFileRules::Kind::audio)
        {
            juce::String why;
            if (! (p.notes = readDroppedMidiFile (file, why, notesLeft)))
                p.problem = why;
            else
                notesLeft -= p.notes->notes.size();
        }
        else if (! folder)
            p.problem = "the session's audio folder cannot be made";
        else if (needsDecoding (file))
            decodeInto (p, *folder, decoder);
        // Told apart by what it holds, before anything of it is copied.
        else if (const auto refusal = soundRefusal (decoder, file); refusal.isNotEmpty())
            p.problem = refusal;
        else
        {
            juce::Array<juce::File> one;
            one.add (file);
            const auto copied = AudioImport::copyIntoFolder (
                one, *folder, [&] (std::uint64_t done, std::uint64_t) { return ! progress || progress (before + done, total); }, true);
            before += (std::uint64_t) std::max<juce::int64> (0, file.getSize());
            cancelled = copied.cancelled;
            if (copied.names.empty())
                p.problem = copied.notCopied.empty() ? juce::String ("it could not be copied into " + folder->getFullPathName()) : copied.notCopied.front().second;
            else
            {
                p.fileName = copied.names.front();
                p.madeNow = copied.madeNow.front();
                p.held = copied.held.front();
                // Its waveform is read here, not when the clip is placed on
                // the message thread (the engine knows the file by what it
                // is, under the name it takes later too).
                const auto copy = p.held != nullptr ? p.held->hiddenFile() : folder->getChildFile (utf8 (p.fileName));
                if (decoder != nullptr)
                    decoder->readWaveformAhead (copy.getFullPathName().toStdString());
            }
        }
        prepared.push_back (std::move (p));
    }
    return prepared;
}

bool wasCancelled (const std::vector<PreparedFile>& prepared)
{
    return std::any_of (prepared.begin(), prepared.end(), [] (const PreparedFile& p) { return p.problem == cancelledProblem; });
}

std::string problemsText (const std::vector<PreparedFile>& prepared)
{
    std::string text;
    for (const auto& p : prepared)
        if (p.problem.isNotEmpty())
            text += (text.empty() ? "" : "\n") + p.source.getFileName().toStdString() + ": " + p.problem.toStdString();
    return text;
}

bool adopt (PreparedFile& p)
{
    if (p.held == nullptr)
        return true;
    const auto held = std::exchange (p.held, nullptr);
    juce::File adopted;
    if (const auto done = held->adopt (adopted); done.failed())
    {
        p.problem = "it could not be put into the session's folder: " + done.getErrorMessage();
        p.madeNow = false;
        return false;
    }
    p.fileName = adopted.getFileName().toStdString();
    return true;
}

void removeMadeFile (const PreparedFile& p, const juce::File& folder)
{
    if (p.held != nullptr)
        p.held->discard();
    else if (p.madeNow && ! p.fileName.empty())
        folder.getChildFile (utf8 (p.fileName)).deleteFile();
}

void removeMadeFiles (const std::vector<PreparedFile>& prepared, const juce::File& folder)
{
    for (const auto& p : prepared)
        removeMadeFile (p, folder);
}

} // namespace korimbale::DroppedFiles
