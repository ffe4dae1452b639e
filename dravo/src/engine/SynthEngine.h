/*
 * Combines a JUCE synthesiser, three effects in series and a set of parameter handles behind the
 * SoundEngine interface. The nested synthesiser overrides noteOn to pass the previous note's pitch
 * to the voices, while the engine refreshes voice settings once per block. The parameter tree is
 * held by reference and must outlive the engine.
 */
#pragma once

#include "dsp/Chorus.h"
#include "dsp/RoomReverb.h"
#include "dsp/StereoDelay.h"
#include "engine/EngineParameters.h"
#include "engine/SoundEngine.h"
#include "voice/SynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The eight-voice subtractive and wavetable synthesiser, followed by chorus,
// stereo delay and reverb.
class SynthEngine : public SoundEngine
{
public:
    explicit SynthEngine (juce::AudioProcessorValueTreeState& parameters);

    void prepare (double sampleRate, int maximumBlockSize) override;
    void renderNextBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, int startSample, int numSamples) override;
    void allNotesOff() override;
    void setNumVoices (int numVoices) override;
    EngineType getType() const override { return EngineType::Synth; }

    float getLastNoteFrequency() const noexcept { return synth.lastNoteFrequency; }
    // Every voice's control interval (SynthVoice::setControlInterval).
    void setControlInterval (int samples);
    int getNumActiveVoices() const;
    int getNumVoices() const { return synth.getNumVoices(); }
    // Gives null for an index outside the current voices. The pointer dies with the next
    // setNumVoices, which deletes the voices, so it must not be kept.
    const SynthVoice* getSynthVoice (int index) const { return dynamic_cast<const SynthVoice*> (synth.getVoice (index)); }

private:
    // Records the glide start of each note at the moment the note starts, so
    // that a glide never depends on how the host cuts its blocks.
    struct GlideSynthesiser : juce::Synthesiser
    {
        void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
        // Frequency in Hz of the latest note-on, and 0 until the first one. Neither prepare nor
        // allNotesOff resets it, so the next note still receives the pitch played before them.
        float lastNoteFrequency = 0.0f;
    };

    void updateVoiceParams();

    GlideSynthesiser synth;
    juce::AudioProcessorValueTreeState& apvts;
    Chorus chorus;
    StereoDelay delay;
    RoomReverb reverb;
    RoomReverb::Parameters reverbParameters;

    // Filled by position in the constructor: a member added, removed or moved here needs the same
    // change in the list there.
    struct Handles
    {
        ParameterHandle osc1Wave, osc2Wave, osc1Level, osc2Level, osc2Detune, oscMix, oscMode;
        ParameterHandle filterType, filterCutoff, filterReso, filterEnvAmt, filterDrive, shaperType, shaperDrive;
        ParameterHandle ampA, ampD, ampS, ampR, filtA, filtD, filtS, filtR;
        ParameterHandle lfoRate, lfoShape, lfoDepth, lfoDest, lfo2Rate, lfo2Shape, lfo2Depth, lfo2Dest;
        ParameterHandle unisonVoices, unisonDetune, unisonSpread, subLevel, subOctave, noiseLevel;
        ParameterHandle glideOn, glideTime, glideLegato, osc1Table, osc1Pos, osc2Table, osc2Pos;
        ParameterHandle chorusOn, chorusRate, chorusDepth, chorusMix;
        ParameterHandle delayOn, delayTime, delayFeedback, delayMix;
        ParameterHandle reverbOn, reverbSize, reverbDamping, reverbMix;
    } p;
};
