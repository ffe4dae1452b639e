/*
 * Turns the TEMPO and TIMESIG children of a value tree into sorted setting objects and from these
 * into two section tables, one linear in time per beat and one in beats per bar, which the
 * conversions search. The tree is the source of truth: a change to it reaches the listener
 * callbacks, which rebuild both objects and tables. Edits that move the beat grid follow a fixed
 * order: record the beats of the clips that follow bars and beats, write the tree, rebuild, then
 * put the clips back on those beats. Time signatures alter bar numbering alone, so their edits
 * leave clips untouched.
 */
#include "daw/model/TempoSequence.h"
#include "daw/model/Edit.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PropertyValues.h"

#include <cmath>

namespace daw
{

namespace
{
// Absorbs rounding from conversions between seconds and beats, so that a beat a hair short of a
// boundary still counts as on it.
constexpr double beatTolerance = 1.0e-9;

// Falls back to 120 when the value is missing or not finite and clamps the rest, so a stored 500
// reads as 300. The clamp also keeps the tempo off zero, which the divisions by it rely on.
double readBpm (const juce::ValueTree& v)
{
    const double bpm = readExactDouble (v.getProperty (IDs::bpm), 120.0);
    return std::isfinite (bpm) ? juce::jlimit (TempoSetting::minBPM, TempoSetting::maxBPM, bpm) : 120.0;
}

double readStartBeat (const juce::ValueTree& v)
{
    const double b = readExactDouble (v.getProperty (IDs::startBeat), 0.0);
    return std::isfinite (b) ? b : 0.0;
}

// A missing value reads as 4, while a stored 0 or negative one reads as 1, so that dividing by the
// numerator is defined.
int readAtLeastOne (const juce::ValueTree& v, const juce::Identifier& id)
{
    return juce::jmax (1, (int) v.getProperty (id, 4));
}

// Clips that follow bars and beats, with the beats they sit on, so a tempo
// change can put them back on the same beats.
struct BeatSnapshot
{
    struct Entry
    {
        Clip::Ptr clip;
        // contentBeat is where the clip's content would begin if its offset were not skipped; it
        // may lie before startBeat.
        double startBeat, endBeat, contentBeat;
    };
    std::vector<Entry> entries;
};

// Must run before the tree is written: the listener rebuilds the sections during the write, and
// the old times would then be converted with the new tempo.
BeatSnapshot takeBeatSnapshot (Edit& edit, const TempoSequence& ts)
{
    BeatSnapshot snap;
    for (auto* c : getAllClips (edit))
    {
        if (c->getSyncType() != Clip::syncBarsBeats)
            continue;
        const auto pos = c->getPosition();
        snap.entries.push_back ({ c, ts.toBeats (pos.getStart()).inBeats(), ts.toBeats (pos.getEnd()).inBeats(),
                                  ts.toBeats (pos.getStart() - pos.getOffset()).inBeats() });
    }
    return snap;
}

// Needs the sections already rebuilt. Example: at 120 bpm a MIDI clip spans 4 s to 6 s with offset
// 1 s, so beats 8 to 12 with content from beat 6. At 60 bpm it spans 8 s to 12 s, its content
// starts at 6 s, and the offset becomes 2 s. Other clip types keep their offset in seconds.
void restoreBeats (const BeatSnapshot& snap, const TempoSequence& ts)
{
    for (auto& e : snap.entries)
    {
        const auto start = ts.toTime (BeatPosition::fromBeats (e.startBeat));
        const auto end = ts.toTime (BeatPosition::fromBeats (e.endBeat));
        auto offset = e.clip->getPosition().getOffset();

        // MIDI content is laid out in beats, so its content start keeps its beat.
        if (e.clip->type == TrackItem::Type::midi)
            offset = start - ts.toTime (BeatPosition::fromBeats (e.contentBeat));

        e.clip->setPosition ({ TimeRange (start, end), offset });
    }
}
} // namespace

//==============================================================================
TempoSetting::TempoSetting (TempoSequence& s, const juce::ValueTree& v) : state (v),
                                                                          sequence (s) {}

BeatPosition TempoSetting::getStartBeat() const { return BeatPosition::fromBeats (readStartBeat (state)); }
double TempoSetting::getBpm() const { return readBpm (state); }
float TempoSetting::getCurve() const { return juce::jlimit (-1.0f, 1.0f, (float) state.getProperty (IDs::curve, 0.0f)); }
TimePosition TempoSetting::getStartTime() const { return sequence.toTime (getStartBeat()); }

void TempoSetting::setBpm (double bpm)
{
    if (! std::isfinite (bpm))
        return;

    bpm = juce::jlimit (minBPM, maxBPM, bpm);
    // A missing attribute is written even when the default equals the new tempo, so the value
    // becomes explicit in the tree.
    if (state.hasProperty (IDs::bpm) && getBpm() == bpm)
        return;

    auto snap = takeBeatSnapshot (sequence.edit, sequence);
    state.setProperty (IDs::bpm, exactVar (bpm), sequence.edit.getUndoManagerIfEditing());
    sequence.settingsChanged();
    restoreBeats (snap, sequence);
}

// Takes no beat snapshot, because the sections ignore the curve and no time changes.
void TempoSetting::setCurve (float c)
{
    state.setProperty (IDs::curve, juce::jlimit (-1.0f, 1.0f, c), sequence.edit.getUndoManagerIfEditing());
}

void TempoSetting::setStartBeat (BeatPosition b)
{
    auto snap = takeBeatSnapshot (sequence.edit, sequence);
    state.setProperty (IDs::startBeat, exactVar (b.inBeats()), sequence.edit.getUndoManagerIfEditing());
    // The rebuild may reorder the list, but it moves the owning pointers, so this object stays
    // alive and at the same address.
    sequence.settingsChanged();
    restoreBeats (snap, sequence);
}

//==============================================================================
TimeSigSetting::TimeSigSetting (TempoSequence& s, const juce::ValueTree& v) : state (v),
                                                                              sequence (s) {}

// Rounds on reading too, so a stored 4.5 counts as beat 5 and signatures stay on whole beats.
BeatPosition TimeSigSetting::getStartBeat() const { return BeatPosition::fromBeats (std::round (readStartBeat (state))); }
int TimeSigSetting::getNumerator() const { return readAtLeastOne (state, IDs::numerator); }
int TimeSigSetting::getDenominator() const { return readAtLeastOne (state, IDs::denominator); }
TimePosition TimeSigSetting::getStartTime() const { return sequence.toTime (getStartBeat()); }

void TimeSigSetting::setNumerator (int n)
{
    n = juce::jmax (1, n);
    if (! state.hasProperty (IDs::numerator) || (int) state[IDs::numerator] != n)
        state.setProperty (IDs::numerator, n, sequence.edit.getUndoManagerIfEditing());
}

void TimeSigSetting::setDenominator (int d)
{
    d = juce::jmax (1, d);
    if (! state.hasProperty (IDs::denominator) || (int) state[IDs::denominator] != d)
        state.setProperty (IDs::denominator, d, sequence.edit.getUndoManagerIfEditing());
}

void TimeSigSetting::setStartBeat (BeatPosition b)
{
    state.setProperty (IDs::startBeat, exactVar (std::round (b.inBeats())), sequence.edit.getUndoManagerIfEditing());
}

//==============================================================================
TempoSequence::TempoSequence (Edit& e, const juce::ValueTree& v) : edit (e),
                                                                   state (v)
{
    // The defaults go in first so that both lists have an entry, and the listener is attached last
    // so that it is not called on a half-built object.
    ensureDefaults (state);
    rebuildSettings();
    rebuildSections();
    state.addListener (this);
}

TempoSequence::~TempoSequence()
{
    state.removeListener (this);
}

void TempoSequence::ensureDefaults (juce::ValueTree& v)
{
    if (! v.getChildWithName (IDs::TEMPO).isValid())
        v.appendChild (juce::ValueTree (IDs::TEMPO, { { IDs::startBeat, exactVar (0.0) }, { IDs::bpm, exactVar (120.0) }, { IDs::curve, 0.0 } }),
                       nullptr);

    if (! v.getChildWithName (IDs::TIMESIG).isValid())
        v.appendChild (juce::ValueTree (IDs::TIMESIG, { { IDs::startBeat, exactVar (0.0) }, { IDs::numerator, 4 }, { IDs::denominator, 4 } }),
                       nullptr);
}

TempoSetting* TempoSequence::getTempo (int index) const
{
    return juce::isPositiveAndBelow (index, (int) tempos.size()) ? tempos[(size_t) index].get() : nullptr;
}

TimeSigSetting* TempoSequence::getTimeSig (int index) const
{
    return juce::isPositiveAndBelow (index, (int) timeSigs.size()) ? timeSigs[(size_t) index].get() : nullptr;
}

void TempoSequence::rebuildSettings()
{
    // Settings objects are kept for elements that stay, so references handed
    // out survive unrelated changes.
    auto rebuild = [this] (auto& list, const juce::Identifier& tag, auto make) {
        std::remove_reference_t<decltype (list)> newList;
        for (const auto& child : state)
        {
            if (! child.hasType (tag))
                continue;

            // Entries already moved into newList are left null in the old list, hence the null
            // check. Tree equality here means the same underlying node, not equal contents.
            auto existing = std::find_if (list.begin(), list.end(), [&] (auto& s) { return s != nullptr && s->state == child; });
            if (existing != list.end())
                newList.push_back (std::move (*existing));
            else
                newList.push_back (make (child));
        }

        // Stable, so settings on the same beat keep their order in the tree and the later element
        // takes precedence in the searches.
        std::stable_sort (newList.begin(), newList.end(),
                          [] (auto& a, auto& b) { return a->getStartBeat() < b->getStartBeat(); });
        list = std::move (newList);
    };

    rebuild (tempos, IDs::TEMPO, [this] (const juce::ValueTree& v) { return std::make_unique<TempoSetting> (*this, v); });
    rebuild (timeSigs, IDs::TIMESIG, [this] (const juce::ValueTree& v) { return std::make_unique<TimeSigSetting> (*this, v); });
}

// Each section stores its start and slope, so a conversion needs one search and one linear step.
// Reads the sorted lists, so it must follow rebuildSettings.
void TempoSequence::rebuildSections()
{
    tempoSections.clear();
    barSections.clear();

    // A tempo-less state can only come from a hand-edited file: behave as 120 bpm.
    if (tempos.empty())
        tempoSections.push_back ({ 0.0, 0.0, 0.5 });

    for (size_t i = 0; i < tempos.size(); ++i)
    {
        const double startBeat = tempos[i]->getStartBeat().inBeats();
        const double spb = 60.0 / tempos[i]->getBpm();

        // The first tempo is extended back so that beat 0 falls at 0 s: starting at beat 4 with
        // 120 bpm, its start time is 2 s.
        if (i == 0)
            tempoSections.push_back ({ startBeat, startBeat * spb, spb });
        else
        {
            const auto& prev = tempoSections.back();
            // Continues from where the previous tempo arrives, which keeps time unbroken across
            // the change. With 120 bpm from beat 0 and 60 bpm from beat 8, the second section
            // starts at 4 s and beat 10 falls at 6 s.
            tempoSections.push_back ({ startBeat, prev.startTime + (startBeat - prev.startBeat) * prev.secondsPerBeat, spb });
        }
    }

    if (timeSigs.empty())
        barSections.push_back ({ 0.0, 0, 4 });

    for (size_t i = 0; i < timeSigs.size(); ++i)
    {
        const int num = timeSigs[i]->getNumerator();

        // The first signature holds from the start, so bar 0 starts at beat 0.
        if (i == 0)
        {
            barSections.push_back ({ 0.0, 0, num });
            continue;
        }

        const double startBeat = timeSigs[i]->getStartBeat().inBeats();
        const auto& prev = barSections.back();
        if (startBeat <= prev.startBeat)
        {
            // Two signatures on one beat: the later element wins.
            barSections.back().numerator = num;
            continue;
        }

        // A bar cut short by the new signature still counts as a bar. In 4/4 with a change at beat
        // 6, ceil (1.5) gives 2, so bar 1 has two beats and bar 2 starts at beat 6. The tolerance
        // stops a tiny excess over a whole number from adding a bar.
        const double barsBefore = std::ceil ((startBeat - prev.startBeat) / prev.numerator - beatTolerance);
        barSections.push_back ({ startBeat, prev.startBar + (int) barsBefore, num });
    }
}

// Refreshes the cached objects and tables but moves no clips; callers that change the beat grid
// wrap it in takeBeatSnapshot and restoreBeats.
void TempoSequence::settingsChanged()
{
    rebuildSettings();
    rebuildSections();
}

//==============================================================================
TempoSetting& TempoSequence::getTempoAtBeat (BeatPosition b) const
{
    jassert (! tempos.empty());
    size_t i = 0;
    while (i + 1 < tempos.size() && tempos[i + 1]->getStartBeat().inBeats() <= b.inBeats() + beatTolerance)
        ++i;
    return *tempos[i];
}

TempoSetting& TempoSequence::getTempoAt (TimePosition t) const
{
    return getTempoAtBeat (toBeats (t));
}

TimeSigSetting& TempoSequence::getTimeSigAtBeat (BeatPosition b) const
{
    jassert (! timeSigs.empty());
    size_t i = 0;
    while (i + 1 < timeSigs.size() && timeSigs[i + 1]->getStartBeat().inBeats() <= b.inBeats() + beatTolerance)
        ++i;
    return *timeSigs[i];
}

TimeSigSetting& TempoSequence::getTimeSigAt (TimePosition t) const
{
    return getTimeSigAtBeat (toBeats (t));
}

double TempoSequence::getBpmAt (TimePosition t) const
{
    return getTempoAt (t).getBpm();
}

TempoSetting* TempoSequence::insertTempo (BeatPosition beat, double bpm, float curve)
{
    return insertTempo (beat, bpm, curve, edit.getUndoManagerIfEditing());
}

// The caller picks the undo manager; with null the tree is changed without an undo step.
// Non-finite input changes nothing and returns null.
TempoSetting* TempoSequence::insertTempo (BeatPosition beat, double bpm, float curve, juce::UndoManager* um)
{
    if (! std::isfinite (beat.inBeats()) || ! std::isfinite (bpm))
        return nullptr;

    bpm = juce::jlimit (TempoSetting::minBPM, TempoSetting::maxBPM, bpm);
    curve = juce::jlimit (-1.0f, 1.0f, curve);

    auto snap = takeBeatSnapshot (edit, *this);
    juce::ValueTree target;

    for (auto& t : tempos)
    {
        if (std::abs (t->getStartBeat().inBeats() - beat.inBeats()) < beatTolerance)
        {
            // Writing the property can make the listener replace the tempos list being walked, so
            // the node is held in target, t is not used again and the loop ends at once.
            target = t->state;
            target.setProperty (IDs::bpm, exactVar (bpm), um);
            target.setProperty (IDs::curve, curve, um);
            break;
        }
    }

    if (! target.isValid())
    {
        target = juce::ValueTree (IDs::TEMPO, { { IDs::startBeat, exactVar (beat.inBeats()) }, { IDs::bpm, exactVar (bpm) }, { IDs::curve, curve } });

        // The index counts children of both kinds, as addChild expects. The new node goes before
        // the first TEMPO on a later beat, or at the end if there is none.
        int index = 0;
        for (const auto& child : state)
        {
            if (child.hasType (IDs::TEMPO) && readStartBeat (child) > beat.inBeats())
                break;
            ++index;
        }
        state.addChild (target, index, um);
    }

    settingsChanged();
    restoreBeats (snap, *this);

    // The object for a new node was created by the rebuild, so it is looked up by its node.
    for (auto& t : tempos)
        if (t->state == target)
            return t.get();
    return nullptr;
}

TimeSigSetting* TempoSequence::insertTimeSig (TimePosition t)
{
    return insertTimeSig (toBeats (t));
}

TimeSigSetting* TempoSequence::insertTimeSig (BeatPosition b)
{
    if (! std::isfinite (b.inBeats()))
        return nullptr;

    const double beat = std::round (b.inBeats());

    for (auto& ts : timeSigs)
        if (std::abs (ts->getStartBeat().inBeats() - beat) < beatTolerance)
            return ts.get();

    // The signature in force is copied into the new node before the tree changes, so bar lengths
    // stay the same until the caller edits it.
    const auto& current = getTimeSigAtBeat (BeatPosition::fromBeats (beat));
    juce::ValueTree v (IDs::TIMESIG, { { IDs::startBeat, exactVar (beat) },
                                       { IDs::numerator, current.getNumerator() },
                                       { IDs::denominator, current.getDenominator() } });

    int index = 0;
    for (const auto& child : state)
    {
        if (child.hasType (IDs::TIMESIG) && std::round (readStartBeat (child)) > beat)
            break;
        ++index;
    }
    state.addChild (v, index, edit.getUndoManagerIfEditing());
    settingsChanged();

    for (auto& ts : timeSigs)
        if (ts->state == v)
            return ts.get();
    return nullptr;
}

void TempoSequence::removeTempo (int index)
{
    // One tempo must remain, since getTempoAtBeat returns a reference to an entry. The index
    // counts in beat order, not among the tree's children, so removal goes by node.
    if (tempos.size() <= 1 || ! juce::isPositiveAndBelow (index, (int) tempos.size()))
        return;

    auto snap = takeBeatSnapshot (edit, *this);
    state.removeChild (tempos[(size_t) index]->state, edit.getUndoManagerIfEditing());
    settingsChanged();
    restoreBeats (snap, *this);
}

void TempoSequence::removeTimeSig (int index)
{
    if (timeSigs.size() <= 1 || ! juce::isPositiveAndBelow (index, (int) timeSigs.size()))
        return;

    state.removeChild (timeSigs[(size_t) index]->state, edit.getUndoManagerIfEditing());
    settingsChanged();
}

//==============================================================================
TimePosition TempoSequence::toTime (BeatPosition b) const
{
    const double beat = b.inBeats();
    size_t i = 0;
    while (i + 1 < tempoSections.size() && tempoSections[i + 1].startBeat <= beat)
        ++i;
    const auto& s = tempoSections[i];
    return TimePosition::fromSeconds (s.startTime + (beat - s.startBeat) * s.secondsPerBeat);
}

// Inverse of toTime, searching by start time instead of start beat. The tempo clamp keeps
// secondsPerBeat between 0.2 and 3, so the division is defined.
BeatPosition TempoSequence::toBeats (TimePosition t) const
{
    const double time = t.inSeconds();
    size_t i = 0;
    while (i + 1 < tempoSections.size() && tempoSections[i + 1].startTime <= time)
        ++i;
    const auto& s = tempoSections[i];
    return BeatPosition::fromBeats (s.startBeat + (time - s.startTime) / s.secondsPerBeat);
}

BarsAndBeats TempoSequence::toBarsAndBeats (BeatPosition b) const
{
    const double beat = b.inBeats();
    size_t i = 0;
    while (i + 1 < barSections.size() && barSections[i + 1].startBeat <= beat + beatTolerance)
        ++i;
    const auto& s = barSections[i];

    const double rel = beat - s.startBeat;
    // Floor also handles beats before 0: in 4/4 beat -1 is bar -1, beat 3. The tolerance lifts a
    // beat just under 8 into bar 2, and the jmax then turns the tiny negative remainder into 0.
    const double wholeBars = std::floor (rel / s.numerator + beatTolerance);
    const double beatsInBar = juce::jmax (0.0, rel - wholeBars * s.numerator);
    return { s.startBar + (int) wholeBars, beatsInBar };
}

BarsAndBeats TempoSequence::toBarsAndBeats (TimePosition t) const
{
    return toBarsAndBeats (toBeats (t));
}

// Finds the section by bar number. With 4/4 changing to 3/4 at beat 6, which is bar 2, bar 3 beat
// 1 gives 6 + 3 + 1 = 10. The beat part is not limited to the bar's length, so a larger one runs
// on into later bars.
BeatPosition TempoSequence::toBeats (BarsAndBeats bb) const
{
    size_t i = 0;
    while (i + 1 < barSections.size() && barSections[i + 1].startBar <= bb.bars)
        ++i;
    const auto& s = barSections[i];
    return BeatPosition::fromBeats (s.startBeat + (double) (bb.bars - s.startBar) * s.numerator + bb.beats);
}

TimePosition TempoSequence::toTime (BarsAndBeats bb) const
{
    return toTime (toBeats (bb));
}

//==============================================================================
void TempoSequence::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { settingsChanged(); }
void TempoSequence::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { settingsChanged(); }
void TempoSequence::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { settingsChanged(); }
void TempoSequence::valueTreeChildOrderChanged (juce::ValueTree&, int, int) { settingsChanged(); }

} // namespace daw
