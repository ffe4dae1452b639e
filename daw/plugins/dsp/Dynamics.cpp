/*
 * Turns the level of a block into a gain and applies it in place to the first two channels. reset
 * sizes the delays and has to run, with sampleRate written, before processBlock does anything.
 * setParameters turns settings in dB and milliseconds into ramp targets, coefficients and delay
 * lengths. processDynamics then advances the ramps sample by sample, follows the undelayed signal
 * with one envelope for both channels, reads the gain off curve and multiplies the delayed signal
 * by it. Meters are fed once a block, from the peaks before and after and from the gain.
 */
#include "daw/plugins/dsp/Dynamics.h"
#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace daw::dsp
{
using namespace detail;

//==============================================================================
void LevelMeasurer::setLevel (float dB) noexcept
{
    dB = juce::jlimit (minimumDb, maximumDb, dB);
    const auto now = juce::Time::getApproximateMillisecondCounter();
    const float e = (float) (now - peakTime);
    // A new level counts only if it is above what the old peak has decayed to; otherwise the old
    // peak goes on falling.
    if (dB > level - decayPerMs * e)
    {
        level = dB;
        peakTime = now;
    }
}

float LevelMeasurer::getLevel() const noexcept
{
    const float e = (float) (juce::Time::getApproximateMillisecondCounter() - peakTime);
    // At 0.048 dB per ms, a peak of 0 dB reads -4.8 dB after 150 ms: 50 ms of hold, then 100 ms of
    // fall.
    return level - decayPerMs * juce::jmax (e - 50.0f, 0.0f);
}

void BipolarLevelMeasurer::setLevel (float dB) noexcept
{
    dB = juce::jlimit (minimumDb, maximumDb, dB);
    const auto now = juce::Time::getApproximateMillisecondCounter();
    const float e = (float) (now - peakTime);
    // The same test on either side of centreDb: the reading has to lie further out than the
    // decayed one. With -6 dB stored 100 ms ago the limit is -1.2 dB, so -3 dB is taken.
    const bool take = dB > centreDb ? dB > level - decayPerMs * e : dB < level + decayPerMs * e;
    if (take)
    {
        level = dB;
        peakTime = now;
    }
}

float BipolarLevelMeasurer::getLevel() const noexcept
{
    const float e = juce::jmax ((float) (juce::Time::getApproximateMillisecondCounter() - peakTime) - 50.0f, 0.0f);
    return level > centreDb ? juce::jmax (level - decayPerMs * e, 0.0f) : juce::jmin (level + decayPerMs * e, 0.0f);
}

float DelayRegister::readAt (float d) const noexcept
{
    // The index is truncated, not interpolated. Delays are kept to size at most, so adding size
    // once is enough to wrap.
    float p = (float) writeIndex - d;
    if (p < 0.0f)
        p += (float) size;
    // A tiny negative p can round up to size when size is added, which the limit brings back in
    // range.
    return samples[(size_t) juce::jlimit (0, size - 1, (int) p)];
}

float DelayRegister::processSample (float x, int i, int n) noexcept
{
    // Needs a size above 0, which the callers check. Writing before reading makes a delay of 0
    // return x itself.
    writeIndex = (writeIndex + 1) % size;
    samples[(size_t) writeIndex] = x;
    if (delaySamples == previousDelaySamples)
        return readAt (delaySamples);
    // t starts at 0, all old delay, and stops short of 1: for n = 4 it is 0, 0.25, 0.5, 0.75. The
    // caller completes the change by copying delaySamples to previousDelaySamples after the block.
    const float t = (float) i / (float) n;
    return (1.0f - t) * readAt (previousDelaySamples) + t * readAt (delaySamples);
}

void DelayRegister::processSamplesSmoothed (float* data, int n) noexcept
{
    if (size <= 0)
        return;
    for (int i = 0; i < n; ++i)
        data[i] = processSample (data[i], i, n);
    previousDelaySamples = delaySamples;
}

bool DynamicsProcessor::Parameters::operator== (const Parameters& o) const noexcept
{
    // setParameters skips a set that compares equal, so a new field has to be added here or its
    // changes go unnoticed.
    return enabled == o.enabled && thresholdDb == o.thresholdDb && ratio == o.ratio && attackMs == o.attackMs && holdMs == o.holdMs
           && releaseMs == o.releaseMs && inputGainDb == o.inputGainDb && outputGainDb == o.outputGainDb && kneeDb == o.kneeDb
           && delayMs == o.delayMs && hardClipBlendDb == o.hardClipBlendDb && infiniteRatio == o.infiniteRatio && softClip == o.softClip
           && peakDetection == o.peakDetection && averageLink == o.averageLink && autoMakeUp == o.autoMakeUp;
}

// T is a linear gain and k is in dB; the curve works in natural logs. The knee runs from T / K to
// T * K, and kneeCentre is the end of it where the gain is 1: the lower end for a compressor, the
// upper for an expander. There the parabola starts flat, and at the other end it reaches slope *
// log (K), the value of the straight line, so the gain has no jump.
DynamicsProcessor::Curve DynamicsProcessor::makeCurve (float T, float r, float k) const noexcept
{
    Curve c;
    const float K = dbToGain (k);
    T = juce::jmax (T, 1.0e-10f);
    c.logThreshold = std::log (T);
    c.kneeCentre = mode == compressor ? std::log (T) - std::log (K) : std::log (T) + std::log (K);
    // A compressor ratio of 4 gives -0.75, so 8 dB over the threshold is lowered by 6 dB. An
    // expander ratio of 2 gives 1 - 10 = -9, and its infinite ratio gives -99, the limit of the
    // formula.
    if (mode == compressor)
        c.slope = parameters.infiniteRatio ? -1.0f : -(1.0f - 1.0f / r);
    else
        c.slope = parameters.infiniteRatio ? -99.0f : 1.0f - std::pow (100.0f, 1.0f - 1.0f / r);
    // Without a knee log (K) is 0; the test avoids dividing by it, and both knee ends then fall on
    // T.
    c.kneeCurve = k != 0.0f ? c.slope * 0.25f / std::log (K) : 0.0f;
    c.kneeLow = T * (k < 100.0f ? std::pow (10.0f, -k * 0.05f) : 0.0f);
    c.kneeHigh = T * K;
    return c;
}

void DynamicsProcessor::setMode (DynamicsMode m) noexcept
{
    if (m == mode)
        return;
    mode = m;
    targetSlope = makeCurve (thresholdSmoother.target, ratioSmoother.target, kneeSmoother.target).slope;
    updateParameters();
}

// Moves the three curve ramps on by one step per call and rebuilds curve from them. The other
// smoothers advance through next() in processDynamics.
void DynamicsProcessor::updateParameters() noexcept
{
    for (auto* s : { &kneeSmoother, &thresholdSmoother, &ratioSmoother })
        if (s->isRamping())
        {
            s->countdown -= 1;
            s->currentValue += s->step;
        }
    // Once the countdown has run out the exact target is used, free of the rounding of the added
    // steps.
    auto value = [] (const LinearSmoothedValue& s) { return s.countdown >= 1 ? s.currentValue : s.target; };
    curve = makeCurve (value (thresholdSmoother), value (ratioSmoother), value (kneeSmoother));
}

void DynamicsProcessor::updateTimes() noexcept
{
    // After the set time e^-2, about 14 %, of the distance is left. 10 ms at 44.1 kHz is 441
    // samples and gives exp (-2 / 441), about 0.9955. A time of 0 gives 0, so the envelope jumps
    // straight to the level.
    auto coefficient = [this] (float ms) { return ms == 0.0f ? 0.0f : std::exp (timeConstant / (ms * timeSampleRate * 0.001f)); };
    attackCoefficient = coefficient (attackMs);
    releaseCoefficient = coefficient (releaseMs);
    holdSamples = (int) ((double) holdMs * 0.001 * (double) timeSampleRate);
}

void DynamicsProcessor::reset()
{
    if (sampleRate <= 0.0f)
        return;
    // The time coefficients use this copy, which starts at 44100, so updateTimes can work before
    // the first reset, while sampleRate is still -1.
    timeSampleRate = sampleRate;
    rmsCoefficient = 1.0f - std::exp (-628.31854f / sampleRate);
    rmsState = 0.0f;
    updateTimes();
    envelope = 0.0f;
    for (auto* s : { &enableSmoother, &inputGainSmoother, &outputGainSmoother, &thresholdSmoother, &ratioSmoother, &kneeSmoother, &clipBlendSmoother })
        s->reset (smoothingSeconds, sampleRate);
    // The delay follows the stored time at the new rate at once, so what is
    // heard matches the latency the owner reports (3 ms is 144 samples at
    // 48 kHz, not the 132 carried over from 44.1 kHz).
    const float d = juce::jmax (parameters.delayMs * 0.001f * sampleRate, 0.0f);
    for (auto* r : { &delayLeft, &delayRight })
    {
        // One second plus one sample is the longest delay; storage is allocated again only when
        // the rate changes this size.
        const int n = (int) sampleRate + 1;
        if (n != r->size)
        {
            r->samples.assign ((size_t) n, 0.0f);
            r->size = n;
        }
        std::fill (r->samples.begin(), r->samples.end(), 0.0f);
        r->writeIndex = 0;
        // Equal old and new delays keep the first block from crossfading.
        r->delaySamples = r->previousDelaySamples = juce::jmin ((float) n, d);
    }
    // Has to follow the smoother resets, because the curve is built from their values.
    updateParameters();
    targetSlope = makeCurve (thresholdSmoother.target, ratioSmoother.target, kneeSmoother.target).slope;
}

void DynamicsProcessor::setParameters (const Parameters& p) noexcept
{
    // An equal set still goes through if it asks for a delay that a register lacks: before reset
    // the size is 0 and holds the delay to 0.
    if (p == parameters && ! (p.delayMs != 0.0f && (delayLeft.delaySamples <= 0.0f || delayRight.delaySamples <= 0.0f)))
        return;
    isSmoothing = smoothingSeconds > 0.0;
    enableSmoother.setTarget (p.enabled ? 1.0f : 0.0f);
    // The threshold ramps as a linear gain, the form makeCurve expects, while the knee stays in
    // dB.
    thresholdSmoother.setTarget (dbToGain (p.thresholdDb));
    inputGainSmoother.setTarget (dbToGain (p.inputGainDb));
    outputGainSmoother.setTarget (dbToGain (p.outputGainDb));
    ratioSmoother.setTarget (p.ratio);
    kneeSmoother.setTarget (p.kneeDb);
    clipBlendSmoother.setTarget (dbToGain (p.hardClipBlendDb));
    attackMs = p.attackMs;
    holdMs = p.holdMs;
    releaseMs = p.releaseMs;
    updateTimes();
    detection = p.peakDetection ? 0 : 2;
    const float d = juce::jmax (p.delayMs * 0.001f * sampleRate, 0.0f);
    for (auto* r : { &delayLeft, &delayRight })
    {
        // The delay in use becomes the starting point of the next block's crossfade.
        r->previousDelaySamples = r->delaySamples;
        r->delaySamples = juce::jmin (d, (float) r->size);
    }
    const bool infiniteChanged = p.infiniteRatio != parameters.infiniteRatio;
    parameters = p;
    // infiniteRatio has no ramp, and the sample loop rebuilds the curve only while something
    // ramps, so the change is applied here. makeCurve reads parameters, so the assignment has to
    // come first.
    if (infiniteChanged)
        updateParameters();
    targetSlope = makeCurve (thresholdSmoother.target, ratioSmoother.target, kneeSmoother.target).slope;
    if (p.autoMakeUp)
    {
        // With ratio 2 (slope -0.5) and a threshold of -20 dB (0.1), the factor is 1 + 0.5 * 0.9 =
        // 1.45, about 3.2 dB. It multiplies the target set above in this same call, so it does not
        // build up from call to call.
        const float g = outputGainSmoother.target * (1.0f - targetSlope * (1.0f - dbToGain (p.thresholdDb)));
        outputGainSmoother.setTarget (g);
    }
}

bool DynamicsProcessor::anySmoothing() const noexcept
{
    for (auto* s : { &enableSmoother, &inputGainSmoother, &outputGainSmoother, &thresholdSmoother, &ratioSmoother, &kneeSmoother, &clipBlendSmoother })
        if (s->isRamping())
            return true;
    return false;
}

// Gives the linear gain for a linear level v, which has to be above 0 for the logarithm. In the
// outer regions the log of the gain is a straight line in the log of the level; in the knee it is
// a parabola.
float DynamicsProcessor::curveGain (float v) const noexcept
{
    const float lv = std::log (v);
    if (mode == compressor)
    {
        if (v >= curve.kneeHigh)
            return std::exp ((lv - curve.logThreshold) * curve.slope);
        if (v >= curve.kneeLow)
            return std::exp (curve.kneeCurve * (lv - curve.kneeCentre) * (lv - curve.kneeCentre));
        return 1.0f;
    }
    if (v >= curve.kneeHigh)
        return 1.0f;
    if (v >= curve.kneeLow)
        return std::exp (curve.kneeCurve * (lv - curve.kneeCentre) * (lv - curve.kneeCentre));
    return std::exp ((curve.logThreshold - lv) * curve.slope);
}

namespace
{
float peakDb (const juce::AudioBuffer<float>& b, int channels) noexcept
{
    if (channels <= 0 || b.hasBeenCleared())
        return -100.0f;
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        peak = juce::jmax (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return gainToDb (peak);
}
} // namespace

void DynamicsProcessor::processDynamics (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    // The targets serve as they are when nothing ramps; during a ramp the loop overwrites them for
    // each sample.
    float a = enableSmoother.target, b = inputGainSmoother.target, o = outputGainSmoother.target, c = clipBlendSmoother.target;
    if (metersEnabled)
    {
        // Taken before the loop, which overwrites the buffer in place.
        const float in = peakDb (buffer, channels);
        sideChainMeter.setLevel (in); // the side-chain is the processed channels themselves
        inputMeter.setLevel (peakDb (buffer, buffer.getNumChannels()));
    }
    float* ch0 = buffer.getWritePointer (0);
    float* ch1 = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    float g = 0.0f;
    const int n = buffer.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        if (isSmoothing)
        {
            if (anySmoothing())
            {
                updateParameters();
                a = enableSmoother.next();
                b = inputGainSmoother.next();
                o = outputGainSmoother.next();
                c = clipBlendSmoother.next();
            }
            else
            {
                // Spares later samples the scan of the smoothers until setParameters sets the flag
                // again.
                isSmoothing = false;
            }
        }
        // The detector hears the signal before its delay, so the delay is a
        // lookahead: the gain is in place when a peak reaches the output.
        const float raw0 = ch0[i], raw1 = ch1 != nullptr ? ch1[i] : 0.0f;
        // The raw samples go in, so the input gain, applied further down, does not affect the
        // detector.
        const float delayed0 = delayLeft.processSample (raw0, i, n);
        const float delayed1 = ch1 != nullptr ? delayRight.processSample (raw1, i, n) : 0.0f;
        float x = std::abs (raw0);
        if (ch1 != nullptr)
        {
            const float y = std::abs (raw1);
            x = parameters.averageLink ? (x + y) * 0.5f : juce::jmax (x, y);
        }
        float L = x;
        if (detection == 2)
        {
            // A one-pole average of the square, whose root is the RMS level.
            rmsState += rmsCoefficient * (x * x - rmsState);
            L = std::sqrt (juce::jmax (0.0f, rmsState));
        }
        // A rise uses the attack and rearms the hold; the release starts only after the hold has
        // counted down. The nearer a coefficient is to 1, the slower the envelope moves.
        if (L > envelope)
        {
            envelope = attackCoefficient * (envelope - L) + L;
            holdCounter = holdSamples;
        }
        else if (holdCounter >= 1)
            --holdCounter;
        else
            envelope = releaseCoefficient * (envelope - L) + L;
        envelope = juce::jmax (envelope, 0.0f);
        // The floor keeps the logarithm in curveGain finite during silence.
        float v = juce::jmax (envelope, 1.0117e-5f); // -99.9 dB
        // A peak limiter never lets a sample past its threshold, even one
        // the envelope has not caught yet.
        if (mode == compressor && parameters.infiniteRatio && detection == 0)
            v = juce::jmax (v, std::abs (delayed0), std::abs (delayed1));
        const float F = curveGain (v) * o;
        // a fades between the computed gain and 1. The delay stays in the path when a is 0, so
        // switching does not shift the signal in time.
        const float hgain = a * F + (1.0f - a);
        for (auto [d, delayed] : { std::pair { ch0, delayed0 }, std::pair { ch1, delayed1 } })
        {
            if (d == nullptr)
                continue;
            const float s = b * delayed * hgain;
            // c blends tanh with a hard clip at 1. For s = 2 they give about 0.964 and 1, so c =
            // 0.5 gives about 0.982.
            if (parameters.softClip)
                d[i] = (1.0f - c) * std::tanh (s) + c * (std::abs (s) < 1.0f ? s : (s > 0.0f ? 1.0f : -1.0f));
            else
                d[i] = s;
        }
        // When fully enabled this is the largest F so far, so the meter shows the block's least
        // reduction, output gain included; at a = 0 it is 1, or 0 dB.
        g = a * juce::jmax (F, g) + (1.0f - a);
    }
    // Ends the crossfade; without this the next block would fade from the old delay again.
    delayLeft.previousDelaySamples = delayLeft.delaySamples;
    delayRight.previousDelaySamples = delayRight.delaySamples;
    lastA = a;
    lastB = b;
    lastO = o;
    lastC = c;
    if (metersEnabled)
    {
        gainMeter.setLevel (n > 0 ? gainToDb (g) : -100.0f);
        outputMeter.setLevel (peakDb (buffer, buffer.getNumChannels()));
    }
}

void DynamicsProcessor::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    // Before the first reset there is no delay storage: nothing is processed.
    if (sampleRate <= 0.0f || delayLeft.size <= 0 || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;
    // Channels past the second pass through unchanged and undelayed, though the input and output
    // meters include them.
    processDynamics (buffer, juce::jmin (2, buffer.getNumChannels()));
}
} // namespace daw::dsp
