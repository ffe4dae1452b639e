/*
 * Gates audio in a repeating step pattern, with each edge smoothed by a one-pole gain. The
 * processor's processBlock polls the parameters into the gate once a block, then runs
 * applyStutterEffect, which derives the current step from a running sample count. With the stutter
 * off, that count and the smoothed gain stand still, so the pattern resumes where it stopped.
 * prepareToPlay must come first: without a sample rate processBlock leaves the audio as it is.
 */
#include "core/StutterProcessor.h"

#include <cmath>

namespace zorvi
{
using namespace processorDetail;

namespace
{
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

void StutterPattern::setPatternType (int t) noexcept
{
    // The number is stored even when it is keep or out of range, because processBlock compares it
    // with the parameter to tell whether anything changed.
    type = t;
    if (t == keep)
        return;
    // Type 4 reads row 3, 00010101: open for three steps, then closed and open by turns.
    const int row = (t >= quarters && t <= twelfths) ? t - 1 : 0;
    const auto& p = storedPatterns[row];
    steps.reset();
    for (int i = 0; i < p.length; ++i)
        steps.set ((size_t) i, p.steps[i] == '1');
    length = p.length;
}

// At 48 kHz and 120 bpm a whole note is 96000 samples, so a note value of 2 gives 48000. A note
// value that is not finite counts as 2.
int StutterProcessor::sliceLengthFor (double rate, int bpm, float nv) noexcept
{
    const double tempoNow = (double) (float) juce::jmax (1, bpm);
    const double note = (double) juce::jlimit (1.0f, 4.0f, std::isfinite (nv) ? nv : 2.0f);
    return (int) (4.0 * rate * (1.0 / (tempoNow / 60.0)) / note);
}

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

    const int length = pattern.getLength();
    // A slice shorter than the pattern would make steps of no samples.
    const std::int64_t stepLength = length > 0 ? juce::jmax (1, sliceLength / length) : 1;
    auto* const* data = buffer.getArrayOfWritePointers();
    float gain = currentGain;
    for (int k = 0; k < n; ++k)
    {
        const std::int64_t q = samplePosition + k;
        // With a slice of 48000 samples and pattern 1, stepLength is 24000: sample 30000 falls in
        // step 1, which is closed, and sample 50000 wraps to step 0, which is open.
        const bool marked = length > 0 && pattern.isMarked ((int) ((q / stepLength) % length));
        // reverse swaps marked and unmarked steps: equal flags open the gate, different ones close
        // it.
        targetGain = (marked != reverse) ? 0.0f : 1.0f;
        if (gain != targetGain)
        {
            gain += (targetGain - gain) * gainCoefficient;
            // The smoother alone would only creep towards its target. At a coefficient of 0.5 a
            // closing gate halves from 1 with each sample and snaps to 0 on the tenth, at 0.00098;
            // at a coefficient of 1 it jumps at once.
            if (std::abs (targetGain - gain) < 0.001f)
                gain = targetGain;
        }
        for (int c = 0; c < channels; ++c)
            data[c][k] *= gain;
    }
    currentGain = gain;
    samplePosition += n;
}

Zorvi_StutterAudioProcessor::Zorvi_StutterAudioProcessor()
{
    // The processor owns the parameters it adds, and the members are plain pointers to them.
    // setStateInformation looks for these same IDs by name, so the two must change together.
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
    // The gate is prepared before setNoteVal, whose slice length depends on the sample rate stored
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

void Zorvi_StutterAudioProcessor::setTempo (double bpm) noexcept
{
    tempo = std::isfinite (bpm) ? (int) bpm : tempo;
    gate.tempo = tempo;
}

void Zorvi_StutterAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (gate.getSampleRate() <= 0.0)
        return; // not prepared: nothing to gate against

    // The host's tempo is truncated for the comparison just as setTempo stores it, so a steady
    // 127.9 bpm, kept as 127, does not count as a change on every block.
    if (auto* head = getPlayHead())
        if (auto pos = head->getPosition())
            if (auto bpm = pos->getBpm(); bpm.hasValue() && (int) *bpm != tempo)
                setTempo (*bpm);

    gate.stutterOn = isOn (*stutterOn);
    const bool freezeNow = isOn (*freezeOn);
    // Compared before gate.freeze is overwritten, so the slice is cleared once, when freeze goes
    // off.
    if (gate.freeze && ! freezeNow)
        gate.clearFreeze();
    gate.freeze = freezeNow;
    const float nv = (float) noteValue->get();
    // setNoteVal discards a capture in progress, so it runs just when the value moves.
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

void Zorvi_StutterAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    // Each child carries a name and a value. Unknown names are passed over, and a parameter
    // without a child keeps its value.
    for (auto* child : xml->getChildIterator())
    {
        const auto name = child->getStringAttribute ("name");
        const auto value = child->getStringAttribute ("value");
        if (name == "STUTTERONOFF" || name == "FREEZEONOFF" || name == "REVERSEONOFF")
        {
            auto* p = name == "STUTTERONOFF" ? stutterOn : name == "FREEZEONOFF" ? freezeOn
                                                                                 : reverseOn;
            // Only the exact text "true" switches a parameter on; anything else, an empty value
            // included, switches it off.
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
} // namespace zorvi
