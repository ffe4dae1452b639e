#pragma once
// The engine's own the stutter: a tempo-synced gate in step patterns (type "ZorviStutterWrapperPlugin").
#include "core/ProcessorBase.h"

namespace zorvi
{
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
} // namespace zorvi
