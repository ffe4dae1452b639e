/*
 * Shapes one side of the signal sample by sample: what passes the threshold is divided down by the
 * ratio or, with rect on, held at the threshold. Programs and hosts write to the parameters, and
 * processBlock reads them back, so the parameters are the state the two share. Input gain comes
 * before the shaping and output gain after it, so raising the input drives more of the signal past
 * the threshold.
 */
#include "core/ChowDistortionProcessor.h"

#include <cmath>

namespace zorvi
{
using namespace processorDetail;

namespace
{
struct ChowProgram
{
    const char* name;
    float threshold, ratio;
    bool flip, rect;
};
// The order is the program index, and the count has to agree with getNumPrograms. In "Rect" the
// -100 dB threshold becomes a gain of 0, so the positive half of the wave is flattened to zero.
constexpr ChowProgram chowPrograms[] = { { "Default", -27.0f, 10.0f, false, false },
                                         { "Clean", 0.0f, 1.0f, false, false },
                                         { "Smash", -100.0f, 50.0f, false, false },
                                         { "Rect", -100.0f, 0.0f, false, true },
                                         { "Flip Rect", -100.0f, 0.0f, true, true } };
} // namespace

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

ChowAudioProcessor::~ChowAudioProcessor()
{
    for (auto* p : getParameters())
        p->removeListener (this);
}

float ChowAudioProcessor::dbToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }

void ChowAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
}

void ChowAudioProcessor::setCurrentProgram (int index)
{
    // An index out of range selects program 0 but leaves the parameters as they are.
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
    // The other programs keep the user's gains.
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

void ChowAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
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
            // With the defaults t is about 0.045 and r is 10, so 0.5 becomes 0.045 + 0.455 / 10,
            // about 0.09. Flip mirrors this for samples below -t.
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
