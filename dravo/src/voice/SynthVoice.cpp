/*
 * Renders one synthesiser voice: two banks of unison oscillators, a sub oscillator and noise,
 * passed through a shaper, a filter and an amplitude envelope. Parameter updates and note starts
 * set the tuning, and rendering cuts each block into short stretches. Each stretch first records
 * its control signals in a shared frame array, then derives the costly coefficients at its two
 * ends, runs the oscillator copies, and finally mixes and filters. The voice is freed inside
 * rendering when the amplitude release ends, or directly by a stop without tail.
 */
#include "voice/SynthVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float piF = 3.1415927f;
}

SynthVoice::SynthVoice()
    : noise (juce::Random::getSystemRandom().nextInt64())
{
    // Gives the detune and pan tables valid entries before the first parameter update.
    updateUnisonTables();
}

bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SynthSound*> (sound) != nullptr;
}

void SynthVoice::prepare (double newRate)
{
    sampleRate = newRate;
    for (auto& o : osc1)
        o.setSampleRate (newRate);
    for (auto& o : osc2)
        o.setSampleRate (newRate);
    sub.setSampleRate (newRate);
    // updateParams leaves the sub's waveform alone, so it is chosen here.
    sub.setWaveform (Oscillator::Sine);
    ampEnvelope.setSampleRate (newRate);
    filterEnvelope.setSampleRate (newRate);
    filter.setSampleRate (newRate);
    lfo1.setSampleRate (newRate);
    lfo2.setSampleRate (newRate);
}

// Rebuilds the detune factors and resting pan gains from the unison count, detune and spread, so
// it must run after any of them changes. Entries from the count upwards are left stale and are not
// read.
void SynthVoice::updateUnisonTables() noexcept
{
    const int n = unisonCount;
    for (int k = 0; k < n; ++k)
    {
        // The detune spreads evenly from -D to +D cents.
        const float cents = n > 1 ? -unisonDetune + 2.0f * unisonDetune * static_cast<float> (k) / static_cast<float> (n - 1)
                                  : 0.0f;
        // With three copies and a detune of 12 the cents are -12, 0 and +12, giving factors of
        // about 0.9931, 1 and 1.0070. A single copy takes 0 cents, which also avoids dividing by n
        // - 1 = 0.
        unisonFactors[static_cast<size_t> (k)] = std::pow (2.0f, cents / 1200.0f);
    }
    panGains (std::clamp (unisonSpread, 0.0f, 1.0f), basePanLeft, basePanRight);
}

// Spreads the copies evenly from left to right with constant power, since the squares of the two
// gains sum to 1. At spread 1, two copies land hard left (1, 0) and hard right (0, 1); at spread 0
// every copy gets about 0.707 on both sides.
void SynthVoice::panGains (float spread, std::array<float, 8>& left, std::array<float, 8>& right) const noexcept
{
    const int n = unisonCount;
    for (int k = 0; k < n; ++k)
    {
        const float p = n > 1 ? (2.0f * static_cast<float> (k) / static_cast<float> (n - 1) - 1.0f) * spread : 0.0f;
        left[static_cast<size_t> (k)] = std::cos ((p + 1.0f) * 0.25f * piF);
        right[static_cast<size_t> (k)] = std::sin ((p + 1.0f) * 0.25f * piF);
    }
}

void SynthVoice::setControlInterval (int samples) noexcept
{
    // The upper bound matches the per-stretch arrays in renderStretch. The lower bound keeps the
    // loop in renderNextBlock moving, because an interval of 0 would never advance it.
    controlInterval = std::clamp (samples, 1, maxControlInterval);
}

// Sets both banks from one base frequency. The second oscillator's ratio multiplies on top of the
// copy's detune, so at 440 Hz with ratio2 = 2 an undetuned copy runs at 440 and 880 Hz.
void SynthVoice::tuneBanks (float frequency, float pitchRatio, float ratio2) noexcept
{
    for (int k = 0; k < unisonCount; ++k)
    {
        const float f = frequency * unisonFactors[static_cast<size_t> (k)] * pitchRatio;
        osc1[static_cast<size_t> (k)].setFrequency (f);
        osc2[static_cast<size_t> (k)].setFrequency (f * ratio2);
    }
}

void SynthVoice::updateParams (Oscillator::Waveform osc1Wave, Oscillator::Waveform osc2Wave,
                               float newOsc1Level, float newOsc2Level, float newOsc2Detune, float newOscMix, int newOscMode,
                               MultiModeFilter::Mode filterMode, float cutoff, float resonance, float newFilterEnvAmount,
                               float filterDrive, Waveshaper::Type shaperType, float shaperDrive,
                               ADSREnvelope::Parameters ampEnv, ADSREnvelope::Parameters filterEnv,
                               float lfo1Rate, LFO::Shape lfo1Shape, float lfo1Depth, LFO::Destination lfo1Dest,
                               float lfo2Rate, LFO::Shape lfo2Shape, float lfo2Depth, LFO::Destination lfo2Dest,
                               int newUnisonCount, float newUnisonDetune, float newUnisonSpread,
                               float newSubLevel, int newSubOctave, float newNoiseLevel,
                               bool newGlideOn, float glideTimeMs, bool newLegato,
                               int osc1Table, float newOsc1Position, int osc2Table, float newOsc2Position)
{
    for (auto& o : osc1)
    {
        o.setWaveform (osc1Wave);
        o.setWavetableIndex (osc1Table);
        o.setWavetablePosition (newOsc1Position);
    }
    for (auto& o : osc2)
    {
        o.setWaveform (osc2Wave);
        o.setWavetableIndex (osc2Table);
        o.setWavetablePosition (newOsc2Position);
    }

    osc1Level = newOsc1Level;
    osc2Level = newOsc2Level;
    oscMix = newOscMix;
    oscMode = newOscMode;
    baseCutoff = cutoff;
    filterEnvAmount = newFilterEnvAmount;
    // Kept as plain integers because the routing in renderStretch switches on the number.
    lfo1Destination = static_cast<int> (lfo1Dest);
    lfo2Destination = static_cast<int> (lfo2Dest);
    osc1Position = newOsc1Position;
    osc2Position = newOsc2Position;
    // The banks have eight copies: a count outside 1..8 would read past them.
    unisonCount = std::clamp (newUnisonCount, 1, maxUnison);
    unisonDetune = newUnisonDetune;
    unisonSpread = newUnisonSpread;
    subLevel = newSubLevel;
    subOctave = newSubOctave;
    noiseLevel = newNoiseLevel;
    glideOn = newGlideOn;
    glideTime = glideTimeMs;
    legato = newLegato;
    osc2Detune = newOsc2Detune;
    // Must follow the clamped count and the new detune, and precede tuneBanks, which multiplies by
    // these factors.
    updateUnisonTables();

    // Without glide or pitch and detune modulation, renderStretch never retunes the banks, so a
    // changed detune takes effect here, on a held note too.
    tuneBanks (currentFrequency, 1.0f, std::pow (2.0f, osc2Detune / 12.0f));
    // Octave 0 puts the sub one octave below the note and any other value two: 440 Hz gives 220 or
    // 110 Hz.
    sub.setFrequency (currentFrequency / (subOctave == 0 ? 2.0f : 4.0f));

    filter.setMode (filterMode);
    filter.setResonance (resonance);
    filter.setDrive (filterDrive);

    shaper.setType (shaperType);
    shaper.setDrive (shaperDrive);

    ampEnvelope.setParameters (ampEnv);
    filterEnvelope.setParameters (filterEnv);

    lfo1.setRate (lfo1Rate);
    lfo1.setShape (lfo1Shape);
    lfo1.setDepth (lfo1Depth);
    lfo2.setRate (lfo2Rate);
    lfo2.setShape (lfo2Shape);
    lfo2.setDepth (lfo2Depth);
}

void SynthVoice::startNote (int midiNoteNumber, float newVelocity, juce::SynthesiserSound*, int)
{
    velocity = newVelocity;
    // Equal temperament around note 69 at 440 Hz; note 57 gives 220 Hz.
    targetFrequency = static_cast<float> (440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0));

    // A glide needs an earlier frequency to start from. With legato on it also needs this voice to
    // be still active; otherwise the note starts directly at its target.
    const bool glideFromLast = glideOn && lastNoteFrequency > 0.0f && (! legato || isVoiceActive());
    currentFrequency = glideFromLast ? lastNoteFrequency : targetFrequency;

    // The share of the remaining distance covered per sample. After the glide time e^-6, about
    // 0.25 %, is left. For 100 ms at 48000 Hz that is 4800 samples and a coefficient of about
    // 0.00125. A time of 0 gives 1, which jumps to the target in one step.
    glideCoefficient = glideTime > 0.0f
                           ? 1.0f - std::exp (-6.0f / (glideTime * static_cast<float> (sampleRate) / 1000.0f))
                           : 1.0f;

    tuneBanks (currentFrequency, 1.0f, std::pow (2.0f, osc2Detune / 12.0f));

    for (auto& o : osc1)
        o.reset();
    for (auto& o : osc2)
        o.reset();
    sub.reset();
    filter.reset();
    lfo1.reset();
    lfo2.reset();

    ampEnvelope.noteOn();
    filterEnvelope.noteOn();
}

void SynthVoice::stopNote (float, bool allowTailOff)
{
    // A released voice stays active and keeps rendering; renderStretch frees it when the amplitude
    // envelope has finished.
    if (allowTailOff)
    {
        ampEnvelope.noteOff();
        filterEnvelope.noteOff();
        return;
    }

    // A stop without tail resets both envelopes and frees the voice at once, so nothing more is
    // rendered for this note.
    ampEnvelope.reset();
    filterEnvelope.reset();
    clearCurrentNote();
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isVoiceActive() || buffer.getNumChannels() < 1)
        return;

    // Scales by power rather than by count, so four copies are each halved instead of quartered.
    const float unisonGain = 1.0f / std::sqrt (static_cast<float> (unisonCount));
    float* outL = buffer.getWritePointer (0, startSample);
    float* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int done = 0; done < numSamples;)
    {
        // A block of 100 samples with an interval of 32 renders as 32, 32, 32 and 4.
        const int count = std::min (controlInterval, numSamples - done);
        // False means the voice has just been freed, so the rest of the block must stay untouched.
        if (! renderStretch (outL + done, outR != nullptr ? outR + done : nullptr, count, unisonGain))
            return;
        done += count;
    }
}

// Base cutoff plus envelope and LFO offsets in Hz. A base of 1000, an amount of 0.5 at full
// envelope and an LFO offset of 2000 give 1000 + 5000 + 2000 = 8000 Hz. The clamp keeps extreme
// sums within 20 to 20000 Hz.
float SynthVoice::cutoffFor (const ControlFrame& f) const noexcept
{
    return std::clamp (baseCutoff + (filterEnvAmount * f.filterEnvelope) * 10000.0f + f.modCutoff, 20.0f, 20000.0f);
}

bool SynthVoice::renderStretch (float* outL, float* outR, int count, float unisonGain) noexcept
{
    // 1. The control signals of the stretch, sample by sample: glide, both
    // LFOs routed to their destinations, both envelopes. The stretch ends
    // early on the sample where the amplitude release runs out.
    int length = count;
    bool ended = false;
    // Sampled once for the stretch, so each LFO is either processed on every sample or skipped as
    // a whole.
    const bool lfo1Silent = lfo1.isSilent(), lfo2Silent = lfo2.isSilent();
    bool pitchMoves = false, detuneMoves = false, spreadMoves = false;
    for (int j = 0; j < count; ++j)
    {
        auto& f = frames[static_cast<size_t> (j)];
        // Within 0.01 Hz the glide snaps to the target, as the exponential approach would
        // otherwise only creep towards it.
        if (glideOn && std::abs (currentFrequency - targetFrequency) > 0.01f)
            currentFrequency += (targetFrequency - currentFrequency) * glideCoefficient;
        else
            currentFrequency = targetFrequency;
        f.frequency = currentFrequency;

        // The frames are reused by every stretch, so old offsets must be cleared before the LFOs
        // add theirs.
        f.modPitch = f.modCutoff = f.modAmp = f.modPosition = f.modDetune = f.modSpread = 0.0f;
        // Adds an LFO value to one destination in that destination's unit: semitones for pitch and
        // detune, Hz for cutoff, plain offsets for the rest. Both LFOs may share a destination and
        // then sum. A value of 0.5 on the cutoff adds 1000 Hz; an unknown destination adds
        // nothing.
        auto route = [&f] (int destination, float v) noexcept {
            switch (destination)
            {
                case 0:
                    f.modPitch += v;
                    break;
                case 1:
                    f.modCutoff += v * 2000.0f;
                    break;
                case 2:
                    f.modAmp += v * 0.5f;
                    break;
                case 3:
                    f.modPosition += v * 0.5f;
                    break;
                case 4:
                    f.modDetune += v * 12.0f;
                    break;
                case 5:
                    f.modSpread += v * 0.5f;
                    break;
                default:
                    break;
            }
        };
        if (! lfo1Silent)
            route (lfo1Destination, lfo1.process());
        if (! lfo2Silent)
            route (lfo2Destination, lfo2.process());
        pitchMoves = pitchMoves || f.modPitch != 0.0f;
        detuneMoves = detuneMoves || f.modDetune != 0.0f;
        spreadMoves = spreadMoves || f.modSpread != 0.0f;

        f.filterEnvelope = filterEnvelope.process();
        f.ampEnvelope = ampEnvelope.process();
        // The finishing sample still counts: a release that ends at j = 9 gives a length of 10.
        // The length is therefore at least 1, and the last frame read below has been written.
        if (! ampEnvelope.isActive())
        {
            length = j + 1;
            ended = true;
            break;
        }
    }

    // Must wait until the loop has fixed the length, which may be shorter than count.
    if (lfo1Silent)
        lfo1.skip (length);
    if (lfo2Silent)
        lfo2.skip (length);

    // 2. What the modulation derives through power functions, a tangent and
    // trigonometry, exactly at the stretch's first and last samples; linear
    // steps between them.
    const auto& first = frames[0];
    const auto& last = frames[static_cast<size_t> (length - 1)];
    // Makes t run from 0 on the first sample to exactly 1 on the last, so 33 samples use 1/32. A
    // single sample uses 0 and so takes the first value.
    const float step = length > 1 ? 1.0f / static_cast<float> (length - 1) : 0.0f;
    auto ratioOf = [] (float semitones) noexcept { return semitones != 0.0f ? std::pow (2.0f, semitones / 12.0f) : 1.0f; };

    const float pitchFirst = ratioOf (first.modPitch);
    const float pitchLast = pitchMoves ? ratioOf (last.modPitch) : pitchFirst;
    // True if any sample of the stretch can retune. When it is false the placeholder ratio of 1 is
    // never applied, because every retuneAt entry is false as well.
    const bool retune = glideOn || pitchMoves || detuneMoves;
    const float ratio2First = retune ? std::pow (2.0f, (osc2Detune + first.modDetune) / 12.0f) : 1.0f;
    const float ratio2Last = detuneMoves ? std::pow (2.0f, (osc2Detune + last.modDetune) / 12.0f) : ratio2First;

    const float cutoffFirst = cutoffFor (first), cutoffLast = cutoffFor (last);
    const float gFirst = filter.coefficientFor (cutoffFirst);
    // A steady cutoff reuses the first coefficient, and the equality of the two also tells the
    // last pass to leave the filter alone.
    const float gLast = cutoffLast != cutoffFirst ? filter.coefficientFor (cutoffLast) : gFirst;
    filter.setCoefficient (gFirst);

    std::array<float, maxUnison> panLeftFirst {}, panRightFirst {}, panLeftLast {}, panRightLast {};
    // Without spread modulation these gains stay zero and unused; the copies then take the resting
    // pan gains.
    if (spreadMoves)
    {
        panGains (std::clamp (unisonSpread + first.modSpread, 0.0f, 1.0f), panLeftFirst, panRightFirst);
        panGains (std::clamp (unisonSpread + last.modSpread, 0.0f, 1.0f), panLeftLast, panRightLast);
    }

    // 3. The per-sample pitch ratios and whether the banks retune there.
    const int n = unisonCount;
    std::array<float, maxControlInterval> pitchRatios, ratio2s;
    std::array<bool, maxControlInterval> retuneAt;
    for (int j = 0; j < length; ++j)
    {
        const auto& f = frames[static_cast<size_t> (j)];
        const float t = static_cast<float> (j) * step;
        pitchRatios[static_cast<size_t> (j)] = f.modPitch != 0.0f ? pitchFirst + (pitchLast - pitchFirst) * t : 1.0f;
        ratio2s[static_cast<size_t> (j)] = ratio2First + (ratio2Last - ratio2First) * t;
        retuneAt[static_cast<size_t> (j)] = glideOn || f.modPitch != 0.0f || f.modDetune != 0.0f;
    }

    // 4. The unison copies, one at a time over the whole stretch (a tight
    // loop per oscillator pair), summed in copy order into the two sides.
    std::array<float, maxControlInterval> sumL {}, sumR {};
    const ControlFrame* const frame = frames.data();
    const float* const ratios = pitchRatios.data();
    const float* const ratio2Of = ratio2s.data();
    const bool* const retunes = retuneAt.data();
    float* __restrict const intoL = sumL.data();
    float* __restrict const intoR = sumR.data();
    const float position1 = osc1Position, position2 = osc2Position;
    // Runs one copy through the whole stretch; combine turns its oscillator pair into one sample,
    // which is panned and added to the sums. It works on local copies of the oscillators, so they
    // must be written back at the end or the next stretch would resume from old state.
    auto runCopy = [=, this] (int k, auto&& combine) noexcept {
        const auto kk = static_cast<size_t> (k);
        Oscillator a1 = osc1[kk];
        Oscillator b2 = osc2[kk];
        const float factor = unisonFactors[kk];
        const float baseL = basePanLeft[kk], baseR = basePanRight[kk];
        const float fromL = panLeftFirst[kk], byL = panLeftLast[kk] - fromL;
        const float fromR = panRightFirst[kk], byR = panRightLast[kk] - fromR;
        for (int j = 0; j < length; ++j)
        {
            const auto& f = frame[j];
            if (f.modPosition != 0.0f)
            {
                // The offset is applied to the parameter value, not to the last position, so
                // modulation does not accumulate.
                a1.setWavetablePosition (std::clamp (position1 + f.modPosition, 0.0f, 1.0f));
                b2.setWavetablePosition (std::clamp (position2 + f.modPosition, 0.0f, 1.0f));
            }
            if (retunes[j])
            {
                // Glided note frequency, the copy's detune and pitch modulation multiply together.
                const float frequency = f.frequency * factor * ratios[j];
                a1.setFrequency (frequency);
                b2.setFrequency (frequency * ratio2Of[j]);
            }
            const float s = combine (a1, b2);
            float panL = baseL, panR = baseR;
            if (spreadMoves && f.modSpread != 0.0f)
            {
                const float t = static_cast<float> (j) * step;
                panL = fromL + byL * t;
                panR = fromR + byR * t;
            }
            intoL[j] += s * panL;
            intoR[j] += s * panR;
        }
        osc1[kk] = a1;
        osc2[kk] = b2;
    };
    const float level1 = osc1Level, level2 = osc2Level, mix = oscMix;
    for (int k = 0; k < n; ++k)
    {
        switch (oscMode)
        {
            case FM:
                // The second oscillator bends the first one's frequency in proportion to it, with
                // the mix as depth. At 200 Hz, a modulator value of 0.5 and a mix of 0.25 add 0.5
                // * 0.25 * 8 * 200 = 200 Hz.
                runCopy (k, [level1, mix] (Oscillator& a1, Oscillator& b2) noexcept {
                    const float m = b2.process();
                    const float c = a1.getFrequency();
                    a1.setFrequency (c + (m * mix * 8.0f) * c);
                    const float s = a1.process() * level1;
                    // Restores the unbent frequency; samples that do not retune would otherwise
                    // pile up the offsets.
                    a1.setFrequency (c);
                    return s;
                });
                break;
            case Ring:
                // Fades from the first oscillator alone at mix 0 to the product of both at mix 1.
                runCopy (k, [level1, level2, mix] (Oscillator& a1, Oscillator& b2) noexcept {
                    const float a = a1.process() * level1;
                    const float b = b2.process() * level2;
                    return a * (1.0f - mix) + (a * b) * mix;
                });
                break;
            case AM:
                // The 0.5 keeps the modulated part within the first oscillator's level for b from
                // -1 to 1. With a = 0.8, b = 0.5 and mix 1 the result is 0.8 * 1.5 * 0.5 = 0.6.
                runCopy (k, [level1, level2, mix] (Oscillator& a1, Oscillator& b2) noexcept {
                    const float a = a1.process() * level1;
                    const float b = b2.process() * level2;
                    return a * (1.0f - mix) + (a * (1.0f + b) * 0.5f) * mix;
                });
                break;
            default:
                runCopy (k, [level1, level2, mix] (Oscillator& a1, Oscillator& b2) noexcept {
                    const float a = a1.process() * level1;
                    const float b = b2.process() * level2;
                    return a * (1.0f - mix) + b * mix;
                });
                break;
        }
    }

    // 5. Sub, noise, shaper, filter and amplitude, sample by sample.
    for (int j = 0; j < length; ++j)
    {
        const auto& f = frames[static_cast<size_t> (j)];
        const float t = static_cast<float> (j) * step;
        const float pitchRatio = pitchRatios[static_cast<size_t> (j)];
        float left = sumL[static_cast<size_t> (j)];
        float right = sumR[static_cast<size_t> (j)];

        // Applied before the sub and noise join, so their level does not depend on the unison
        // count.
        left *= unisonGain;
        right *= unisonGain;

        if (subLevel > 0.0f)
        {
            // The sub follows glide and pitch modulation but not the unison detune, so it is set
            // again on every sample.
            sub.setFrequency (f.frequency / (subOctave == 0 ? 2.0f : 4.0f) * pitchRatio);
            const float s = sub.process() * subLevel;
            left += s;
            right += s;
        }

        if (noiseLevel > 0.0f)
        {
            // Maps the random 0 to 1 range onto -1 to 1. Both sides get the same value, so the
            // noise lies wholly in the mid signal.
            const float nz = (noise.nextFloat() * 2.0f - 1.0f) * noiseLevel;
            left += nz;
            right += nz;
        }

        // The shaper and the filter work on the mid signal only.
        float mid = (left + right) * 0.5f;
        // Left 0.6 and right 0.2 give mid 0.4 and side 0.2. The side skips the shaper and filter
        // and is added back on the left and subtracted on the right, which preserves the stereo
        // width.
        const float side = (left - right) * 0.5f;
        mid = shaper.process (mid);
        // Sample 0 already has its coefficient from the setup above.
        if (gLast != gFirst && j > 0)
            filter.setCoefficient (gFirst + (gLast - gFirst) * t);
        const float y = filter.process (mid);

        // The voice frees itself on the sample its release runs out, after
        // writing that sample.
        outL[j] += ((y + side) * f.ampEnvelope) * velocity * (1.0f + f.modAmp);
        if (outR != nullptr)
            outR[j] += ((y - side) * f.ampEnvelope) * velocity * (1.0f + f.modAmp);
    }

    if (! ended)
        return true;
    // Comes after the mixing loop, so the final samples of the release are written before the
    // voice is given up.
    clearCurrentNote();
    return false;
}
