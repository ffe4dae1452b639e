// The chord progression and key of the whole song. The Edit is read on the
// message thread (clip positions, what each audio clip plays, MIDI notes in
// seconds), the audio is analysed on the calling thread, and the result is
// written to the chord track on the message thread again, in one undoable
// step that replaces only the analysis's own clip.
#include "ZorviEngine.h"

#include "analysis/AnalysisFrame.h"
#include "analysis/ClipAnalyses.h"
#include "analysis/SongChords.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/MessageThread.h"
#include "mir/Algorithm.h"

#include "daw/model/AudioFile.h"
#include "daw/model/Clip.h"
#include "daw/model/SystemTracks.h"
#include "daw/model/Edit.h"
#include "daw/model/MidiList.h"
#include "daw/model/TempoSequence.h"
#include "daw/model/Track.h"

#include <cmath>

using namespace zorvi::analysis;

// The do/while wrapper makes the macro a single statement, so it can stand in an if without
// braces. msg may be a chain of << parts, and __FILE__ and __LINE__ name the place of the call.
#define PROGRESSION_LOG(msg)                                                                      \
    do                                                                                            \
    {                                                                                             \
        juce::String progressionText_;                                                            \
        progressionText_ << "detectChordProgressionForSong: " << msg;                             \
        ::zorvi::logLine (progressionText_, __FILE__, __LINE__, "detectChordProgressionForSong"); \
    } while (false)

namespace
{
// Seconds from one HPCP frame to the next, about 46 ms, and also the width of one slot in the song
// grid. audioChords places frame i at i * hop, so this has to match the step hpcpFrames uses.
constexpr double hop = 2048.0 / 44100.0;
const juce::Identifier chordClipTag ("CHORDCLIP"), patternTag ("PATTERNGENERATOR"), progressionTag ("PROGRESSION"),
    itemTag ("PROGRESSIONITEM"), sourceId ("source"), scaleTypeId ("scaleType"), scaleRootId ("scaleRoot"),
    chordNameId ("chordName"), lengthBeatsId ("lengthBeats");
// Written into the clip's source property and looked for by the next run to find the clip it
// replaces. With another text here, clips already stored in a song would no longer be recognised
// and would stay beside the new one.
const char* const analysisSource = "songChordProgression";

// One audio clip as plain values with no pointer into the Edit, so it can be analysed away from
// the message thread. start is on the timeline, while the times in material count in the source
// file.
struct AudioPart
{
    std::string name;
    double start = 0;
    bool exists = false;
    ClipMaterial material;
};

// start and end place the note in the chord windows and the grid. lengthBeats goes to the key
// detection, where a length in beats does not depend on the tempo.
struct MidiNoteAt
{
    int noteNumber;
    double start, end, lengthBeats; // seconds on the timeline
};

// One MIDI clip with its notes already unrolled and placed on the timeline. bassTrack makes all
// its notes count as bass, whatever their pitch.
struct MidiPart
{
    std::string name;
    double start = 0, end = 0;
    bool bassTrack = false;
    std::vector<MidiNoteAt> notes;
};

// The copy of the song that the analysis works from once the message thread is left. A non-empty
// error means there is nothing to analyse, and the other fields are then not used.
struct SongPlan
{
    std::string error;
    std::vector<AudioPart> audio;
    std::vector<MidiPart> midi;
    double songStart = 0, songEnd = 0;
};

/** The notes a MIDI clip plays, in seconds on the timeline, cut to the
    clip's range; a looping clip plays its loop range over and over from its
    start, as playback does. */
std::vector<MidiNoteAt> playedNotes (const daw::MidiClip& m, const daw::TempoSequence& tempo)
{
    std::vector<MidiNoteAt> notes;
    const auto pos = m.getPosition();
    const double s = pos.getStart().inSeconds(), e = pos.getEnd().inSeconds();
    const auto content = m.getContentStartBeat();
    // Content beats go through the tempo sequence rather than a fixed factor, so notes after a
    // tempo change still land at the right second.
    auto timeOf = [&] (double contentBeat) { return tempo.toTime (content + daw::BeatDuration::fromBeats (contentBeat)).inSeconds(); };
    if (! m.isLooping())
    {
        for (auto* n : m.getSequence().getNotes())
        {
            const double ns = timeOf (n->getStartBeat().inBeats()), ne = timeOf (n->getEndBeat().inBeats());
            // A note that merely touches the clip's edge is left out. One that crosses it has its
            // seconds cut to the clip but keeps its full length in beats.
            if (ne <= s || ns >= e)
                continue;
            notes.push_back ({ n->getNoteNumber(), std::max (ns, s), std::min (ne, e), n->getLengthBeats().inBeats() });
        }
        return notes;
    }
    // Beats of the content at which the clip's timeline begins and ends.
    const double fromBeat = (tempo.toBeats (pos.getStart()) - content).inBeats();
    const double toBeat = (tempo.toBeats (pos.getEnd()) - content).inBeats();
    const double loopStart = m.getLoopStartBeats().inBeats(), loopLength = m.getLoopLengthBeats().inBeats();
    // Bounds the work when a very short loop fills a long clip.
    constexpr int maxRepeats = 4096;
    int repeats = 0;
    for (double at = 0.0; at < toBeat - fromBeat && repeats < maxRepeats; ++repeats)
    {
        // Each turn covers the rest of one loop pass. With a loop of 4 beats from beat 8, fromBeat
        // 1 and a clip of 10 beats, the first turn plays content beats 9 to 12 with shift -8, the
        // second 8 to 12 with shift -4, and the last 8 to 11 with shift 0. shift moves a note from
        // its place in the loop to its place in this pass.
        const double inLoop = std::fmod (std::max (0.0, fromBeat + at), loopLength);
        const double span = std::min (loopLength - inLoop, (toBeat - fromBeat) - at);
        const double from = loopStart + inLoop, to = from + span, shift = (fromBeat + at) - from;
        // A note sounds in a repeat when it starts inside it, and ends with it at the latest.
        for (auto* n : m.getSequence().getNotes())
        {
            const double nb = n->getStartBeat().inBeats();
            if (nb < from || nb >= to)
                continue;
            const double end = std::min (n->getEndBeat().inBeats(), to);
            notes.push_back ({ n->getNoteNumber(), std::max (timeOf (nb + shift), s), std::min (timeOf (end + shift), e), end - nb });
        }
        at += span;
    }
    return notes;
}

// Copies all that the analysis needs out of the Edit and so has to run on the message thread. The
// song's range is the span of its audio and MIDI clips, so it starts at the earliest clip and not
// necessarily at 0.
SongPlan readSong (daw::Edit* edit)
{
    SongPlan plan;
    if (edit == nullptr)
    {
        PROGRESSION_LOG ("No edit available");
        plan.error = "No edit available";
        return plan;
    }
    const auto tracks = daw::getAllTracks (*edit);
    if (tracks.isEmpty())
    {
        PROGRESSION_LOG ("No tracks found");
        plan.error = "No tracks found";
        return plan;
    }
    auto& tempo = edit->getTempoSequence();
    bool first = true;
    // The first clip sets the range instead of widening it, since comparing with the initial 0
    // would pull the start of a song that begins at 10 s back to 0.
    auto widen = [&] (double s, double e) {
        plan.songStart = first ? s : std::min (plan.songStart, s);
        plan.songEnd = first ? std::max (0.0, e) : std::max (plan.songEnd, e);
        first = false;
    };
    for (auto* t : tracks)
    {
        auto* track = dynamic_cast<daw::AudioTrack*> (t);
        if (track == nullptr)
            continue;
        const auto trackName = track->getName().toLowerCase();
        for (auto* c : track->getClips())
        {
            const auto pos = c->getPosition();
            const double s = pos.getStart().inSeconds(), e = pos.getEnd().inSeconds();
            // Clips that are neither audio nor MIDI are passed over and do not widen the song.
            if (auto* a = dynamic_cast<daw::AudioClipBase*> (c))
            {
                AudioPart p;
                p.name = a->getName().toStdString();
                p.start = s;
                const auto af = a->getAudioFile();
                const auto file = af.isValid() ? af.getFile() : a->getCurrentSourceFile();
                // A clip whose file is missing still counts towards the song's range; audioChords
                // skips it later with a log line.
                p.exists = file.existsAsFile();
                p.material = materialOf (*a, file.getFullPathName().toStdString());
                plan.audio.push_back (std::move (p));
                widen (s, e);
            }
            else if (auto* m = dynamic_cast<daw::MidiClip*> (c))
            {
                MidiPart p;
                p.name = m->getName().toStdString();
                p.start = s;
                p.end = e;
                // The name was lower-cased above, so "Sub BASS" matches too.
                p.bassTrack = trackName.contains ("bass") || trackName.contains ("low");
                p.notes = playedNotes (*m, tempo);
                plan.midi.push_back (std::move (p));
                widen (s, e);
            }
        }
    }
    if (plan.audio.empty() && plan.midi.empty())
    {
        PROGRESSION_LOG ("No audio or MIDI clips found in song");
        plan.error = "No audio or MIDI clips found";
    }
    return plan;
}

// Looks for one chord in each window of 4 seconds, counted from the song's start and not tied to
// bars. Windows in which chordOfNotes finds nothing add no entry, and equal neighbours are both
// kept, as the list goes through mergeChords later.
std::vector<TimedChord> midiChords (const SongPlan& plan)
{
    std::vector<TimedChord> chords;
    for (double w = plan.songStart; w < plan.songEnd; w += 4.0)
    {
        std::vector<WindowNote> notes;
        for (const auto& clip : plan.midi)
            for (const auto& n : clip.notes)
                if (n.start < w + 4.0 && n.end > w)
                    notes.push_back ({ n.noteNumber % 12, (n.noteNumber >= 24 && n.noteNumber <= 60) || clip.bassTrack });
        if (const auto c = chordOfNotes (notes))
        {
            PROGRESSION_LOG ("Detected chord: " << noteNames[c->root] << (c->minor ? " minor" : " major") << " (score: " << c->score << ")");
            chords.push_back ({ w, c->root, c->minor });
        }
    }
    PROGRESSION_LOG ("Detected " << (int) chords.size() << " chords from MIDI");
    return chords;
}

// Lays the HPCP frames of all audio clips on one grid over the song, averages them, adds the MIDI
// notes on top and reads a chord from every ten slots. Without a single audio frame it returns
// nothing, even if there are MIDI notes; those have had their own pass in midiChords.
std::vector<TimedChord> audioChords (const SongPlan& plan)
{
    const double length = plan.songEnd - plan.songStart;
    // A song of 10 s gives 215.3 hops and so 216 slots. At least one slot remains when the length
    // is 0, so the grid is never empty.
    const auto slots = (size_t) std::max (1.0, std::ceil (length / hop));
    std::vector<std::vector<float>> grid (slots, std::vector<float> (36, 0.0f));
    std::vector<int> counts (slots, 0);
    size_t frames = 0;
    for (const auto& clip : plan.audio)
    {
        if (! clip.exists)
        {
            PROGRESSION_LOG ("Skipping clip with missing file: " << clip.name);
            continue;
        }
        try
        {
            // Both calls that can fail on a bad file come before the first write to the grid, so
            // such a clip adds nothing and the loop goes on with the next one.
            const auto signal = analysisSignal (clip.material);
            const auto profiles = hpcpFrames (signal, 10000);
            for (size_t i = 0; i < profiles.size(); ++i)
            {
                // Frames outside the song's range are no part of it.
                const double slot = std::floor ((clip.start + (double) i * hop - plan.songStart) / hop);
                if (slot < 0 || slot >= (double) slots)
                    continue;
                auto& g = grid[(size_t) slot];
                for (size_t b = 0; b < 36 && b < profiles[i].size(); ++b)
                    g[b] += profiles[i][b];
                ++counts[(size_t) slot];
                ++frames;
            }
        }
        catch (const std::exception& e)
        {
            PROGRESSION_LOG ("Error processing clip: " << e.what());
        }
    }
    std::vector<TimedChord> chords;
    if (frames == 0)
    {
        PROGRESSION_LOG ("No audio data extracted");
        return chords;
    }
    // Dividing by the number of frames keeps a slot where several clips overlap on the same scale
    // as one with a single clip. This has to come before the MIDI notes are added, or their fixed
    // weights would be divided as well.
    for (size_t s = 0; s < slots; ++s)
        if (counts[s] > 0)
            for (auto& v : grid[s])
                v /= (float) counts[s];
    size_t injected = 0;
    for (const auto& clip : plan.midi)
        for (const auto& n : clip.notes)
        {
            const auto firstSlot = (long) std::max (0.0, std::floor ((n.start - plan.songStart) / hop));
            const auto lastSlot = (long) std::min ((double) slots - 1, std::floor ((n.end - plan.songStart) / hop));
            // Each pitch class has three bins and the row begins at A: note 69 (A) gives bin 0,
            // note 60 (C) gives 3 * 3 = 9.
            const auto bin = (size_t) (3 * (((n.noteNumber % 12) + 3) % 12)); // the pitch's own bin
            // Both ends are included, so even a very short note reaches the slot it starts in.
            // When the clamped range is empty, the loop does nothing.
            for (long s = firstSlot; s <= lastSlot; ++s)
                grid[(size_t) s][bin] += clip.bassTrack ? 1.0f : 0.8f;
            ++injected;
        }
    if (! plan.midi.empty())
        PROGRESSION_LOG ("Injected " << (int) injected << " MIDI notes into HPCP grid");
    PROGRESSION_LOG ("Merged " << (int) frames << " HPCP frames from audio + MIDI into " << (int) slots << " grid slots");
    // Ten slots are about 0.46 s, the finest step at which a chord can change here. The last group
    // may hold fewer.
    for (size_t k = 0; k < slots; k += 10)
    {
        std::array<double, 12> chroma {};
        bool active = false;
        for (size_t s = k; s < std::min (slots, k + 10); ++s)
        {
            const auto values = chromaOf (grid[s]);
            for (size_t m = 0; m < 12; ++m)
            {
                chroma[m] += values[m];
                // One pitch class above 0.01 in one slot is enough. Groups below that are passed
                // over, so near silence is not given a chord.
                active = active || values[m] > 0.01;
            }
        }
        if (! active)
            continue;
        const auto c = chordOfChroma (chroma);
        if (! c)
            continue;
        // A chord is stored when it differs from the last one stored. Silent or undecided groups
        // do not reset that, so C, silence, C gives a single entry.
        if (chords.empty() || chords.back().root != c->root || chords.back().minor != c->minor)
        {
            // The time is that of the group's first slot: k = 20 gives 0.93 s after the song's
            // start.
            chords.push_back ({ plan.songStart + (double) k * hop, c->root, c->minor });
            PROGRESSION_LOG ("@" << juce::String (chords.back().time, 1) << "s -> " << noteNames[c->root] << (c->minor ? "m" : "")
                                 << " (score=" << juce::String (c->score, 2) << ")");
        }
    }
    PROGRESSION_LOG ("Detected " << (int) chords.size() << " chords from audio");
    return chords;
}

/** Writes the progression as the analysis's own clip on the chord track,
    replacing the one an earlier run wrote; the user's chord clips stay.
    Outside the undo history: an analysis is no edit of the person's, so an
    undo after it takes back the person's last change, not the analysis. On
    failure nothing has changed. Message thread. */
std::string writeChordTrack (daw::Edit& edit, const std::vector<TimedChord>& chords, int keyRoot, bool keyIsMinor, double songStart,
                             double songEnd, std::string& error)
{
    // The track is fetched before anything is built, so a failure here returns with no clip
    // written. The empty id together with error tells the caller.
    auto* track = daw::ensureChordTrackOutsideHistory (edit);
    if (track == nullptr)
    {
        PROGRESSION_LOG ("Could not create/get chord track");
        error = "Could not create chord track";
        return {};
    }
    auto& tempo = edit.getTempoSequence();
    auto beatOf = [&] (double seconds) { return tempo.toBeats (daw::TimePosition::fromSeconds (seconds)).inBeats(); };
    juce::ValueTree clip (chordClipTag);
    const auto id = edit.createNewItemID();
    // The nullptr in these calls is the undo manager argument of ValueTree; passing none is what
    // keeps the changes out of the history. The tree is nested as clip, pattern, progression and
    // one item per chord.
    clip.setProperty ("id", id.toString(), nullptr);
    clip.setProperty ("name", "Song Chord Progression", nullptr);
    clip.setProperty ("start", songStart, nullptr);
    clip.setProperty ("length", songEnd - songStart, nullptr);
    clip.setProperty (sourceId, analysisSource, nullptr);
    juce::ValueTree pattern (patternTag);
    pattern.setProperty (scaleTypeId, keyIsMinor ? "minor" : "major", nullptr);
    pattern.setProperty (scaleRootId, keyRoot, nullptr);
    juce::ValueTree progression (progressionTag);
    // Each chord lasts from its own time to the next one's, so the track lines
    // up with the music; the first also covers the song before it.
    for (size_t i = 0; i < chords.size(); ++i)
    {
        // With a song from 0 to 16 s and chords at 2 s and 8 s, the first item runs from 0 to 8
        // and the second from 8 to 16. The items carry lengths and no positions, so a gap between
        // two of them would shift all that follow.
        const double from = i == 0 ? songStart : std::max (songStart, chords[i].time);
        const double to = i + 1 < chords.size() ? std::max (from, chords[i + 1].time) : songEnd;
        juce::ValueTree item (itemTag);
        // The name is relative to the key, so the key has to be settled before this function is
        // called.
        item.setProperty (chordNameId, juce::String (romanNumeral (chords[i].root, chords[i].minor, keyRoot, keyIsMinor)), nullptr);
        // The difference of two beat positions also holds when the tempo changes within the chord.
        // At a steady 120 BPM, 8 s become 16 beats.
        item.setProperty (lengthBeatsId, std::max (0.0, beatOf (to) - beatOf (from)), nullptr);
        progression.appendChild (item, nullptr);
    }
    pattern.appendChild (progression, nullptr);
    clip.appendChild (pattern, nullptr);

    // Counts down because removing a child moves the later ones forward, and an upward loop would
    // skip one. The new clip is appended afterwards, as it carries the same source mark and would
    // be removed too.
    for (int i = track->state.getNumChildren(); --i >= 0;)
    {
        const auto child = track->state.getChild (i);
        if (child.hasType (chordClipTag) && child[sourceId].toString() == analysisSource)
            track->state.removeChild (i, nullptr);
    }
    track->state.appendChild (clip, nullptr);
    PROGRESSION_LOG ("Created chord progression with " << (int) chords.size() << " chords");
    return id.toString().toStdString();
}
} // namespace

// Visits the message thread twice, to read the song and to write the result, with the analysis in
// between on the calling thread. MIDI and audio each give a list of chords, which are merged and
// set in a key before the clip is written. Failures come back as an error object.
std::string ZorviEngine::detectChordProgressionForSong()
{
    ZORVI_TRACE();
    try
    {
        // The fallback plan carries an error text, so if the call yields it, the check below ends
        // the run instead of analysing an empty song.
        const auto plan = zorvi::callOnMessageThread<SongPlan> ("detectChordProgressionForSong", options.messageThreadWaitMs,
                                                                SongPlan { "No edit available", {}, {}, 0, 0 }, [this] { return readSong (getEdit()); });
        if (! plan.error.empty())
            return errorObject (plan.error);
        // Placed after the check, so a song without clips gets its answer without starting the
        // algorithm layer.
        ensureEssentiaInitialised();
        const double songLength = plan.songEnd - plan.songStart;
        PROGRESSION_LOG ("Analyzing song from " << plan.songStart << "s to " << plan.songEnd << "s (" << songLength << "s total)");
        PROGRESSION_LOG ("Found " << (int) plan.audio.size() << " audio clips and " << (int) plan.midi.size() << " MIDI clips");

        std::vector<NoteInfo> keyNotes;
        std::vector<TimedChord> all;
        if (! plan.midi.empty())
        {
            PROGRESSION_LOG ("Processing " << (int) plan.midi.size() << " MIDI clips");
            for (const auto& clip : plan.midi)
            {
                // Notes of a looping clip appear once per repeat, so they weigh in the key as
                // often as they are heard.
                for (const auto& n : clip.notes)
                    keyNotes.push_back ({ n.noteNumber, n.lengthBeats });
                PROGRESSION_LOG ("Collected " << (int) clip.notes.size() << " notes from MIDI clip '" << clip.name << "'");
            }
            PROGRESSION_LOG ("Total MIDI notes collected for key detection: " << (int) keyNotes.size());
            if (plan.songEnd > plan.songStart)
                all = midiChords (plan);
        }
        if (! plan.audio.empty())
        {
            try
            {
                const auto audio = audioChords (plan);
                all.insert (all.end(), audio.begin(), audio.end());
            }
            catch (const std::exception& e)
            {
                // The chords found in the MIDI clips are kept when the audio pass fails as a
                // whole.
                PROGRESSION_LOG ("Error processing audio: " << e.what());
            }
        }
        const auto merged = mergeChords (all);
        if (merged.empty())
        {
            PROGRESSION_LOG ("No chords detected after merging");
            return errorObject ("No chords detected");
        }
        int keyRoot = 0;
        bool keyIsMinor = false;
        const auto candidates = determineKeyOfNotes (keyNotes);
        // The last candidate is the one chosen. Without MIDI notes to judge, or with a correlation
        // that is not a number, the key is voted from the merged chords instead.
        if (! candidates.empty() && ! std::isnan (candidates.back().correlation))
        {
            PROGRESSION_LOG ("MIDI key detection results (top 5):");
            // The size is compared before subtracting because size_t cannot go below 0. With 24
            // candidates the loop logs 19 to 23, the chosen one last.
            for (size_t i = candidates.size() > 5 ? candidates.size() - 5 : 0; i < candidates.size(); ++i)
                PROGRESSION_LOG ("  " << keyText (candidates[i].key, candidates[i].scale == 1) << " (correlation: " << candidates[i].correlation << ")");
            keyRoot = candidates.back().key;
            keyIsMinor = candidates.back().scale == 1;
            PROGRESSION_LOG ("Selected key from MIDI: " << keyText (keyRoot, keyIsMinor) << " (correlation: " << candidates.back().correlation << ")");
        }
        else
        {
            std::vector<int> roots;
            std::vector<bool> minors;
            for (const auto& c : merged)
            {
                roots.push_back (c.root);
                minors.push_back (c.minor);
            }
            const auto k = voteKey (roots, minors);
            keyRoot = k.root;
            keyIsMinor = k.minor;
        }
        std::string error;
        const auto clipId = zorvi::callOnMessageThread<std::string> ("detectChordProgressionForSong", options.messageThreadWaitMs, {}, [&]() -> std::string {
            // The Edit is asked for again rather than kept from the first visit, since it may have
            // been closed or replaced during the analysis.
            auto* edit = getEdit();
            if (edit == nullptr)
            {
                error = "No edit available";
                return {};
            }
            return writeChordTrack (*edit, merged, keyRoot, keyIsMinor, plan.songStart, plan.songEnd, error);
        });
        // An empty id is the sign of failure. The general text covers the case where no step has
        // filled in error.
        if (clipId.empty())
            return errorObject (error.empty() ? "Failed to create chord clip" : error);
        zorvi::ordered_json result;
        result["success"] = true;
        result["keyRoot"] = keyRoot;
        result["keyIsMinor"] = keyIsMinor;
        // The count and the list below come from merged, the same chords that were written to the
        // track, so the answer and the clip agree.
        result["numChords"] = merged.size();
        result["songStart"] = plan.songStart;
        result["songEnd"] = plan.songEnd;
        result["songLength"] = songLength;
        auto list = zorvi::ordered_json::array();
        for (const auto& c : merged)
        {
            zorvi::ordered_json o;
            o["time"] = c.time;
            o["rootNote"] = c.root;
            o["isMinor"] = c.minor;
            list.push_back (std::move (o));
        }
        result["chords"] = std::move (list);
        result["clipId"] = clipId;
        return zorvi::writeJson (result);
    }
    catch (const mir::Error& e)
    {
        PROGRESSION_LOG ("Essentia error: " << e.what());
        return errorObject (e.what());
    }
    catch (const std::exception& e)
    {
        PROGRESSION_LOG ("Error: " << e.what());
        return errorObject (e.what());
    }
    catch (...)
    {
        // Catches what is not a std::exception, so that the caller still gets an error object as
        // its answer.
        PROGRESSION_LOG ("Unknown error occurred");
        return errorObject ("Unknown error occurred");
    }
}
