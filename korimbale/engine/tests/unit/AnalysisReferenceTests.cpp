// Our tempo and onsets against an outside reference anyone can rerun: drum
// grooves written here as MIDI, rendered by FluidSynth with the project's
// SoundFont, measured by aubio and by us. Skipped, saying why, when aubio or
// FluidSynth is missing (scripts/bootstrap installs both).
#include "analysis/AnalysisFrame.h"
#include "analysis/ClipAnalyses.h"

#include "mir/Audio.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace zorvi::analysis;

namespace
{
// Tested for existence before the run and then handed to FluidSynth, so the skip check and the
// render look at the same file.
const char* soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// `beat` counts quarter notes from the start of the bar, so it stays from 0 up to but not
// including 4. `note` and `velocity` are narrowed to one MIDI data byte each and must lie in 0 to
// 127.
struct Hit
{
    double beat;
    int note, velocity;
};

struct Groove
{
    // Also becomes the file name, with spaces turned to underscores, inside a single-quoted shell
    // argument: keep quotes and slashes out of it.
    const char* name;
    double bpm;
    // The hits may stand in any order, since writeMidi sorts the events by tick.
    std::vector<Hit> bar; // one 4/4 bar, repeated
};

// Appends the four bytes with the highest first, the order MIDI uses for chunk lengths: 6 becomes
// 00 00 00 06.
void put32 (std::string& s, uint32_t v)
{
    for (int shift : { 24, 16, 8, 0 })
        s.push_back ((char) ((v >> shift) & 0xff));
}

// Appends a MIDI variable-length number: seven bits to a byte, the high group first, the top bit
// set on every byte but the last. 960 is 7 * 128 + 64, so it becomes 87 40.
void putVariable (std::string& s, uint32_t v)
{
    // Five bytes are enough for 32 bits at seven bits each. The groups are gathered from the low
    // end and then written out backwards.
    char bytes[5];
    int n = 0;
    bytes[n++] = (char) (v & 0x7f);
    while ((v >>= 7) > 0)
        bytes[n++] = (char) (0x80 | (v & 0x7f));
    while (n > 0)
        s.push_back (bytes[--n]);
}

/** A type-0 MIDI file of the groove on the drum channel, 0.5 s of lead-in;
    fills the onset times it holds. */
std::string writeMidi (const Groove& g, int bars, std::vector<double>& onsets)
{
    const int ppq = 480;
    struct Event
    {
        uint32_t tick;
        uint8_t status, data1, data2;
    };
    std::vector<Event> events;
    // The lead-in is fixed in seconds but placed in beats, so it depends on the tempo: at 96 bpm
    // half a second is 0.8 beats, or 384 ticks.
    const double leadBeats = 0.5 * g.bpm / 60.0;
    for (int b = 0; b < bars; ++b)
        for (const auto& h : g.bar)
        {
            const double beat = leadBeats + b * 4.0 + h.beat;
            // The onset below is computed from this rounded tick and not from the exact beat, so
            // the truth is the time the file really holds, also for beats such as 0.667.
            const auto tick = (uint32_t) std::lround (beat * ppq);
            events.push_back ({ tick, 0x99, (uint8_t) h.note, (uint8_t) h.velocity });
            // The note-off comes 60 ticks, an eighth of a beat, after its note-on. It is pushed
            // out of time order, which the sort below puts right.
            events.push_back ({ tick + ppq / 8, 0x89, (uint8_t) h.note, 0 });
            onsets.push_back ((double) tick / ppq * 60.0 / g.bpm);
        }
    // The deltas written later are unsigned differences of neighbouring ticks, so an event out of
    // order would wrap to a huge delay. The stable sort keeps events of one tick in the order they
    // were pushed.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.tick < b.tick; });
    // Hits of one moment (kick and hat together) are one onset.
    std::sort (onsets.begin(), onsets.end());
    // Each time is compared with the last one kept, and dropped if it is within 30 ms. One bar of
    // "rock 96" has 13 hits but 8 onsets, as five drum hits coincide with a hat.
    std::vector<double> distinct;
    for (double t : onsets)
        if (distinct.empty() || t - distinct.back() > 0.03)
            distinct.push_back (t);
    onsets = distinct;
    std::string track;
    // Tempo, then the events.
    putVariable (track, 0);
    track += "\xff\x51\x03";
    // MIDI states the tempo as microseconds per quarter note in three bytes: 96 bpm is 625000,
    // written 09 89 68.
    const auto micros = (uint32_t) std::lround (60.0e6 / g.bpm);
    track.push_back ((char) ((micros >> 16) & 0xff));
    track.push_back ((char) ((micros >> 8) & 0xff));
    track.push_back ((char) (micros & 0xff));
    uint32_t last = 0;
    for (const auto& e : events)
    {
        putVariable (track, e.tick - last);
        last = e.tick;
        track.push_back ((char) e.status);
        track.push_back ((char) e.data1);
        track.push_back ((char) e.data2);
    }
    // The track ends two beats after the last event, which gives the last hits time to ring out.
    putVariable (track, ppq * 2);
    // The explicit length keeps the closing zero byte, which would otherwise end the literal.
    track += std::string ("\xff\x2f\x00", 3);
    std::string file = "MThd";
    put32 (file, 6);
    // Format 0 and one track, two bytes each. Without the length the literal would count as empty,
    // because it starts with a zero.
    file += std::string ("\x00\x00\x00\x01", 4);
    file.push_back ((char) (ppq >> 8));
    file.push_back ((char) (ppq & 0xff));
    file += "MTrk";
    // The chunk length comes before the data, so the whole track is built in its own string first.
    put32 (file, (uint32_t) track.size());
    return file + track;
}

// Returns what the command wrote to standard output. The exit status is dropped and a failed popen
// gives an empty string, so callers judge success by the text or by the file produced.
std::string run (const std::string& command)
{
    std::string out;
    if (FILE* p = popen (command.c_str(), "r"))
    {
        char line[4096];
        while (fgets (line, sizeof (line), p) != nullptr)
            out += line;
        pclose (p);
    }
    return out;
}

// Asks the shell to look the program up on the path without running it; only the exit status
// counts.
bool have (const char* program) { return std::system ((std::string ("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

/** One-to-one matches within the window over both lists' sizes. */
double fMeasure (const std::vector<double>& truth, const std::vector<double>& found, double window = 0.05)
{
    // Either list empty scores 0, which also keeps the divisions below from dividing by zero.
    if (truth.empty() || found.empty())
        return 0;
    // A found onset can serve only one true onset, so a detector gains nothing from one onset
    // lying near two true ones.
    std::vector<bool> used (found.size(), false);
    int hits = 0;
    for (double t : truth)
    {
        // Takes the nearest found onset still free, with a distance equal to the window still
        // counting. True onsets choose in time order, and an earlier choice is not revised.
        int best = -1;
        double bestDistance = window;
        for (size_t i = 0; i < found.size(); ++i)
            if (! used[i] && std::abs (found[i] - t) <= bestDistance)
                bestDistance = std::abs (found[i] - t), best = (int) i;
        if (best >= 0)
        {
            used[(size_t) best] = true;
            ++hits;
        }
    }
    // Extra onsets lower precision, missed ones lower recall. With 80 true onsets, 100 found and
    // 80 matched, precision is 0.8, recall is 1 and the result is about 0.889.
    const double precision = (double) hits / (double) found.size(), recall = (double) hits / (double) truth.size();
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

// Keeps only the words that are a number from end to end, so "112.5 bpm" gives 112.5 and messages
// between the numbers fall away.
std::vector<double> numbersIn (const std::string& text)
{
    std::vector<double> values;
    std::istringstream in (text);
    std::string word;
    while (in >> word)
    {
        char* end = nullptr;
        const double v = std::strtod (word.c_str(), &end);
        if (end != word.c_str() && *end == '\0')
            values.push_back (v);
    }
    return values;
}

// Each hit is beat, note, velocity. In the General MIDI drum map 36 is the kick, 38 the snare, 39
// the clap, 42 the closed hat and 46 the open hat.
const Groove grooves[] = {
    { "rock 96", 96, { { 0, 36, 110 }, { 1, 38, 100 }, { 2, 36, 110 }, { 2.5, 36, 90 }, { 3, 38, 100 }, { 0, 42, 70 }, { 0.5, 42, 60 }, { 1, 42, 70 }, { 1.5, 42, 60 }, { 2, 42, 70 }, { 2.5, 42, 60 }, { 3, 42, 70 }, { 3.5, 42, 60 } } },
    { "pop 112", 112, { { 0, 36, 110 }, { 1, 38, 105 }, { 1.75, 36, 80 }, { 2, 36, 110 }, { 3, 38, 105 }, { 0.5, 42, 60 }, { 1.5, 42, 60 }, { 2.5, 42, 60 }, { 3.5, 42, 60 } } },
    { "four on the floor 124", 124, { { 0, 36, 115 }, { 1, 36, 115 }, { 2, 36, 115 }, { 3, 36, 115 }, { 1, 39, 90 }, { 3, 39, 90 }, { 0.5, 46, 70 }, { 1.5, 46, 70 }, { 2.5, 46, 70 }, { 3.5, 46, 70 } } },
    { "funk 100", 100, { { 0, 36, 110 }, { 0.75, 36, 85 }, { 1, 38, 105 }, { 1.5, 36, 90 }, { 2.5, 36, 100 }, { 3, 38, 105 }, { 3.75, 38, 60 } } },
    { "shuffle 140", 140, { { 0, 36, 110 }, { 1, 38, 100 }, { 2, 36, 110 }, { 3, 38, 100 }, { 0, 42, 70 }, { 0.667, 42, 55 }, { 1, 42, 70 }, { 1.667, 42, 55 }, { 2, 42, 70 }, { 2.667, 42, 55 }, { 3, 42, 70 }, { 3.667, 42, 55 } } },
};
} // namespace

TEST (AnalysisReference, TempoAndOnsetsHoldAgainstAubioOnRenderedGrooves)
{
    if (! have ("aubio") || ! have ("fluidsynth") || ! juce::File (soundFont).existsAsFile())
        GTEST_SKIP() << "aubio (aubio-tools), fluidsynth or the SoundFont " << soundFont << " is missing: run scripts/bootstrap";
    ensureEssentiaInitialised();
    // createTempFile only picks an unused name; the directory itself is made by the next call.
    const auto folder = juce::File::createTempFile ("analysis-reference");
    folder.createDirectory();
    // Counts the grooves whose tempo was really checked, for the guard at the end.
    int compared = 0;
    for (const auto& g : grooves)
    {
        std::vector<double> truth;
        const auto midi = folder.getChildFile (juce::String (g.name).replace (" ", "_") + ".mid");
        const auto wav = midi.withFileExtension ("wav");
        {
            // writeMidi also fills `truth`. The stream is a temporary that closes at the end of
            // its statement, so the file is complete before FluidSynth opens it.
            const auto bytes = writeMidi (g, 10, truth);
            std::ofstream (midi.getFullPathName().toStdString(), std::ios::binary) << bytes;
        }
        // Reverb and chorus are switched off, so no added tail blurs the onsets.
        run ("fluidsynth -ni -q -R 0 -C 0 -r 44100 -F '" + wav.getFullPathName().toStdString() + "' '" + soundFont + "' '"
             + midi.getFullPathName().toStdString() + "' 2>&1");
        ASSERT_TRUE (wav.existsAsFile()) << g.name << ": FluidSynth wrote nothing";
        const auto path = wav.getFullPathName().toStdString();
        // Our analyses get the samples loaded here, while aubio reads the same WAV file by itself.
        const auto signal = mir::loadMono (path, analysisRate);

        const auto aubioTempo = numbersIn (run ("aubio tempo '" + path + "' 2>/dev/null"));
        const auto aubioOnsets = numbersIn (run ("aubio onset '" + path + "' 2>/dev/null"));
        ASSERT_FALSE (aubioTempo.empty()) << g.name << ": aubio gave no tempo";
        const double theirs = aubioTempo[0], ours = tempoOf (signal);
        const double theirF = fMeasure (truth, aubioOnsets), ourF = fMeasure (truth, onsetTimes (signal));
        std::printf ("%-22s true %6.1f bpm | aubio %7.2f bpm, onsets F %.3f | ours %7.2f bpm, onsets F %.3f\n", g.name, g.bpm, theirs, theirF, ours, ourF);
        // Our tempo is tested only where aubio comes within 4 percent of the truth, and then must
        // be within 2 percent. At 100 bpm aubio may say 96 to 104 and we must say 98 to 102. If
        // aubio reports half the tempo, the groove is left out of this check.
        if (std::abs (theirs - g.bpm) <= 0.04 * g.bpm)
        {
            EXPECT_NEAR (ours, g.bpm, 0.02 * g.bpm) << g.name << ": aubio found the tempo, we did not";
            ++compared;
        }
        // Onsets are compared for every groove, whatever aubio made of its tempo. Our score may be
        // at most 0.05 below aubio's.
        EXPECT_GE (ourF, theirF - 0.05) << g.name;
    }
    folder.deleteRecursively();
    // If aubio missed every tempo, the loop would pass without testing ours once.
    EXPECT_GT (compared, 0) << "aubio found the tempo of no groove: the comparison says nothing";
}
