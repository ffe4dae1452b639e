/*
 * Supplies what the effects share: parameters backed by the plugin's state, block splitting, and a
 * tempo map that turns edit time into a musical position. addParam binds each value to a
 * parameter, and restorePluginStateFromValueTree walks the two lists in step. initialise sets the
 * block size before applyToBuffer cuts host buffers to it and calls the subclass's process. On the
 * tempo side, rebuildTempoMap builds the map and getPosition reads it during processing, with
 * tempoIndex remembering the last section used.
 */
#include "core/EffectSetPlugins.h"
#include "core/EffectSetShared.h"

#include "daw/model/Edit.h"
#include "daw/model/TempoSequence.h"
#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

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
        // Unhooks first: a change arriving after the cancel could otherwise queue another callback
        // to a dying object.
        tree.removeListener (this);
        cancelPendingUpdate();
    }
    // Several edits in a row collapse into one rebuild, since AsyncUpdater merges triggers that
    // are still pending.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { triggerAsyncUpdate(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { owner.rebuildTempoMap(); }

    InternalPlugin& owner;
    // Listeners belong to this ValueTree object, not to the data it shares, so it must live as
    // long as the watch.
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
    // Stops tempo callbacks, then the loop detaches the parameters while the values they are bound
    // to still exist.
    tempoWatch.reset();
    for (auto* p : automatableParams)
        p->detachFromCurrentValue();
}

daw::AutomatableParameter* InternalPlugin::addParam (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                                     float defaultValue, std::function<juce::String (float)> toText,
                                                     std::function<float (const juce::String&)> fromText)
{
    // id names both the parameter and its state property. The value sits behind a pointer so its
    // address holds when the vector grows, because the parameter stays attached to it.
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
        // A locked mix keeps its current value when other state is loaded, and the lock itself is
        // not overwritten.
        if (p == nullptr || p->paramID == "mixLock" || (locked && p->paramID == "mix"))
            continue;
        auto& value = *values[(size_t) i];
        const juce::Identifier id (p->paramID);
        if (v.hasProperty (id))
        {
            const float stored = (float) v.getProperty (id);
            // An equal value is still written when state lacks the property, so a stored default
            // becomes explicit.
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
    // At least 1, as applyToBuffer steps by this size and does nothing at 0.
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
    // 1000 samples with a prepared size of 512 become 512 and 488; at 48 kHz the second part
    // starts about 10.7 ms later.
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
    // unique drops only neighbouring duplicates, so the list must be sorted; a tempo and a
    // signature changing together then give one section.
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
            // ppq counts quarter notes and bpm counts beats of the denominator: 8 s of 6/8 at 120
            // is 16 beats, or 8 quarters.
            s.startPpq = prev.startPpq + (t - prev.startSeconds) * prev.bpm / 60.0 * 4.0 / prev.denominator;
            // An unchanged origin means the signature is still the same, so the bar grid carries
            // on; a new signature starts its first bar at this section.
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
        // Without a map, 120 bpm in 4/4 is assumed: t = 5.5 s gives ppq 11 and a bar start of 8.
        pos.ppqPosition = t * 2.0;
        pos.ppqPositionOfLastBarStart = std::floor (pos.ppqPosition / 4.0) * 4.0;
        return pos;
    }
    const auto& sections = *map.get();
    // Starting from the last section makes steady playback cheap; the clamp covers a rebuilt map
    // with fewer sections.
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
    // Rounding must not put the position before its own bar start.
    pos.ppqPosition = juce::jmax (barPpq, ppq);
    return pos;
}

//==============================================================================
void registerBuiltInPlugins (daw::PluginManager& pm)
{
    // A new effect must be visible through the included headers and listed here for this function
    // to register it.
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
