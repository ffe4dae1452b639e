/*
 * Gives the engine's effect processors a stereo input and a stereo output bus, and accepts a
 * layout only when the main output is mono or stereo and the main input matches it.
 */
#include "core/ProcessorBase.h"

namespace zorvi
{
BuiltInProcessorBase::BuiltInProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

bool BuiltInProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}
} // namespace zorvi
