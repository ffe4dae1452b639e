/*
 * Declares an audio processor that keeps three compressor bands beside the crossover filters,
 * gains and band buffers they work with. The processor and its bands hold raw parameter pointers
 * that start as null, so these have to be set before any code reads a value through them.
 * Parameter names are looked up by enum key, and the plug-in's values sit in one value tree state.
 */
#pragma once
// The engine's own the three-band compressor: a Linkwitz-Riley split into three compressed bands (type "SimpleMBCompWrapperPlugin").
#include "core/ProcessorBase.h"

namespace zorvi
{
/** One band of the three-band compressor. */
class CompressorBand
{
public:
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterFloat* threshold = nullptr;
    juce::AudioParameterChoice* ratio = nullptr;
    juce::AudioParameterBool* bypassed = nullptr;
    juce::AudioParameterBool* mute = nullptr;
    juce::AudioParameterBool* solo = nullptr;

    // Hands the sample rate, block size and channel count to the band; a JUCE compressor needs
    // this before it processes audio.
    void prepare (const juce::dsp::ProcessSpec&);
    void updateCompressorSettings();
    void process (juce::AudioBuffer<float>&, int numChannels, int numSamples) noexcept;

private:
    juce::dsp::Compressor<float> compressor;
};

namespace Params
{
// The enumerators are the keys of the map from GetParams, so code names a parameter by key and the
// map holds its text.
enum Names
{
    Low_Mid_Crossover_Freq,
    Mid_High_Crossover_Freq,
    Threshold_Low_Band,
    Threshold_Mid_Band,
    Threshold_High_Band,
    Attack_Low_Band,
    Attack_Mid_Band,
    Attack_High_Band,
    Release_Low_Band,
    Release_Mid_Band,
    Release_High_Band,
    Ratio_Low_Band,
    Ratio_Mid_Band,
    Ratio_High_Band,
    Bypassed_Low_Band,
    Bypassed_Mid_Band,
    Bypassed_High_Band,
    Mute_Low_Band,
    Mute_Mid_Band,
    Mute_High_Band,
    Solo_Low_Band,
    Solo_Mid_Band,
    Solo_High_Band,
    Gain_In,
    Gain_Out
};
const std::map<Names, juce::String>& GetParams();
} // namespace Params

class SimpleMBCompAudioProcessor : public BuiltInProcessorBase
{
public:
    SimpleMBCompAudioProcessor();

    // Static, so it needs no finished processor and can supply the layout while apvts is still
    // being constructed.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    /** "1.0", "1.5" ... "100.0": the ratio choices. */
    static const juce::StringArray& ratioChoices();
    /** The most channels processed; channels past it pass unchanged. */
    static constexpr int maxChannels = 8;

    const juce::String getName() const override { return "SimpleMBComp"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;

private:
    void updateState();
    // Takes a start and a length, so a block can be worked through in pieces.
    void processChunk (juce::AudioBuffer<float>&, int start, int numChannels, int numSamples) noexcept;

    std::array<CompressorBand, 3> compressors;
    juce::AudioParameterFloat* lowMidCrossover = nullptr;
    juce::AudioParameterFloat* midHighCrossover = nullptr;
    juce::AudioParameterFloat* inputGainParam = nullptr;
    juce::AudioParameterFloat* outputGainParam = nullptr;
    juce::dsp::LinkwitzRileyFilter<float> LP1, HP1, AP2, LP2, HP2;
    juce::dsp::Gain<float> inputGain, outputGain;
    // There are as many buffers as compressors, one for each band.
    std::array<juce::AudioBuffer<float>, 3> filterBuffers;
    double preparedRate = 44100.0;
    // Zero until a block size has been set.
    int preparedBlock = 0;
};
} // namespace zorvi
