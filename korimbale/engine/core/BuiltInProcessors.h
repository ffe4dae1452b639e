#pragma once
// The engine's own effects, written as JUCE audio processors: a tempo-synced
// stutter gate, a ring modulator, a three-band compressor and two
// waveshapers. A processor wrapper (core/ProcessorWrapper.h) puts each on a
// track. Every processor handles any channel count and any block length the
// wrapper hands it, and allocates, locks and logs nothing in processBlock:
// what it needs is made in prepareToPlay.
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

//==============================================================================
/** The stutter's step patterns: a set bit marks a step the gate closes. */
class StutterPattern
{
public:
    enum PatternType : int
    {
        keep = 0,
        halves = 1,
        quarters,
        sixths,
        eighthsLate,
        eighthsSyncopated,
        eighthsEarly,
        twelfths
    };

    StutterPattern();
    /** 0 keeps the current steps; 2..7 select that pattern; anything else pattern 1. */
    void setPatternType (int type) noexcept;
    bool isMarked (int index) const noexcept { return steps.test ((size_t) index); }
    int getLength() const noexcept { return length; }
    int getType() const noexcept { return type; }

private:
    std::bitset<16> steps;
    int length = 0;
    int type = halves;
};

/** The gate: a slice of a whole note divided by the note value, cut into the
    pattern's steps, with a one-pole smoother between open and closed. */
class StutterProcessor
{
public:
    /** A whole note (four beats) at `bpm` divided by `noteValue`, in samples;
        a tempo below 1 bpm counts as 1 and the note value is held within 1..4. */
    static int sliceLengthFor (double sampleRate, int bpm, float noteValue) noexcept;

    /** Message thread: sizes the freeze slice for the longest slice this
        tempo can ask for, so a later note-value change never allocates. */
    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void setNoteVal (float noteValue) noexcept;
    void applyStutterEffect (juce::AudioBuffer<float>&) noexcept;
    void clearFreeze() noexcept;

    bool stutterOn = false, freeze = false, reverse = false;
    float noteValue = 2.0f;
    int tempo = 120;
    float gainCoefficient = 0.5f;
    StutterPattern pattern;

    double getSampleRate() const noexcept { return sampleRate; }
    int getSliceLength() const noexcept { return sliceLength; }
    std::int64_t getSamplePosition() const noexcept { return samplePosition; }
    float getCurrentGain() const noexcept { return currentGain; }
    bool isSliceCaptured() const noexcept { return sliceCaptured; }

private:
    double sampleRate = 0.0;
    // 64 bits: a 32-bit count would wrap after about twelve hours at 48 kHz.
    std::int64_t samplePosition = 0;
    int sliceLength = 0;
    float currentGain = 1.0f, targetGain = 1.0f;
    juce::AudioBuffer<float> slice;
    int writePosition = 0, readPosition = 0;
    bool sliceCaptured = false, captureStarted = false, resetPositions = false;
};

class Zorvi_StutterAudioProcessor : public BuiltInProcessorBase
{
public:
    Zorvi_StutterAudioProcessor();

    const juce::String getName() const override { return "Zorvi Stutter"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Audio thread (from the wrapper): the tempo, truncated to whole bpm. */
    void setTempo (double bpm) noexcept;
    int getTempo() const noexcept { return tempo; }
    const StutterProcessor& getGate() const noexcept { return gate; }

private:
    juce::AudioParameterBool* stutterOn;
    juce::AudioParameterBool* freezeOn;
    juce::AudioParameterInt* noteValue;
    juce::AudioParameterFloat* harshness;
    juce::AudioParameterFloat* patternType;
    juce::AudioParameterBool* reverseOn;
    StutterProcessor gate;
    int tempo = 120;
};

//==============================================================================
class RingModulationAudioProcessor : public BuiltInProcessorBase
{
public:
    RingModulationAudioProcessor();

    enum Waveform
    {
        sine,
        triangle,
        sawtoothRising,
        sawtoothFalling,
        square,
        squareSloped
    };
    /** The carrier (0..1) of waveform `w` at phase 0 <= phase < 1. */
    static float carrier (int w, float phase) noexcept;

    const juce::String getName() const override { return "Ring Modulation"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    float getPhase() const noexcept { return phase; }
    juce::AudioProcessorValueTreeState parameters;

private:
    juce::RangedAudioParameter* depth;
    juce::RangedAudioParameter* frequency;
    juce::RangedAudioParameter* waveform;
    float phase = 0.0f, inverseSampleRate = 1.0f / 44100.0f;
};

//==============================================================================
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

    void prepare (const juce::dsp::ProcessSpec&);
    void updateCompressorSettings();
    void process (juce::AudioBuffer<float>&, int numChannels, int numSamples) noexcept;

private:
    juce::dsp::Compressor<float> compressor;
};

namespace Params
{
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
    void processChunk (juce::AudioBuffer<float>&, int start, int numChannels, int numSamples) noexcept;

    std::array<CompressorBand, 3> compressors;
    juce::AudioParameterFloat* lowMidCrossover = nullptr;
    juce::AudioParameterFloat* midHighCrossover = nullptr;
    juce::AudioParameterFloat* inputGainParam = nullptr;
    juce::AudioParameterFloat* outputGainParam = nullptr;
    juce::dsp::LinkwitzRileyFilter<float> LP1, HP1, AP2, LP2, HP2;
    juce::dsp::Gain<float> inputGain, outputGain;
    std::array<juce::AudioBuffer<float>, 3> filterBuffers;
    double preparedRate = 44100.0;
    int preparedBlock = 0;
};

//==============================================================================
class Zorvi_DistortionAudioProcessor : public BuiltInProcessorBase
{
public:
    Zorvi_DistortionAudioProcessor();

    const juce::String getName() const override { return "Zorvi_Distortion"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    static float softClip (float x) noexcept;
    /** The hard curve's ceiling is 0.75, not 1. */
    static float hardClip (float x) noexcept;

private:
    juce::AudioParameterFloat* drive;
    juce::AudioParameterChoice* type;
    float (*shape) (float) noexcept = softClip;
};

//==============================================================================
class ChowAudioProcessor : public BuiltInProcessorBase, private juce::AudioProcessorParameter::Listener
{
public:
    ChowAudioProcessor();
    ~ChowAudioProcessor() override;

    const juce::String getName() const override { return "CHOW Distortion"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    int getNumPrograms() override { return 5; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;

    /** 10^(dB/20) above -100 dB, exactly 0 at -100 dB and below. */
    static float dbToGain (float dB) noexcept;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat* threshold;
    juce::AudioParameterFloat* ratio;
    juce::AudioParameterFloat* inGain;
    juce::AudioParameterFloat* outGain;
    juce::AudioParameterBool* flip;
    juce::AudioParameterBool* rect;
    int currentProgram = 0;
};
} // namespace zorvi
