/*
 * Declares an engine with a fixed layout of one voice per pad, driven by MIDI and by the kit,
 * volume, pan and pitch parameters. Rendering updates the voices and the pad mask, and the getters
 * report pad state from them.
 */
#pragma once

#include "engine/EngineParameters.h"
#include "engine/SoundEngine.h"
#include "samples/SampleManager.h"
#include "voice/DrumVoice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

// The 16-pad drum machine: pad p is MIDI note 36 + p on any channel; pads 4
// and 5 (closed and open hi-hat) cut each other.
class DrumEngine : public SoundEngine
{
public:
    static constexpr int numPads = 16;
    static constexpr int firstPadNote = 36;

    DrumEngine (juce::AudioProcessorValueTreeState& parameters, SampleManager& samples);

    void prepare (double sampleRate, int maximumBlockSize) override;
    void renderNextBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, int startSample, int numSamples) override;
    void allNotesOff() override;
    // Ignored, since the number of voices is tied to the number of pads.
    void setNumVoices (int) override {}
    EngineType getType() const override { return EngineType::Drums; }

    void setKit (int kit);
    void updateSamples();
    void updatePerPadParams();

    // -1 means no group, and such a pad cuts no other.
    static int getMuteGroup (int pad) noexcept { return (pad == 4 || pad == 5) ? 1 : -1; }

    // Bit p stands for pad p: pads 0 and 2 held together give 5.
    int getActivePadMask() const noexcept { return activePadMask.load (std::memory_order_relaxed); }
    float getPadPlaybackProgress (int pad) const noexcept;
    int getCurrentKit() const noexcept { return currentKit; }

private:
    juce::Synthesiser synth;
    juce::AudioProcessorValueTreeState& apvts;
    SampleManager& sampleManager;
    int currentKit = 0;
    // Not owned: synth deletes these voices.
    std::array<DrumVoice*, numPads> padVoices {};
    std::atomic<std::uint16_t> activePadMask { 0 };

    ParameterHandle kitParam;
    std::array<ParameterHandle, numPads> volumeParams, panParams, pitchParams;
};
