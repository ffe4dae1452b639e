#pragma once
// The building blocks of the engine's set of nine effects ("gate", "limiter",
// "djeq", "djfilter", "3bandEq", "8bandEq", "chorusEffect", "phaser2",
// "stereoDelay", core/EffectSetPlugins.h): linear ramps, the matched-z
// parametric filters and their state-variable realisation, the direct-form
// biquad, the Linkwitz-Riley crossover, the ordered TPT cascade, the wet/dry
// mix, the tempo-sync table and LFO, the delay line, the dynamics processor
// and the spectrum analyser. They are the edit engine's blocks (daw/plugins/
// dsp), shared with its own effects; the set names them as its own.
#include "daw/plugins/dsp/BiquadFilter.h"
#include "daw/plugins/dsp/Crossover.h"
#include "daw/plugins/dsp/DelayLine.h"
#include "daw/plugins/dsp/Dynamics.h"
#include "daw/plugins/dsp/FilterDesign.h"
#include "daw/plugins/dsp/Lfo.h"
#include "daw/plugins/dsp/ParameterText.h"
#include "daw/plugins/dsp/Smoothing.h"
#include "daw/plugins/dsp/SpectrumEngine.h"
#include "daw/plugins/dsp/TptCascade.h"
#include "daw/plugins/dsp/WetDryMix.h"

namespace zorvi::plugins
{
namespace AudioFilter = daw::dsp::AudioFilter;
using daw::dsp::applySmoothedGainToBuffer;
using daw::dsp::BandParams;
using daw::dsp::BipolarLevelMeasurer;
using daw::dsp::BiquadFilter;
using daw::dsp::chorusModeFromString;
using daw::dsp::chorusModeToString;
using daw::dsp::Crossover;
using daw::dsp::dbToGain;
using daw::dsp::dbToString;
using daw::dsp::DelayBuffer;
using daw::dsp::DelayRegister;
using daw::dsp::DynamicsProcessor;
using daw::dsp::EQ;
using daw::dsp::faderFromString;
using daw::dsp::faderToString;
using daw::dsp::FFTEngine;
using daw::dsp::Filter;
using daw::dsp::filterTypeForShape;
using daw::dsp::floatFromString;
using daw::dsp::gainToDb;
using daw::dsp::HostPosition;
using daw::dsp::hzToNote;
using daw::dsp::hzToString;
using daw::dsp::LevelMeasurer;
using daw::dsp::LFO;
using daw::dsp::LinearSmoothedValue;
using daw::dsp::mixFromString;
using daw::dsp::mixToString;
using daw::dsp::msToString;
using daw::dsp::noteFromString;
using daw::dsp::noteToHz;
using daw::dsp::noteToString;
using daw::dsp::onOffFromString;
using daw::dsp::onOffToString;
using daw::dsp::OrderedStateVariableTPTFilter;
using daw::dsp::percentToString;
using daw::dsp::ScopedWetDryMix;
using daw::dsp::StateVariableFilter;
using daw::dsp::TempoSyncInfo;
using daw::dsp::WetDryMixState;
} // namespace zorvi::plugins
