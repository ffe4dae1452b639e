#pragma once

#include <array>

// The static side of the drum machine: the embedded samples by sample index
// (0..125) and the 50 kits that assign 16 of them to the pads.
namespace DrumKitDefs
{
constexpr int numSamples = 126;
constexpr int numKits = 50;
constexpr int numPads = 16;

struct DrumKit
{
    const char* name;
    std::array<int, numPads> sampleIndices; // negative: empty pad
};

extern const std::array<DrumKit, numKits> kits;

// The embedded resource name of a sample ("dub_kick_03_fs_wav"), or null.
const char* getResourceName (int sampleIndex) noexcept;

// Null / 0 for an index outside 0..125 or a resource that is missing.
const char* getSampleData (int sampleIndex) noexcept;
int getSampleSize (int sampleIndex) noexcept;
}
