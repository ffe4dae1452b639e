#pragma once
// Generated signals and files for the analysis tests.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>
#include <vector>

namespace zorvi::test
{
using Signal = std::vector<float>;

/** A tone of 8 harmonics (1/h) at a MIDI note, with 10 ms fades. */
inline void addTone (Signal& s, double start, double seconds, double note, double amplitude, double rate = 44100.0)
{
    const double f0 = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
    const auto first = (size_t) (start * rate), count = (size_t) (seconds * rate);
    if (s.size() < first + count)
        s.resize (first + count, 0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / rate;
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            if (f0 * h < rate / 2)
                v += std::sin (2 * juce::MathConstants<double>::pi * f0 * h * t) / h;
        const double env = std::min ({ 1.0, (double) i / (0.01 * rate), (double) (count - i) / (0.01 * rate) });
        s[first + i] += (float) (amplitude * env * v);
    }
}

inline void addChord (Signal& s, double start, double seconds, std::initializer_list<int> notes, double amplitude = 0.15)
{
    for (int n : notes)
        addTone (s, start, seconds, n, amplitude);
}

/** 10 ms noise bursts at the given times. */
inline Signal clicks (const std::vector<double>& times, double seconds, double rate = 44100.0, float gain = 0.8f)
{
    Signal s ((size_t) (seconds * rate), 0.0f);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (double t : times)
    {
        const auto first = (size_t) std::llround (t * rate);
        for (size_t i = 0; i < (size_t) (0.01 * rate) && first + i < s.size(); ++i)
            s[first + i] += gain * noise (random) * (float) std::exp (-(double) i / (0.002 * rate));
    }
    return s;
}

/** A 32-bit float WAV of the channels. */
inline bool writeWav (const juce::File& file, const std::vector<Signal>& channels, double rate = 44100.0)
{
    file.deleteFile();
    const int n = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), n);
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), n);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels.size(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

/** An A-B-A-B-C-B song, 10 s a section: A a noise band over an A minor chord,
    B bright organ tones of a C major chord, C low tones of an E-flat chord. */
inline Signal structureSong (std::vector<double>& boundaries)
{
    Signal s;
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    const char order[] = { 'A', 'B', 'A', 'B', 'C', 'B' };
    double t = 0;
    for (char section : order)
    {
        if (t > 0)
            boundaries.push_back (t);
        if (section == 'A')
        {
            addChord (s, t, 10, { 57, 60, 64 }, 0.1);
            const auto first = (size_t) (t * 44100.0);
            float lp = 0;
            for (size_t i = 0; i < (size_t) (10 * 44100.0); ++i)
            {
                lp += 0.05f * (noise (random) - lp);
                s[first + i] += 0.3f * lp;
            }
        }
        else if (section == 'B')
            addChord (s, t, 10, { 72, 76, 79, 84 }, 0.12);
        else
            addChord (s, t, 10, { 39, 46, 51, 55 }, 0.2);
        t += 10;
    }
    return s;
}
} // namespace zorvi::test
