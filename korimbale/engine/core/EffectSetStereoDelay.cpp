/*
 * Plays a stereo signal through two delay lines that feed back into themselves and into each
 * other, then mixes the echoes with the dry input. prepare sizes the lines, the scratch buffer and
 * the ramps, and has to run before process. For a block, process turns the parameter values into
 * smoother targets and filter coefficients, builds the wet signal in the scratch buffer sample by
 * sample, and blends it in a second loop. Delay times come from delayTimeFor and glide through
 * SCurveSmoother, whose state carries over between blocks.
 */
#include "core/EffectSetStereoDelay.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* StereoDelayPlugin::xmlTypeName = "stereoDelay";

float StereoDelayPlugin::SCurveSmoother::valueAt (int c) const noexcept
{
    // Also covers steps still being 0 before prepare has run, so the division below never sees a
    // zero.
    if (c >= steps)
        return target;
    // The sine runs from -1 to 1 as c goes from 0 to steps, so s eases from 0 to 1 with flat ends:
    // a quarter of the way s is about 0.146, halfway it is 0.5.
    const float s = 0.5f * std::sin (((float) c / (float) steps) * 3.1415927f - 1.5707964f) + 0.5f;
    return target * s + (1.0f - s) * start;
}

float StereoDelayPlugin::SCurveSmoother::next() noexcept
{
    if (counter < steps)
    {
        // Counting first means the first call after setTarget already leaves start, and the last
        // call of the glide lands on target.
        ++counter;
        return valueAt (counter);
    }
    return target;
}

void StereoDelayPlugin::SCurveSmoother::setTarget (float t) noexcept
{
    // process sets the target on every block it handles; without this check an unchanged value
    // would restart the glide each time.
    if (t == target)
        return;
    // current() reads target and counter, so it must run before both change. A new target in
    // mid-glide starts from the value reached so far and takes the full length again.
    start = current();
    target = t;
    counter = 0;
}

StereoDelayPlugin::StereoDelayPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    // Ties the top of the note parameters to the last index of the table that syncEntry looks up.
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
        // A glide lasts 0.2 s, which is 9600 steps at 48 kHz. Setting counter to steps drops a
        // glide under way and holds its target, so the next change starts from there.
        d->steps = (int) std::floor (0.2 * rate);
        d->start = d->target;
        d->counter = d->steps;
    }
    // delayTimeFor returns at most 5 s, which stays under the 5.1 given here.
    lineL.prepare ((float) rate, 5.1f);
    lineR.prepare ((float) rate, 5.1f);
}

float StereoDelayPlugin::delayTimeFor (bool synced, float noteIndex, float ms, const std::optional<HostPosition>& pos) const noexcept
{
    if (! synced)
        return juce::jlimit (0.0f, 5.0f, ms / 1000.0f);
    const auto& e = syncEntry (noteIndex);
    if (e.bars == 0 && e.wholeNotes == 0)
        return 0.0f;
    // Without a host position the note is measured in 4/4 at 120 bpm, where a quarter note gives
    // 0.5 s. A note longer than 5 s is held at 5 s.
    const int num = pos ? pos->numerator : 4, den = pos ? pos->denominator : 4;
    const double bpm = pos ? pos->bpm : 120.0;
    return (float) juce::jlimit (0.0, 5000.0, e.lengthInSeconds (num, den, bpm) * 1000.0) / 1000.0f;
}

void StereoDelayPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    // The wet signal needs scratch space for the whole block, so a block longer than the scratch
    // buffer is left as it came.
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
    // An equal-power blend: the squares of the two target gains add up to 1. A mix of 0.5 gives
    // about 0.707 each, and the default of 1 gives wet 1 and dry 0.
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    const auto pos = getPosition (seconds, playing);
    const bool synced = sync->getCurrentValue() > 0.5f;
    delayTimeL.setTarget (delayTimeFor (synced, delaySyncOnL->getCurrentValue(), delaySyncOffL->getCurrentValue(), pos));
    delayTimeR.setTarget (delayTimeFor (synced, delaySyncOnR->getCurrentValue(), delaySyncOffR->getCurrentValue(), pos));

    const double S = sampleRate;
    auto filters = [S] (float f, bool lowPass) {
        // The cutoff is kept below half the sample rate: at 32 kHz a setting of 20000 Hz becomes
        // 15680 Hz.
        const double w = 2.0 * juce::MathConstants<double>::pi * juce::jlimit (10.0, 0.49 * S, (double) f) / S;
        // Dividing by 1.414 gives a Q of about 0.707, so the response has no peak at the cutoff.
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
    // A view of n samples over scratch. L and R keep the dry input for the last loop while this
    // copy turns into the wet signal.
    juce::AudioBuffer<float> in (scratch.getArrayOfWritePointers(), 2, 0, n);
    in.copyFrom (0, 0, L, n);
    in.copyFrom (1, 0, R, n);
    applySmoothedGainToBuffer (feedSmoother, in);
    float* s0 = in.getWritePointer (0);
    float* s1 = in.getWritePointer (1);
    const float rate = lineL.sampleRate;
    // Pan works as a balance: the centre leaves both gains at 1, and moving away lowers only the
    // far side. At 0.5 the left gain is 0.5 and the right one stays 1.
    auto leftGain = [] (float p) { return p < 0.0f ? 1.0f : 1.0f - p; };
    auto rightGain = [] (float p) { return p < 0.0f ? 1.0f + p : 1.0f; };
    for (int i = 0; i < n; ++i)
    {
        const float fbL = feedbackLSmoother.next(), xL = crossLSmoother.next(), fbR = feedbackRSmoother.next(), xR = crossRSmoother.next();
        const float tL = delayTimeL.next(), tR = delayTimeR.next();
        const float pL = panLSmoother.next(), pR = panRSmoother.next();
        const float gL = dbToGain (trimLSmoother.next()), gR = dbToGain (trimRSmoother.next());
        // Both lines are read before either is written, so the cross-feedback takes the same
        // moment from each. The floor of 1 sample keeps a time of 0 from asking for input not yet
        // written.
        const float oL = lineL.read (juce::jmax (tL * rate, 1.0f)), oR = lineR.read (juce::jmax (tR * rate, 1.0f));
        // The filters sit only in the feedback path: the first echo comes out unfiltered, and each
        // further repeat is filtered once more.
        float fL = fbL * oL + xL * oR, fR = fbR * oR + xR * oL;
        highCutL.processSamplesSmoothed (&fL, 1);
        lowCutL.processSamplesSmoothed (&fL, 1);
        highCutR.processSamplesSmoothed (&fR, 1);
        lowCutR.processSamplesSmoothed (&fR, 1);
        lineL.write (s0[i] + fL);
        lineR.write (s1[i] + fR);
        // Trim and pan act outside the feedback loop, so they do not change how fast the repeats
        // die away. s0 and s1 can be overwritten now because the lines have already taken this
        // input.
        const float eL = gL * oL, eR = gR * oR;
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
