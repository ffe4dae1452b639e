#pragma once
// Signals with known content for the layer's tests, and WAV/FLAC files of
// them in a private temporary folder.
#include "mir/Algorithm.h"

#include <string>
#include <vector>

namespace mir::test
{
using Signal = std::vector<Real>;
constexpr double rate = 44100.0;

/** A tone of 8 harmonics falling off by 1/h, at a MIDI note number. */
void addTone (Signal&, double startSeconds, double seconds, double midiNote, double amplitude, double sampleRate = rate);
Signal sine (double frequency, double seconds, double amplitude, double sampleRate = rate);
/** Short decaying noise bursts (about 10 ms) at the given times. */
Signal clicks (const std::vector<double>& times, double seconds, double sampleRate = rate);
/** Clicks every 60/bpm seconds from offset. */
Signal clickTrack (double bpm, double seconds, double offset = 0.1);

/** A note of a General MIDI performance: its time and length in seconds, on
    a MIDI channel (0 .. 15). */
struct MidiNoteEvent
{
    double start, seconds;
    int channel, note, velocity;
};

/** Renders notes with FluidSynth and the GM SoundFont (MIR_SOUNDFONT), its
    reverb and chorus off: one mono signal per MIDI channel up to the highest
    one used (each the mean of its left and right), so one render gives the
    parts apart and, summed, together. programs[c] is channel c's GM program. */
std::vector<Signal> renderGeneralMidi (const std::vector<MidiNoteEvent>&, const std::vector<int>& programs, double seconds,
                                       double sampleRate = rate);

/** A folder that is removed with everything in it at the end of the test. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    std::string path (const std::string& name) const { return folder + "/" + name; }

private:
    std::string folder;
};

/** Writes channels (all the same length) as a 32-bit float WAV, or FLAC 16-bit
    when the name ends in .flac. */
void writeFile (const std::string& path, const std::vector<Signal>& channels, double sampleRate = rate);
void writeMono (const std::string& path, const Signal&, double sampleRate = rate);

/** Runs a shell command; its exit status. */
int run (const std::string& command);
/** The first line a command prints, or empty. */
std::string output (const std::string& command);
bool haveProgram (const std::string& name);
} // namespace mir::test
