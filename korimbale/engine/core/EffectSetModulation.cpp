// The effect set's chorus, phaser and stereo delay.
#include "core/EffectSetPlugins.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

// Turns a sweep position into a delay in seconds: u = 0.5 with a 10 ms delay and 20 ms depth gives
// 0.02 s.
float ChorusEffectPlugin::delaySeconds (float u, float delayMs, float depthMs) noexcept
{
    // u is already in 0..1: the sweep covers the whole depth above the delay.
    return u * (depthMs / 1000.0f) + delayMs / 1000.0f;
}

// Passing true to InternalPlugin turns on tempo tracking, so getPosition returns a position the
// synced LFO can follow.
ChorusEffectPlugin::ChorusEffectPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    mode = addParam ("mode", TRANS ("Mode"), { 0.0f, 2.0f, 1.0f }, 1.0f, chorusModeToString, chorusModeFromString);
    delay = addParam ("delay", TRANS ("Delay"), { 0.0f, 30.0f, 0.1f }, 10.0f, msToString, floatFromString);
    depth = addParam ("depth", TRANS ("Depth"), { 0.0f, 20.0f, 0.1f }, 20.0f, msToString, floatFromString);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    rateSyncOn = addParam ("rateSyncOn", TRANS ("Note"), { 0.0f, lastNote, 1.0f }, 25.0f, noteToString, noteFromString);
    rateSyncOff = addParam ("rateSyncOff", TRANS ("Rate"), { 0.02f, 5.0f, 0.01f }, 0.4f, hzToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void ChorusEffectPlugin::prepare (double rate, int block)
{
    lfo.setSampleRate ((float) rate);
    // The longest sweep is 30 ms delay plus 20 ms depth, 50 ms in all; the extra 0.1 ms is
    // headroom.
    left.prepare ((float) rate, 0.0501f);
    right.prepare ((float) rate, 0.0501f);
    lfoBuffer.assign ((size_t) block, 0.0f);
    for (auto* s : { &delaySmoother, &depthSmoother, &wetSmoother, &drySmoother })
        s->reset (0.01, rate);
}

void ChorusEffectPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    // A block longer than prepared would overrun lfoBuffer and is left unprocessed; applyToBuffer
    // already splits blocks to fit.
    if (n > (int) lfoBuffer.size())
        return;
    // Gains of about 0.966 and 1.035, or -0.3 dB and +0.3 dB, which set the two wet sides slightly
    // apart.
    const float A = std::pow (10.0f, -0.015f), B = std::pow (10.0f, 0.015f);
    delaySmoother.setTarget (delay->getCurrentValue());
    depthSmoother.setTarget (depth->getCurrentValue());
    const float m = mix->getCurrentValue();
    // Equal-power mix: at m = 0.5 both gains are about 0.707 and their squares sum to 1; at m = 1
    // the dry part is gone.
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    lfo.setParameters (lfoSettings (sync->getCurrentValue(), rateSyncOn->getCurrentValue(), rateSyncOff->getCurrentValue()));
    lfo.processBlockSmoothed (getPosition (seconds, playing), lfoBuffer.data(), n);
    // Shifts the LFO from -1..1 to 0..1, the range delaySeconds expects; without it half of the
    // sweep would fall below the set delay.
    for (int i = 0; i < n; ++i)
        lfoBuffer[(size_t) i] = (lfoBuffer[(size_t) i] + 1.0f) * 0.5f;

    const float rate = left.sampleRate;
    if (buffer.getNumChannels() >= 2)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float wet = wetSmoother.next(), dryGain = drySmoother.next();
            const float t = delaySeconds (lfoBuffer[(size_t) i], delaySmoother.next(), depthSmoother.next());
            // At 48 kHz a 20 ms delay is 960 samples. The floor of one sample is needed because
            // the lines are read before the current sample is written.
            const float d = juce::jmax (rate * t, 1.0f);
            const float L = l[i], R = r[i];
            const float dL = left.read (d), dR = right.read (d);
            left.write (L);
            right.write (R);
            float wL = 0, wR = 0;
            // Mode 0 keeps the channels apart, mode 1 blends the input's mono mix with the delayed
            // mono mix in opposite proportions, and mode 2 puts the undelayed mix left and the
            // delayed mix right.
            switch ((int) mode->getCurrentValue())
            {
                case 0:
                    wL = dL;
                    wR = dR;
                    break;
                case 1:
                    // With input and delayed samples all at 1, wL is 0.75 + 0.2415 = 0.9915 and wR
                    // is 0.25 + 0.7764 = 1.0264.
                    wL = 0.75f * (L + R) * 0.5f + A * 0.25f * (dL + dR) * 0.5f;
                    wR = 0.25f * (L + R) * 0.5f + B * 0.75f * (dL + dR) * 0.5f;
                    break;
                case 2:
                    wL = A * (L + R) * 0.5f;
                    wR = B * (dL + dR) * 0.5f;
                    break;
                default:
                    break;
            }
            l[i] = dryGain * L + wet * wL;
            r[i] = dryGain * R + wet * wR;
        }
    }
    else
    {
        // With one channel the mode has no effect: the left line alone supplies the wet signal.
        auto* x = buffer.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            const float t = delaySeconds (lfoBuffer[(size_t) i], delaySmoother.next(), depthSmoother.next());
            const float d = left.read (juce::jmax (rate * t, 1.0f));
            left.write (x[i]);
            const float wet = wetSmoother.next(), dryGain = drySmoother.next();
            x[i] = dryGain * x[i] + wet * d;
        }
    }
}

//==============================================================================
PhaserEffectPlugin::PhaserEffectPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    stages = addParam ("stages", TRANS ("Stages"), { 4.0f, 12.0f, 1.0f }, 6.0f);
    // The 0.5 skew gives low frequencies more travel: halfway along the control is 20 + 0.25 *
    // 19980 = 5015 Hz.
    floor = addParam ("floor", TRANS ("Floor"), { 20.0f, 20000.0f, 0.5f, 0.5f }, 20.0f, hzToString, floatFromString);
    ceiling = addParam ("ceiling", TRANS ("Ceiling"), { 20.0f, 20000.0f, 0.5f, 0.5f }, 20000.0f, hzToString, floatFromString);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    rateSyncOn = addParam ("rateSyncOn", TRANS ("Note"), { 0.0f, lastNote, 1.0f }, 25.0f, noteToString, noteFromString);
    rateSyncOff = addParam ("rateSyncOff", TRANS ("Rate"), { 0.02f, 5.0f, 0.01f }, 0.4f, hzToString, floatFromString);
    feedback = addParam ("feedback", TRANS ("Feedback"), { 0.0f, 100.0f, 0.5f }, 50.0f, percentToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

// Clears feedback and all-pass memory, so nothing from an earlier run rings on, and gives the LFO
// buffer one slot per sample.
void PhaserEffectPlugin::prepare (double rate, int block)
{
    feedbackMemory = {};
    lfo.setSampleRate ((float) rate);
    for (auto* s : { &ceilingSmoother, &floorSmoother, &wetSmoother, &drySmoother, &feedbackSmoother })
        s->reset (0.01, rate);
    chains = {};
    lfoBuffer.assign ((size_t) block, 0.0f);
}

// Sets targets once per block, then advances each smoother once per sample outside the channel
// loop, so both channels share the same sweep and gains.
void PhaserEffectPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    if (n > (int) lfoBuffer.size())
        return;
    ceilingSmoother.setTarget (ceiling->getCurrentValue());
    floorSmoother.setTarget (floor->getCurrentValue());
    const float m = mix->getCurrentValue();
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    feedbackSmoother.setTarget (feedback->getCurrentValue() / 100.0f);
    // The upper clamp keeps the stage index within the 12 slots of a chain.
    const int k = juce::jlimit (1, 12, juce::roundToInt (stages->getCurrentValue()));
    lfo.setParameters (lfoSettings (sync->getCurrentValue(), rateSyncOn->getCurrentValue(), rateSyncOff->getCurrentValue()));
    lfo.processBlockSmoothed (getPosition (seconds, playing), lfoBuffer.data(), n);
    juce::FloatVectorOperations::add (lfoBuffer.data(), 1.0f, n);
    juce::FloatVectorOperations::multiply (lfoBuffer.data(), 0.5f, n);

    const float rate = (float) sampleRate;
    // The all-pass is stable only below the rate's half: a 20 kHz ceiling at
    // 22.05 or 32 kHz is held there.
    const float fMax = 0.45f * rate;
    const int chans = juce::jmin (2, buffer.getNumChannels());
    for (int i = 0; i < n; ++i)
    {
        const float dryGain = drySmoother.next(), wet = wetSmoother.next(), fb = feedbackSmoother.next();
        const float lo0 = floorSmoother.next(), hi = ceilingSmoother.next();
        const float lo = hi < lo0 ? hi : lo0;
        // The sweep is even in octaves: from 20 to 20000 Hz, an LFO value of 0.5 gives 20 *
        // sqrt(1000), about 632 Hz. The test on lo avoids a division by zero.
        float f = lo > 0.0f ? lo * std::pow (hi / lo, lfoBuffer[(size_t) i]) : hi;
        f = juce::jlimit (1.0f, fMax, f);
        // T and c place the stage's 90 degree phase shift at f; for 1000 Hz at 48 kHz T is about
        // 0.0655 and c about -0.877.
        const float T = std::tan (f * 3.1415927f / rate);
        const float c = (T - 1.0f) / (T + 1.0f);
        for (int ch = 0; ch < chans; ++ch)
        {
            float* d = buffer.getWritePointer (ch);
            const float x = d[i];
            float s = x + fb * feedbackMemory[(size_t) ch];
            for (int st = 0; st < k; ++st)
            {
                auto& z = chains[(size_t) ch][(size_t) st];
                // First-order all-pass: frequencies keep their level and just their phase turns.
                // Each stage feeds the next through s, and x1 and y1 must be updated after y is
                // worked out.
                const float y = c * s + z.x1 - c * z.y1;
                z.x2 = z.x1;
                z.x1 = s;
                z.y2 = z.y1;
                z.y1 = y;
                s = y;
            }
            feedbackMemory[(size_t) ch] = s;
            d[i] = dryGain * x + wet * s;
        }
    }
}

//==============================================================================
float StereoDelayPlugin::SCurveSmoother::valueAt (int c) const noexcept
{
    // Past the last step the target is returned exactly, which also avoids dividing by zero when
    // steps is 0.
    if (c >= steps)
        return target;
    // Half a sine from -90 to +90 degrees: s is 0 at the start, 0.5 midway and 1 at the end, so
    // the glide starts and stops gently.
    const float s = 0.5f * std::sin (((float) c / (float) steps) * 3.1415927f - 1.5707964f) + 0.5f;
    return target * s + (1.0f - s) * start;
}

// Counts before evaluating, so the first call already moves off start and the last step lands on
// target.
float StereoDelayPlugin::SCurveSmoother::next() noexcept
{
    if (counter < steps)
    {
        ++counter;
        return valueAt (counter);
    }
    return target;
}

void StereoDelayPlugin::SCurveSmoother::setTarget (float t) noexcept
{
    // process sets the target every block, so an unchanged one must not restart the ramp; with
    // 9600 steps and 512-sample blocks it would keep starting over.
    if (t == target)
        return;
    // Taken before target and counter change, so that a ramp interrupted midway carries on from
    // the value it has reached and the delay time does not jump.
    start = current();
    target = t;
    counter = 0;
}

StereoDelayPlugin::StereoDelayPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    const juce::NormalisableRange<float> hz (20.0f, 20000.0f, 0.5f, 0.5f), pc (0.0f, 99.0f, 0.5f), note (0.0f, lastNote, 1.0f),
        ms (0.0f, 5000.0f, 1.0f), pan (-1.0f, 1.0f, 0.02f), trim (-12.0f, 6.0f);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    lowcut = addParam ("lowcut", TRANS ("Low Cut"), hz, 300.0f, hzToString, floatFromString);
    highcut = addParam ("highcut", TRANS ("High Cut"), hz, 5000.0f, hzToString, floatFromString);
    feedbackL = addParam ("feedbackL", TRANS ("L Feedback"), pc, 8.0f, percentToString, floatFromString);
    crossL = addParam ("crossL", TRANS ("L Cross FB"), pc, 8.0f, percentToString, floatFromString);
    delaySyncOnL = addParam ("delaySyncOnL", TRANS ("L Sync Delay"), note, 25.0f, noteToString, noteFromString);
    delaySyncOffL = addParam ("delaySyncOffL", TRANS ("L Delay"), ms, 210.0f, msToString, floatFromString);
    panL = addParam ("panL", TRANS ("L Pan"), pan, -1.0f);
    volL = addParam ("volL", TRANS ("L Trim"), trim, 0.0f, dbToString, floatFromString);
    feedbackR = addParam ("feedbackR", TRANS ("R Feedback"), pc, 8.0f, percentToString, floatFromString);
    crossR = addParam ("crossR", TRANS ("R Cross FB"), pc, 8.0f, percentToString, floatFromString);
    delaySyncOnR = addParam ("delaySyncOnR", TRANS ("R Sync Delay"), note, 25.0f, noteToString, noteFromString);
    delaySyncOffR = addParam ("delaySyncOffR", TRANS ("R Delay"), ms, 260.0f, msToString, floatFromString);
    panR = addParam ("panR", TRANS ("R Pan"), pan, 1.0f);
    volR = addParam ("volR", TRANS ("R Trim"), trim, 0.0f, dbToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void StereoDelayPlugin::prepare (double rate, int block)
{
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != block)
        scratch.setSize (2, block);
    for (auto* s : { &feedSmoother, &feedbackLSmoother, &crossLSmoother, &feedbackRSmoother, &crossRSmoother, &panLSmoother, &panRSmoother,
                     &trimLSmoother, &trimRSmoother, &drySmoother, &wetSmoother })
        s->reset (0.01, rate);
    for (auto* d : { &delayTimeL, &delayTimeR })
    {
        // A delay change glides over 0.2 s, 9600 samples at 48 kHz. Setting counter to steps marks
        // the ramp as finished, so processing starts at the target.
        d->steps = (int) std::floor (0.2 * rate);
        d->start = d->target;
        d->counter = d->steps;
    }
    // Delays are limited to 5 s, which leaves 0.1 s of room.
    lineL.prepare ((float) rate, 5.1f);
    lineR.prepare ((float) rate, 5.1f);
}

// Gives one side's delay in seconds, 0 to 5, from either the free time or the note entry at the
// current tempo.
float StereoDelayPlugin::delayTimeFor (bool synced, float noteIndex, float ms, const std::optional<HostPosition>& pos) const noexcept
{
    if (! synced)
        return juce::jlimit (0.0f, 5.0f, ms / 1000.0f);
    const auto& e = syncEntry (noteIndex);
    // An entry without any length means no delay; process then raises it to one sample.
    if (e.bars == 0 && e.wholeNotes == 0)
        return 0.0f;
    // Without a position, 4/4 at 120 bpm stands in.
    const int num = pos ? pos->numerator : 4, den = pos ? pos->denominator : 4;
    const double bpm = pos ? pos->bpm : 120.0;
    // Limited in milliseconds so a long note at a slow tempo still fits the line.
    return (float) juce::jlimit (0.0, 5000.0, e.lengthInSeconds (num, den, bpm) * 1000.0) / 1000.0f;
}

// Keeps the dry signal in buffer while scratch carries the input into the lines and then the wet
// output, until the last loop mixes the two.
void StereoDelayPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    // A mono block passes unchanged.
    if (buffer.getNumChannels() < 2 || n > scratch.getNumSamples())
        return;
    feedSmoother.setTarget (1.0f);
    feedbackLSmoother.setTarget (feedbackL->getCurrentValue() / 100.0f);
    crossLSmoother.setTarget (crossL->getCurrentValue() / 100.0f);
    feedbackRSmoother.setTarget (feedbackR->getCurrentValue() / 100.0f);
    crossRSmoother.setTarget (crossR->getCurrentValue() / 100.0f);
    panLSmoother.setTarget (panL->getCurrentValue());
    panRSmoother.setTarget (panR->getCurrentValue());
    trimLSmoother.setTarget (volL->getCurrentValue());
    trimRSmoother.setTarget (volR->getCurrentValue());
    const float m = mix->getCurrentValue();
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    const auto pos = getPosition (seconds, playing);
    const bool synced = sync->getCurrentValue() > 0.5f;
    delayTimeL.setTarget (delayTimeFor (synced, delaySyncOnL->getCurrentValue(), delaySyncOffL->getCurrentValue(), pos));
    delayTimeR.setTarget (delayTimeFor (synced, delaySyncOnR->getCurrentValue(), delaySyncOffR->getCurrentValue(), pos));

    const double S = sampleRate;
    // Second-order sections with alpha = sin(w) / 1.414, a Q of about 0.707. The IIRCoefficients
    // constructor divides by a0, so the low-pass gain at 0 Hz is 1.
    auto filters = [S] (float f, bool lowPass) {
        // Held below half the sample rate: 20 kHz at a 32 kHz rate becomes 15.68 kHz.
        const double w = 2.0 * juce::MathConstants<double>::pi * juce::jlimit (10.0, 0.49 * S, (double) f) / S;
        const double c = std::cos (w), alpha = std::sin (w) / 1.414;
        const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        if (lowPass)
            return juce::IIRCoefficients ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, a0, a1, a2);
        return juce::IIRCoefficients ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, a0, a1, a2);
    };
    const auto lp = filters (highcut->getCurrentValue(), true), hp = filters (lowcut->getCurrentValue(), false);
    highCutL.setCoefficients (lp);
    lowCutL.setCoefficients (hp);
    highCutR.setCoefficients (lp);
    lowCutR.setCoefficients (hp);

    float* L = buffer.getWritePointer (0);
    float* R = buffer.getWritePointer (1);
    // Refers to scratch's memory without allocating and covers just the n samples in use.
    juce::AudioBuffer<float> in (scratch.getArrayOfWritePointers(), 2, 0, n);
    in.copyFrom (0, 0, L, n);
    in.copyFrom (1, 0, R, n);
    applySmoothedGainToBuffer (feedSmoother, in);
    float* s0 = in.getWritePointer (0);
    float* s1 = in.getWritePointer (1);
    const float rate = lineL.sampleRate;
    // Balance law: centre leaves both sides at 1, and p = 0.5 gives 0.5 left and 1 right.
    auto leftGain = [] (float p) { return p < 0.0f ? 1.0f : 1.0f - p; };
    auto rightGain = [] (float p) { return p < 0.0f ? 1.0f + p : 1.0f; };
    for (int i = 0; i < n; ++i)
    {
        const float fbL = feedbackLSmoother.next(), xL = crossLSmoother.next(), fbR = feedbackRSmoother.next(), xR = crossRSmoother.next();
        const float tL = delayTimeL.next(), tR = delayTimeR.next();
        const float pL = panLSmoother.next(), pR = panRSmoother.next();
        const float gL = dbToGain (trimLSmoother.next()), gR = dbToGain (trimRSmoother.next());
        const float oL = lineL.read (juce::jmax (tL * rate, 1.0f)), oR = lineR.read (juce::jmax (tR * rate, 1.0f));
        float fL = fbL * oL + xL * oR, fR = fbR * oR + xR * oL;
        // The filters sit in the feedback path, so the first echo is unfiltered and each repeat is
        // filtered once more. They run one sample at a time because a repeat can depend on the
        // sample just written.
        highCutL.processSamplesSmoothed (&fL, 1);
        lowCutL.processSamplesSmoothed (&fL, 1);
        highCutR.processSamplesSmoothed (&fR, 1);
        lowCutR.processSamplesSmoothed (&fR, 1);
        lineL.write (s0[i] + fL);
        lineR.write (s1[i] + fR);
        const float eL = gL * oL, eR = gR * oR;
        // With the default pans of -1 and 1, each line stays on its own side.
        s0[i] = eL * leftGain (pL) + eR * leftGain (pR);
        s1[i] = eL * rightGain (pL) + eR * rightGain (pR);
    }
    for (int i = 0; i < n; ++i)
    {
        const float dryGain = drySmoother.next(), wet = wetSmoother.next();
        L[i] = dryGain * L[i] + wet * s0[i];
        R[i] = dryGain * R[i] + wet * s1[i];
    }
}

} // namespace zorvi::plugins
