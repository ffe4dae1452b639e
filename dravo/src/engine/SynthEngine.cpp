/*
 * Renders the synth's voices from MIDI and then runs the result through chorus, delay and reverb
 * in place. For each block, updateVoiceParams reads the voice parameters once and hands the same
 * values to every voice before the synthesiser handles the block's notes. The effect parameters
 * are read afterwards, and just for the effects that are switched on. Voices are owned by the JUCE
 * synthesiser and replaced as a set by setNumVoices, so per-voice settings apply to the voices
 * that exist at the time of the call.
 */
#include "engine/SynthEngine.h"

#include "dsp/WavetableData.h"

#include <cmath>

// Gives the voices the frequency of the previous note before the base class chooses one of them
// and starts it. Each voice is told because the choice is not known yet.
void SynthEngine::GlideSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* v = dynamic_cast<SynthVoice*> (getVoice (i)))
            v->setLastNoteFrequency (lastNoteFrequency);

    // Must come after the loop, or a note would be given its own pitch as the glide start. Note 69
    // gives 440 Hz and note 81, twelve semitones up, gives 880 Hz; when 81 follows 69, the voices
    // have been told 440.
    lastNoteFrequency = static_cast<float> (440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0));
    juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
}

SynthEngine::SynthEngine (juce::AudioProcessorValueTreeState& parameters)
    : apvts (parameters)
{
    auto& t = apvts;
    // The rows fill Handles by position, so their order must match the member order in the header.
    // All members have the same type, so two swapped rows would still compile and quietly connect
    // the wrong parameters.
    p = Handles {
        { t, "synth_osc1_wave", 2 },
        { t, "synth_osc2_wave", 2 },
        { t, "synth_osc1_level", 1 },
        { t, "synth_osc2_level", 0 },
        { t, "synth_osc2_detune", 0 },
        { t, "synth_osc_mix", 0.5f },
        { t, "synth_osc_mode", 0 },
        { t, "synth_filter_type", 0 },
        { t, "synth_filter_cutoff", 5000 },
        { t, "synth_filter_reso", 0.1f },
        { t, "synth_filter_env_amt", 0 },
        { t, "synth_filter_drive", 0 },
        { t, "synth_shaper_type", 0 },
        { t, "synth_shaper_drive", 0 },
        { t, "synth_amp_attack", 0.01f },
        { t, "synth_amp_decay", 0.1f },
        { t, "synth_amp_sustain", 0.8f },
        { t, "synth_amp_release", 0.3f },
        { t, "synth_filt_attack", 0.01f },
        { t, "synth_filt_decay", 0.3f },
        { t, "synth_filt_sustain", 0.2f },
        { t, "synth_filt_release", 0.5f },
        { t, "synth_lfo_rate", 2 },
        { t, "synth_lfo_shape", 0 },
        { t, "synth_lfo_depth", 0 },
        { t, "synth_lfo_dest", 1 },
        { t, "synth_lfo2_rate", 2 },
        { t, "synth_lfo2_shape", 0 },
        { t, "synth_lfo2_depth", 0 },
        { t, "synth_lfo2_dest", 1 },
        { t, "synth_unison_voices", 1 },
        { t, "synth_unison_detune", 20 },
        { t, "synth_unison_spread", 0.5f },
        { t, "synth_sub_level", 0 },
        { t, "synth_sub_octave", 0 },
        { t, "synth_noise_level", 0 },
        { t, "synth_glide_on", 0 },
        { t, "synth_glide_time", 200 },
        { t, "synth_glide_legato", 0 },
        { t, "synth_osc1_wt_table", 0 },
        { t, "synth_osc1_wt_pos", 0 },
        { t, "synth_osc2_wt_table", 0 },
        { t, "synth_osc2_wt_pos", 0 },
        { t, "synth_chorus_on", 0 },
        { t, "synth_chorus_rate", 1 },
        { t, "synth_chorus_depth", 0.5f },
        { t, "synth_chorus_mix", 0.5f },
        { t, "synth_delay_on", 0 },
        { t, "synth_delay_time", 300 },
        { t, "synth_delay_feedback", 0.4f },
        { t, "synth_delay_mix", 0.3f },
        { t, "synth_reverb_on", 0 },
        { t, "synth_reverb_size", 0.5f },
        { t, "synth_reverb_damping", 0.5f },
        { t, "synth_reverb_mix", 0.3f },
    };

    // The built-in wavetables are computed here, off the audio thread, rather
    // than by the first voice that happens to play a wavetable.
    WavetableData::getInstance();

    // The synthesiser takes ownership of the sound. JUCE starts a voice only for a sound that
    // accepts the note, so without this entry every note-on would be ignored.
    synth.addSound (new SynthSound());
    setNumVoices (8);
}

void SynthEngine::setNumVoices (int numVoices)
{
    // Deletes the old voices, so notes still sounding are cut. The new ones have not been through
    // SynthVoice::prepare or setControlInterval, and settings made by earlier calls are not
    // carried over. A count of zero or less leaves no voices.
    synth.clearVoices();
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new SynthVoice());
}

// Reaches the current voices only; the value is not stored, so it has to be given again after
// setNumVoices.
void SynthEngine::setControlInterval (int samples)
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<SynthVoice*> (synth.getVoice (i)))
            v->setControlInterval (samples);
}

int SynthEngine::getNumActiveVoices() const
{
    int count = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            ++count;
    return count;
}

void SynthEngine::prepare (double sampleRate, int maximumBlockSize)
{
    // JUCE stops all notes when this rate differs from the previous one. The voices are also
    // prepared one by one, since the base class knows nothing of SynthVoice::prepare.
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<SynthVoice*> (synth.getVoice (i)))
            v->prepare (sampleRate);
    chorus.prepare (sampleRate, maximumBlockSize);
    delay.prepare (sampleRate);
    reverb.reset();
    reverb.setSampleRate (sampleRate);
}

void SynthEngine::allNotesOff()
{
    // Channel 0 stands for all channels in JUCE, and false asks for a stop without a release tail.
    // Only the voices are addressed; the chorus, delay and reverb objects are not touched.
    synth.allNotesOff (0, false);
}

// Copies the parameters into locals first and then distributes them, so a value changed by the
// host during the loop cannot leave two voices with different settings. Idle voices are updated
// too, because a note later in the same block may start on any of them.
void SynthEngine::updateVoiceParams()
{
    const ADSREnvelope::Parameters amp { p.ampA.get(), p.ampD.get(), p.ampS.get(), p.ampR.get() };
    const ADSREnvelope::Parameters filt { p.filtA.get(), p.filtD.get(), p.filtS.get(), p.filtR.get() };

    // The parameter's number is cast straight to the enum, here and for the filter, shaper and LFO
    // choices below. Reordering one of those enums would change what stored settings select.
    const auto osc1Wave = static_cast<Oscillator::Waveform> (p.osc1Wave.getInt());
    const auto osc2Wave = static_cast<Oscillator::Waveform> (p.osc2Wave.getInt());
    const float osc1Level = p.osc1Level.get(), osc2Level = p.osc2Level.get();
    const float osc2Detune = p.osc2Detune.get(), oscMix = p.oscMix.get();
    const int oscMode = p.oscMode.getInt();
    const auto filterMode = static_cast<MultiModeFilter::Mode> (p.filterType.getInt());
    const float cutoff = p.filterCutoff.get(), reso = p.filterReso.get();
    const float envAmt = p.filterEnvAmt.get(), drive = p.filterDrive.get();
    const auto shaperType = static_cast<Waveshaper::Type> (p.shaperType.getInt());
    const float shaperDrive = p.shaperDrive.get();
    const float lfoRate = p.lfoRate.get(), lfoDepth = p.lfoDepth.get();
    const auto lfoShape = static_cast<LFO::Shape> (p.lfoShape.getInt());
    const auto lfoDest = static_cast<LFO::Destination> (p.lfoDest.getInt());
    const float lfo2Rate = p.lfo2Rate.get(), lfo2Depth = p.lfo2Depth.get();
    const auto lfo2Shape = static_cast<LFO::Shape> (p.lfo2Shape.getInt());
    const auto lfo2Dest = static_cast<LFO::Destination> (p.lfo2Dest.getInt());
    const int unison = p.unisonVoices.getInt();
    const float detune = p.unisonDetune.get(), spread = p.unisonSpread.get();
    const float subLevel = p.subLevel.get();
    const int subOctave = p.subOctave.getInt();
    const float noiseLevel = p.noiseLevel.get();
    const bool glideOn = p.glideOn.isOn();
    const float glideTime = p.glideTime.get();
    const bool legato = p.glideLegato.isOn();
    const int table1 = p.osc1Table.getInt(), table2 = p.osc2Table.getInt();
    const float pos1 = p.osc1Pos.get(), pos2 = p.osc2Pos.get();

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<SynthVoice*> (synth.getVoice (i)))
            v->updateParams (osc1Wave, osc2Wave, osc1Level, osc2Level, osc2Detune, oscMix, oscMode,
                             filterMode, cutoff, reso, envAmt, drive, shaperType, shaperDrive, amp, filt,
                             lfoRate, lfoShape, lfoDepth, lfoDest, lfo2Rate, lfo2Shape, lfo2Depth, lfo2Dest,
                             unison, detune, spread, subLevel, subOctave, noiseLevel, glideOn, glideTime, legato,
                             table1, pos1, table2, pos2);
}

void SynthEngine::renderNextBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int startSample, int numSamples)
{
    // Has to run before the synthesiser, so that a note starting in this block already uses the
    // current settings.
    updateVoiceParams();
    synth.renderNextBlock (buffer, midi, startSample, numSamples);

    // Stands after the synthesiser call so that MIDI events are still handled for a block without
    // samples. The effects below need at least channel 0 and one sample.
    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    // The effects work on whatever is in the range, not just on the voices' sound, so they rely on
    // the caller having cleared the buffer. The order is audible: the delay repeats the chorused
    // signal, and the reverb takes in the repeats.
    if (p.chorusOn.isOn())
    {
        chorus.setRate (p.chorusRate.get());
        chorus.setDepth (p.chorusDepth.get());
        chorus.setMix (p.chorusMix.get());
        chorus.process (buffer, startSample, numSamples);
    }

    if (p.delayOn.isOn())
    {
        delay.setTime (p.delayTime.get());
        delay.setFeedback (p.delayFeedback.get());
        delay.setMix (p.delayMix.get());
        delay.process (buffer, startSample, numSamples);
    }

    if (p.reverbOn.isOn())
    {
        const float mix = p.reverbMix.get();
        reverbParameters.roomSize = p.reverbSize.get();
        reverbParameters.damping = p.reverbDamping.get();
        reverbParameters.wetLevel = mix;
        // Wet and dry add up to 1, so the mix is a crossfade: 0.3 gives 0.3 wet and 0.7 dry, and 1
        // removes the direct sound.
        reverbParameters.dryLevel = 1.0f - mix;
        reverbParameters.width = 1.0f;
        reverb.setParameters (reverbParameters);

        // One channel takes the mono path, since channel 1 does not exist there. With more than
        // two channels, the reverb processes the first two.
        if (buffer.getNumChannels() < 2)
            reverb.processMono (buffer.getWritePointer (0, startSample), numSamples);
        else
            reverb.processStereo (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample), numSamples);
    }
}
