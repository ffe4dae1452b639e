/*
 * Filters stereo audio through eight bands in series, with either one set of settings for both
 * channels or a second set for the right or side channel. Frequency, gain and Q are automatable
 * parameters; switches, shapes, slopes and modes live in the state tree. The message thread copies
 * those into atomics, and process reads only the copies, never the tree. Both the constructor and
 * each later change therefore end in publishing them.
 */
#include "core/EffectSetEqualiser8Band.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* Equaliser8BandPlugin::xmlTypeName = "8bandEq";

namespace
{
struct BandDefault
{
    float hz;
    bool on;
    int shape;
};
constexpr BandDefault bandDefaults[8] = { { 30, true, 1 }, { 200, true, 2 }, { 1000, true, 2 }, { 5000, true, 5 }, { 100, false, 2 }, { 400, false, 2 }, { 2000, false, 0 }, { 10000, false, 0 } };
} // namespace

juce::String Equaliser8BandPlugin::suffix (int k) { return juce::String (k % 8 + 1) + (k < 8 ? "lm" : "rs"); }

// Gives a zero-based index from 0 to 3. Shapes 1, 2 and 5 ignore the slope, so shape 2 with 36
// gives 0 while shape 0 with 36 gives 2; 12 and any unlisted slope fall to 0.
int Equaliser8BandPlugin::slopeIndex (int shape, int slope) noexcept
{
    if (shape == 1 || shape == 2 || shape == 5)
        return 0;
    switch (slope)
    {
        case 24:
            return 1;
        case 36:
            return 2;
        case 48:
            return 3;
        default:
            return 0;
    }
}

Equaliser8BandPlugin::Equaliser8BandPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    auto* um = getUndoManager();
    for (int k = 0; k < 16; ++k)
    {
        const auto s = suffix (k);
        const auto label = juce::String (k % 8 + 1) + (k < 8 ? " L/M" : " R/S");
        const auto& d = bandDefaults[k % 8];
        freqs[(size_t) k] = addParam ("freq" + s, TRANS ("Freq") + " " + label, { minNote, maxNote }, hzToNote (d.hz), frequencyText, frequencyParse);
        gains[(size_t) k] = addParam ("gain" + s, TRANS ("Gain") + " " + label, { -20.0f, 20.0f }, 0.0f, dbToString, floatFromString);
        qs[(size_t) k] = addParam (
            "q" + s, TRANS ("Q") + " " + label, { 0.1f, 10.0f }, 0.5f, [] (float v) { return juce::String (v, 2); }, floatFromString);
        enables[(size_t) k].referTo (state, juce::Identifier ("enable" + s), um, d.on);
        shapes[(size_t) k].referTo (state, juce::Identifier ("shape" + s), um, d.shape);
        slopes[(size_t) k].referTo (state, juce::Identifier ("slope" + s), um, 12);
    }
    editChannel.referTo (state, "editChannel", um, 0);
    mode.referTo (state, "mode", um, 0);
    analyzer.referTo (state, "analyzer", um, 0);
    // Must come after every referTo, and before any audio is processed: the per-band atomics have
    // no starting value in the class.
    publishSettings();
}

Equaliser8BandPlugin::~Equaliser8BandPlugin() = default;

// Each value is stored separately, so a block being processed meanwhile may see some new and some
// old settings. editChannel is left out because process does not use it.
void Equaliser8BandPlugin::publishSettings() noexcept
{
    for (size_t k = 0; k < 16; ++k)
    {
        enableNow[k].store (enables[k].get() ? 1 : 0);
        shapeNow[k].store (shapes[k].get());
        slopeNow[k].store (slopes[k].get());
    }
    modeNow.store (mode.get());
    analyzerNow.store (analyzer.get());
}

void Equaliser8BandPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    InternalPlugin::valueTreePropertyChanged (v, id);
    // Changes in a child tree arrive here too; only properties of the plugin's own element matter.
    if (v != state)
        return;
    for (auto* c : { &editChannel, &mode, &analyzer })
        c->forceUpdateOfCachedValue();
    for (size_t k = 0; k < 16; ++k)
    {
        enables[k].forceUpdateOfCachedValue();
        shapes[k].forceUpdateOfCachedValue();
        slopes[k].forceUpdateOfCachedValue();
    }
    publishSettings();
    // Mode 0 uses the first set alone, so the edit selection returns to it. The assignment can
    // call this function again, but with another property id, so it goes no deeper.
    if (id == juce::Identifier ("mode") && mode.get() == 0)
        editChannel = 0;
}

// The base class restores the parameters; this adds the plain settings. One that is missing from
// the given tree goes back to its default instead of keeping its present value.
void Equaliser8BandPlugin::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    InternalPlugin::restorePluginStateFromValueTree (v);
    auto copyInt = [&] (juce::CachedValue<int>& c) {
        const auto id = c.getPropertyID();
        if (v.hasProperty (id))
            c = (int) v.getProperty (id);
        else
            c.resetToDefault();
    };
    for (size_t k = 0; k < 16; ++k)
    {
        const auto id = enables[k].getPropertyID();
        if (v.hasProperty (id))
            enables[k] = (bool) v.getProperty (id);
        else
            enables[k].resetToDefault();
        copyInt (shapes[k]);
        copyInt (slopes[k]);
    }
    // Taken before mode, so that a change to mode 0 can still set it back to 0 through
    // valueTreePropertyChanged.
    copyInt (editChannel);
    copyInt (mode);
    copyInt (analyzer);
    publishSettings();
}

void Equaliser8BandPlugin::prepare (double rate, int block)
{
    eq.sampleRate = rate;
    for (auto& f : eq.filters)
    {
        f.sampleRate = rate;
        f.setNumChannels (2);
        f.setSmoothingDuration (rate, 0.1);
    }
    analyser.initialise (rate, block);
}

void Equaliser8BandPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    const int m = modeNow.load (std::memory_order_relaxed);
    for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < 8; ++b)
        {
            const size_t k = (size_t) (ch == 1 && m != 0 ? b + 8 : b);
            BandParams p;
            p.shape = shapeNow[k].load (std::memory_order_relaxed);
            p.slope = slopeIndex (p.shape, slopeNow[k].load (std::memory_order_relaxed));
            p.enabled = enableNow[k].load (std::memory_order_relaxed) != 0;
            p.frequency = noteToHz (freqs[k]->getCurrentValue());
            p.q = qs[k]->getCurrentValue();
            const float g = gains[k]->getCurrentValue();
            p.gain = g > -100.0f ? std::pow (10.0f, 0.05f * g) : 0.0f;
            eq.filters[(size_t) b].setParams (ch, p);
        }
    const int n = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() >= 2;
    // Only mode 2 with two channels is converted to mid and side. A mono buffer has no side signal
    // and takes the plain path in every mode.
    if (m == 2 && stereo)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float L = l[i], R = r[i];
            l[i] = (L + R) * 0.5f;
            r[i] = (L - R) * 0.5f;
        }
        // At this point channel 0 holds mid and channel 1 side, so the first set of bands shapes
        // the mid and the second the side.
        for (auto& f : eq.filters)
            f.process (buffer);
        for (int i = 0; i < n; ++i)
        {
            const float M = l[i], S = r[i];
            l[i] = M + S;
            r[i] = M - S;
        }
    }
    else
    {
        for (auto& f : eq.filters)
            f.process (buffer);
    }
    // Analysed only while its switch is on: nothing else asks for the spectra.
    if (analyzerNow.load (std::memory_order_relaxed) != 0)
        analyser.processBlock (buffer.getReadPointer (0), stereo ? buffer.getReadPointer (1) : nullptr, n);
}
} // namespace zorvi::plugins
