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
    sub.setWaveform (Oscillator::Sine);
    ampEnvelope.setSampleRate (newRate);
    filterEnvelope.setSampleRate (newRate);
    filter.setSampleRate (newRate);
    lfo1.setSampleRate (newRate);
    lfo2.setSampleRate (newRate);
}

void SynthVoice::updateUnisonTables() noexcept
{
    const int n = unisonCount;
    for (int k = 0; k < n; ++k)
    {
        // The detune spreads evenly from -D to +D cents.
        const float cents = n > 1 ? -unisonDetune + 2.0f * unisonDetune * static_cast<float> (k) / static_cast<float> (n - 1)
                                  : 0.0f;
        unisonFactors[static_cast<size_t> (k)] = std::pow (2.0f, cents / 1200.0f);
    }
    panGains (std::clamp (unisonSpread, 0.0f, 1.0f), basePanLeft, basePanRight);
}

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

void SynthVoice::tuneBanks (float pitchRatio, float ratio2) noexcept
{
    for (int k = 0; k < unisonCount; ++k)
    {
        const float f = currentFrequency * unisonFactors[static_cast<size_t> (k)] * pitchRatio;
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
    updateUnisonTables();

    tuneBanks (1.0f, std::pow (2.0f, osc2Detune / 12.0f));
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
    targetFrequency = static_cast<float> (440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0));

    const bool glideFromLast = glideOn && lastNoteFrequency > 0.0f && (! legato || isVoiceActive());
    currentFrequency = glideFromLast ? lastNoteFrequency : targetFrequency;

    glideCoefficient = glideTime > 0.0f
                           ? 1.0f - std::exp (-6.0f / (glideTime * static_cast<float> (sampleRate) / 1000.0f))
                           : 1.0f;

    tuneBanks (1.0f, std::pow (2.0f, osc2Detune / 12.0f));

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
    if (allowTailOff)
    {
        ampEnvelope.noteOff();
        filterEnvelope.noteOff();
        return;
    }

    ampEnvelope.reset();
    filterEnvelope.reset();
    clearCurrentNote();
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isVoiceActive() || buffer.getNumChannels() < 1)
        return;

    const int n = unisonCount;
    const float g = 1.0f / std::sqrt (static_cast<float> (n));
    const bool stereo = buffer.getNumChannels() > 1;
    float* outL = buffer.getWritePointer (0);
    float* outR = stereo ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. glide
        if (glideOn && std::abs (currentFrequency - targetFrequency) > 0.01f)
            currentFrequency += (targetFrequency - currentFrequency) * glideCoefficient;
        else
            currentFrequency = targetFrequency;

        // 2, 3. LFOs and modulation routing
        const float v1 = lfo1.process();
        const float v2 = lfo2.process();
        float modPitch = 0.0f, modCutoff = 0.0f, modAmp = 0.0f, modPosition = 0.0f, modDetune = 0.0f, modSpread = 0.0f;

        auto route = [&] (int destination, float v) noexcept {
            switch (destination)
            {
                case 0:
                    modPitch += v;
                    break;
                case 1:
                    modCutoff += v * 2000.0f;
                    break;
                case 2:
                    modAmp += v * 0.5f;
                    break;
                case 3:
                    modPosition += v * 0.5f;
                    break;
                case 4:
                    modDetune += v * 12.0f;
                    break;
                case 5:
                    modSpread += v * 0.5f;
                    break;
                default:
                    break;
            }
        };
        route (lfo1Destination, v1);
        route (lfo2Destination, v2);

        // 4..7. pitch, wavetable position, detune
        const float pitchRatio = modPitch != 0.0f ? std::pow (2.0f, modPitch / 12.0f) : 1.0f;

        if (modPosition != 0.0f)
        {
            for (int k = 0; k < n; ++k)
            {
                osc1[static_cast<size_t> (k)].setWavetablePosition (std::clamp (osc1Position + modPosition, 0.0f, 1.0f));
                osc2[static_cast<size_t> (k)].setWavetablePosition (std::clamp (osc2Position + modPosition, 0.0f, 1.0f));
            }
        }

        const float ratio2 = std::pow (2.0f, (osc2Detune + modDetune) / 12.0f);
        if (glideOn || modPitch != 0.0f || modDetune != 0.0f)
            tuneBanks (pitchRatio, ratio2);

        // 8, 9. oscillators, mode, constant-power spread
        const std::array<float, 8>* panL = &basePanLeft;
        const std::array<float, 8>* panR = &basePanRight;
        std::array<float, 8> modPanL, modPanR;
        if (modSpread != 0.0f)
        {
            panGains (std::clamp (unisonSpread + modSpread, 0.0f, 1.0f), modPanL, modPanR);
            panL = &modPanL;
            panR = &modPanR;
        }
        float left = 0.0f, right = 0.0f;

        for (int k = 0; k < n; ++k)
        {
            auto& a1 = osc1[static_cast<size_t> (k)];
            auto& b2 = osc2[static_cast<size_t> (k)];
            float s;

            if (oscMode == FM)
            {
                const float m = b2.process();
                const float c = a1.getFrequency();
                a1.setFrequency (c + (m * oscMix * 8.0f) * c);
                s = a1.process() * osc1Level;
                a1.setFrequency (c);
            }
            else
            {
                const float a = a1.process() * osc1Level;
                const float b = b2.process() * osc2Level;
                switch (oscMode)
                {
                    case Ring:
                        s = a * (1.0f - oscMix) + (a * b) * oscMix;
                        break;
                    case AM:
                        s = a * (1.0f - oscMix) + (a * (1.0f + b) * 0.5f) * oscMix;
                        break;
                    default:
                        s = a * (1.0f - oscMix) + b * oscMix;
                        break;
                }
            }

            left += s * (*panL)[static_cast<size_t> (k)];
            right += s * (*panR)[static_cast<size_t> (k)];
        }

        // 10. unison gain
        left *= g;
        right *= g;

        // 11. sub
        if (subLevel > 0.0f)
        {
            sub.setFrequency (currentFrequency / (subOctave == 0 ? 2.0f : 4.0f) * pitchRatio);
            const float s = sub.process() * subLevel;
            left += s;
            right += s;
        }

        // 12. noise
        if (noiseLevel > 0.0f)
        {
            const float nz = (noise.nextFloat() * 2.0f - 1.0f) * noiseLevel;
            left += nz;
            right += nz;
        }

        // 13, 14. shaper and filter on the mid signal
        float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f;
        mid = shaper.process (mid);

        const float e = filterEnvelope.process();
        filter.setCutoff (std::clamp (baseCutoff + (filterEnvAmount * e) * 10000.0f + modCutoff, 20.0f, 20000.0f));
        const float y = filter.process (mid);

        // 15. amplitude, velocity, amp modulation
        const float a = ampEnvelope.process();
        const int index = startSample + i;
        outL[index] += ((y + side) * a) * velocity * (1.0f + modAmp);
        if (stereo)
            outR[index] += ((y - side) * a) * velocity * (1.0f + modAmp);

        // 16. end of the release
        if (! ampEnvelope.isActive())
        {
            clearCurrentNote();
            break;
        }
    }
}
