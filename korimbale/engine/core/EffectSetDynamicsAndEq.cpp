// The effect set's gate, limiter, equalisers and filters.
#include "core/EffectSetPlugins.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

GatePlugin::GatePlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    auto ms = [] (float v) { return juce::String (v, 1) + " ms"; };
    threshold = addParam (
        "threshold", TRANS ("Threshold"), { -60.0f, 0.0f }, -40.0f, [] (float v) { return juce::String (v) + " dB"; }, floatFromString);
    attack = addParam ("attack", TRANS ("Attack"), { 0.1f, 100.0f }, 1.0f, ms, floatFromString);
    hold = addParam ("hold", TRANS ("Hold"), { 0.0f, 1000.0f }, 2.0f, ms, floatFromString);
    release = addParam ("release", TRANS ("Release"), { 1.0f, 1000.0f }, 100.0f, ms, floatFromString);
    dynamics.setMode (DynamicsProcessor::expander);
}

// Calls reset() only when the rate has changed, so being prepared again at the same rate leaves
// the running dynamics state alone. The comparison uses the same float cast as the assignment;
// otherwise a rate that a float cannot hold exactly would look new every time.
void GatePlugin::prepare (double rate, int)
{
    if (dynamics.sampleRate != (float) rate)
    {
        dynamics.sampleRate = (float) rate;
        dynamics.reset();
    }
    dynamics.metersEnabled = true;
}

// Fills a fresh parameter set from the knobs for each block, so automation moves the gate in
// block-sized steps. The buffer is then processed in place.
void GatePlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    DynamicsProcessor::Parameters p;
    p.thresholdDb = threshold->getCurrentValue();
    p.ratio = 1.0f;
    p.attackMs = attack->getCurrentValue();
    p.holdMs = hold->getCurrentValue();
    p.releaseMs = release->getCurrentValue();
    p.infiniteRatio = true;
    dynamics.setParameters (p);
    dynamics.processBlock (buffer);
    // Measured after processBlock, so the meters show what leaves the gate. The cap of two matches
    // the number of meters: a mono buffer updates just the first.
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        channelMeters[(size_t) c].setLevel (peakDbOf (buffer, c));
}

//==============================================================================
LimiterPlugin::LimiterPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    dynamics.setMode (DynamicsProcessor::compressor);
    gain = addParam (
        "gain", TRANS ("Gain"), { -20.0f, 20.0f }, 0.0f,
        [] (float v) { return juce::Decibels::toString (v, 2, -100.0f, true); },
        [] (const juce::String& s) { return daw::dbStringToDb (s); });
    release = addParam ("release", TRANS ("Release"), { 1.0f, 300.0f }, 300.0f, msToString, floatFromString);
    ceiling = addParam ("ceiling", TRANS ("Ceiling"), { -60.0f, 0.0f }, -0.3f, dbToString, floatFromString);
}

void LimiterPlugin::prepare (double rate, int)
{
    if (dynamics.sampleRate != (float) rate)
    {
        dynamics.sampleRate = (float) rate;
        dynamics.reset();
    }
    dynamics.metersEnabled = true;
    // This smoother takes its time first and the rate second, the reverse of the cutoff and
    // resonance resets in DJFilterPlugin::prepare.
    gainSmoother.reset (0.01, rate);
}

// Drives the signal with the smoothed gain and then holds it at the ceiling, which serves as the
// threshold. Ceiling, release and gain are the user's; attack, hold and delay are fixed here.
void LimiterPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    gainSmoother.setTarget (dbToGain (gain->getCurrentValue()));
    DynamicsProcessor::Parameters p;
    p.thresholdDb = ceiling->getCurrentValue();
    p.ratio = 1.0f;
    p.attackMs = 0.1f;
    p.holdMs = 3.0f;
    p.releaseMs = release->getCurrentValue();
    p.delayMs = 3.0f;
    p.infiniteRatio = true;
    p.peakDetection = true;
    dynamics.setParameters (p);
    // The gain has to come before the dynamics, so that the ceiling acts on the boosted signal. A
    // peak at -5 dB with +10 dB of gain reaches the processor at +5 dB, 5.3 dB over the default
    // ceiling; applied afterwards, the gain could lift the output past the ceiling.
    applySmoothedGainToBuffer (gainSmoother, buffer);
    dynamics.processBlock (buffer);
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        channelMeters[(size_t) c].setLevel (peakDbOf (buffer, c));
}

//==============================================================================
DJEQPlugin::DJEQPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    // Bends the fader range so that 0 dB sits at the middle of the knob. The range maps a position
    // p to p^skew, and p0^(-ln 2 / ln p0) is 0.5 whatever p0 is, as long as it lies strictly
    // between 0 and 1. If p0 were 0.74, the skew would be about 2.30 and 0.74^2.30 about 0.5.
    const float p0 = daw::decibelsToVolumeFaderPosition (0.0f);
    const float skew = -std::log (2.0f) / std::log (p0);
    juce::NormalisableRange<float> fader (0.0f, 1.0f, 0.0f, skew);
    // The crossover points are kept as note numbers, not Hz. With note 69 at 440 Hz, as in the DJ
    // filter's formula, the defaults are about 250 Hz and 2500 Hz.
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
    // The band buffers get their memory here because process must not allocate. All three are kept
    // at the same size, which lets process check the length of lowBuffer alone.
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
    // A block longer than the band buffers would be written past their end, so it is left as it
    // came in. The base class cuts blocks to the prepared length before they get here.
    if (n > lowBuffer.getNumSamples())
        return;
    // Works on the first two channels; any further ones pass unchanged.
    auto view = channelsOf (buffer, chans);
    first.numChannels = second.numChannels = chans;
    first.frequency.setTarget (noteToHz (freq1->getCurrentValue()));
    second.frequency.setTarget (noteToHz (freq2->getCurrentValue()));
    // These three refer to the prepared memory and own none, so building them for each block costs
    // no sample allocation. They also trim the bands to the channels and length of this block.
    juce::AudioBuffer<float> low (lowBuffer.getArrayOfWritePointers(), chans, 0, n);
    juce::AudioBuffer<float> mids (midBuffer.getArrayOfWritePointers(), chans, 0, n);
    juce::AudioBuffer<float> high (highBuffer.getArrayOfWritePointers(), chans, 0, n);
    // Two splits in series give three bands: the first puts the lows in low and the rest in mids,
    // the second divides that rest, leaving the middle in mids and moving the top to high. The
    // second reads and writes mids, so it must follow the first.
    first.processSmoothed (n, view, low, mids);
    second.processSmoothed (n, mids, mids, high);
    lowGain.setTarget (daw::volumeFaderPositionToGain (bass->getCurrentValue()));
    midGain.setTarget (daw::volumeFaderPositionToGain (mid->getCurrentValue()));
    highGain.setTarget (daw::volumeFaderPositionToGain (treble->getCurrentValue()));
    applySmoothedGainToBuffer (lowGain, low);
    applySmoothedGainToBuffer (midGain, mids);
    applySmoothedGainToBuffer (highGain, high);
    // The view still holds the unsplit input at this point, so the lows are copied over it and
    // only the other two bands are added. Adding all three would leave the input in the sum.
    for (int c = 0; c < chans; ++c)
    {
        auto* d = view.getWritePointer (c);
        juce::FloatVectorOperations::copy (d, low.getReadPointer (c), n);
        juce::FloatVectorOperations::add (d, mids.getReadPointer (c), n);
        juce::FloatVectorOperations::add (d, high.getReadPointer (c), n);
    }
}

//==============================================================================
float DJFilterPlugin::lowPassCutoff (float v) noexcept
{
    // Below the dead zone the sweep is linear in notes, hence even in pitch: -1 gives about 80 Hz,
    // -0.5 about 1016 Hz, and the edge at -0.05 about 10 kHz.
    if ((double) v < -0.05)
    {
        const float n = (v + 1.0f) * 83.58942f / 0.95f + 39.48682f;
        return exp2f ((n - 69.0f) / 12.0f) * 440.0f;
    }
    // In the dead zone and on the high-pass side the low-pass is parked at the top instead of
    // being switched off, as process runs both filters for every knob position.
    return 20000.0f;
}

float DJFilterPlugin::highPassCutoff (float v) noexcept
{
    // The mirror of the low-pass sweep, with a lower top: 0.05 gives about 80 Hz, 0.5 about 567 Hz
    // and 1 about 5 kHz. Elsewhere the filter is parked at 8 Hz.
    if ((double) v > 0.05)
    {
        const float n = (v - 0.05f) * 71.58942f / 0.95f + 39.48682f;
        return exp2f ((n - 69.0f) / 12.0f) * 440.0f;
    }
    return 8.0f;
}

// Uses the same limits of -0.05 and 0.05 as the two cut-off functions, so the dashes appear
// exactly where both filters are parked. Change the limits in all three together.
juce::String DJFilterPlugin::sweepToString (float v)
{
    if ((double) v < -0.05)
        return juce::String (lowPassCutoff (v), 1);
    if ((double) v > 0.05)
        return juce::String (highPassCutoff (v), 1);
    return "---";
}

DJFilterPlugin::DJFilterPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    freq = addParam ("freq", TRANS ("Freq"), { -1.0f, 1.0f }, 0.0f, sweepToString, [] (const juce::String&) { return 0.0f; });
    q = addParam (
        "q", TRANS ("Q"), { 0.1f, 4.0f }, 0.707f, [] (float v) { return juce::String (v, 2); }, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    // The interval of 1 leaves only the values 0 and 1, so this parameter acts as a switch. The
    // base class reads it when restoring, to decide whether "mix" is kept.
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void DJFilterPlugin::prepare (double rate, int block)
{
    // Cut-offs above the rate's half are held just below it in the stages.
    for (auto* f : { &lowPass, &highPass })
    {
        // Changes of cut-off and resonance glide over 0.1 s. Setting current and target alike
        // drops a glide left over from earlier playback, so processing starts at the last
        // requested values.
        f->cutoff.reset (rate, 0.1);
        f->resonance.reset (rate, 0.1);
        f->cutoff.setCurrentAndTargetValue (f->cutoff.getTargetValue());
        f->resonance.setCurrentAndTargetValue (f->resonance.getTargetValue());
        f->prepare ({ rate, (juce::uint32) block, 2 });
    }
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    dry.numChannels = 2;
    dry.prepare (rate, block);
    // Depends on the rate: at 44.1 kHz the limit is 19845 Hz, so even the parked 20 kHz low-pass
    // is lowered, while at 48 kHz it is 21600 Hz and no sweep value reaches it.
    nyquistLimit = (float) (0.45 * rate);
}

void DJFilterPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    // The dry buffer has only the prepared length, so a longer block passes unfiltered.
    if (buffer.getNumSamples() > dry.dryBuffer.getNumSamples())
        return;
    const float res = juce::jmax (0.1f, q->getCurrentValue());
    const float v = freq->getCurrentValue();
    lowPass.setTargets (juce::jmin (lowPassCutoff (v), nyquistLimit), res);
    highPass.setTargets (juce::jmin (highPassCutoff (v), nyquistLimit), res);
    auto view = channelsOf (buffer, juce::jmin (2, buffer.getNumChannels()));
    // Has to be declared before the filters run and live to the end of the function, so that its
    // scope spans both of them: they overwrite the view in place.
    ScopedWetDryMix mixer (dry, mix->getCurrentValue(), view);
    lowPass.process (view);
    highPass.process (view);
}

//==============================================================================
Equaliser3BandPlugin::Equaliser3BandPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    const float defaults[3] = { hzToNote (100.0f), hzToNote (1500.0f), hzToNote (8000.0f) };
    for (int b = 0; b < 3; ++b)
    {
        const juce::String n (b + 1);
        // The ids become "freq1" to "freq3" and "gain1" to "gain3". They name the saved
        // properties, so changing them would cut existing sessions off from their settings.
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
        f.setNumChannels (2);
        f.setSmoothingDuration (rate, 0.1);
    }
}

void Equaliser3BandPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    // One shape for each band, in the order of freqs and gains: low shelf, bell, high shelf.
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
            // Turns dB into a linear factor: +20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1.
            // The knob's range ends at -20, so the zero is not reached from within it.
            p.gain = g > -100.0f ? std::pow (10.0f, 0.05f * g) : 0.0f;
            eq.filters[(size_t) b].setParams (ch, p);
        }
    for (auto& f : eq.filters)
        f.process (buffer);
}

//==============================================================================
namespace
{
struct BandDefault
{
    float hz;
    bool on;
    int shape;
};
// Read with k % 8, so both channel sets start out alike, with the first four bands on and the last
// four off.
constexpr BandDefault bandDefaults[8] = { { 30, true, 1 }, { 200, true, 2 }, { 1000, true, 2 }, { 5000, true, 5 }, { 100, false, 2 }, { 400, false, 2 }, { 2000, false, 0 }, { 10000, false, 0 } };
} // namespace

juce::String Equaliser8BandPlugin::suffix (int k) { return juce::String (k % 8 + 1) + (k < 8 ? "lm" : "rs"); }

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
        // These settings are cached properties of the state tree rather than parameters, so edits
        // go through the undo manager but are not automatable.
        enables[(size_t) k].referTo (state, juce::Identifier ("enable" + s), um, d.on);
        shapes[(size_t) k].referTo (state, juce::Identifier ("shape" + s), um, d.shape);
        slopes[(size_t) k].referTo (state, juce::Identifier ("slope" + s), um, 12);
    }
    editChannel.referTo (state, "editChannel", um, 0);
    mode.referTo (state, "mode", um, 0);
    analyzer.referTo (state, "analyzer", um, 0);
    publishSettings();
}

Equaliser8BandPlugin::~Equaliser8BandPlugin() = default;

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
    if (v != state)
        return;
    // The cached values listen to the same tree and may not have been told of the change yet.
    // Refreshing them first keeps publishSettings from passing on old values.
    for (auto* c : { &editChannel, &mode, &analyzer })
        c->forceUpdateOfCachedValue();
    for (size_t k = 0; k < 16; ++k)
    {
        enables[k].forceUpdateOfCachedValue();
        shapes[k].forceUpdateOfCachedValue();
        slopes[k].forceUpdateOfCachedValue();
    }
    publishSettings();
    if (id == juce::Identifier ("mode") && mode.get() == 0)
        editChannel = 0;
}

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
            // Channel 1 takes the second set of bands unless the mode is 0: its band index 3 reads
            // slot 3 in mode 0 and slot 11 otherwise.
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
    if (m == 2 && stereo)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float L = l[i], R = r[i];
            // Halving here lets the way back be a plain sum and difference: 0.8 and 0.2 become 0.5
            // and 0.3, which give 0.8 and 0.2 again.
            l[i] = (L + R) * 0.5f;
            r[i] = (L - R) * 0.5f;
        }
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
