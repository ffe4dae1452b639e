#include "DravoProcessor.h"
#include "ParameterLayout.h"

DravoProcessor::DravoProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "DRAVO_PARAMS", createDravoParameterLayout())
{
}

void DravoProcessor::prepareToPlay (double, int) {}

void DravoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* DravoProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool DravoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravoProcessor();
}
