/*
 * Runs three fixed-shape filter bands one after another over a stereo signal, with a frequency and
 * a gain knob for each band. The knobs are read again for every block and handed to each filter
 * once per channel before any audio is filtered. prepare must have set the rate and channel count
 * first.
 */
#include "core/EffectSetEqualiser3Band.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* Equaliser3BandPlugin::xmlTypeName = "3bandEq";

Equaliser3BandPlugin::Equaliser3BandPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    const float defaults[3] = { hzToNote (100.0f), hzToNote (1500.0f), hzToNote (8000.0f) };
    for (int b = 0; b < 3; ++b)
    {
        const juce::String n (b + 1);
        freqs[(size_t) b] = addParam ("freq" + n, TRANS ("Freq") + " " + n, { minNote, maxNote }, defaults[b], frequencyText, frequencyParse);
        gains[(size_t) b] = addParam ("gain" + n, TRANS ("Gain") + " " + n, { -20.0f, 20.0f }, 0.0f, dbToString, floatFromString);
    }
}

void Equaliser3BandPlugin::prepare (double rate, int)
{
    eq.sampleRate = rate;
    for (auto& f : eq.filters)
    {
        f.sampleRate = rate;
        // Two channels to match process, which sets parameters for channels 0 and 1 even when the
        // buffer is mono.
        f.setNumChannels (2);
        f.setSmoothingDuration (rate, 0.1);
    }
}

void Equaliser3BandPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    static constexpr int shapes[3] = { 1, 2, 5 };
    for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < 3; ++b)
        {
            BandParams p;
            p.shape = shapes[b];
            p.slope = 0;
            p.q = 0.707f;
            p.enabled = true;
            p.frequency = noteToHz (freqs[(size_t) b]->getCurrentValue());
            const float g = gains[(size_t) b]->getCurrentValue();
            // For example, +6 dB becomes a factor of about 2 and -6 dB about 0.5.
            p.gain = g > -100.0f ? std::pow (10.0f, 0.05f * g) : 0.0f;
            eq.filters[(size_t) b].setParams (ch, p);
        }
    for (auto& f : eq.filters)
        f.process (buffer);
}
} // namespace zorvi::plugins
