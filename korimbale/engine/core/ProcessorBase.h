#pragma once
// What the engine's own effect processors share: their base (stereo buses,
// one program, no MIDI, no editor, no tail) and reading their parameters.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <map>

namespace zorvi
{
/** What the engine's processors share: stereo "Input" and "Output" buses,
    one program, no MIDI, no editor, no tail. */
class BuiltInProcessorBase : public juce::AudioProcessor
{
public:
    BuiltInProcessorBase();

    bool isBusesLayoutSupported (const BusesLayout&) const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void releaseResources() override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

namespace processorDetail
{
inline bool isOn (const juce::AudioParameterBool& p) noexcept
{
    return static_cast<const juce::AudioProcessorParameter&> (p).getValue() >= 0.5f;
}

inline float nativeValue (const juce::RangedAudioParameter& p) noexcept
{
    return p.convertFrom0to1 (p.getValue());
}

inline void setNative (juce::RangedAudioParameter& p, float v) { p.setValueNotifyingHost (p.convertTo0to1 (v)); }
} // namespace processorDetail
} // namespace zorvi
