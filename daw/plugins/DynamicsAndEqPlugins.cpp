/*
 * Implements a compressor and a four-band equaliser that work in place on the first two channels.
 * Both bind their settings to the state tree through makeParams() and read the parameters at the
 * start of each block. reset() only raises an atomic flag; the next block takes it and clears the
 * running state, so that state is not changed in the middle of a block. The equaliser recalculates
 * a band's coefficients only when its settings differ from those last used, and initialise()
 * invalidates that record.
 */
#include "DynamicsAndEqPlugins.h"

#include "daw/model/Identifiers.h"

#include <cmath>
#include <complex>

namespace daw
{

namespace
{
// One row of a plug-in's parameter table. It refers to the plug-in's own members, which
// makeParams() fills in. The property is the name in the state tree and may differ from the
// parameter's id, as with "outputDb" and "output gain"; both identify stored or automated data, so
// neither is a mere label.
struct ParamSpec
{
    AutomatableParameter::Ptr& param;
    juce::CachedValue<float>& value;
    const char *property, *id, *name;
    juce::NormalisableRange<float> range;
    float defaultValue;
};

void makeParams (Plugin& plugin, std::initializer_list<ParamSpec> specs)
{
    for (auto& s : specs)
    {
        // The value is bound to the tree before the parameter is attached to it, so a stored
        // setting is picked up and the default serves only where the property is absent.
        s.value.referTo (plugin.state, s.property, plugin.getUndoManager(), s.defaultValue);
        s.param = plugin.addParam (s.id, s.name, s.range);
        s.param->setDefaultValue (s.defaultValue);
        s.param->attachToCurrentValue (s.value);
    }
}

// 20 dB gives a factor of 10 and -20 dB gives 0.1.
float dbToGain (float dB) noexcept { return std::pow (10.0f, dB / 20.0f); }
} // namespace

//==============================================================================
CompressorPlugin::CompressorPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    makeParams (*this, { { threshold, thresholdValue, "threshold", "threshold", "Threshold", { 0.01f, 1.0f }, 0.5f },
                         { ratio, ratioValue, "ratio", "ratio", "Ratio", { 0.0f, 0.95f }, 0.5f },
                         { attack, attackValue, "attack", "attack", "Attack", { 0.3f, 200.0f }, 10.0f },
                         { release, releaseValue, "release", "release", "Release", { 10.0f, 300.0f }, 100.0f },
                         { outputDb, outputValue, "outputDb", "output gain", "Output gain", { -10.0f, 24.0f }, 0.0f },
                         { inputDb, inputValue, "inputDb", "input gain", "Sidechain gain", { -24.0f, 24.0f }, 0.0f } });
    // The setting is the share taken away, so 0.5 reads 1 / 0.5 = "2.0:1" and the top value 0.95
    // reads "20.0:1". The floor of 0.05 keeps the division away from zero.
    ratio->valueToStringFunction = [] (float v) { return juce::String (1.0f / juce::jmax (0.05f, 1.0f - v), 1) + ":1"; };
}

CompressorPlugin::~CompressorPlugin()
{
    // Detaching follows the notice to listeners and precedes the end of the cached values, to
    // which a parameter held elsewhere would otherwise stay attached.
    notifyListenersOfDeletion();
    for (auto* p : { threshold.get(), ratio.get(), attack.get(), release.get(), outputDb.get(), inputDb.get() })
        p->detachFromCurrentValue();
}

juce::ValueTree CompressorPlugin::create() { return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName } }); }

void CompressorPlugin::initialise (const PluginInitialisationInfo&)
{
    envelope = 0.0f;
    resetPending.store (false);
}

void CompressorPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;
    // exchange() reads and clears the request in one step, so a reset arriving just afterwards is
    // kept for the next block.
    if (resetPending.exchange (false))
        envelope = 0.0f;

    auto& b = *rc.destBuffer;
    const int n = juce::jmin (rc.bufferNumSamples, b.getNumSamples() - rc.bufferStartSample);
    const int chans = juce::jmin (2, b.getNumChannels());
    if (n <= 0 || chans <= 0)
        return;

    // The lower limit also keeps the divisions by threshold and envelope below away from zero.
    const float thresh = juce::jlimit (0.01f, 1.0f, threshold->getCurrentValue());
    const float slope = juce::jlimit (0.0f, 0.95f, ratio->getCurrentValue());
    const double rate = sampleRate > 0 ? sampleRate : 44100.0;
    // The share of the old envelope kept per sample. An attack of 10 ms at 44100 Hz spans 441
    // samples, giving exp(-1/441), about 0.9977.
    const float attackCoeff = (float) std::exp (-1.0 / (juce::jlimit (0.3f, 200.0f, attack->getCurrentValue()) * 0.001 * rate));
    const float releaseCoeff = (float) std::exp (-1.0 / (juce::jlimit (10.0f, 300.0f, release->getCurrentValue()) * 0.001 * rate));
    const float inputGain = dbToGain (juce::jlimit (-24.0f, 24.0f, inputDb->getCurrentValue()));
    const float outputGain = dbToGain (juce::jlimit (-10.0f, 24.0f, outputDb->getCurrentValue()));

    float lowestGain = 1.0f;
    // With mono audio both pointers name channel 0, so the level needs no special case. The gain
    // loop counts real channels and therefore does not apply the gain twice.
    float* data[2] = { b.getWritePointer (0, rc.bufferStartSample), b.getWritePointer (chans > 1 ? 1 : 0, rc.bufferStartSample) };
    for (int i = 0; i < n; ++i)
    {
        // The louder channel drives one shared gain, which keeps the stereo balance. The input
        // gain raises or lowers only this detected level, not the audio.
        const float level = juce::jmax (std::abs (data[0][i]), std::abs (data[1][i])) * inputGain;
        const float coeff = level > envelope ? attackCoeff : releaseCoeff;
        envelope = level + coeff * (envelope - level);
        float gain = 1.0f;
        // The overshoot is raised to the power 1 - slope. With threshold 0.5, slope 0.5 and
        // envelope 1.0, the gain is 0.5 * sqrt(2) / 1.0 = 0.707: 6 dB over the threshold becomes 3
        // dB.
        if (envelope > thresh)
            gain = thresh * std::pow (envelope / thresh, 1.0f - slope) / envelope;
        lowestGain = juce::jmin (lowestGain, gain);
        for (int ch = 0; ch < chans; ++ch)
            data[ch][i] *= gain * outputGain;
    }
    // Publishes the deepest reduction of the block, without the output gain. The inner limit keeps
    // the logarithm off zero.
    gainReductionDb.store (juce::jmax (-60.0f, 20.0f * std::log10 (juce::jmax (1.0e-6f, lowestGain))), std::memory_order_relaxed);
}

//==============================================================================
EqualiserPlugin::EqualiserPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    const juce::NormalisableRange<float> freqRange (20.0f, 20000.0f), gainRange (-20.0f, 20.0f), qRange (0.1f, 18.0f);
    const char* const names[4][3] = { { "loFreq", "loGain", "loQ" },
                                      { "midFreq1", "midGain1", "midQ1" },
                                      { "midFreq2", "midGain2", "midQ2" },
                                      { "hiFreq", "hiGain", "hiQ" } };
    const float freqs[4] = { 80.0f, 3000.0f, 5000.0f, 17000.0f }, qs[4] = { 0.71f, 1.0f, 1.0f, 0.71f };
    // Each band takes three consecutive cached values in the order frequency, gain, Q, so band 2
    // uses values 6, 7 and 8.
    for (int i = 0; i < 4; ++i)
        makeParams (*this, { { bands[(size_t) i].freq, values[(size_t) i * 3], names[i][0], names[i][0], names[i][0], freqRange, freqs[i] },
                             { bands[(size_t) i].gain, values[(size_t) i * 3 + 1], names[i][1], names[i][1], names[i][1], gainRange, 0.0f },
                             { bands[(size_t) i].q, values[(size_t) i * 3 + 2], names[i][2], names[i][2], names[i][2], qRange, qs[i] } });
    phaseInvert.referTo (state, "phaseInvert", getUndoManager(), false);
    // The audio thread reads this atomic copy and leaves the cached value to the thread that edits
    // the state.
    inverted.store (phaseInvert.get());
}

void EqualiserPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    Plugin::valueTreePropertyChanged (v, id);
    if (v == state && id == juce::Identifier ("phaseInvert"))
    {
        // The cached value listens to the tree by itself and may be told after this object, so it
        // is refreshed before being copied.
        phaseInvert.forceUpdateOfCachedValue();
        inverted.store (phaseInvert.get());
    }
}

EqualiserPlugin::~EqualiserPlugin()
{
    notifyListenersOfDeletion();
    for (auto& b : bands)
        for (auto* p : { b.freq.get(), b.gain.get(), b.q.get() })
            p->detachFromCurrentValue();
}

juce::ValueTree EqualiserPlugin::create() { return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName } }); }

juce::IIRCoefficients EqualiserPlugin::design (int band, double rate) const
{
    auto& b = bands[(size_t) band];
    // Held below Nyquist, whatever the rate.
    const double f = juce::jlimit (20.0, rate * 0.45, (double) b.freq->getCurrentValue());
    const double q = juce::jlimit (0.1, 18.0, (double) b.q->getCurrentValue());
    const float g = dbToGain (juce::jlimit (-20.0f, 20.0f, b.gain->getCurrentValue()));
    if (band == 0)
        return juce::IIRCoefficients::makeLowShelf (rate, f, q, g);
    if (band == 3)
        return juce::IIRCoefficients::makeHighShelf (rate, f, q, g);
    return juce::IIRCoefficients::makePeakFilter (rate, f, q, g);
}

void EqualiserPlugin::initialise (const PluginInitialisationInfo&)
{
    // No frequency setting is negative, so every band is designed afresh on the next block. This
    // is needed after a change of rate, which the comparison of settings would not notice.
    for (auto& d : designedFor)
        d = { -1.0f, 0.0f, 0.0f };
    resetPending.store (true);
}

// Multiplies the magnitudes of the four bands, as they run in series; with all gains at 0 dB the
// result is 1. It designs its own coefficients instead of reading the filters, which the audio
// thread writes.
double EqualiserPlugin::getMagnitudeAt (double frequency) const
{
    const double rate = sampleRate > 0 ? sampleRate : 44100.0;
    double magnitude = 1.0;
    for (int band = 0; band < 4; ++band)
    {
        const auto c = design (band, rate);
        // This is z to the power -1, a delay of one sample at the given frequency. The
        // coefficients are normalised, hence the leading 1.0 in the denominator.
        const std::complex<double> z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
        const auto num = (double) c.coefficients[0] + (double) c.coefficients[1] * z + (double) c.coefficients[2] * z * z;
        const auto den = 1.0 + (double) c.coefficients[3] * z + (double) c.coefficients[4] * z * z;
        magnitude *= std::abs (num / den);
    }
    return magnitude;
}

void EqualiserPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;
    if (resetPending.exchange (false))
        for (auto& f : filters)
            for (int ch = 0; ch < 2; ++ch)
                f.z1[ch] = f.z2[ch] = 0.0;

    const double rate = sampleRate > 0 ? sampleRate : 44100.0;
    for (int band = 0; band < 4; ++band)
    {
        const std::array<float, 3> now { bands[(size_t) band].freq->getCurrentValue(), bands[(size_t) band].gain->getCurrentValue(),
                                         bands[(size_t) band].q->getCurrentValue() };
        if (now == designedFor[(size_t) band])
            continue;
        // Only the coefficients are replaced below. The filter memory stays, so the sound carries
        // on through a change of settings.
        designedFor[(size_t) band] = now;
        const auto c = design (band, rate);
        auto& f = filters[(size_t) band];
        f.b0 = c.coefficients[0];
        f.b1 = c.coefficients[1];
        f.b2 = c.coefficients[2];
        f.a1 = c.coefficients[3];
        f.a2 = c.coefficients[4];
    }

    auto& b = *rc.destBuffer;
    const int n = juce::jmin (rc.bufferNumSamples, b.getNumSamples() - rc.bufferStartSample);
    const int chans = juce::jmin (2, b.getNumChannels());
    for (int ch = 0; ch < chans; ++ch)
    {
        auto* data = b.getWritePointer (ch, rc.bufferStartSample);
        // Each band runs over the whole block and leaves its output in place as the next band's
        // input. Memory is kept per band and channel.
        for (auto& f : filters)
            for (int i = 0; i < n; ++i)
            {
                // Transposed direct form II.
                const double x = data[i];
                const double y = f.b0 * x + f.z1[ch];
                // Order matters: this line needs z2 from the previous sample, so z2 is updated
                // last.
                f.z1[ch] = f.b1 * x - f.a1 * y + f.z2[ch];
                f.z2[ch] = f.b2 * x - f.a2 * y;
                data[i] = (float) y;
            }
        if (inverted.load (std::memory_order_relaxed))
            juce::FloatVectorOperations::negate (data, data, n);
    }
    // The tap comes after the bands and the inversion, so it hears the finished output. The scope
    // stays open during the call, which is what setOutputTap() waits for.
    AudioThreadSlot<TapRef>::ReadScope tap (outputTap);
    if (tap && tap->tap != nullptr)
        tap->tap->capture (b, rc.bufferStartSample, n);
}

void EqualiserPlugin::setOutputTap (OutputTap* t)
{
    // The slot is given a small wrapper holding the pointer; replacing it frees the wrapper, not
    // the tap. A null tap empties the slot.
    outputTap.setAndWait (t != nullptr ? std::make_unique<TapRef> (TapRef { t }) : std::unique_ptr<TapRef>());
}

} // namespace daw
