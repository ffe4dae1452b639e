/*
 * Produces one control value per sample from a phase that runs from 0 to 1. Both process methods
 * begin with startNextBlock, which reads the host position and sets the tempo increment and the
 * phase the host implies. Then, for each sample, advance moves the phase and waveform turns it
 * into a value. processBlockSmoothed handles gliding settings and hands over to processBlock when
 * nothing ramps. Until setSampleRate has been given a positive rate, the output is zero. The table
 * of musical lengths used for tempo sync is also built here.
 */
#include "daw/plugins/dsp/Lfo.h"
#include "daw/plugins/dsp/DspMath.h"

#include <cmath>

namespace daw::dsp
{
using namespace detail;

//==============================================================================
const juce::Array<TempoSyncInfo>& TempoSyncInfo::getTempoSyncPosibilities()
{
    // Built once, on the first call, and that build allocates. The order gives "1 bar" index 13,
    // "1/4d" 20, "1/4" 21 and "Off" 35.
    static const juce::Array<TempoSyncInfo> table = [] {
        juce::Array<TempoSyncInfo> t;
        for (int bars : { 32, 28, 24, 20, 16, 12, 10, 8, 6, 5, 4, 3, 2 })
            t.add ({ juce::String (bars) + " bars", (float) bars, 0.0f });
        t.add ({ "1 bar", 1.0f, 0.0f });
        for (int d : { 1, 2, 4, 8, 16, 32, 64 })
        {
            const juce::String base = "1/" + juce::String (d);
            // A dotted length is 1.5 times the plain one and a triplet two thirds of it. In 4/4,
            // "1/4" lasts 0.25 * 4 = 1 beat and "1/4d" 1.5 beats.
            const float v = 1.0f / (float) d;
            t.add ({ base + "d", 0.0f, v * 1.5f });
            t.add ({ base, 0.0f, v });
            t.add ({ base + "t", 0.0f, (float) (2.0 / 3.0 / d) });
        }
        // Both lengths at zero is the state syncIsZero looks for.
        t.add ({ "Off", 0.0f, 0.0f });
        return t;
    }();
    return table;
}

juce::String noteToString (float v)
{
    const auto& t = TempoSyncInfo::getTempoSyncPosibilities();
    const int i = juce::roundToInt (v);
    // An index outside the table gives an empty string.
    return juce::isPositiveAndBelow (i, t.size()) ? t.getReference (i).name : juce::String();
}

float noteFromString (const juce::String& s)
{
    const auto& t = TempoSyncInfo::getTempoSyncPosibilities();
    for (int i = 0; i < t.size(); ++i)
        if (t.getReference (i).name == s)
            return (float) i;
    // The match is exact, and unknown text falls back to index 0, "32 bars".
    return 0.0f;
}

void LFO::setParameters (const Parameters& p) noexcept
{
    // An unchanged set returns here, so it does not raise parametersChanged or touch the smoother
    // targets.
    if (p.rateHz == parameters.rateHz && p.phaseOffset == parameters.phaseOffset && p.offset == parameters.offset
        && p.syncInfo.bars == parameters.syncInfo.bars && p.syncInfo.wholeNotes == parameters.syncInfo.wholeNotes
        && p.syncInfo.name == parameters.syncInfo.name && p.mode == parameters.mode && p.shape == parameters.shape
        && p.pulseWidth == parameters.pulseWidth)
        return;
    parameters = p; // the name is shared text from the table: no allocation
    rateSmoother.setTarget (p.rateHz);
    phaseOffsetSmoother.setTarget (p.phaseOffset);
    offsetSmoother.setTarget (p.offset);
    parametersChanged = true;
}

void LFO::setSampleRate (float rate) noexcept
{
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    parametersChanged = true;
    for (auto* s : { &rateSmoother, &phaseOffsetSmoother, &offsetSmoother, &amplitudeSmoother })
        s->reset (0.01, rate);
}

void LFO::startNextBlock (const std::optional<HostPosition>& pos, int n) noexcept
{
    float t;
    if (pos.has_value())
    {
        // The host has jumped if its time differs by more than 0.1 ms from where the last block
        // should have ended. The starting value of -1 makes the first block count as a jump for
        // times from 0 on.
        positionJumped = std::abs ((double) expectedTime - pos->timeInSeconds) > 0.0001;
        t = (float) pos->timeInSeconds;
        hostPlaying = pos->isPlaying;
    }
    else
    {
        hostPlaying = true;
        // Without a host position the oscillator follows its own clock, at 120 bpm in 4/4, and
        // only the first block is a jump.
        positionJumped = expectedTime < 0.0f;
        t = expectedTime < 0.0f ? 0.0f : expectedTime;
    }
    auto syncLength = [&] {
        const int num = pos ? pos->numerator : 4, den = pos ? pos->denominator : 4;
        return parameters.syncInfo.lengthInBeats (num, den);
    };
    if (hostPlaying)
    {
        if (parameters.mode == hostLocked)
        {
            // Elapsed cycles without their whole part: 2.25 s at 2 Hz is 4.5 cycles, so the phase
            // is 0.5.
            if (parameters.rateHz != 0.0f)
                targetPhase = std::fmod ((double) t / (1.0 / parameters.rateHz), 1.0);
            if (positionJumped)
                phase = targetPhase;
        }
        else if (parameters.mode == tempoSynced)
        {
            if (syncIsZero())
                return;
            const double L = syncLength();
            if (L == 0.0)
                return;
            const double bpm = pos ? pos->bpm : 120.0;
            // Cycles per sample: at 120 bpm, a length of 1 beat and 48000 Hz this is 2 / 1 /
            // 48000.
            syncIncrement = (bpm / 60.0) / L / sampleRate;
            if (pos)
            {
                const double B = pos->numerator;
                const double q = pos->ppqPosition;
                // A length that fits in the bar but does not divide it restarts at each bar line.
                // In 3/4 a length of 2 beats leaves 1 over, so the phase counts from the bar
                // start. Other lengths count from position 0, which lets a cycle span several
                // bars.
                if (L <= B && std::fmod (B, L) > 0.0)
                    targetPhase = std::fmod ((q - pos->ppqPositionOfLastBarStart) / L, 1.0);
                else
                    targetPhase = std::fmod (q / L, 1.0);
            }
            else
            {
                const double L44 = parameters.syncInfo.lengthInBeats (4, 4);
                targetPhase = std::fmod ((double) t / (1.0 / ((120.0 / 60.0) / L44)), 1.0);
            }
            // fmod keeps the sign of its input, so a position before 0 gives a negative phase:
            // -0.25 becomes 0.75.
            if (targetPhase < 0.0)
                targetPhase += 1.0;
            if (positionJumped)
                phase = targetPhase;
        }
        // The predicted start of the next block, against which the next call checks for a jump.
        t += (float) n / sampleRate;
    }
    else if (parameters.mode == tempoSynced && ! syncIsZero())
    {
        // While the host is stopped the phase runs on without a target, but still follows tempo
        // changes.
        const double L = syncLength();
        if (L != 0.0)
            syncIncrement = ((pos ? pos->bpm : 120.0) / 60.0) / L / sampleRate;
    }
    expectedTime = t;
    if (positionJumped)
        for (auto* s : { &rateSmoother, &phaseOffsetSmoother, &offsetSmoother, &amplitudeSmoother })
        {
            // After a jump no old glide may continue, so every smoother lands on its target and
            // later ramps last 10 ms.
            s->snapToTarget();
            s->stepsToTarget = (int) std::floor (sampleRate * 0.01f);
        }
}

void LFO::advance() noexcept
{
    const double inc = parameters.mode == tempoSynced ? syncIncrement : freeIncrement;
    phase += inc;
    targetPhase += inc;
    if (phase >= 1.0)
        phase -= 1.0;
    if (targetPhase >= 1.0)
        targetPhase -= 1.0;
    // Drift from the host is removed gradually, since setting the phase at once would put a step
    // in the output. Free mode has no target to follow.
    if (hostPlaying && parameters.mode != free && targetPhase != phase)
    {
        if (std::abs (phase - targetPhase) < inc * 0.5)
            phase = targetPhase;
        else
        {
            // d is the forward distance round the circle. From 0.9 to 0.1 it is 0.2, so the phase
            // speeds up; from 0.1 to 0.9 it is 0.8, so it slows down. The correction is a quarter
            // of the increment, so the phase never runs backwards.
            const double d = (targetPhase < phase ? targetPhase + 1.0 : targetPhase) - phase;
            phase += d < 0.5 ? inc * 0.25 : -inc * 0.25;
        }
    }
}

float LFO::waveform() noexcept
{
    // Steps the phase offset smoother, so this must be called exactly once per sample.
    const float po = phaseOffsetSmoother.next();
    float p = po == 0.0f ? (float) phase : (float) std::fmod (phase + po, 1.0);
    // A negative offset, or the correction in advance, can leave the phase slightly outside 0 to
    // 1.
    while (p >= 1.0f)
        p -= 1.0f;
    while (p < 0.0f)
        p += 1.0f;
    switch (parameters.shape)
    {
        case sine:
            return std::sin (2.0f * p * 3.1415927f);
        case triangle:
            return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case sawUp:
            return 2.0f * p - 1.0f;
        case sawDown:
            return 2.0f * (1.0f - p) - 1.0f;
        case square:
            return p < parameters.pulseWidth ? 1.0f : -1.0f;
        case randomShape:
            // A falling phase marks a new cycle and draws a new value. lastRandomPhase starts at
            // 1, so the first sample draws one as well.
            if (lastRandomPhase > p)
                heldRandomValue = 2.0f * random.nextFloat() - 1.0f;
            lastRandomPhase = p;
            return heldRandomValue;
        default:
            return 0.0f;
    }
}

void LFO::processBlock (const std::optional<HostPosition>& pos, float* dest, int n) noexcept
{
    startNextBlock (pos, n);
    // A stopped oscillator gives plain zeros, without the offset.
    if ((parameters.mode == tempoSynced && syncIsZero()) || (parameters.mode != tempoSynced && parameters.rateHz == 0.0f) || sampleRate <= 0.0f)
    {
        juce::FloatVectorOperations::clear (dest, n);
        return;
    }
    // At 0.05 Hz or below the phase stands still.
    freeIncrement = parameters.rateHz > 0.05f ? (double) (parameters.rateHz / sampleRate) : 0.0;
    const float a = parameters.rateHz == 0.0f ? 0.0f : 1.0f;
    // Sets the amplitude without a ramp, so that a later smoothed block starts from a settled
    // level with a 50 ms fade time.
    amplitudeSmoother.target = amplitudeSmoother.currentValue = a;
    amplitudeSmoother.countdown = 0;
    amplitudeSmoother.stepsToTarget = (int) std::floor (sampleRate * 0.05f);
    for (int i = 0; i < n; ++i)
    {
        advance();
        dest[i] = waveform() + parameters.offset;
    }
}

void LFO::processBlockSmoothed (const std::optional<HostPosition>& pos, float* dest, int n) noexcept
{
    if (! anyRamping())
        return processBlock (pos, dest, n);
    startNextBlock (pos, n);
    // A rate of 0 silences the block only after the amplitude fade has finished, otherwise the
    // fade-out would be cut short.
    if (sampleRate <= 0.0f || (parameters.mode == tempoSynced && syncIsZero())
        || (parameters.mode != tempoSynced && ! rateSmoother.isRamping() && rateSmoother.target == 0.0f && ! amplitudeSmoother.isRamping()))
    {
        juce::FloatVectorOperations::clear (dest, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (parametersChanged || rateSmoother.isRamping())
        {
            parametersChanged = false;
            const float r = rateSmoother.next();
            const double newInc = r >= 0.05f ? (double) (r / sampleRate) : 0.0;
            // The amplitude changes only when the motion starts or stops. A rate gliding from 0 to
            // 2 Hz passes 0.05 Hz, the increment leaves 0 and the level fades in. After a jump the
            // level is set at once instead.
            if (newInc != freeIncrement)
            {
                if (positionJumped)
                {
                    amplitudeSmoother.target = amplitudeSmoother.currentValue = newInc > 0.0 ? 1.0f : 0.0f;
                    amplitudeSmoother.countdown = 0;
                    amplitudeSmoother.stepsToTarget = (int) std::floor (sampleRate * 0.05f);
                }
                else if (newInc != 0.0 && freeIncrement == 0.0)
                    amplitudeSmoother.setTarget (1.0f);
                else if (newInc == 0.0)
                    amplitudeSmoother.setTarget (0.0f);
                freeIncrement = newInc;
            }
        }
        advance();
        const float w = waveform();
        const float o = offsetSmoother.next();
        const float g = amplitudeSmoother.next();
        // The offset is scaled too, so it fades out together with the wave.
        dest[i] = (w + o) * g;
    }
}
} // namespace daw::dsp
