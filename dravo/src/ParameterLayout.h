#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 111 parameters in host order: three global ones, the synth, the drum kit,
// the pads (volume, pan, pitch interleaved pad by pad) and the sampler. The
// host index is an external interface: never reorder.
juce::AudioProcessorValueTreeState::ParameterLayout createDravoParameterLayout();

constexpr int dravoNumParameters = 111;
