#pragma once

#include "../Utils/Json.h"

#include <cstdint>
#include <vector>

namespace korimbale::listen
{

/** The rate every window is analysed at. */
inline constexpr int analysisSampleRate = 8000;
inline constexpr int frameLength = 1024;
inline constexpr int hopLength = 512;

/** One spectrum band by its edges in Hz; its bins are
    max(1, floor(low / 7.8125)) to min(511, ceil(high / 7.8125)). */
struct Band
{
    const char* name;
    double low, high;
};

inline constexpr Band bands[] = {
    { "sub", 20.0, 60.0 },
    { "bass", 60.0, 250.0 },
    { "low_mid", 250.0, 500.0 },
    { "mid", 500.0, 1000.0 },
    { "upper_mid", 1000.0, 2000.0 },
    { "high", 2000.0, 4000.0 },
};

/** The samples brought to the analysis rate: every step-th sample
    (step = the rounded rate / 8000, at least 1), after a low-pass that keeps
    what the step would fold back into the band away (a plain decimation of
    a 6 kHz tone would read as 2 kHz). The edges repeat the first and last
    sample, so a constant stays exactly that constant. Full scale is 1. */
std::vector<float> toAnalysisRate (const std::vector<std::int16_t>& samples, double inputSampleRate);

/** The listen report of a window: "sample_rate_hz", "duration_seconds",
    "peak", "peak_dbfs", "rms", "rms_dbfs", "crest_factor", "dc_offset",
    "zcr_hz" and "spectrum" ("band_energy_fraction" per band, "centroid_hz",
    "rolloff_85_hz"), or the no-samples object. The levels are read from
    every sample of the window; the crossings and the spectrum from the
    window at the analysis rate. Pure; any thread. */
json::Json computeListenAudioFeatures (const std::vector<std::int16_t>& samples, double inputSampleRate);

} // namespace korimbale::listen
