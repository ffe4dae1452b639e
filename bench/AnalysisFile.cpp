// links: korimbale_engine bench_juce_main aubio
//
// The engine's analyses of files. AnalysisKeyTempoLoudness decodes a
// generated 3-minute stereo song (organ chords and drum clicks at 120 bpm),
// written at 44.1 kHz and at 48 kHz (which the analysis converts to its own
// rate first), and finds its key, tempo and loudness; AubioTempo runs Debian's
// `aubio tempo` on the same file in the same run, so the two times and
// tempos stand side by side (its processor time, user and system, is the
// counter cpu_ms; the analysis runs on the benchmark's own thread, whose
// processor time is the CPU column). StructurePeakMemory analyses the sections of a
// 20-minute file and reports the process's peak memory during the analysis
// (the peak is reset first) beside the size of the decoded signal and the
// size a whole self-similarity matrix would have had.
//
// AubioLibraryTempo runs the aubio library's own tempo in this process (as
// its command line does, without starting an interpreter) and AnalysisTempo
// the engine's tempo alone, so the engine is held against the library.
//
// On the shared 15-core machine (RelWithDebInfo, three interleaved rounds,
// load 9 to 10), 3-minute file at 44.1 kHz (48 kHz): key, tempo and
// loudness 0.15 to 0.17 s (0.20 to 0.22 s) on the clock, the tempo alone
// 0.07 to 0.09 s (0.11 to 0.13 s), the aubio library's tempo 0.41 to 0.47 s
// (0.45 to 0.48 s): 0.36 to 0.41 of the library's time (0.43 to 0.46). At
// load 19 to 20 (an earlier build of the same round of changes): 0.49 to
// 0.65. Before, in the same rounds: 0.79 to 0.90 s (0.88 to 0.92 s), the
// tempo alone 0.38 to 0.48 s: the WAV demuxer searched the 16-bit samples
// for compressed audio hidden in them, every format's probe run at each
// doubling of up to 5 MB read, on every decoding (its probe is now held to
// the first 64 KB); the layer is now compiled at -O3, its loudness filter
// keeps its states in registers, its stereo mix to mono is vectorised, and a
// file's loudness filter and rate conversion run beside its decoding.
//
// Earlier (two rounds, load 17 to
// 22), 3-minute file at 44.1 kHz (48 kHz): key, tempo and loudness 0.35 to
// 0.39 s (0.41 to 0.48 s) on the clock, 0.27 to 0.29 s (0.34 to 0.38 s) of
// processor time; the tempo alone 0.15 s (0.25 to 0.29 s); the aubio library's
// tempo 0.52 to 0.54 s (0.56 to 0.58 s). So the whole analysis takes 0.66 to
// 0.72 of the library's tempo's time, and the tempo alone 0.28. Before the
// integrated loudness was measured by the layer's own meter (libebur128's
// per-sample loop was a third of the analysis) and the frames of the tempo's
// onset envelope and of the key's peaks were shared out over the cores
// (load 13 to 25): 0.63 to 0.65 s (0.72 to 0.73 s), the tempo alone 0.30 s
// (0.45 s), the library 0.55 s (0.65 s): 1.14 and 0.55 of its time.
//
// Earlier (three interleaved rounds, load 18 to 21): key, tempo and loudness of the 3-minute file 0.40 to 0.50
// s of processor time at 44.1 kHz and 0.50 to 0.61 s at 48 kHz (A major,
// 120.00 bpm, -14.1 LUFS; the same on the clock), `aubio tempo` 0.59 to
// 0.71 s of processor time and 0.59 to 0.72 s on the clock (120.26 and
// 120.14 bpm, tempo only). Before the decoding and the rate conversion
// became one stream and the loudness was measured as the file decodes
// (same rounds): 0.67 to 0.77 s and 0.71 to 0.94 s of processor time (the
// same on the clock); before the rate conversion moved to soxr, the 48 kHz file took 4.5 s. Earlier, on an 8-core machine: the
// structure of the 20-minute file took 5.1 s and grew the process by 256 MB,
// the decoded signal being 212 MB, where a whole matrix would be 2.67 GB.
#include "analysis/AnalysisFrame.h"
#include "analysis/ClipAnalyses.h"
#include "analysis/SongStructureAnalyzer.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace
{
using Signal = std::vector<float>;

void addTone (Signal& s, double rate, double start, double seconds, double note, double amplitude)
{
    const double f0 = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
    const auto first = (size_t) (start * rate), count = (size_t) (seconds * rate);
    if (s.size() < first + count)
        s.resize (first + count, 0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        double v = 0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2 * M_PI * f0 * h * (double) i / rate) / h;
        s[first + i] += (float) (amplitude * std::min (1.0, std::min ((double) i, (double) (count - i)) / (rate / 100.0)) * v);
    }
}

/** Chords I-vi-IV-V in A major, a bar each at 120 bpm, with kick clicks on the beats. */
Signal song (double seconds, double rate)
{
    Signal s;
    const int chords[4][3] = { { 57, 61, 64 }, { 54, 57, 61 }, { 50, 54, 57 }, { 52, 56, 59 } };
    for (int bar = 0; bar * 2.0 < seconds; ++bar)
        for (int n : chords[bar % 4])
            addTone (s, rate, bar * 2.0, std::min (2.0, seconds - bar * 2.0), n, 0.1);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (double t = 0; t < seconds - 0.02; t += 0.5)
        for (size_t i = 0; i < (size_t) (rate / 100.0); ++i)
            s[(size_t) (t * rate) + i] += 0.6f * noise (random) * (float) std::exp (-(double) i / (rate / 500.0));
    return s;
}

juce::File writeSong (const char* name, double seconds, int channels, double rate = 44100.0)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (name) + "-" + juce::String ((int) rate) + ".wav");
    if (file.existsAsFile())
        return file;
    const auto s = song (seconds, rate);
    juce::AudioBuffer<float> buffer (channels, (int) s.size());
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, s.data(), (int) s.size());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

double statusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atof (line.c_str() + std::strlen (field));
    return 0;
}

void AnalysisKeyTempoLoudness (benchmark::State& state)
{
    ensureEssentiaInitialised();
    const auto path = writeSong ("korimbale-bench-3min", 180.0, 2, (double) state.range (0)).getFullPathName().toStdString();
    EssentiaKeyDetector detector;
    float bpm = 0;
    std::string key, loudness;
    for (auto _ : state)
    {
        const auto signal = zorvi::analysis::analysisSignal (zorvi::analysis::wholeFile (path));
        int k = -1;
        bool minor = false;
        float strength = 0;
        detector.detectKey (signal, k, minor, strength);
        key = zorvi::analysis::keyText (k, minor);
        bpm = zorvi::analysis::tempoOf (signal);
        loudness = zorvi::analysis::loudnessResult (zorvi::analysis::wholeFile (path));
    }
    state.counters["bpm"] = bpm;
    state.SetLabel (key + ", " + loudness);
}
BENCHMARK (AnalysisKeyTempoLoudness)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (3);

void AubioTempo (benchmark::State& state)
{
    if (std::system ("command -v aubio >/dev/null 2>&1") != 0)
    {
        state.SkipWithError ("aubio is missing (scripts/bootstrap installs aubio-tools)");
        return;
    }
    const auto path = writeSong ("korimbale-bench-3min", 180.0, 2, (double) state.range (0)).getFullPathName().toStdString();
    double bpm = 0;
    auto childrenCpu = [] {
        rusage u {};
        getrusage (RUSAGE_CHILDREN, &u);
        return (double) u.ru_utime.tv_sec + 1.0e-6 * (double) u.ru_utime.tv_usec + (double) u.ru_stime.tv_sec + 1.0e-6 * (double) u.ru_stime.tv_usec;
    };
    const double cpuBefore = childrenCpu();
    for (auto _ : state)
    {
        std::string out;
        if (FILE* p = popen (("aubio tempo '" + path + "' 2>/dev/null").c_str(), "r"))
        {
            char line[256];
            while (fgets (line, sizeof (line), p) != nullptr)
                out += line;
            pclose (p);
        }
        bpm = std::atof (out.c_str());
    }
    state.counters["bpm"] = bpm;
    state.counters["cpu_ms"] = 1000.0 * (childrenCpu() - cpuBefore) / (double) state.iterations();
}
BENCHMARK (AubioTempo)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (3);

// The same tempo from the aubio library in this process, with what its
// command line does (default method, 1024-sample window, 512-sample hop, the
// file's own rate), so neither its interpreter's start nor a process launch
// is in the figure: this is the peer the analysis is held against.
void AubioLibraryTempo (benchmark::State& state)
{
    const auto path = writeSong ("korimbale-bench-3min", 180.0, 2, (double) state.range (0)).getFullPathName().toStdString();
    constexpr uint_t window = 1024, hop = 512;
    double bpm = 0;
    for (auto _ : state)
    {
        aubio_source_t* source = new_aubio_source (path.c_str(), 0, hop);
        if (source == nullptr)
        {
            state.SkipWithError ("aubio cannot open the generated file");
            return;
        }
        const uint_t rate = aubio_source_get_samplerate (source);
        aubio_tempo_t* tempo = new_aubio_tempo ("default", window, hop, rate);
        fvec_t* in = new_fvec (hop);
        fvec_t* beat = new_fvec (2);
        uint_t read = 0;
        do
        {
            aubio_source_do (source, in, &read);
            aubio_tempo_do (tempo, in, beat);
        } while (read == hop);
        bpm = aubio_tempo_get_bpm (tempo);
        del_fvec (beat);
        del_fvec (in);
        del_aubio_tempo (tempo);
        del_aubio_source (source);
    }
    state.counters["bpm"] = bpm;
}
BENCHMARK (AubioLibraryTempo)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (3);

// The analysis's tempo alone (decoding, conversion to the analysis rate and
// the beat tracker), beside the library's tempo above.
void AnalysisTempo (benchmark::State& state)
{
    ensureEssentiaInitialised();
    const auto path = writeSong ("korimbale-bench-3min", 180.0, 2, (double) state.range (0)).getFullPathName().toStdString();
    float bpm = 0;
    for (auto _ : state)
        bpm = zorvi::analysis::tempoOf (zorvi::analysis::analysisSignal (zorvi::analysis::wholeFile (path)));
    state.counters["bpm"] = bpm;
}
BENCHMARK (AnalysisTempo)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (3);

void StructurePeakMemory (benchmark::State& state)
{
    ensureEssentiaInitialised();
    const auto path = writeSong ("korimbale-bench-20min", 1200.0, 1).getFullPathName().toStdString();
    SongStructureAnalyzer analyser;
    double peak = 0, before = 0;
    size_t sections = 0;
    for (auto _ : state)
    {
        std::ofstream ("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        before = statusKilobytes ("VmHWM:");
        const auto result = analyser.analyze (path);
        peak = statusKilobytes ("VmHWM:");
        sections = (size_t) std::count (result.begin(), result.end(), '{') - 1;
    }
    const double frames = std::ceil (1200.0 * 44100.0 / 2048.0) + 1;
    state.counters["peak_MB"] = peak / 1024.0;
    state.counters["grown_MB"] = (peak - before) / 1024.0;
    state.counters["signal_MB"] = 1200.0 * 44100.0 * 4 / 1.0e6;
    state.counters["whole_matrix_MB"] = frames * frames * 4 / 1.0e6;
    state.counters["sections"] = (double) sections;
}
BENCHMARK (StructurePeakMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
