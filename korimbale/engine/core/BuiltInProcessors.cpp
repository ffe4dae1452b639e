/*
 * Holds five audio processors (a tempo-based stutter gate, a ring modulator, a three-band
 * compressor and two distortions) and a base class that fixes their kind of bus layout.
 * prepareToPlay sets rates, sizes and starting state; processBlock then reads the parameters
 * afresh and shapes the buffer in place. The stutter and the compressor keep their signal state in
 * separate objects, StutterProcessor and CompressorBand, which receive parameter values before any
 * samples are processed. Saved state comes back through setStateInformation, which leaves the
 * parameters alone when the data cannot be decoded.
 */
#include "core/BuiltInProcessors.h"

#include <cmath>

namespace zorvi
{
namespace
{
// Goes through the base class because AudioParameterBool keeps its own getValue override private.
// The normalised value counts as on from 0.5 upwards.
bool isOn (const juce::AudioParameterBool& p) noexcept
{
    return static_cast<const juce::AudioProcessorParameter&> (p).getValue() >= 0.5f;
}

// The parameter stores 0 to 1 and its range maps that back to real units: a linear 10 to 1000 Hz
// parameter stored as 0.5 reads as 505 Hz.
float nativeValue (const juce::RangedAudioParameter& p) noexcept
{
    return p.convertFrom0to1 (p.getValue());
}

// Takes a value in the parameter's own units; the range pulls one outside its limits to the
// nearest end. The host and the listeners hear of the change.
void setNative (juce::RangedAudioParameter& p, float v) { p.setValueNotifyingHost (p.convertTo0to1 (v)); }

} // namespace

BuiltInProcessorBase::BuiltInProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

// Accepts mono to mono and stereo to stereo. Input and output must match because processing
// happens in place, with no up- or downmix.
bool BuiltInProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
namespace
{
// The gate rhythm as text, one character per step; steps must hold at least length characters,
// since setPatternType reads exactly that many.
struct StoredPattern
{
    int length;
    const char* steps;
};
// Pattern n is row n - 1; '1' marks a step the gate closes.
constexpr StoredPattern storedPatterns[] = { { 2, "01" },
                                             { 4, "0101" },
                                             { 6, "010101" },
                                             { 8, "00010101" },
                                             { 8, "00100101" },
                                             { 8, "01010000" },
                                             { 12, "010101000000" } };
} // namespace

StutterPattern::StutterPattern() { setPatternType (halves); }

// Loads the step bits and the length for a pattern number. The keep type records itself but leaves
// the steps and length of the previous pattern in force.
void StutterPattern::setPatternType (int t) noexcept
{
    // Stored before the early return, so getType reports keep too and the caller's comparison does
    // not call again on every block.
    type = t;
    if (t == keep)
        return;
    // Any number outside quarters to twelfths, apart from keep, lands on row 0, so the table is
    // never indexed out of bounds.
    const int row = (t >= quarters && t <= twelfths) ? t - 1 : 0;
    const auto& p = storedPatterns[row];
    // Cleared first, so no marks from a longer earlier pattern remain behind the new one.
    steps.reset();
    for (int i = 0; i < p.length; ++i)
        steps.set ((size_t) i, p.steps[i] == '1');
    length = p.length;
}

// Length in samples of one note at this tempo: four beats divided by the note value. At 44100 Hz,
// 120 bpm and note value 2 it is 4 * 44100 * 0.5 / 2 = 44100 samples; note value 4 gives 22050.
int StutterProcessor::sliceLengthFor (double rate, int bpm, float nv) noexcept
{
    // The floor of 1 bpm keeps the division finite.
    const double tempoNow = (double) (float) juce::jmax (1, bpm);
    // A note value that is not finite counts as 2; others are held between 1 and 4, so a slice is
    // never longer than the one the capacity is computed from at the same tempo.
    const double note = (double) juce::jlimit (1.0f, 4.0f, std::isfinite (nv) ? nv : 2.0f);
    return (int) (4.0 * rate * (1.0 / (tempoNow / 60.0)) / note);
}

// Restarts the gate at the first step of its pattern and allocates the slice buffer, so that later
// changes of note value need no allocation on the audio thread.
void StutterProcessor::prepareToPlay (double rate, int)
{
    sampleRate = rate;
    samplePosition = 0;
    sliceLength = sliceLengthFor (sampleRate, tempo, noteValue);
    // The longest slice at this tempo is a whole note (note value 1).
    const int capacity = juce::jmax (1, sliceLengthFor (sampleRate, tempo, 1.0f));
    slice.setSize (2, capacity, false, true, true);
    clearFreeze();
    resetPositions = true;
}

// Needs the sample rate from prepareToPlay, since the new length is computed at once.
void StutterProcessor::setNoteVal (float nv) noexcept
{
    noteValue = nv;
    sliceLength = sliceLengthFor (sampleRate, tempo, noteValue);
    // The slice buffer was sized for the longest slice in prepareToPlay; a
    // capture restarts for the new length.
    sliceCaptured = false;
    captureStarted = false;
    writePosition = 0;
}

void StutterProcessor::clearFreeze() noexcept
{
    slice.clear();
    sliceCaptured = false;
    captureStarted = false;
    writePosition = 0;
    readPosition = 0;
}

void StutterProcessor::applyStutterEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n <= 0)
        return;

    if (freeze && ! sliceCaptured && slice.getNumSamples() > 0)
    {
        captureStarted = true;
        const int wanted = juce::jmin (sliceLength, slice.getNumSamples());
        // The capture spans as many blocks as it needs. With 44100 samples wanted and blocks of
        // 512, 86 blocks supply 44032 and the 87th adds the last 68.
        const int count = juce::jmin (n, wanted - writePosition);
        for (int c = 0; c < juce::jmin (2, channels); ++c)
            if (count > 0)
                slice.copyFrom (c, writePosition, buffer, c, 0, count);
        writePosition += juce::jmax (0, count);
        if (writePosition >= wanted)
            sliceCaptured = true;
    }
    else if (! freeze && resetPositions)
    {
        writePosition = 0;
        readPosition = 0;
        resetPositions = false;
    }
    if (sliceCaptured && sliceLength > 0)
        readPosition = (int) ((readPosition + (std::int64_t) n) % juce::jmin (sliceLength, slice.getNumSamples()));
    if (! freeze)
        resetPositions = true;

    // From here on the gate itself: each sample's position picks a pattern step, the step picks a
    // target gain of 0 or 1, and the gain glides towards it.
    const int length = pattern.getLength();
    // A slice shorter than the pattern would make steps of no samples.
    const std::int64_t stepLength = length > 0 ? juce::jmax (1, sliceLength / length) : 1;
    auto* const* data = buffer.getArrayOfWritePointers();
    float gain = currentGain;
    for (int k = 0; k < n; ++k)
    {
        // Counted from prepareToPlay and not from the block's start, so the rhythm runs on
        // unbroken whatever the block size.
        const std::int64_t q = samplePosition + k;
        const bool marked = length > 0 && pattern.isMarked ((int) ((q / stepLength) % length));
        // A marked step closes the gate; reverse swaps the roles, so the marked steps are then the
        // ones heard.
        targetGain = (marked != reverse) ? 0.0f : 1.0f;
        if (gain != targetGain)
        {
            // Each sample covers a fixed share of the remaining distance, which softens the click
            // of a hard switch. At 0.5 a closing gate goes 1, 0.5, 0.25 and reaches zero on the
            // tenth sample, when the snap below takes over; at 1 it switches at once.
            gain += (targetGain - gain) * gainCoefficient;
            // The glide alone would only approach its target; snapping ends it and lets the test
            // above skip the work while the gain is steady.
            if (std::abs (targetGain - gain) < 0.001f)
                gain = targetGain;
        }
        // All channels share the one gain, so the stereo image does not move.
        for (int c = 0; c < channels; ++c)
            data[c][k] *= gain;
    }
    // Carried into the next block, so a glide cut off by the block's end continues where it
    // stopped.
    currentGain = gain;
    samplePosition += n;
}

Zorvi_StutterAudioProcessor::Zorvi_StutterAudioProcessor()
{
    // addParameter hands ownership to the processor; the members are plain pointers that stay
    // valid as long as it lives. The order of these calls fixes the parameter indices a host sees.
    addParameter (stutterOn = new juce::AudioParameterBool ({ "STUTTERONOFF", 1 }, "Stutter On", true));
    addParameter (freezeOn = new juce::AudioParameterBool ({ "FREEZEONOFF", 1 }, "Freeze Mode On", false));
    addParameter (noteValue = new juce::AudioParameterInt ({ "NOTEVAL", 1 }, "Note Value", 1, 4, 2));
    addParameter (harshness = new juce::AudioParameterFloat ({ "HARSHNESS", 1 }, "Harshness",
                                                             juce::NormalisableRange<float> (0.1f, 1.0f, 0.01f), 0.5f));
    addParameter (patternType = new juce::AudioParameterFloat ({ "PATTERN", 1 }, "Pattern",
                                                               juce::NormalisableRange<float> (0.0f, 7.0f, 1.0f), 1.0f));
    addParameter (reverseOn = new juce::AudioParameterBool ({ "REVERSEONOFF", 1 }, "Reverse OnOff", false));
}

void Zorvi_StutterAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Comes before setNoteVal below, which turns the note value into samples with the rate stored
    // here.
    gate.prepareToPlay (sampleRate, samplesPerBlock);
    gate.stutterOn = isOn (*stutterOn);
    gate.freeze = isOn (*freezeOn);
    if (! gate.freeze)
        gate.clearFreeze();
    gate.setNoteVal ((float) std::nearbyint ((float) noteValue->get()));
    gate.gainCoefficient = harshness->get();
    gate.pattern.setPatternType ((int) patternType->get());
    gate.reverse = isOn (*reverseOn);
}

// Keeps whole beats per minute, so 128.7 becomes 128; a tempo that is not finite leaves the last
// one in place.
void Zorvi_StutterAudioProcessor::setTempo (double bpm) noexcept
{
    tempo = std::isfinite (bpm) ? (int) bpm : tempo;
    gate.tempo = tempo;
}

// Brings the gate up to date with the host tempo and the parameters, then runs it. With the
// stutter off the buffer passes through untouched and the gate's position stands still.
void Zorvi_StutterAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (gate.getSampleRate() <= 0.0)
        return; // not prepared: nothing to gate against

    // A host may offer no play head, no position or no tempo; in each case the last known tempo
    // stays. The comparison uses the truncated value, as setTempo stores it, so a steady 128.7
    // does not count as a change.
    if (auto* head = getPlayHead())
        if (auto pos = head->getPosition())
            if (auto bpm = pos->getBpm(); bpm.hasValue() && (int) *bpm != tempo)
                setTempo (*bpm);

    gate.stutterOn = isOn (*stutterOn);
    const bool freezeNow = isOn (*freezeOn);
    // Tested before the gate's flag is overwritten: only the step from on to off discards the
    // captured slice, so the next freeze starts a new one.
    if (gate.freeze && ! freezeNow)
        gate.clearFreeze();
    gate.freeze = freezeNow;
    const float nv = (float) noteValue->get();
    // Set only on a real change, because setNoteVal restarts the capture and would otherwise never
    // let it finish.
    if (nv != gate.noteValue)
        gate.setNoteVal (nv);
    if (harshness->get() != gate.gainCoefficient)
        gate.gainCoefficient = harshness->get();
    if (const int t = (int) patternType->get(); t != gate.pattern.getType())
        gate.pattern.setPatternType (t);
    gate.reverse = isOn (*reverseOn);

    if (gate.stutterOn)
        gate.applyStutterEffect (buffer);
}

// Reads an xml element whose children each carry a name and a value. Names it does not know are
// skipped, and a parameter without a child keeps its present value.
void Zorvi_StutterAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    for (auto* child : xml->getChildIterator())
    {
        const auto name = child->getStringAttribute ("name");
        const auto value = child->getStringAttribute ("value");
        if (name == "STUTTERONOFF" || name == "FREEZEONOFF" || name == "REVERSEONOFF")
        {
            auto* p = name == "STUTTERONOFF" ? stutterOn : name == "FREEZEONOFF" ? freezeOn
                                                                                 : reverseOn;
            // Only the exact text "true" switches on; "1" or "True" switches off.
            p->setValueNotifyingHost (value == "true" ? 1.0f : 0.0f);
        }
        else if (name == "NOTEVAL")
            setNative (*noteValue, value.getFloatValue());
        else if (name == "HARSHNESS")
            setNative (*harshness, value.getFloatValue());
        else if (name == "PATTERN")
            setNative (*patternType, value.getFloatValue());
    }
}

//==============================================================================
namespace
{
// The order is the waveform numbering: the parameter's value is an index into this list, and
// carrier switches on the same numbers.
const juce::StringArray& waveformNames()
{
    static const juce::StringArray names { "Sine", "Triangle", "Sawtooth (rising)", "Sawtooth (falling)",
                                           "Square", "Square with sloped edges" };
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout ringModulationLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto twoDecimals = [] (float v, int) { return juce::String (v, 2); };
    auto number = [] (const juce::String& t) { return t.getFloatValue(); };
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "depth", 0 }, "Depth", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, juce::String(),
        juce::AudioProcessorParameter::genericParameter, twoDecimals, number));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "carrierfrequency", 0 }, "Carrier frequency", juce::NormalisableRange<float> (10.0f, 1000.0f),
        200.0f, "Hz", juce::AudioProcessorParameter::genericParameter, twoDecimals, number));
    // A float parameter with whole steps from 0 to 5, shown by name. A name not in the list gives
    // index -1, which the range brings up to 0, the sine.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "carrierwaveform", 0 }, "Carrier waveform", juce::NormalisableRange<float> (0.0f, 5.0f, 1.0f),
        0.0f, juce::String(), juce::AudioProcessorParameter::genericParameter,
        [] (float v, int) { return waveformNames()[(int) v]; },
        [] (const juce::String& t) { return (float) waveformNames().indexOf (t); }));
    return layout;
}
} // namespace

// The three pointers are looked up in parameters, so that member has to be constructed before
// them.
RingModulationAudioProcessor::RingModulationAudioProcessor()
    : parameters (*this, nullptr, "RingModulation", ringModulationLayout()),
      depth (parameters.getParameter ("depth")),
      frequency (parameters.getParameter ("carrierfrequency")),
      waveform (parameters.getParameter ("carrierwaveform"))
{
}

// One cycle of the carrier for a phase from 0 up to but not including 1. The result runs from 0 to
// 1; processBlock stretches it to -1 to 1.
float RingModulationAudioProcessor::carrier (int w, float phase) noexcept
{
    switch (w)
    {
        case sine:
            return 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * phase);
        // Starts at the midpoint, peaks at a quarter, reaches 0 at three quarters and returns to
        // the midpoint, in step with the sine.
        case triangle:
            if (phase < 0.25f)
                return 0.5f + 2.0f * phase;
            if (phase < 0.75f)
                return 1.0f - 2.0f * (phase - 0.25f);
            return 2.0f * (phase - 0.75f);
        // Both sawtooths start at the midpoint too, so their jump falls at half the cycle and not
        // where the phase wraps.
        case sawtoothRising:
            return phase < 0.5f ? phase + 0.5f : phase - 0.5f;
        case sawtoothFalling:
            return phase < 0.5f ? 0.5f - phase : 1.5f - phase;
        case square:
            return phase < 0.5f ? 0.0f : 1.0f;
        // Starts high, unlike the plain square. Each edge is a ramp over 2% of the cycle: at phase
        // 0.49 the value is 1 - 50 * 0.01 = 0.5.
        case squareSloped:
            if (phase < 0.48f)
                return 1.0f;
            if (phase < 0.5f)
                return 1.0f - 50.0f * (phase - 0.48f);
            if (phase < 0.98f)
                return 0.0f;
            return 50.0f * (phase - 0.98f);
        default:
            return 0.0f;
    }
}

// The inverse is kept so that processBlock can turn a frequency into a phase step with a
// multiplication; the carrier restarts at phase 0.
void RingModulationAudioProcessor::prepareToPlay (double sampleRate, int)
{
    phase = 0.0f;
    inverseSampleRate = (float) (1.0 / sampleRate);
}

void RingModulationAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // The parameters' own atomics: the audio thread never reads a plain
    // float that another thread writes.
    const float d = nativeValue (*depth);
    const float f = nativeValue (*frequency);
    // The range has already snapped the value to a whole number, so the cast cannot drop 2.999 to
    // 2.
    const int w = (int) nativeValue (*waveform);
    const float step = f * inverseSampleRate;
    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();
    float p = phase;
    for (int k = 0; k < buffer.getNumSamples(); ++k)
    {
        // Blends a constant gain of 1 with the carrier stretched to -1 to 1. At depth 0 the sound
        // is unchanged; at 0.5 the gain swings between 0 and 1; at 1 it swings between -1 and 1,
        // full ring modulation.
        const float gain = (1.0f - d) + d * (2.0f * carrier (w, p) - 1.0f);
        for (int c = 0; c < channels; ++c)
            data[c][k] *= gain;
        p += step;
        // One subtraction is enough while the carrier frequency stays below the sample rate: 1000
        // Hz at 44100 Hz moves the phase by about 0.023. Keeping the phase under 1 also preserves
        // its float precision.
        if (p >= 1.0f)
            p -= 1.0f;
    }
    phase = p;
}

void RingModulationAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

// The tag must match this processor's own state type; xml of another kind leaves the parameters as
// they are.
void RingModulationAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
namespace Params
{
// Each text serves as parameter ID and as label. States are saved under the ID, so changing even a
// space or underscore would cut older states off from the parameter.
const std::map<Names, juce::String>& GetParams()
{
    static const std::map<Names, juce::String> params {
        { Low_Mid_Crossover_Freq, "Low-Mid Crossover Freq" },
        { Mid_High_Crossover_Freq, "Mid_High Crossover Freq" },
        { Threshold_Low_Band, "Threshold Low Band" },
        { Threshold_Mid_Band, "Threshold Mid Band" },
        { Threshold_High_Band, "Threshold High Band" },
        { Attack_Low_Band, "Attack Low Band" },
        { Attack_Mid_Band, "Attack Mid Band" },
        { Attack_High_Band, "Attack High Band" },
        { Release_Low_Band, "Release Low Band" },
        { Release_Mid_Band, "Release Mid Band" },
        { Release_High_Band, "Release High Band" },
        { Ratio_Low_Band, "Ratio Low Band" },
        { Ratio_Mid_Band, "Ratio Mid Band" },
        { Ratio_High_Band, "Ratio High Band" },
        { Bypassed_Low_Band, "Bypassed Low Band" },
        { Bypassed_Mid_Band, "Bypassed Mid Band" },
        { Bypassed_High_Band, "Bypassed High Band" },
        { Mute_Low_Band, "Mute Low Band" },
        { Mute_Mid_Band, "Mute Mid Band" },
        { Mute_High_Band, "Mute High Band" },
        { Solo_Low_Band, "Solo Low Band" },
        { Solo_Mid_Band, "Solo Mid Band" },
        { Solo_High_Band, "Solo High Band" },
        { Gain_In, "Gain In" },
        { Gain_Out, "Gain Out" },
    };
    return params;
}
} // namespace Params

// Saved states and the default refer to positions in this list, so its order matters: index 3 is
// "3.0". The texts are also the source of the numbers, parsed back in updateCompressorSettings.
const juce::StringArray& SimpleMBCompAudioProcessor::ratioChoices()
{
    static const juce::StringArray choices = [] {
        juce::StringArray s;
        for (double r : { 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 10.0, 15.0, 20.0, 50.0, 100.0 })
            s.add (juce::String (r, 1));
        return s;
    }();
    return choices;
}

// Builds every parameter from the names in GetParams; the constructor then looks each one up again
// by the same text.
juce::AudioProcessorValueTreeState::ParameterLayout SimpleMBCompAudioProcessor::createParameterLayout()
{
    using namespace Params;
    const auto& p = GetParams();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto addFloat = [&] (Names n, float lo, float hi, float step, float def) {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { p.at (n), 1 }, p.at (n),
                                                                 juce::NormalisableRange<float> (lo, hi, step), def));
    };
    auto addBool = [&] (Names n) { layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { p.at (n), 1 }, p.at (n), false)); };

    addFloat (Gain_In, -24.0f, 24.0f, 0.5f, 0.0f);
    addFloat (Gain_Out, -24.0f, 24.0f, 0.5f, 0.0f);
    for (auto n : { Threshold_Low_Band, Threshold_Mid_Band, Threshold_High_Band })
        addFloat (n, -60.0f, 24.0f, 1.0f, 0.0f);
    for (auto n : { Attack_Low_Band, Attack_Mid_Band, Attack_High_Band })
        addFloat (n, 5.0f, 500.0f, 1.0f, 50.0f);
    for (auto n : { Release_Low_Band, Release_Mid_Band, Release_High_Band })
        addFloat (n, 5.0f, 500.0f, 1.0f, 250.0f);
    for (auto n : { Ratio_Low_Band, Ratio_Mid_Band, Ratio_High_Band })
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { p.at (n), 1 }, p.at (n),
                                                                  ratioChoices(), 3));
    for (auto n : { Bypassed_Low_Band, Bypassed_Mid_Band, Bypassed_High_Band })
        addBool (n);
    for (auto n : { Mute_Low_Band, Mute_Mid_Band, Mute_High_Band })
        addBool (n);
    for (auto n : { Solo_Low_Band, Solo_Mid_Band, Solo_High_Band })
        addBool (n);
    // The two ranges do not overlap, so the lower crossover can never pass the upper one.
    addFloat (Low_Mid_Crossover_Freq, 20.0f, 999.0f, 1.0f, 400.0f);
    addFloat (Mid_High_Crossover_Freq, 1000.0f, 20000.0f, 1.0f, 2000.0f);
    return layout;
}

void CompressorBand::prepare (const juce::dsp::ProcessSpec& spec) { compressor.prepare (spec); }

// Copies the parameters into the compressor: times in milliseconds, threshold in decibels, and the
// ratio as the number its choice text spells. The pointers must have been set by the owner's
// constructor.
void CompressorBand::updateCompressorSettings()
{
    compressor.setAttack (attack->get());
    compressor.setRelease (release->get());
    compressor.setThreshold (threshold->get());
    const int index = juce::jlimit (0, SimpleMBCompAudioProcessor::ratioChoices().size() - 1,
                                    (int) std::lround (ratio->getIndex()));
    compressor.setRatio (SimpleMBCompAudioProcessor::ratioChoices()[index].getFloatValue());
}

// Works on the first numSamples of the band's buffer. A bypassed band keeps its signal and is
// still mixed in, and its compressor's envelope stands still meanwhile.
void CompressorBand::process (juce::AudioBuffer<float>& band, int numChannels, int numSamples) noexcept
{
    if (isOn (*bypassed))
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* d = band.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            d[i] = compressor.processSample (c, d[i]);
    }
}

SimpleMBCompAudioProcessor::SimpleMBCompAudioProcessor() : apvts (*this, nullptr, "Parameters", createParameterLayout())
{
    using namespace Params;
    const auto& p = GetParams();
    // These lookups give null when the ID is unknown or the parameter has another type; the
    // assertion reports that in debug builds only, so the types here must match those in
    // createParameterLayout.
    auto floatParam = [&] (Names n) {
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (apvts.getParameter (p.at (n)));
        jassert (param != nullptr);
        return param;
    };
    auto boolParam = [&] (Names n) {
        auto* param = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (p.at (n)));
        jassert (param != nullptr);
        return param;
    };
    auto choiceParam = [&] (Names n) {
        auto* param = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (p.at (n)));
        jassert (param != nullptr);
        return param;
    };
    // Only the low band's names are listed; adding 1 or 2 reaches the mid and high bands. This
    // relies on Names holding low, mid and high next to each other, in that order, for every
    // setting.
    const Names first[] = { Threshold_Low_Band, Attack_Low_Band, Release_Low_Band, Ratio_Low_Band,
                            Bypassed_Low_Band, Mute_Low_Band, Solo_Low_Band };
    for (int b = 0; b < 3; ++b)
    {
        auto& band = compressors[(size_t) b];
        band.threshold = floatParam ((Names) (first[0] + b));
        band.attack = floatParam ((Names) (first[1] + b));
        band.release = floatParam ((Names) (first[2] + b));
        band.ratio = choiceParam ((Names) (first[3] + b));
        band.bypassed = boolParam ((Names) (first[4] + b));
        band.mute = boolParam ((Names) (first[5] + b));
        band.solo = boolParam ((Names) (first[6] + b));
    }
    lowMidCrossover = floatParam (Low_Mid_Crossover_Freq);
    midHighCrossover = floatParam (Mid_High_Crossover_Freq);
    inputGainParam = floatParam (Gain_In);
    outputGainParam = floatParam (Gain_Out);

    // LP1 and HP1 split at the lower crossover; LP2 and HP2 split the upper part again at the
    // higher one, and AP2 works at that higher frequency on the low band.
    LP1.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    HP1.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    AP2.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    LP2.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    HP2.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
}

void SimpleMBCompAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedRate = sampleRate;
    preparedBlock = juce::jmax (1, samplesPerBlock);
    // Enough channels for any buffer the wrapper may hand over; a longer
    // block than announced is processed in pieces of the prepared size.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlock, (juce::uint32) maxChannels };
    for (auto& band : compressors)
        band.prepare (spec);
    for (auto* f : { &LP1, &HP1, &AP2, &LP2, &HP2 })
        f->prepare (spec);
    inputGain.prepare (spec);
    outputGain.prepare (spec);
    inputGain.setRampDurationSeconds (0.05);
    outputGain.setRampDurationSeconds (0.05);
    for (auto& b : filterBuffers)
        b.setSize (maxChannels, preparedBlock, false, true, false);
    // Must come before the resets: resetting a gain makes it jump to its target, so playback
    // starts at the set level and does not ramp towards it for 50 ms.
    updateState();
    for (auto* f : { &LP1, &HP1, &AP2, &LP2, &HP2 })
        f->reset();
    inputGain.reset();
    outputGain.reset();
}

// Runs in prepareToPlay and again at the start of each block, so parameter changes take effect at
// block boundaries.
void SimpleMBCompAudioProcessor::updateState()
{
    for (auto& band : compressors)
        band.updateCompressorSettings();
    // A crossover at or above half the sample rate has no stable filter:
    // at low rates the upper crossover is held below it.
    const float ceiling = (float) (preparedRate * 0.45);
    const float low = juce::jmin (lowMidCrossover->get(), ceiling);
    const float high = juce::jmin (midHighCrossover->get(), ceiling);
    LP1.setCutoffFrequency (low);
    HP1.setCutoffFrequency (low);
    AP2.setCutoffFrequency (high);
    LP2.setCutoffFrequency (high);
    HP2.setCutoffFrequency (high);
    inputGain.setGainDecibels (inputGainParam->get());
    outputGain.setGainDecibels (outputGainParam->get());
}

// Input gain, split into three bands, compression per band, sum, output gain. It handles at most
// preparedBlock samples, the size of the band buffers; start applies to the caller's buffer, while
// the band buffers are filled from 0.
void SimpleMBCompAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int channels,
                                               int n) noexcept
{
    auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels);
    auto block = whole.getSubBlock ((size_t) start, (size_t) n);
    inputGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    auto bandBlock = [&] (int b) {
        return juce::dsp::AudioBlock<float> (filterBuffers[(size_t) b])
            .getSubsetChannelBlock (0, (size_t) channels)
            .getSubBlock (0, (size_t) n);
    };
    for (int b = 0; b < 3; ++b)
        bandBlock (b).copyFrom (block);
    auto lowBand = bandBlock (0), midBand = bandBlock (1), highBand = bandBlock (2);
    LP1.process (juce::dsp::ProcessContextReplacing<float> (lowBand));
    // The mid and high bands pass through a second Linkwitz-Riley split, whose sum shifts phase
    // like an allpass. The low band gets the same shift here, or the bands would partly cancel
    // when added.
    AP2.process (juce::dsp::ProcessContextReplacing<float> (lowBand));
    HP1.process (juce::dsp::ProcessContextReplacing<float> (midBand));
    // Has to sit between HP1 and LP2: both upper bands start from the signal above the lower
    // crossover, and LP2 then overwrites the mid band in place.
    highBand.copyFrom (midBand);
    LP2.process (juce::dsp::ProcessContextReplacing<float> (midBand));
    HP2.process (juce::dsp::ProcessContextReplacing<float> (highBand));

    for (int b = 0; b < 3; ++b)
        compressors[(size_t) b].process (filterBuffers[(size_t) b], channels, n);

    // The input now lives on in the band copies, so the block can be emptied to collect the sum.
    block.clear();
    bool anySolo = false;
    for (auto& band : compressors)
        anySolo = anySolo || isOn (*band.solo);
    for (int b = 0; b < 3; ++b)
    {
        const auto& band = compressors[(size_t) b];
        // As soon as one band is soloed, solo alone decides: a band both soloed and muted is
        // heard. With no solo, the bands that are not muted are summed, and muting all three gives
        // silence.
        if (anySolo ? isOn (*band.solo) : ! isOn (*band.mute))
            block.add (bandBlock (b));
    }
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// Refreshes the settings once, then works through the buffer in pieces: 1200 samples with a
// prepared size of 512 become 512, 512 and 176. Channels beyond maxChannels are left as they came.
void SimpleMBCompAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (preparedBlock <= 0)
        return; // not prepared: the filters have no state yet
    updateState();
    const int channels = juce::jmin (buffer.getNumChannels(), maxChannels);
    for (int start = 0; start < buffer.getNumSamples(); start += preparedBlock)
        processChunk (buffer, start, channels, juce::jmin (preparedBlock, buffer.getNumSamples() - start));
}

void SimpleMBCompAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream out (destData, true);
    apvts.copyState().writeToStream (out);
}

void SimpleMBCompAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Bytes that are no tree of this processor's parameters may still decode
    // as some tree: only ours is taken.
    auto tree = juce::ValueTree::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));
    if (tree.isValid() && tree.hasType (apvts.state.getType()))
        apvts.replaceState (tree);
}

//==============================================================================
Zorvi_DistortionAudioProcessor::Zorvi_DistortionAudioProcessor()
{
    // The drive is a plain multiplier and not decibels, so 0 silences the signal and 5 is the
    // default.
    addParameter (drive = new juce::AudioParameterFloat ({ "drive", 1 }, "Drive",
                                                         juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f));
    addParameter (type = new juce::AudioParameterChoice ({ "type", 1 }, "Type",
                                                         juce::StringArray { "Soft Clipping", "Hard Clipping" }, 0));
}

// The two curves differ mainly at the top: an input of 0.5 gives about 0.46 here and 0.5 from the
// hard clipper, while large inputs approach 1 here and stop at 0.75 there.
float Zorvi_DistortionAudioProcessor::softClip (float x) noexcept { return std::tanh (x); }
float Zorvi_DistortionAudioProcessor::hardClip (float x) noexcept { return juce::jlimit (-0.75f, 0.75f, x); }

void Zorvi_DistortionAudioProcessor::prepareToPlay (double, int) { shape = softClip; }

void Zorvi_DistortionAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const float d = drive->get();
    const int t = (int) std::lround ((float) type->getIndex());
    buffer.applyGain (d);
    // Chosen once per block and then called for every sample, so a change of type waits for the
    // next block.
    shape = t == 1 ? hardClip : softClip;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* s = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            s[i] = shape (s[i]);
    }
}

//==============================================================================
namespace
{
// One factory preset: threshold in decibels, a ratio and the two switches. The gains are not part
// of it.
struct ChowProgram
{
    const char* name;
    float threshold, ratio;
    bool flip, rect;
};
constexpr ChowProgram chowPrograms[] = { { "Default", -27.0f, 10.0f, false, false },
                                         { "Clean", 0.0f, 1.0f, false, false },
                                         { "Smash", -100.0f, 50.0f, false, false },
                                         { "Rect", -100.0f, 0.0f, false, true },
                                         { "Flip Rect", -100.0f, 0.0f, true, true } };
} // namespace

// Registers itself as listener only after all six parameters exist, since the loop covers just
// those already added.
ChowAudioProcessor::ChowAudioProcessor()
{
    const juce::NormalisableRange<float> db (-100.0f, 0.0f), r (1.0f, 50.0f), gain (-30.0f, 6.0f);
    addParameter (threshold = new juce::AudioParameterFloat ({ "thresh", 0 }, "Threshold", db, -27.0f));
    addParameter (ratio = new juce::AudioParameterFloat ({ "ratio", 0 }, "Ratio", r, 10.0f));
    addParameter (inGain = new juce::AudioParameterFloat ({ "inGaindB", 0 }, "Input Gain", gain, 0.0f));
    addParameter (outGain = new juce::AudioParameterFloat ({ "outGaindB", 0 }, "Output Gain", gain, 0.0f));
    addParameter (flip = new juce::AudioParameterBool ({ "flip", 0 }, "Flip", false));
    addParameter (rect = new juce::AudioParameterBool ({ "rect", 0 }, "Rect", false));
    for (auto* p : getParameters())
        p->addListener (this);
}

// The parameters belong to the base class and outlive this destructor, so they must not keep a
// pointer to an object already taken apart.
ChowAudioProcessor::~ChowAudioProcessor()
{
    for (auto* p : getParameters())
        p->removeListener (this);
}

// -20 dB gives 0.1. At -100 dB, the bottom of the threshold range, the result is exactly 0, which
// puts the threshold of the "Smash" and rectifier presets at the zero line.
float ChowAudioProcessor::dbToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }

void ChowAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
}

// An index out of range only resets the program number to 0 and changes no parameter.
void ChowAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= (int) std::size (chowPrograms))
    {
        currentProgram = 0;
        return;
    }
    currentProgram = index;
    const auto& p = chowPrograms[index];
    *threshold = p.threshold;
    *ratio = p.ratio; // the range holds 0 at its minimum, 1
    *flip = p.flip;
    *rect = p.rect;
    // Only the default preset touches the input and output gains; the others keep what the user
    // has set.
    if (index == 0)
    {
        *inGain = 0.0f;
        *outGain = 0.0f;
    }
}

const juce::String ChowAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= (int) std::size (chowPrograms))
        return "Nien";
    return chowPrograms[index].name;
}

// Shapes one polarity and leaves the other alone: samples above the threshold normally, or below
// its negative with flip on. Input gain comes before the curve and therefore decides how much of
// the signal crosses the threshold.
void ChowAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // A buffer marked as cleared holds only zeros, so the gain can be skipped.
    if (! buffer.hasBeenCleared())
        buffer.applyGain (dbToGain (inGain->get()));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* s = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Read afresh for every sample: a change takes effect at once.
            const float t = dbToGain (threshold->get());
            const float r = ratio->get();
            const float x = s[i];
            // With t = 0.1 and r = 10, a sample of 0.5 becomes 0.1 + 0.4 / 10 = 0.14, or 0.1 with
            // rect on; flipped, -0.5 becomes -0.14 or -0.1. The ratio's range starts at 1, so the
            // division is never by zero.
            if (! isOn (*flip) && x > t)
                s[i] = isOn (*rect) ? t : t + (x - t) / r;
            else if (isOn (*flip) && x < -t)
                s[i] = isOn (*rect) ? -t : (x + t) / r - t;
        }
    }
    if (! buffer.hasBeenCleared())
        buffer.applyGain (dbToGain (outGain->get()));
}
} // namespace zorvi
