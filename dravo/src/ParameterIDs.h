#pragma once

#include <juce_core/juce_core.h>

// The identifiers of every Dravo parameter. The whole instrument names its
// parameters only through these; they are also what saved states, presets and
// hosts (Korimbale picks presets through "preset_index") store, so they never change.
namespace ParameterIDs
{
extern const juce::String masterVolume;
extern const juce::String engineSelect;
extern const juce::String presetIndex;
extern const juce::String synthOsc1Wave;
extern const juce::String synthOsc2Wave;
extern const juce::String synthOsc1Level;
extern const juce::String synthOsc2Level;
extern const juce::String synthOsc2Detune;
extern const juce::String synthOscMix;
extern const juce::String synthFilterType;
extern const juce::String synthFilterCutoff;
extern const juce::String synthFilterReso;
extern const juce::String synthFilterEnvAmt;
extern const juce::String synthFilterDrive;
extern const juce::String synthShaperType;
extern const juce::String synthShaperDrive;
extern const juce::String synthOscMode;
extern const juce::String synthOsc1WtTable;
extern const juce::String synthOsc1WtPos;
extern const juce::String synthOsc2WtTable;
extern const juce::String synthOsc2WtPos;
extern const juce::String synthAmpAttack;
extern const juce::String synthAmpDecay;
extern const juce::String synthAmpSustain;
extern const juce::String synthAmpRelease;
extern const juce::String synthFiltAttack;
extern const juce::String synthFiltDecay;
extern const juce::String synthFiltSustain;
extern const juce::String synthFiltRelease;
extern const juce::String synthLfoRate;
extern const juce::String synthLfoShape;
extern const juce::String synthLfoDepth;
extern const juce::String synthLfoDest;
extern const juce::String synthLfo2Rate;
extern const juce::String synthLfo2Shape;
extern const juce::String synthLfo2Depth;
extern const juce::String synthLfo2Dest;
extern const juce::String synthUnisonVoices;
extern const juce::String synthUnisonDetune;
extern const juce::String synthUnisonSpread;
extern const juce::String synthSubLevel;
extern const juce::String synthSubOctave;
extern const juce::String synthNoiseLevel;
extern const juce::String synthGlideOn;
extern const juce::String synthGlideTime;
extern const juce::String synthGlideLegato;
extern const juce::String synthChorusOn;
extern const juce::String synthChorusRate;
extern const juce::String synthChorusDepth;
extern const juce::String synthChorusMix;
extern const juce::String synthDelayOn;
extern const juce::String synthDelayTime;
extern const juce::String synthDelayFeedback;
extern const juce::String synthDelayMix;
extern const juce::String synthReverbOn;
extern const juce::String synthReverbSize;
extern const juce::String synthReverbDamping;
extern const juce::String synthReverbMix;
extern const juce::String drumKit;
extern const juce::String samplerProgram;
extern const juce::String samplerBank;
extern const juce::String samplerVolume;
extern const juce::String samplerReverb;

// Per-pad identifiers, pad 0 to 15, without leading zeros ("drum_vol_7").
juce::String drumVol (int pad);
juce::String drumPan (int pad);
juce::String drumPitch (int pad);

constexpr int numDrumPads = 16;
}
