/*
 * Builds test signals in memory, as summed harmonics, plain sines, noise bursts or notes rendered
 * through FluidSynth, and puts them on disk through libsndfile. Signals are plain sample vectors;
 * the sample rate travels beside them as an argument and has to match between making and writing.
 * A small shell layer runs commands and captures what they print. Failures of the renderer, the
 * temporary folder and file opening surface as std::runtime_error, while the shell helpers report
 * through their return values.
 */
#include "Fixtures.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace mir::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

// Mixes into s instead of replacing it, so repeated calls build chords and melodies. s grows with
// silence when the tone ends beyond it and never shrinks.
void addTone (Signal& s, double start, double seconds, double midiNote, double amplitude, double sampleRate)
{
    // Equal temperament around A4: note 69 gives 440 Hz, note 81 gives 880 Hz.
    const double f0 = 440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0);
    const auto first = (size_t) (start * sampleRate), count = (size_t) (seconds * sampleRate);
    if (s.size() < first + count)
        s.resize (first + count, 0.0f);
    // Linear fades of 10 ms at both ends avoid clicks at the tone's edges, which an onset detector
    // could take for events. A tone under 20 ms never reaches its full level.
    const double fade = 0.01 * sampleRate;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / sampleRate;
        double v = 0;
        // Harmonics at or above half the sample rate are left out, since they would alias to false
        // pitches. At 44100 Hz a 3000 Hz tone keeps seven: 21000 is below 22050, 24000 is not.
        for (int h = 1; h <= 8; ++h)
            if (f0 * h < sampleRate / 2)
                v += std::sin (2 * pi * f0 * h * t) / h;
        const double env = std::min ({ 1.0, (double) i / fade, (double) (count - i) / fade });
        s[first + i] += (Real) (amplitude * env * v);
    }
}

std::vector<Signal> renderGeneralMidi (const std::vector<MidiNoteEvent>& notes, const std::vector<int>& programs, double seconds,
                                       double sampleRate)
{
    const int parts = (int) programs.size();
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    // One stereo output per part: MIDI channel c sounds in output c.
    fluid_settings_setint (settings, "synth.audio-channels", parts);
    fluid_settings_setint (settings, "synth.audio-groups", parts);
    auto* synth = new_fluid_synth (settings);
    if (synth == nullptr || fluid_synth_sfload (synth, MIR_SOUNDFONT, 1) == FLUID_FAILED)
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
        throw std::runtime_error ("FluidSynth could not load " MIR_SOUNDFONT);
    }
    for (int c = 0; c < parts; ++c)
        fluid_synth_program_change (synth, c, programs[(size_t) c]);

    // Note-ons and note-offs in time order, offs first at equal times.
    struct Event
    {
        long long sample;
        bool on;
        const MidiNoteEvent* note;
    };
    std::vector<Event> events;
    // Events point into notes, which the caller keeps alive for the whole render.
    for (const auto& n : notes)
    {
        events.push_back ({ std::llround (n.start * sampleRate), true, &n });
        events.push_back ({ std::llround ((n.start + n.seconds) * sampleRate), false, &n });
    }
    // With a key repeated back to back, the first note's off and the second's on fall on the same
    // sample. Sent the other way round, the off would release the note that had just begun.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) {
        return a.sample < b.sample || (a.sample == b.sample && ! a.on && b.on);
    });

    const auto total = (long long) std::llround (seconds * sampleRate);
    std::vector<Signal> stereo ((size_t) parts * 2, Signal ((size_t) total, 0.0f));
    std::vector<float*> outputs ((size_t) parts * 2);
    size_t next = 0;
    constexpr long long block = 64;
    // Events take effect only at block starts: a note at sample 100 sounds from 128, at most 63
    // samples late. The last block may be shorter, so a total of 100 renders 64 and then 36.
    for (long long pos = 0; pos < total; pos += block)
    {
        for (; next < events.size() && events[next].sample <= pos; ++next)
        {
            const auto& n = *events[next].note;
            if (events[next].on)
                fluid_synth_noteon (synth, n.channel, n.note, n.velocity);
            else
                fluid_synth_noteoff (synth, n.channel, n.note);
        }
        const int length = (int) std::min (block, total - pos);
        // Outputs 2c and 2c + 1 are the left and right of part c. FluidSynth mixes into these
        // buffers, so they have to start as zeros.
        for (size_t o = 0; o < outputs.size(); ++o)
            outputs[o] = stereo[o].data() + pos;
        fluid_synth_process (synth, length, 0, nullptr, (int) outputs.size(), outputs.data());
    }
    delete_fluid_synth (synth);
    delete_fluid_settings (settings);

    std::vector<Signal> mono ((size_t) parts, Signal ((size_t) total));
    for (size_t c = 0; c < mono.size(); ++c)
        for (size_t i = 0; i < (size_t) total; ++i)
            mono[c][i] = 0.5f * (stereo[2 * c][i] + stereo[2 * c + 1][i]);
    return mono;
}

Signal sine (double frequency, double seconds, double amplitude, double sampleRate)
{
    Signal s ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (Real) (amplitude * std::sin (2 * pi * frequency * (double) i / sampleRate));
    return s;
}

Signal clicks (const std::vector<double>& times, double seconds, double sampleRate)
{
    Signal s ((size_t) (seconds * sampleRate), 0.0f);
    // The fixed seed makes the noise repeat from run to run. One generator serves the whole call,
    // so successive bursts differ.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto length = (size_t) (0.01 * sampleRate);
    for (double t : times)
    {
        const auto first = (size_t) std::llround (t * sampleRate);
        // The decay constant is 2 ms, so a burst has fallen to about e^-5, under 1 % of its start,
        // when it is cut at 10 ms. Bursts near the end are truncated, overlapping ones add up.
        for (size_t i = 0; i < length && first + i < s.size(); ++i)
            s[first + i] += (Real) (0.8 * noise (random) * std::exp (-(double) i / (0.002 * sampleRate)));
    }
    return s;
}

Signal clickTrack (double bpm, double seconds, double offset)
{
    std::vector<double> times;
    // Stopping 50 ms before the end leaves room for a whole burst. At 120 bpm over 2 s from 0.1
    // the clicks fall at 0.1, 0.6, 1.1 and 1.6.
    for (double t = offset; t < seconds - 0.05; t += 60.0 / bpm)
        times.push_back (t);
    return clicks (times, seconds);
}

TempFolder::TempFolder()
{
    // mkdtemp replaces the X's in place, so pattern holds the real name only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "mir-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("no temporary folder");
    folder = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
}

// The frame count comes from the first channel, so no other channel may be shorter.
void writeFile (const std::string& path, const std::vector<Signal>& channels, double sampleRate)
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = (int) channels.size();
    const bool flac = path.size() > 5 && path.substr (path.size() - 5) == ".flac";
    info.format = flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        throw std::runtime_error ("cannot write " + path);
    const auto frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved (frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    sf_writef_float (f, interleaved.data(), (sf_count_t) frames);
    sf_close (f);
}

void writeMono (const std::string& path, const Signal& s, double sampleRate) { writeFile (path, { s }, sampleRate); }

int run (const std::string& command)
{
    // std::system answers a wait status, not an exit code. A command that exits with 3 gives 3;
    // one ended by a signal gives -1.
    const int status = std::system (command.c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

std::string output (const std::string& command)
{
    std::string result;
    if (FILE* p = popen (command.c_str(), "r"))
    {
        // fgets keeps the newline and splits longer lines at 4095 characters; appending joins the
        // pieces again. If popen fails the result stays empty.
        std::array<char, 4096> line {};
        while (fgets (line.data(), (int) line.size(), p) != nullptr)
            result += line.data();
        pclose (p);
    }
    return result;
}

bool haveProgram (const std::string& name) { return run ("command -v " + name + " >/dev/null 2>&1") == 0; }
} // namespace mir::test
