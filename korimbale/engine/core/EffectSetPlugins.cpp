#include "core/EffectSetPlugins.h"

#include "daw/model/Edit.h"
#include "daw/model/TempoSequence.h"
#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
const char* GatePlugin::xmlTypeName = "gate";
const char* LimiterPlugin::xmlTypeName = "limiter";
const char* DJEQPlugin::xmlTypeName = "djeq";
const char* DJFilterPlugin::xmlTypeName = "djfilter";
const char* Equaliser3BandPlugin::xmlTypeName = "3bandEq";
const char* Equaliser8BandPlugin::xmlTypeName = "8bandEq";
const char* ChorusEffectPlugin::xmlTypeName = "chorusEffect";
const char* PhaserEffectPlugin::xmlTypeName = "phaser2";
const char* StereoDelayPlugin::xmlTypeName = "stereoDelay";

namespace
{
constexpr float halfPi = 1.5707963267948966f;
constexpr float minNote = 15.48682f, maxNote = 135.07623f;

juce::String frequencyText (float note) { return juce::String (noteToHz (note), 1) + " Hz"; }
float frequencyParse (const juce::String& s) { return hzToNote (s.getFloatValue()); }

/** The block's channels from its start, without a copy. */
juce::AudioBuffer<float> channelsOf (juce::AudioBuffer<float>& b, int channels) noexcept
{
    return juce::AudioBuffer<float> (b.getArrayOfWritePointers(), channels, 0, b.getNumSamples());
}

float peakDbOf (const juce::AudioBuffer<float>& b, int channel) noexcept
{
    if (b.hasBeenCleared())
        return -100.0f;
    return gainToDb (b.getMagnitude (channel, 0, b.getNumSamples()));
}

const TempoSyncInfo& syncEntry (float v) noexcept
{
    static const TempoSyncInfo none;
    const auto& t = TempoSyncInfo::getTempoSyncPosibilities();
    const int i = juce::roundToInt (v);
    return juce::isPositiveAndBelow (i, t.size()) ? t.getReference (i) : none;
}

LFO::Parameters lfoSettings (float syncOn, float note, float rateHz)
{
    LFO::Parameters p;
    p.shape = LFO::triangle;
    if (syncOn > 0.5f)
    {
        p.syncInfo = syncEntry (note);
        p.mode = LFO::tempoSynced;
    }
    else
    {
        p.rateHz = rateHz;
        p.mode = LFO::hostLocked;
    }
    return p;
}
} // namespace

//==============================================================================
/** Rebuilds the audio thread's copy of the tempo map when the Edit's tempo
    sequence changed, once the sequence has taken the change in. */
struct InternalPlugin::TempoWatch : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
    TempoWatch (InternalPlugin& p, juce::ValueTree t) : owner (p),
                                                        tree (std::move (t))
    {
        tree.addListener (this);
    }
    ~TempoWatch() override
    {
        tree.removeListener (this);
        cancelPendingUpdate();
    }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { triggerAsyncUpdate(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { owner.rebuildTempoMap(); }

    InternalPlugin& owner;
    juce::ValueTree tree;
};

InternalPlugin::InternalPlugin (const daw::PluginCreationInfo& info, bool tempo) : daw::Plugin (info),
                                                                                   followsTempo (tempo)
{
    if (followsTempo)
    {
        tempoWatch = std::make_unique<TempoWatch> (*this, edit.getTempoSequence().state);
        rebuildTempoMap();
    }
}

InternalPlugin::~InternalPlugin()
{
    notifyListenersOfDeletion();
    tempoWatch.reset();
    for (auto* p : automatableParams)
        p->detachFromCurrentValue();
}

daw::AutomatableParameter* InternalPlugin::addParam (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                                     float defaultValue, std::function<juce::String (float)> toText,
                                                     std::function<float (const juce::String&)> fromText)
{
    auto value = std::make_unique<juce::CachedValue<float>> (state, juce::Identifier (id), getUndoManager(), defaultValue);
    auto* p = daw::Plugin::addParam (id, name, range);
    p->setDefaultValue (defaultValue);
    p->attachToCurrentValue (*value);
    if (toText)
        p->valueToStringFunction = std::move (toText);
    if (fromText)
        p->stringToValueFunction = std::move (fromText);
    values.push_back (std::move (value));
    return p;
}

void InternalPlugin::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    bool locked = false;
    if (auto* lock = getAutomatableParameterByID ("mixLock"))
        locked = lock->getCurrentValue() > 0.5f;
    for (int i = 0; i < automatableParams.size() && i < (int) values.size(); ++i)
    {
        auto* p = automatableParams[i].get();
        if (p == nullptr || p->paramID == "mixLock" || (locked && p->paramID == "mix"))
            continue;
        auto& value = *values[(size_t) i];
        const juce::Identifier id (p->paramID);
        if (v.hasProperty (id))
        {
            const float stored = (float) v.getProperty (id);
            if (stored != value.get() || ! state.hasProperty (id))
                value = stored;
        }
        else
        {
            value.resetToDefault();
        }
        p->updateFromAttachedValue();
    }
}

void InternalPlugin::initialise (const daw::PluginInitialisationInfo& info)
{
    if (followsTempo)
        rebuildTempoMap();
    preparedBlockSize = juce::jmax (1, info.blockSizeSamples);
    prepare (info.sampleRate, preparedBlockSize);
}

void InternalPlugin::applyToBuffer (const daw::PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || preparedBlockSize <= 0)
        return;
    auto& dest = *rc.destBuffer;
    const int n = juce::jmin (rc.bufferNumSamples, dest.getNumSamples() - rc.bufferStartSample);
    if (n <= 0 || dest.getNumChannels() <= 0)
        return;
    const double start = rc.editTime.getStart().inSeconds();
    for (int done = 0; done < n; done += preparedBlockSize)
    {
        const int len = juce::jmin (preparedBlockSize, n - done);
        juce::AudioBuffer<float> view (dest.getArrayOfWritePointers(), dest.getNumChannels(), rc.bufferStartSample + done, len);
        process (view, start + (double) done / sampleRate, rc.isPlaying);
    }
}

void InternalPlugin::rebuildTempoMap()
{
    const auto& seq = edit.getTempoSequence();
    std::vector<double> changes { 0.0 };
    for (const auto& t : seq.getTempos())
        changes.push_back (t->getStartTime().inSeconds());
    for (const auto& s : seq.getTimeSigs())
        changes.push_back (s->getStartTime().inSeconds());
    std::sort (changes.begin(), changes.end());
    changes.erase (std::unique (changes.begin(), changes.end()), changes.end());

    auto map = std::make_unique<std::vector<TempoSection>>();
    for (double t : changes)
    {
        if (t < 0.0)
            continue;
        const auto time = daw::TimePosition::fromSeconds (t);
        const auto& sig = seq.getTimeSigAt (time);
        TempoSection s { t, seq.getBpmAt (time), juce::jmax (1, sig.getNumerator()), juce::jmax (1, sig.getDenominator()),
                         seq.toBeats (time).inBeats(), 0.0, sig.getStartBeat().inBeats(), 0.0 };
        if (! map->empty())
        {
            const auto& prev = map->back();
            s.startPpq = prev.startPpq + (t - prev.startSeconds) * prev.bpm / 60.0 * 4.0 / prev.denominator;
            s.barOriginPpq = s.barOriginBeat == prev.barOriginBeat ? prev.barOriginPpq : s.startPpq;
        }
        else
        {
            s.barOriginPpq = s.startPpq - (s.startBeat - s.barOriginBeat) * 4.0 / s.denominator;
        }
        map->push_back (s);
    }
    tempoMap.set (std::move (map));
}

std::optional<HostPosition> InternalPlugin::getPosition (double t, bool playing) noexcept
{
    if (! followsTempo)
        return std::nullopt;
    HostPosition pos;
    pos.timeInSeconds = t;
    pos.isPlaying = playing;
    daw::AudioThreadSlot<std::vector<TempoSection>>::ReadScope map (tempoMap);
    if (! map || map->empty())
    {
        pos.ppqPosition = t * 2.0;
        pos.ppqPositionOfLastBarStart = std::floor (pos.ppqPosition / 4.0) * 4.0;
        return pos;
    }
    const auto& sections = *map.get();
    size_t i = juce::jmin (tempoIndex, sections.size() - 1);
    while (i > 0 && sections[i].startSeconds > t)
        --i;
    while (i + 1 < sections.size() && sections[i + 1].startSeconds <= t)
        ++i;
    tempoIndex = i;
    const auto& s = sections[i];
    const double beats = s.startBeat + (t - s.startSeconds) * s.bpm / 60.0;
    const double ppq = s.startPpq + (t - s.startSeconds) * s.bpm / 60.0 * 4.0 / s.denominator;
    const double bars = std::floor ((beats - s.barOriginBeat) / s.numerator);
    const double barPpq = s.barOriginPpq + bars * s.numerator * 4.0 / s.denominator;
    pos.bpm = s.bpm;
    pos.numerator = s.numerator;
    pos.denominator = s.denominator;
    pos.ppqPositionOfLastBarStart = barPpq;
    pos.ppqPosition = juce::jmax (barPpq, ppq);
    return pos;
}

//==============================================================================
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

void GatePlugin::prepare (double rate, int)
{
    if (dynamics.sampleRate != (float) rate)
    {
        dynamics.sampleRate = (float) rate;
        dynamics.reset();
    }
    dynamics.metersEnabled = true;
}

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
    gainSmoother.reset (0.01, rate);
}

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
    applySmoothedGainToBuffer (gainSmoother, buffer);
    dynamics.processBlock (buffer);
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        channelMeters[(size_t) c].setLevel (peakDbOf (buffer, c));
}

//==============================================================================
DJEQPlugin::DJEQPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    const float p0 = daw::decibelsToVolumeFaderPosition (0.0f);
    const float skew = -std::log (2.0f) / std::log (p0);
    juce::NormalisableRange<float> fader (0.0f, 1.0f, 0.0f, skew);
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
    juce::AudioBuffer<float> low (lowBuffer.getArrayOfWritePointers(), chans, 0, n);
    juce::AudioBuffer<float> mids (midBuffer.getArrayOfWritePointers(), chans, 0, n);
    juce::AudioBuffer<float> high (highBuffer.getArrayOfWritePointers(), chans, 0, n);
    first.processSmoothed (n, view, low, mids);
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
        juce::FloatVectorOperations::copy (d, low.getReadPointer (c), n);
        juce::FloatVectorOperations::add (d, mids.getReadPointer (c), n);
        juce::FloatVectorOperations::add (d, high.getReadPointer (c), n);
    }
}

//==============================================================================
float DJFilterPlugin::lowPassCutoff (float v) noexcept
{
    if ((double) v < -0.05)
    {
        const float n = (v + 1.0f) * 83.58942f / 0.95f + 39.48682f;
        return exp2f ((n - 69.0f) / 12.0f) * 440.0f;
    }
    return 20000.0f;
}

float DJFilterPlugin::highPassCutoff (float v) noexcept
{
    if ((double) v > 0.05)
    {
        const float n = (v - 0.05f) * 71.58942f / 0.95f + 39.48682f;
        return exp2f ((n - 69.0f) / 12.0f) * 440.0f;
    }
    return 8.0f;
}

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
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void DJFilterPlugin::prepare (double rate, int block)
{
    // Cut-offs above the rate's half are held just below it in the stages.
    for (auto* f : { &lowPass, &highPass })
    {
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
    nyquistLimit = (float) (0.45 * rate);
}

void DJFilterPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    if (buffer.getNumSamples() > dry.dryBuffer.getNumSamples())
        return;
    const float res = juce::jmax (0.1f, q->getCurrentValue());
    const float v = freq->getCurrentValue();
    lowPass.setTargets (juce::jmin (lowPassCutoff (v), nyquistLimit), res);
    highPass.setTargets (juce::jmin (highPassCutoff (v), nyquistLimit), res);
    auto view = channelsOf (buffer, juce::jmin (2, buffer.getNumChannels()));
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

//==============================================================================
float ChorusEffectPlugin::delaySeconds (float u, float delayMs, float depthMs) noexcept
{
    // u is already in 0..1: the sweep covers the whole depth above the delay.
    return u * (depthMs / 1000.0f) + delayMs / 1000.0f;
}

ChorusEffectPlugin::ChorusEffectPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    mode = addParam ("mode", TRANS ("Mode"), { 0.0f, 2.0f, 1.0f }, 1.0f, chorusModeToString, chorusModeFromString);
    delay = addParam ("delay", TRANS ("Delay"), { 0.0f, 30.0f, 0.1f }, 10.0f, msToString, floatFromString);
    depth = addParam ("depth", TRANS ("Depth"), { 0.0f, 20.0f, 0.1f }, 20.0f, msToString, floatFromString);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    rateSyncOn = addParam ("rateSyncOn", TRANS ("Note"), { 0.0f, lastNote, 1.0f }, 25.0f, noteToString, noteFromString);
    rateSyncOff = addParam ("rateSyncOff", TRANS ("Rate"), { 0.02f, 5.0f, 0.01f }, 0.4f, hzToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void ChorusEffectPlugin::prepare (double rate, int block)
{
    lfo.setSampleRate ((float) rate);
    left.prepare ((float) rate, 0.0501f);
    right.prepare ((float) rate, 0.0501f);
    lfoBuffer.assign ((size_t) block, 0.0f);
    for (auto* s : { &delaySmoother, &depthSmoother, &wetSmoother, &drySmoother })
        s->reset (0.01, rate);
}

void ChorusEffectPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    if (n > (int) lfoBuffer.size())
        return;
    const float A = std::pow (10.0f, -0.015f), B = std::pow (10.0f, 0.015f);
    delaySmoother.setTarget (delay->getCurrentValue());
    depthSmoother.setTarget (depth->getCurrentValue());
    const float m = mix->getCurrentValue();
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    lfo.setParameters (lfoSettings (sync->getCurrentValue(), rateSyncOn->getCurrentValue(), rateSyncOff->getCurrentValue()));
    lfo.processBlockSmoothed (getPosition (seconds, playing), lfoBuffer.data(), n);
    for (int i = 0; i < n; ++i)
        lfoBuffer[(size_t) i] = (lfoBuffer[(size_t) i] + 1.0f) * 0.5f;

    const float rate = left.sampleRate;
    if (buffer.getNumChannels() >= 2)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float wet = wetSmoother.next(), dryGain = drySmoother.next();
            const float t = delaySeconds (lfoBuffer[(size_t) i], delaySmoother.next(), depthSmoother.next());
            const float d = juce::jmax (rate * t, 1.0f);
            const float L = l[i], R = r[i];
            const float dL = left.read (d), dR = right.read (d);
            left.write (L);
            right.write (R);
            float wL = 0, wR = 0;
            switch ((int) mode->getCurrentValue())
            {
                case 0:
                    wL = dL;
                    wR = dR;
                    break;
                case 1:
                    wL = 0.75f * (L + R) * 0.5f + A * 0.25f * (dL + dR) * 0.5f;
                    wR = 0.25f * (L + R) * 0.5f + B * 0.75f * (dL + dR) * 0.5f;
                    break;
                case 2:
                    wL = A * (L + R) * 0.5f;
                    wR = B * (dL + dR) * 0.5f;
                    break;
                default:
                    break;
            }
            l[i] = dryGain * L + wet * wL;
            r[i] = dryGain * R + wet * wR;
        }
    }
    else
    {
        auto* x = buffer.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            const float t = delaySeconds (lfoBuffer[(size_t) i], delaySmoother.next(), depthSmoother.next());
            const float d = left.read (juce::jmax (rate * t, 1.0f));
            left.write (x[i]);
            const float wet = wetSmoother.next(), dryGain = drySmoother.next();
            x[i] = dryGain * x[i] + wet * d;
        }
    }
}

//==============================================================================
PhaserEffectPlugin::PhaserEffectPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    stages = addParam ("stages", TRANS ("Stages"), { 4.0f, 12.0f, 1.0f }, 6.0f);
    floor = addParam ("floor", TRANS ("Floor"), { 20.0f, 20000.0f, 0.5f, 0.5f }, 20.0f, hzToString, floatFromString);
    ceiling = addParam ("ceiling", TRANS ("Ceiling"), { 20.0f, 20000.0f, 0.5f, 0.5f }, 20000.0f, hzToString, floatFromString);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    rateSyncOn = addParam ("rateSyncOn", TRANS ("Note"), { 0.0f, lastNote, 1.0f }, 25.0f, noteToString, noteFromString);
    rateSyncOff = addParam ("rateSyncOff", TRANS ("Rate"), { 0.02f, 5.0f, 0.01f }, 0.4f, hzToString, floatFromString);
    feedback = addParam ("feedback", TRANS ("Feedback"), { 0.0f, 100.0f, 0.5f }, 50.0f, percentToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void PhaserEffectPlugin::prepare (double rate, int block)
{
    feedbackMemory = {};
    lfo.setSampleRate ((float) rate);
    for (auto* s : { &ceilingSmoother, &floorSmoother, &wetSmoother, &drySmoother, &feedbackSmoother })
        s->reset (0.01, rate);
    chains = {};
    lfoBuffer.assign ((size_t) block, 0.0f);
}

void PhaserEffectPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    if (n > (int) lfoBuffer.size())
        return;
    ceilingSmoother.setTarget (ceiling->getCurrentValue());
    floorSmoother.setTarget (floor->getCurrentValue());
    const float m = mix->getCurrentValue();
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    feedbackSmoother.setTarget (feedback->getCurrentValue() / 100.0f);
    const int k = juce::jlimit (1, 12, juce::roundToInt (stages->getCurrentValue()));
    lfo.setParameters (lfoSettings (sync->getCurrentValue(), rateSyncOn->getCurrentValue(), rateSyncOff->getCurrentValue()));
    lfo.processBlockSmoothed (getPosition (seconds, playing), lfoBuffer.data(), n);
    juce::FloatVectorOperations::add (lfoBuffer.data(), 1.0f, n);
    juce::FloatVectorOperations::multiply (lfoBuffer.data(), 0.5f, n);

    const float rate = (float) sampleRate;
    // The all-pass is stable only below the rate's half: a 20 kHz ceiling at
    // 22.05 or 32 kHz is held there.
    const float fMax = 0.45f * rate;
    const int chans = juce::jmin (2, buffer.getNumChannels());
    for (int i = 0; i < n; ++i)
    {
        const float dryGain = drySmoother.next(), wet = wetSmoother.next(), fb = feedbackSmoother.next();
        const float lo0 = floorSmoother.next(), hi = ceilingSmoother.next();
        const float lo = hi < lo0 ? hi : lo0;
        float f = lo > 0.0f ? lo * std::pow (hi / lo, lfoBuffer[(size_t) i]) : hi;
        f = juce::jlimit (1.0f, fMax, f);
        const float T = std::tan (f * 3.1415927f / rate);
        const float c = (T - 1.0f) / (T + 1.0f);
        for (int ch = 0; ch < chans; ++ch)
        {
            float* d = buffer.getWritePointer (ch);
            const float x = d[i];
            float s = x + fb * feedbackMemory[(size_t) ch];
            for (int st = 0; st < k; ++st)
            {
                auto& z = chains[(size_t) ch][(size_t) st];
                const float y = c * s + z.x1 - c * z.y1;
                z.x2 = z.x1;
                z.x1 = s;
                z.y2 = z.y1;
                z.y1 = y;
                s = y;
            }
            feedbackMemory[(size_t) ch] = s;
            d[i] = dryGain * x + wet * s;
        }
    }
}

//==============================================================================
float StereoDelayPlugin::SCurveSmoother::valueAt (int c) const noexcept
{
    if (c >= steps)
        return target;
    const float s = 0.5f * std::sin (((float) c / (float) steps) * 3.1415927f - 1.5707964f) + 0.5f;
    return target * s + (1.0f - s) * start;
}

float StereoDelayPlugin::SCurveSmoother::next() noexcept
{
    if (counter < steps)
    {
        ++counter;
        return valueAt (counter);
    }
    return target;
}

void StereoDelayPlugin::SCurveSmoother::setTarget (float t) noexcept
{
    if (t == target)
        return;
    start = current();
    target = t;
    counter = 0;
}

StereoDelayPlugin::StereoDelayPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    const juce::NormalisableRange<float> hz (20.0f, 20000.0f, 0.5f, 0.5f), pc (0.0f, 99.0f, 0.5f), note (0.0f, lastNote, 1.0f),
        ms (0.0f, 5000.0f, 1.0f), pan (-1.0f, 1.0f, 0.02f), trim (-12.0f, 6.0f);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    lowcut = addParam ("lowcut", TRANS ("Low Cut"), hz, 300.0f, hzToString, floatFromString);
    highcut = addParam ("highcut", TRANS ("High Cut"), hz, 5000.0f, hzToString, floatFromString);
    feedbackL = addParam ("feedbackL", TRANS ("L Feedback"), pc, 8.0f, percentToString, floatFromString);
    crossL = addParam ("crossL", TRANS ("L Cross FB"), pc, 8.0f, percentToString, floatFromString);
    delaySyncOnL = addParam ("delaySyncOnL", TRANS ("L Sync Delay"), note, 25.0f, noteToString, noteFromString);
    delaySyncOffL = addParam ("delaySyncOffL", TRANS ("L Delay"), ms, 210.0f, msToString, floatFromString);
    panL = addParam ("panL", TRANS ("L Pan"), pan, -1.0f);
    volL = addParam ("volL", TRANS ("L Trim"), trim, 0.0f, dbToString, floatFromString);
    feedbackR = addParam ("feedbackR", TRANS ("R Feedback"), pc, 8.0f, percentToString, floatFromString);
    crossR = addParam ("crossR", TRANS ("R Cross FB"), pc, 8.0f, percentToString, floatFromString);
    delaySyncOnR = addParam ("delaySyncOnR", TRANS ("R Sync Delay"), note, 25.0f, noteToString, noteFromString);
    delaySyncOffR = addParam ("delaySyncOffR", TRANS ("R Delay"), ms, 260.0f, msToString, floatFromString);
    panR = addParam ("panR", TRANS ("R Pan"), pan, 1.0f);
    volR = addParam ("volR", TRANS ("R Trim"), trim, 0.0f, dbToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void StereoDelayPlugin::prepare (double rate, int block)
{
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != block)
        scratch.setSize (2, block);
    for (auto* s : { &feedSmoother, &feedbackLSmoother, &crossLSmoother, &feedbackRSmoother, &crossRSmoother, &panLSmoother, &panRSmoother,
                     &trimLSmoother, &trimRSmoother, &drySmoother, &wetSmoother })
        s->reset (0.01, rate);
    for (auto* d : { &delayTimeL, &delayTimeR })
    {
        d->steps = (int) std::floor (0.2 * rate);
        d->start = d->target;
        d->counter = d->steps;
    }
    lineL.prepare ((float) rate, 5.1f);
    lineR.prepare ((float) rate, 5.1f);
}

float StereoDelayPlugin::delayTimeFor (bool synced, float noteIndex, float ms, const std::optional<HostPosition>& pos) const noexcept
{
    if (! synced)
        return juce::jlimit (0.0f, 5.0f, ms / 1000.0f);
    const auto& e = syncEntry (noteIndex);
    if (e.bars == 0 && e.wholeNotes == 0)
        return 0.0f;
    const int num = pos ? pos->numerator : 4, den = pos ? pos->denominator : 4;
    const double bpm = pos ? pos->bpm : 120.0;
    return (float) juce::jlimit (0.0, 5000.0, e.lengthInSeconds (num, den, bpm) * 1000.0) / 1000.0f;
}

void StereoDelayPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    // A mono block passes unchanged.
    if (buffer.getNumChannels() < 2 || n > scratch.getNumSamples())
        return;
    feedSmoother.setTarget (1.0f);
    feedbackLSmoother.setTarget (feedbackL->getCurrentValue() / 100.0f);
    crossLSmoother.setTarget (crossL->getCurrentValue() / 100.0f);
    feedbackRSmoother.setTarget (feedbackR->getCurrentValue() / 100.0f);
    crossRSmoother.setTarget (crossR->getCurrentValue() / 100.0f);
    panLSmoother.setTarget (panL->getCurrentValue());
    panRSmoother.setTarget (panR->getCurrentValue());
    trimLSmoother.setTarget (volL->getCurrentValue());
    trimRSmoother.setTarget (volR->getCurrentValue());
    const float m = mix->getCurrentValue();
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    const auto pos = getPosition (seconds, playing);
    const bool synced = sync->getCurrentValue() > 0.5f;
    delayTimeL.setTarget (delayTimeFor (synced, delaySyncOnL->getCurrentValue(), delaySyncOffL->getCurrentValue(), pos));
    delayTimeR.setTarget (delayTimeFor (synced, delaySyncOnR->getCurrentValue(), delaySyncOffR->getCurrentValue(), pos));

    const double S = sampleRate;
    auto filters = [S] (float f, bool lowPass) {
        const double w = 2.0 * juce::MathConstants<double>::pi * juce::jlimit (10.0, 0.49 * S, (double) f) / S;
        const double c = std::cos (w), alpha = std::sin (w) / 1.414;
        const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        if (lowPass)
            return juce::IIRCoefficients ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, a0, a1, a2);
        return juce::IIRCoefficients ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, a0, a1, a2);
    };
    const auto lp = filters (highcut->getCurrentValue(), true), hp = filters (lowcut->getCurrentValue(), false);
    highCutL.setCoefficients (lp);
    lowCutL.setCoefficients (hp);
    highCutR.setCoefficients (lp);
    lowCutR.setCoefficients (hp);

    float* L = buffer.getWritePointer (0);
    float* R = buffer.getWritePointer (1);
    juce::AudioBuffer<float> in (scratch.getArrayOfWritePointers(), 2, 0, n);
    in.copyFrom (0, 0, L, n);
    in.copyFrom (1, 0, R, n);
    applySmoothedGainToBuffer (feedSmoother, in);
    float* s0 = in.getWritePointer (0);
    float* s1 = in.getWritePointer (1);
    const float rate = lineL.sampleRate;
    auto leftGain = [] (float p) { return p < 0.0f ? 1.0f : 1.0f - p; };
    auto rightGain = [] (float p) { return p < 0.0f ? 1.0f + p : 1.0f; };
    for (int i = 0; i < n; ++i)
    {
        const float fbL = feedbackLSmoother.next(), xL = crossLSmoother.next(), fbR = feedbackRSmoother.next(), xR = crossRSmoother.next();
        const float tL = delayTimeL.next(), tR = delayTimeR.next();
        const float pL = panLSmoother.next(), pR = panRSmoother.next();
        const float gL = dbToGain (trimLSmoother.next()), gR = dbToGain (trimRSmoother.next());
        const float oL = lineL.read (juce::jmax (tL * rate, 1.0f)), oR = lineR.read (juce::jmax (tR * rate, 1.0f));
        float fL = fbL * oL + xL * oR, fR = fbR * oR + xR * oL;
        highCutL.processSamplesSmoothed (&fL, 1);
        lowCutL.processSamplesSmoothed (&fL, 1);
        highCutR.processSamplesSmoothed (&fR, 1);
        lowCutR.processSamplesSmoothed (&fR, 1);
        lineL.write (s0[i] + fL);
        lineR.write (s1[i] + fR);
        const float eL = gL * oL, eR = gR * oR;
        s0[i] = eL * leftGain (pL) + eR * leftGain (pR);
        s1[i] = eL * rightGain (pL) + eR * rightGain (pR);
    }
    for (int i = 0; i < n; ++i)
    {
        const float dryGain = drySmoother.next(), wet = wetSmoother.next();
        L[i] = dryGain * L[i] + wet * s0[i];
        R[i] = dryGain * R[i] + wet * s1[i];
    }
}

//==============================================================================
void registerBuiltInPlugins (daw::PluginManager& pm)
{
    pm.createBuiltInType<GatePlugin>();
    pm.createBuiltInType<LimiterPlugin>();
    pm.createBuiltInType<DJEQPlugin>();
    pm.createBuiltInType<DJFilterPlugin>();
    pm.createBuiltInType<Equaliser3BandPlugin>();
    pm.createBuiltInType<Equaliser8BandPlugin>();
    pm.createBuiltInType<ChorusEffectPlugin>();
    pm.createBuiltInType<PhaserEffectPlugin>();
    pm.createBuiltInType<StereoDelayPlugin>();
}
} // namespace zorvi::plugins
