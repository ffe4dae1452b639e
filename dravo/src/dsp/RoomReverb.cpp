/*
 * Adds a room to a block in place: the scaled input feeds eight damped combs side by side, their
 * sum passes through four all-passes in a row, and the result is mixed with the dry signal.
 * setParameters sets only targets, which the process methods approach sample by sample through the
 * smoothed values; the input gain alone switches at once. Each process call works on local copies
 * of the line positions and filter memories and writes them back at the end, so nothing else may
 * resize or clear the lines during a call.
 */
#include "RoomReverb.h"

namespace
{
// The classic room's line lengths in samples at 44.1 kHz.
constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[] = { 556, 441, 341, 225 };
// Added to each right-hand tuning before it is scaled to the rate, about half a millisecond, so
// the two sides do not echo in step.
constexpr int stereoSpread = 23;
constexpr double rampSeconds = 0.01;

bool frozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
} // namespace

void RoomReverb::Comb::resize (int size)
{
    // A line holds at least one sample, because the process loops read it before they test for the
    // wrap.
    size = std::max (1, size);
    if (size != (int) line.size())
    {
        line.assign ((size_t) size, 0.0f);
        index = 0;
    }
    // With an unchanged length the position stays where it is, which is harmless once every sample
    // is zero.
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
    // The targets have to be set first: setSampleRate makes the smoothed values jump to them, so a
    // new reverb starts at its levels instead of ramping up from zero.
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void RoomReverb::setParameters (const Parameters& p)
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    // Width 1 gives the full wet level to a side's own output and none to the other's; width 0
    // gives half to each, which makes both wet sides equal.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    // While frozen, no new input enters the lines and only what they already hold goes round.
    gain = frozen (p.freezeMode) ? 0.0f : 0.015f;
    parameters = p;
    // Reads the stored parameters, so it must come after the assignment.
    updateDamping();
}

void RoomReverb::updateDamping() noexcept
{
    if (frozen (parameters.freezeMode))
    {
        // With no damping and a feedback of 1 a comb writes back what it reads, so the tail
        // neither dulls nor fades.
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
        return;
    }
    damping.setTargetValue (parameters.damping * 0.4f);
    // Room sizes from 0 to 1 give a feedback of 0.7 to 0.98, below 1, so the tail dies away.
    feedback.setTargetValue (parameters.roomSize * 0.28f + 0.7f);
}

void RoomReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);
    const int rate = (int) sampleRate;
    for (int i = 0; i < numCombs; ++i)
    {
        // The division drops the fraction: at 48 kHz the first left comb gets 1214 samples and the
        // first right one 1239.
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

namespace
{
// A line's state copied out for one block: its samples, length and position,
// and a comb's filter memory. Locals the compiler knows nothing else writes,
// so a store into a line never forces the filter memory or the position to
// be read back, as the members would.
struct LineState
{
    // Points into the line's own storage, so writes through it need no copying back; only index
    // and last do.
    float* samples;
    int size, index;
    float last;

    float comb (float input, float damp, float feedback) noexcept
    {
        // The oldest sample is read before its place is overwritten, which makes the delay exactly
        // size samples.
        const float output = samples[index];
        // A one-pole low-pass inside the loop: the higher the damping, the faster the treble fades
        // with each round.
        last = (output * (1.0f - damp)) + (last * damp);
        RoomReverb::undenormalise (last);
        float stored = input + (last * feedback);
        RoomReverb::undenormalise (stored);
        samples[index] = stored;
        if (++index == size)
            index = 0;
        return output;
    }

    float allPass (float input) noexcept
    {
        const float delayed = samples[index];
        float stored = input + (delayed * 0.5f);
        RoomReverb::undenormalise (stored);
        samples[index] = stored;
        if (++index == size)
            index = 0;
        return delayed - input;
    }
};

template <typename Line>
LineState stateOf (Line& line) noexcept
{
    // The filter memory starts at zero here because an all-pass has none; for a comb the caller
    // fills it in afterwards.
    return { line.line.data(), (int) line.line.size(), line.index, 0.0f };
}
} // namespace

void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    LineState combL[numCombs], combR[numCombs], passL[numAllPasses], passR[numAllPasses];
    for (int j = 0; j < numCombs; ++j)
    {
        combL[j] = stateOf (combs[0][(size_t) j]);
        combL[j].last = combs[0][(size_t) j].last;
        combR[j] = stateOf (combs[1][(size_t) j]);
        combR[j].last = combs[1][(size_t) j].last;
    }
    for (int j = 0; j < numAllPasses; ++j)
    {
        passL[j] = stateOf (allPasses[0][(size_t) j]);
        passR[j] = stateOf (allPasses[1][(size_t) j]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Both sides are fed the same mono sum; the stereo image comes from the differing line
        // lengths and the width gains.
        const float input = (left[i] + right[i]) * gain;
        float outL = 0.0f, outR = 0.0f;
        // Smoothed values step once per sample and are shared by all the lines, so they must be
        // fetched outside the comb loop.
        const float damp = damping.getNextValue();
        const float fb = feedback.getNextValue();
        for (int j = 0; j < numCombs; ++j)
        {
            outL += combL[j].comb (input, damp, fb);
            outR += combR[j].comb (input, damp, fb);
        }
        for (int j = 0; j < numAllPasses; ++j)
        {
            outL = passL[j].allPass (outL);
            outR = passR[j].allPass (outR);
        }
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }

    // Without this the next block would start again from the old positions and filter memories.
    for (int j = 0; j < numCombs; ++j)
    {
        combs[0][(size_t) j].index = combL[j].index;
        combs[0][(size_t) j].last = combL[j].last;
        combs[1][(size_t) j].index = combR[j].index;
        combs[1][(size_t) j].last = combR[j].last;
    }
    for (int j = 0; j < numAllPasses; ++j)
    {
        allPasses[0][(size_t) j].index = passL[j].index;
        allPasses[1][(size_t) j].index = passR[j].index;
    }
}

// Uses the left-hand lines alone and leaves the right-hand ones as they were.
void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    LineState comb[numCombs], pass[numAllPasses];
    for (int j = 0; j < numCombs; ++j)
    {
        comb[j] = stateOf (combs[0][(size_t) j]);
        comb[j].last = combs[0][(size_t) j].last;
    }
    for (int j = 0; j < numAllPasses; ++j)
        pass[j] = stateOf (allPasses[0][(size_t) j]);

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i] * gain;
        float out = 0.0f;
        const float damp = damping.getNextValue();
        const float fb = feedback.getNextValue();
        for (int j = 0; j < numCombs; ++j)
            out += comb[j].comb (input, damp, fb);
        for (int j = 0; j < numAllPasses; ++j)
            out = pass[j].allPass (out);
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        samples[i] = out * wet1 + samples[i] * dry;
    }

    for (int j = 0; j < numCombs; ++j)
    {
        combs[0][(size_t) j].index = comb[j].index;
        combs[0][(size_t) j].last = comb[j].last;
    }
    for (int j = 0; j < numAllPasses; ++j)
        allPasses[0][(size_t) j].index = pass[j].index;
}
