#pragma once
// Passes of the mix over blocks of samples that do in one pass what would
// otherwise take two, each with the same arithmetic (so the same samples).
//
// 16-bit samples become floats in the pass that also scales and adds them
// (reading a file's frames as its reader holds them, see Pcm16Source): a
// sample x becomes x / 32768, exactly the float the reader would give, and
// an add of it times a gain rounds as adding that float times the gain does.
#include <cstdint>

namespace daw
{

// dest[c][i] = gain * src[i * srcChannels + min (c, srcChannels - 1)] / 32768
// for c < numDest: interleaved frames to planar channels (a mono source
// feeds every destination).
void convertPcm16 (const std::int16_t* src, int srcChannels, int numFrames, float* const* dest, int numDest,
                   float gain = 1.0f) noexcept;

// dest[c][i] += gain * (the same sample).
void addPcm16 (const std::int16_t* src, int srcChannels, int numFrames, float* const* dest, int numDest,
               float gain) noexcept;

// dest[i] = src[i] * gain (replace) or dest[i] += src[i] * gain, as
// juce::FloatVectorOperations' copyWithMultiply and addWithMultiply do it;
// answers the largest |src[i]| (the block's peak before the gain).
float mixWithPeak (float* dest, const float* src, float gain, int numSamples, bool replace) noexcept;

// What a track's fader and meter left to the pass that mixes it on: the
// gains of its two channels (null: none), and where each channel's largest
// magnitude before them goes (null: not wanted; kept when larger).
struct MixStage
{
    const float* gains = nullptr;
    float* peaks = nullptr;
};

// A track's block mixed on without the track's own buffer: v = the source
// sample times `gain` as convertPcm16 (or, from floats, copyWithMultiply)
// would write it into the track, then dest[c][i] = v * gains[c] (replace) or
// dest[c][i] += v * gains[c], exactly as mixWithPeak (or, without gains,
// copy or add) does it from the track's buffer.
void mixPcm16 (const std::int16_t* src, int srcChannels, int numFrames, float* const* dest, float gain,
               const MixStage&, bool replace) noexcept;
// src: one channel for each of the two destinations (the same one twice for a mono source).
void mixFloat (const float* const* src, int numFrames, float* const* dest, float gain, const MixStage&,
               bool replace) noexcept;
// The same for frames where the track holds silence.
void mixSilence (float* const* dest, int numFrames, const MixStage&, bool replace) noexcept;

} // namespace daw
