#pragma once

#include "dsp/RoomReverb.h"
#include "engine/EngineParameters.h"
#include "engine/Sf2Synth.h"
#include "engine/SoundEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The General MIDI player of the SoundFont that ships in the bundle's
// Contents/Resources. Every MIDI channel plays on the one synthesiser channel;
// the preset comes from "sampler_program" and "sampler_bank" only.
class SF2Engine : public SoundEngine
{
public:
    explicit SF2Engine (juce::AudioProcessorValueTreeState& parameters);
    ~SF2Engine() override = default;

    void prepare (double sampleRate, int maximumBlockSize) override;
    void renderNextBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, int startSample, int numSamples) override;
    void allNotesOff() override;
    void setNumVoices (int numVoices) override;
    EngineType getType() const override { return EngineType::Sampler; }

    // Replaces the SoundFont. Not while a block renders.
    bool loadSF2FromMemory (const void* data, int sizeInBytes);
    bool loadSF2FromFile (const juce::File& file);
    bool hasSoundFont() const noexcept { return player.isLoaded(); }

    int getPresetCount() const;
    // The SoundFont's name of (bank, program), or "Program <n>".
    juce::String getPresetName (int program, int bank) const;
    // Whether the SoundFont has a preset of its own at (bank, program).
    bool hasPreset (int program, int bank) const noexcept;

    int getCurrentProgram() const noexcept { return currentProgram; }
    int getCurrentBank() const noexcept { return currentBank; }

    // Where the SoundFont is looked for: the bundle's Contents/Resources
    // beside the plug-in binary, then the system copy.
    static juce::File findSoundFontFile();

    // The first qualifying file, by name, in the Resources folder of the
    // bundle holding this binary (<bundle>/Contents/<arch>-linux/<binary>).
    static juce::File findSoundFontBeside (const juce::File& pluginBinary);

private:
    void selectPreset (int bank, int program);
    void handleMidi (const juce::MidiMessage& message);
    void applyReverb (float* left, float* right, int numSamples, float mix) noexcept;
    void setRenderSize (int frames);

    juce::AudioProcessorValueTreeState& apvts;
    Sf2Synth player;
    RoomReverb reverb;
    RoomReverb::Parameters reverbParameters;
    // What the reverb was last told (-1: not one of ours, as built), how many
    // samples it has run since, and whether it has been left out since then.
    float reverbMix = -1.0f;
    int reverbSamplesSinceChange = 0;
    int reverbRampSamples = 0;
    bool reverbSkipped = false;
    // The player's two output channels, planar as it renders them.
    std::vector<float> renderLeft, renderRight;
    int currentProgram = -1;
    int currentBank = -1;
    double sampleRate = 44100.0;

    ParameterHandle programParam, bankParam, volumeParam, reverbParam;
};
