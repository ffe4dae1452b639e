#pragma once

// The drum samples are synthesised, not recorded: every sample name maps to a
// deterministic recipe, so the build can write them as WAV files and tests can
// recompute exactly what a pad must play. Plain C++ (no JUCE), so the
// generator program can be built without the plug-in.

#include <string>
#include <string_view>
#include <vector>

namespace DrumSynthesis
{
constexpr int sampleRate = 44100;
constexpr int numSamples = 126;

struct Audio
{
    int sampleRate = DrumSynthesis::sampleRate;
    std::vector<float> left, right; // equal lengths; full scale +-1
};

// The sample names in sample-index order, without extension
// ("dub_kick_03_fs", ...). The file of sample i is sampleName(i) + ".wav".
const char* sampleName (int index) noexcept;

// The audio of a named sample (name with or without ".wav"/"_wav").
// Empty for a name that is not one of the 126.
Audio synthesize (std::string_view name);

// 24-bit stereo PCM WAV bytes of the audio.
std::vector<unsigned char> encodeWav24 (const Audio& audio);

// The value a 24-bit PCM file stores for a sample, back as float: what a
// decoder reads from the file that encodeWav24 wrote.
float quantise24 (float x) noexcept;
}
