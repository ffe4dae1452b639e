/*
 * Splits the first two channels into three bands, scales each band and adds them back together.
 * The split is a chain: the first crossover yields the low band and a remainder, and the second
 * divides that remainder into mid and high. prepare allocates the band buffers and sets 0.1 s
 * ramps for frequencies and gains, so process can run on that memory and only has to set new
 * targets for each block.
 */
#include "core/EffectSetDJEQ.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* DJEQPlugin::xmlTypeName = "djeq";

DJEQPlugin::DJEQPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    const float p0 = daw::decibelsToVolumeFaderPosition (0.0f);
    // Chosen so that p0 raised to skew is 0.5, which puts 0 dB at the middle of the control's
    // travel. If p0 were 0.74, skew would be about 2.30. This needs p0 strictly between 0 and 1.
    const float skew = -std::log (2.0f) / std::log (p0);
    juce::NormalisableRange<float> fader (0.0f, 1.0f, 0.0f, skew);
    // The values are note numbers: in MIDI tuning the defaults 59.213097 and 99.07623 come to
    // about 250 Hz and 2500 Hz.
    freq1 = addParam ("freq1", TRANS ("Freq 1"), { minNote, maxNote }, 59.213097f, frequencyText, frequencyParse);
    freq2 = addParam ("freq2", TRANS ("Freq 2"), { minNote, maxNote }, 99.07623f, frequencyText, frequencyParse);
    bass = addParam ("bass", TRANS ("Low"), fader, p0, faderToString, faderFromString);
    mid = addParam ("mid", TRANS ("Mid"), fader, p0, faderToString, faderFromString);
    treble = addParam ("treble", TRANS ("High"), fader, p0, faderToString, faderFromString);
}

void DJEQPlugin::prepare (double rate, int block)
{
    for (auto* x : { &first, &second })
    {
        x->sampleRate = rate;
        x->frequency.reset (0.1, rate);
    }
    for (auto* b : { &lowBuffer, &midBuffer, &highBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() != block)
            b->setSize (2, block);
    for (auto* g : { &lowGain, &midGain, &highGain })
        g->reset (0.1, rate);
}

void DJEQPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    const int n = buffer.getNumSamples();
    const int chans = juce::jmin (2, buffer.getNumChannels());
    if (n > lowBuffer.getNumSamples())
        return;
    // Works on the first two channels; any further ones pass unchanged.
    auto view = channelsOf (buffer, chans);
    first.numChannels = second.numChannels = chans;
    first.frequency.setTarget (noteToHz (freq1->getCurrentValue()));
    second.frequency.setTarget (noteToHz (freq2->getCurrentValue()));
    // These three refer to the prepared band memory, cut to this block's length and channel count,
    // and own no samples themselves.
    juce::AudioBuffer<float> low (lowBuffer.getArrayOfWritePointers(), chans, 0, n);
    juce::AudioBuffer<float> mids (midBuffer.getArrayOfWritePointers(), chans, 0, n);
    juce::AudioBuffer<float> high (highBuffer.getArrayOfWritePointers(), chans, 0, n);
    first.processSmoothed (n, view, low, mids);
    // Must follow the first split, whose upper output it takes as input. mids is both source and
    // lower output here, so the crossover has to read each sample before overwriting it.
    second.processSmoothed (n, mids, mids, high);
    lowGain.setTarget (daw::volumeFaderPositionToGain (bass->getCurrentValue()));
    midGain.setTarget (daw::volumeFaderPositionToGain (mid->getCurrentValue()));
    highGain.setTarget (daw::volumeFaderPositionToGain (treble->getCurrentValue()));
    applySmoothedGainToBuffer (lowGain, low);
    applySmoothedGainToBuffer (midGain, mids);
    applySmoothedGainToBuffer (highGain, high);
    for (int c = 0; c < chans; ++c)
    {
        auto* d = view.getWritePointer (c);
        // The copy replaces the input, which is no longer needed once the bands exist; the other
        // two bands are then added on top.
        juce::FloatVectorOperations::copy (d, low.getReadPointer (c), n);
        juce::FloatVectorOperations::add (d, mids.getReadPointer (c), n);
        juce::FloatVectorOperations::add (d, high.getReadPointer (c), n);
    }
}
} // namespace zorvi::plugins
