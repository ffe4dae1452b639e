#include "RoomReverb.h"

namespace
{
// The classic room's line lengths in samples at 44.1 kHz.
constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[] = { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;
constexpr double rampSeconds = 0.01;

bool frozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
} // namespace

void RoomReverb::Comb::resize (int size)
{
    size = std::max (1, size);
    if (size != (int) line.size())
    {
        line.assign ((size_t) size, 0.0f);
        index = 0;
    }
    clear();
}

void RoomReverb::Comb::clear() noexcept
{
    last = 0.0f;
    std::fill (line.begin(), line.end(), 0.0f);
}

void RoomReverb::AllPass::resize (int size)
{
    size = std::max (1, size);
    if (size != (int) line.size())
    {
        line.assign ((size_t) size, 0.0f);
        index = 0;
    }
    clear();
}

void RoomReverb::AllPass::clear() noexcept { std::fill (line.begin(), line.end(), 0.0f); }

RoomReverb::RoomReverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void RoomReverb::setParameters (const Parameters& p)
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    gain = frozen (p.freezeMode) ? 0.0f : 0.015f;
    parameters = p;
    updateDamping();
}

void RoomReverb::updateDamping() noexcept
{
    if (frozen (parameters.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
        return;
    }
    damping.setTargetValue (parameters.damping * 0.4f);
    feedback.setTargetValue (parameters.roomSize * 0.28f + 0.7f);
}

void RoomReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);
    const int rate = (int) sampleRate;
    for (int i = 0; i < numCombs; ++i)
    {
        combs[0][(size_t) i].resize ((rate * combTunings[i]) / 44100);
        combs[1][(size_t) i].resize ((rate * (combTunings[i] + stereoSpread)) / 44100);
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][(size_t) i].resize ((rate * allPassTunings[i]) / 44100);
        allPasses[1][(size_t) i].resize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    for (auto* v : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        v->reset (sampleRate, rampSeconds);
}

void RoomReverb::reset() noexcept
{
    for (auto& side : combs)
        for (auto& c : side)
            c.clear();
    for (auto& side : allPasses)
        for (auto& a : side)
            a.clear();
}

void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    auto& combL = combs[0];
    auto& combR = combs[1];
    auto& passL = allPasses[0];
    auto& passR = allPasses[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0.0f, outR = 0.0f;
        const float damp = damping.getNextValue();
        const float fb = feedback.getNextValue();
        for (int j = 0; j < numCombs; ++j)
        {
            outL += combL[(size_t) j].process (input, damp, fb);
            outR += combR[(size_t) j].process (input, damp, fb);
        }
        for (int j = 0; j < numAllPasses; ++j)
        {
            outL = passL[(size_t) j].process (outL);
            outR = passR[(size_t) j].process (outR);
        }
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    auto& comb = combs[0];
    auto& pass = allPasses[0];
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i] * gain;
        float out = 0.0f;
        const float damp = damping.getNextValue();
        const float fb = feedback.getNextValue();
        for (int j = 0; j < numCombs; ++j)
            out += comb[(size_t) j].process (input, damp, fb);
        for (int j = 0; j < numAllPasses; ++j)
            out = pass[(size_t) j].process (out);
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        samples[i] = out * wet1 + samples[i] * dry;
    }
}
