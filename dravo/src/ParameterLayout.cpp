#include "ParameterLayout.h"
#include "ParameterIDs.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params, const juce::String& id,
               const juce::String& name, float start, float end, float skew, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (start, end, 0.0f, skew), defaultValue));
}

void addInt (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params, const juce::String& id,
             const juce::String& name, int minValue, int maxValue, int defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, minValue, maxValue, defaultValue));
}
}

juce::AudioProcessorValueTreeState::ParameterLayout createDravoParameterLayout()
{
    using namespace ParameterIDs;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.reserve (111);

    addFloat (params, masterVolume, "Master Volume", 0.0f, 1.0f, 1.0f, 0.8f);
    addInt (params, engineSelect, "Engine", 0, 2, 2);
    addInt (params, presetIndex, "Preset", 0, 511, 0);
    addInt (params, synthOsc1Wave, "Osc1 Wave", 0, 4, 2);
    addInt (params, synthOsc2Wave, "Osc2 Wave", 0, 4, 2);
    addFloat (params, synthOsc1Level, "Osc1 Level", 0.0f, 1.0f, 1.0f, 1.0f);
    addFloat (params, synthOsc2Level, "Osc2 Level", 0.0f, 1.0f, 1.0f, 0.0f);
    addFloat (params, synthOsc2Detune, "Osc2 Detune", -24.0f, 24.0f, 1.0f, 0.0f);
    addFloat (params, synthOscMix, "Osc Mix", 0.0f, 1.0f, 1.0f, 0.5f);
    addInt (params, synthFilterType, "Filter Type", 0, 2, 0);
    addFloat (params, synthFilterCutoff, "Filter Cutoff", 20.0f, 20000.0f, 0.3f, 5000.0f);
    addFloat (params, synthFilterReso, "Filter Resonance", 0.0f, 1.0f, 1.0f, 0.1f);
    addFloat (params, synthFilterEnvAmt, "Filter Env Amt", -1.0f, 1.0f, 1.0f, 0.0f);
    addFloat (params, synthFilterDrive, "Filter Drive", 0.0f, 1.0f, 1.0f, 0.0f);
    addInt (params, synthShaperType, "Shaper Type", 0, 4, 0);
    addFloat (params, synthShaperDrive, "Shaper Drive", 0.0f, 1.0f, 1.0f, 0.0f);
    addInt (params, synthOscMode, "Osc Mode", 0, 3, 0);
    addInt (params, synthOsc1WtTable, "Osc1 WT Table", 0, 63, 0);
    addFloat (params, synthOsc1WtPos, "Osc1 WT Pos", 0.0f, 1.0f, 1.0f, 0.0f);
    addInt (params, synthOsc2WtTable, "Osc2 WT Table", 0, 63, 0);
    addFloat (params, synthOsc2WtPos, "Osc2 WT Pos", 0.0f, 1.0f, 1.0f, 0.0f);
    addFloat (params, synthAmpAttack, "Amp Attack", 0.001f, 5.0f, 0.4f, 0.01f);
    addFloat (params, synthAmpDecay, "Amp Decay", 0.001f, 5.0f, 0.4f, 0.1f);
    addFloat (params, synthAmpSustain, "Amp Sustain", 0.0f, 1.0f, 1.0f, 0.8f);
    addFloat (params, synthAmpRelease, "Amp Release", 0.001f, 10.0f, 0.4f, 0.3f);
    addFloat (params, synthFiltAttack, "Filter Attack", 0.001f, 5.0f, 0.4f, 0.01f);
    addFloat (params, synthFiltDecay, "Filter Decay", 0.001f, 5.0f, 0.4f, 0.3f);
    addFloat (params, synthFiltSustain, "Filter Sustain", 0.0f, 1.0f, 1.0f, 0.2f);
    addFloat (params, synthFiltRelease, "Filter Release", 0.001f, 10.0f, 0.4f, 0.5f);
    addFloat (params, synthLfoRate, "LFO Rate", 0.1f, 20.0f, 0.5f, 2.0f);
    addInt (params, synthLfoShape, "LFO Shape", 0, 5, 0);
    addFloat (params, synthLfoDepth, "LFO Depth", 0.0f, 1.0f, 1.0f, 0.0f);
    addInt (params, synthLfoDest, "LFO Dest", 0, 5, 1);
    addFloat (params, synthLfo2Rate, "LFO2 Rate", 0.1f, 20.0f, 0.5f, 2.0f);
    addInt (params, synthLfo2Shape, "LFO2 Shape", 0, 5, 0);
    addFloat (params, synthLfo2Depth, "LFO2 Depth", 0.0f, 1.0f, 1.0f, 0.0f);
    addInt (params, synthLfo2Dest, "LFO2 Dest", 0, 5, 1);
    addInt (params, synthUnisonVoices, "Unison Voices", 1, 8, 1);
    addFloat (params, synthUnisonDetune, "Unison Detune", 0.0f, 100.0f, 1.0f, 20.0f);
    addFloat (params, synthUnisonSpread, "Unison Spread", 0.0f, 1.0f, 1.0f, 0.5f);
    addFloat (params, synthSubLevel, "Sub Level", 0.0f, 1.0f, 1.0f, 0.0f);
    addInt (params, synthSubOctave, "Sub Octave", 0, 1, 0);
    addFloat (params, synthNoiseLevel, "Noise Level", 0.0f, 1.0f, 1.0f, 0.0f);
    addInt (params, synthGlideOn, "Glide On", 0, 1, 0);
    addFloat (params, synthGlideTime, "Glide Time", 1.0f, 5000.0f, 0.3f, 200.0f);
    addInt (params, synthGlideLegato, "Glide Legato", 0, 1, 0);
    addInt (params, synthChorusOn, "Chorus On", 0, 1, 0);
    addFloat (params, synthChorusRate, "Chorus Rate", 0.1f, 5.0f, 1.0f, 1.0f);
    addFloat (params, synthChorusDepth, "Chorus Depth", 0.0f, 1.0f, 1.0f, 0.5f);
    addFloat (params, synthChorusMix, "Chorus Mix", 0.0f, 1.0f, 1.0f, 0.5f);
    addInt (params, synthDelayOn, "Delay On", 0, 1, 0);
    addFloat (params, synthDelayTime, "Delay Time", 10.0f, 1000.0f, 1.0f, 300.0f);
    addFloat (params, synthDelayFeedback, "Delay Feedback", 0.0f, 0.95f, 1.0f, 0.4f);
    addFloat (params, synthDelayMix, "Delay Mix", 0.0f, 1.0f, 1.0f, 0.3f);
    addInt (params, synthReverbOn, "Reverb On", 0, 1, 0);
    addFloat (params, synthReverbSize, "Reverb Size", 0.0f, 1.0f, 1.0f, 0.5f);
    addFloat (params, synthReverbDamping, "Reverb Damping", 0.0f, 1.0f, 1.0f, 0.5f);
    addFloat (params, synthReverbMix, "Reverb Mix", 0.0f, 1.0f, 1.0f, 0.3f);
    addInt (params, drumKit, "Drum Kit", 0, 49, 0);

    for (int pad = 0; pad < numDrumPads; ++pad)
    {
        addFloat (params, drumVol (pad), "Drum Vol " + juce::String (pad), 0.0f, 1.0f, 1.0f, 0.8f);
        addFloat (params, drumPan (pad), "Drum Pan " + juce::String (pad), -1.0f, 1.0f, 1.0f, 0.0f);
        addFloat (params, drumPitch (pad), "Drum Pitch " + juce::String (pad), -12.0f, 12.0f, 1.0f, 0.0f);
    }

    addInt (params, samplerProgram, "Sampler Program", 0, 127, 0);
    addInt (params, samplerBank, "Sampler Bank", 0, 127, 0);
    addFloat (params, samplerVolume, "Sampler Volume", 0.0f, 1.0f, 1.0f, 0.8f);
    addFloat (params, samplerReverb, "Sampler Reverb", 0.0f, 1.0f, 1.0f, 0.3f);

    return { params.begin(), params.end() };
}
