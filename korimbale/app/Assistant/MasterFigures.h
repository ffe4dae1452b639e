#pragma once

#include "../Utils/Json.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace korimbale::listen
{

/** A stretch of the master output as the engine played it: both channels at
    the device's own rate, full scale 1. */
struct StereoWindow
{
    std::vector<float> left, right;
    double sampleRate = 0.0;

    std::size_t frames() const { return std::min (left.size(), right.size()); }
    double seconds() const { return sampleRate > 0.0 ? (double) frames() / sampleRate : 0.0; }
};

/** Integrated loudness in LUFS: K-weighted, 400 ms blocks every 100 ms,
    gated at -70 LUFS and then 10 LU under the level of the blocks above
    that. None when no block is louder than the absolute gate (silence, or a
    window shorter than one block). */
std::optional<double> integratedLoudness (const StereoWindow& window);

/** The largest absolute sample of either channel (full scale 1). */
double samplePeak (const StereoWindow& window);

/** The largest absolute value of either channel between its samples too:
    each channel oversampled (4 times under 96 kHz, twice under 192 kHz)
    through a windowed-sinc interpolator, never less than the sample peak. */
double truePeak (const StereoWindow& window);

/** One octave band: its nominal name ("31.5" .. "16k"), its centre and its
    level in dBFS (the RMS of what the band holds, both channels averaged,
    so a full-scale sine at the centre reads -3 dBFS). */
struct OctaveBand
{
    const char* name;
    double centreHz;
    double levelDbfs;
};

/** The octave bands from 31.5 Hz up to the last one whose upper edge is
    under the window's Nyquist frequency; empty for a window under 1024
    frames. */
std::vector<OctaveBand> octaveBands (const StereoWindow& window);

/** The master's figures for a listener: "integrated_lufs" (null when under
    the gate), "true_peak_dbtp", "sample_peak_dbfs", "octave_bands_dbfs"
    (name to level), "sample_rate_hz", "channels" and "duration_seconds".
    Pure; any thread. */
json::Json masterFigures (const StereoWindow& window);

} // namespace korimbale::listen
