/*
 * Splits audio into three frequency bands, compresses each by its own settings and sums the
 * audible ones, with a gain before and after. The constructor builds the parameter tree and gives
 * each band pointers into it. updateState copies the parameter values into filters, compressors
 * and gains, in prepareToPlay and again at the start of each processBlock. processChunk then
 * handles at most one prepared block at a time, in the filterBuffers that prepareToPlay sized.
 * State is saved and restored as the parameter tree itself.
 */
#include "core/ThreeBandCompressorProcessor.h"

#include <cmath>

namespace zorvi
{
using namespace processorDetail;

namespace Params
{
const std::map<Names, juce::String>& GetParams()
{
    // Each text is both the parameter's ID and its displayed name. Saved state finds parameters by
    // ID, so after a change to a text, even to its underscore, sessions saved before would lose
    // that value.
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

const juce::StringArray& SimpleMBCompAudioProcessor::ratioChoices()
{
    static const juce::StringArray choices = [] {
        juce::StringArray s;
        // updateCompressorSettings reads the ratio back from this text, so one decimal is enough
        // to keep 1.5 exact. The parameter's value is an index into this list: a ratio inserted in
        // the middle would shift saved choices.
        for (double r : { 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 10.0, 15.0, 20.0, 50.0, 100.0 })
            s.add (juce::String (r, 1));
        return s;
    }();
    return choices;
}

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
    // Index 3 of the choices is 3.0, so each band starts at a ratio of 3 to 1.
    for (auto n : { Ratio_Low_Band, Ratio_Mid_Band, Ratio_High_Band })
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { p.at (n), 1 }, p.at (n),
                                                                  ratioChoices(), 3));
    for (auto n : { Bypassed_Low_Band, Bypassed_Mid_Band, Bypassed_High_Band })
        addBool (n);
    for (auto n : { Mute_Low_Band, Mute_Mid_Band, Mute_High_Band })
        addBool (n);
    for (auto n : { Solo_Low_Band, Solo_Mid_Band, Solo_High_Band })
        addBool (n);
    // The two ranges do not meet (999 and 1000 Hz), which keeps the lower crossover's setting
    // below the upper one's.
    addFloat (Low_Mid_Crossover_Freq, 20.0f, 999.0f, 1.0f, 400.0f);
    addFloat (Mid_High_Crossover_Freq, 1000.0f, 20000.0f, 1.0f, 2000.0f);
    return layout;
}

void CompressorBand::prepare (const juce::dsp::ProcessSpec& spec) { compressor.prepare (spec); }

void CompressorBand::updateCompressorSettings()
{
    compressor.setAttack (attack->get());
    compressor.setRelease (release->get());
    compressor.setThreshold (threshold->get());
    // The parameter holds a position in the list, not a ratio: index 1 stands for 1.5. The clamp
    // keeps the lookup inside the 14 entries.
    const int index = juce::jlimit (0, SimpleMBCompAudioProcessor::ratioChoices().size() - 1,
                                    (int) std::lround (ratio->getIndex()));
    compressor.setRatio (SimpleMBCompAudioProcessor::ratioChoices()[index].getFloatValue());
}

void CompressorBand::process (juce::AudioBuffer<float>& band, int numChannels, int numSamples) noexcept
{
    // A bypassed band still reaches the mix, uncompressed. Its compressor sees no samples
    // meanwhile, so its level detector carries on from where it stopped once bypass ends.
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
    auto floatParam = [&] (Names n) {
        // The type asked for must be the one createParameterLayout added; otherwise the cast gives
        // null, which jassert reports in debug builds alone.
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
    // These are the low band's parameters; adding b reaches the mid and high ones, so first[3] + 2
    // must be Ratio_High_Band. The Names enum therefore has to list low, mid and high of each
    // setting one after the other.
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

    // LP1 and HP1 part the low band from the rest, and LP2 and HP2 part that rest into mid and
    // high.
    LP1.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    HP1.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    AP2.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    LP2.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    HP2.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
}

void SimpleMBCompAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedRate = sampleRate;
    // At least 1, since processBlock steps through the buffer by this amount and takes 0 as not
    // prepared.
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
    // The settings go in before the resets: resetting a gain makes it start at its target, so the
    // first block does not ramp from an earlier value.
    updateState();
    for (auto* f : { &LP1, &HP1, &AP2, &LP2, &HP2 })
        f->reset();
    inputGain.reset();
    outputGain.reset();
}

void SimpleMBCompAudioProcessor::updateState()
{
    for (auto& band : compressors)
        band.updateCompressorSettings();
    // A crossover at or above half the sample rate has no stable filter:
    // at low rates the upper crossover is held below it.
    const float ceiling = (float) (preparedRate * 0.45);
    // At 44.1 kHz the ceiling is 19845 Hz, so an upper crossover of 20000 Hz is held there; at 48
    // kHz it is 21600 Hz and has no effect.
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
    // LP2 and HP2 add up to an all-pass at the upper crossover, which shifts the phase of mid and
    // high. The low band skips those filters, so AP2 gives it the same shift; without it the
    // summed bands would no longer have a flat response.
    AP2.process (juce::dsp::ProcessContextReplacing<float> (lowBand));
    HP1.process (juce::dsp::ProcessContextReplacing<float> (midBand));
    // HP1's output feeds both upper bands, so it is copied before LP2 overwrites it in place.
    highBand.copyFrom (midBand);
    LP2.process (juce::dsp::ProcessContextReplacing<float> (midBand));
    HP2.process (juce::dsp::ProcessContextReplacing<float> (highBand));

    for (int b = 0; b < 3; ++b)
        compressors[(size_t) b].process (filterBuffers[(size_t) b], channels, n);

    // The bands hold their own copies by now, so the caller's block can be emptied to collect the
    // sum.
    block.clear();
    bool anySolo = false;
    for (auto& band : compressors)
        anySolo = anySolo || isOn (*band.solo);
    for (int b = 0; b < 3; ++b)
    {
        const auto& band = compressors[(size_t) b];
        // While any band is soloed, solo alone decides and mute is ignored: a band both soloed and
        // muted is heard. Without a solo the unmuted bands are heard, and with all three muted the
        // output is silent.
        if (anySolo ? isOn (*band.solo) : ! isOn (*band.mute))
            block.add (bandBlock (b));
    }
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void SimpleMBCompAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (preparedBlock <= 0)
        return; // not prepared: the filters have no state yet
    updateState();
    // Channels beyond maxChannels are left untouched, since the filters and buffers are prepared
    // for no more.
    const int channels = juce::jmin (buffer.getNumChannels(), maxChannels);
    // With a prepared size of 512, a buffer of 1200 samples runs as 512, 512 and 176. Filters and
    // detectors keep their state from piece to piece.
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
    // An invalid tree, as from empty data or a negative size, leaves the current parameters as
    // they are.
    if (tree.isValid() && tree.hasType (apvts.state.getType()))
        apvts.replaceState (tree);
}
} // namespace zorvi
