#include "ParameterIDs.h"

namespace ParameterIDs
{
const juce::String masterVolume { "master_volume" };
const juce::String engineSelect { "engine_select" };
const juce::String presetIndex { "preset_index" };
const juce::String synthOsc1Wave { "synth_osc1_wave" };
const juce::String synthOsc2Wave { "synth_osc2_wave" };
const juce::String synthOsc1Level { "synth_osc1_level" };
const juce::String synthOsc2Level { "synth_osc2_level" };
const juce::String synthOsc2Detune { "synth_osc2_detune" };
const juce::String synthOscMix { "synth_osc_mix" };
const juce::String synthFilterType { "synth_filter_type" };
const juce::String synthFilterCutoff { "synth_filter_cutoff" };
const juce::String synthFilterReso { "synth_filter_reso" };
const juce::String synthFilterEnvAmt { "synth_filter_env_amt" };
const juce::String synthFilterDrive { "synth_filter_drive" };
const juce::String synthShaperType { "synth_shaper_type" };
const juce::String synthShaperDrive { "synth_shaper_drive" };
const juce::String synthOscMode { "synth_osc_mode" };
const juce::String synthOsc1WtTable { "synth_osc1_wt_table" };
const juce::String synthOsc1WtPos { "synth_osc1_wt_pos" };
const juce::String synthOsc2WtTable { "synth_osc2_wt_table" };
const juce::String synthOsc2WtPos { "synth_osc2_wt_pos" };
const juce::String synthAmpAttack { "synth_amp_attack" };
const juce::String synthAmpDecay { "synth_amp_decay" };
const juce::String synthAmpSustain { "synth_amp_sustain" };
const juce::String synthAmpRelease { "synth_amp_release" };
const juce::String synthFiltAttack { "synth_filt_attack" };
const juce::String synthFiltDecay { "synth_filt_decay" };
const juce::String synthFiltSustain { "synth_filt_sustain" };
const juce::String synthFiltRelease { "synth_filt_release" };
const juce::String synthLfoRate { "synth_lfo_rate" };
const juce::String synthLfoShape { "synth_lfo_shape" };
const juce::String synthLfoDepth { "synth_lfo_depth" };
const juce::String synthLfoDest { "synth_lfo_dest" };
const juce::String synthLfo2Rate { "synth_lfo2_rate" };
const juce::String synthLfo2Shape { "synth_lfo2_shape" };
const juce::String synthLfo2Depth { "synth_lfo2_depth" };
const juce::String synthLfo2Dest { "synth_lfo2_dest" };
const juce::String synthUnisonVoices { "synth_unison_voices" };
const juce::String synthUnisonDetune { "synth_unison_detune" };
const juce::String synthUnisonSpread { "synth_unison_spread" };
const juce::String synthSubLevel { "synth_sub_level" };
const juce::String synthSubOctave { "synth_sub_octave" };
const juce::String synthNoiseLevel { "synth_noise_level" };
const juce::String synthGlideOn { "synth_glide_on" };
const juce::String synthGlideTime { "synth_glide_time" };
const juce::String synthGlideLegato { "synth_glide_legato" };
const juce::String synthChorusOn { "synth_chorus_on" };
const juce::String synthChorusRate { "synth_chorus_rate" };
const juce::String synthChorusDepth { "synth_chorus_depth" };
const juce::String synthChorusMix { "synth_chorus_mix" };
const juce::String synthDelayOn { "synth_delay_on" };
const juce::String synthDelayTime { "synth_delay_time" };
const juce::String synthDelayFeedback { "synth_delay_feedback" };
const juce::String synthDelayMix { "synth_delay_mix" };
const juce::String synthReverbOn { "synth_reverb_on" };
const juce::String synthReverbSize { "synth_reverb_size" };
const juce::String synthReverbDamping { "synth_reverb_damping" };
const juce::String synthReverbMix { "synth_reverb_mix" };
const juce::String drumKit { "drum_kit" };
const juce::String samplerProgram { "sampler_program" };
const juce::String samplerBank { "sampler_bank" };
const juce::String samplerVolume { "sampler_volume" };
const juce::String samplerReverb { "sampler_reverb" };

juce::String drumVol (int pad) { return "drum_vol_" + juce::String (pad); }
juce::String drumPan (int pad) { return "drum_pan_" + juce::String (pad); }
juce::String drumPitch (int pad) { return "drum_pitch_" + juce::String (pad); }
}
