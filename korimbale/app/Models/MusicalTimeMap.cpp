/*
 * Converts between beats, seconds and bar positions across tempo and signature changes, and snaps
 * beats to a grid that restarts at each bar. index() derives the second at which each tempo begins
 * and the bar at which each signature begins; the lookups read these tables side by side with the
 * lists. It must therefore run after every change to either list. The lookups also rely on both
 * lists being non-empty, sorted by beat and starting at beat 0.
 */
#include "MusicalTimeMap.h"

#include "../Utils/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korimbale
{

namespace
{
// As the engine compares beats: a change on a beat holds from that beat.
constexpr double beatTolerance = 1.0e-9;
// Beyond any session: positions past it are only ever refused by their callers.
constexpr std::int64_t farBar = std::int64_t (1) << 52;

// Needs a non-empty list, since it writes to the front element; the constructor checks this first.
template <typename Change>
void sortAndMerge (std::vector<Change>& list, bool (*same) (const Change&, const Change&))
{
    std::stable_sort (list.begin(), list.end(), [] (const Change& a, const Change& b) { return a.startBeat < b.startBeat; });
    // The earliest change is moved to beat 0 so that a value holds from the start: changes at
    // beats 4 and 8 become 0 and 8.
    list.front().startBeat = 0.0;
    std::vector<Change> merged;
    for (const auto& c : list)
    {
        // The sort is stable, so of several changes on one beat the last one given wins.
        if (! merged.empty() && merged.back().startBeat == c.startBeat)
            merged.back() = c;
        else if (merged.empty() || ! same (merged.back(), c))
            merged.push_back (c);
    }
    // A replacement on one beat can make two neighbours equal again.
    std::vector<Change> folded;
    // For example, 120 at beat 0, then 90 and 120 both at beat 4: the 90 is replaced by 120, which
    // now repeats its neighbour and is folded away.
    for (const auto& c : merged)
        if (folded.empty() || ! same (folded.back(), c))
            folded.push_back (c);
    list = std::move (folded);
}

// Judged by value, so 4.0 counts as well as 4.
bool isWholeNumber (const json::Json& v) { return v.is_number() && std::isfinite (v.get<double>()) && v.get<double>() == std::floor (v.get<double>()); }
} // namespace

MusicalTimeMap::MusicalTimeMap() { index(); }

MusicalTimeMap::MusicalTimeMap (std::vector<Tempo> t, std::vector<Signature> s)
{
    // index() and the lookups divide by bpm and numerator, so entries that would give a zero or
    // non-finite divisor are dropped before they are stored.
    std::erase_if (t, [] (const Tempo& c) { return ! std::isfinite (c.startBeat) || ! std::isfinite (c.bpm) || c.bpm <= 0.0; });
    std::erase_if (s, [] (const Signature& c) { return ! std::isfinite (c.startBeat) || c.numerator < 1 || c.denominator < 1; });
    // Rounding comes before the merge, so signatures at 3.6 and 4.2 both land on beat 4 and only
    // one survives.
    for (auto& c : s)
        c.startBeat = std::round (c.startBeat);
    // When no usable entry is left, the member keeps its default instead of becoming empty.
    if (! t.empty())
    {
        sortAndMerge<Tempo> (t, [] (const Tempo& a, const Tempo& b) { return a.bpm == b.bpm; });
        tempos = std::move (t);
    }
    if (! s.empty())
    {
        sortAndMerge<Signature> (s, [] (const Signature& a, const Signature& b) {
            return a.numerator == b.numerator && a.denominator == b.denominator;
        });
        signatures = std::move (s);
    }
    index();
}

MusicalTimeMap MusicalTimeMap::uniform (double bpm, int numerator, int denominator)
{
    MusicalTimeMap m;
    m.tempos = { Tempo { 0.0, bpm } };
    m.signatures = { Signature { 0.0, std::max (numerator, 1), std::max (denominator, 1) } };
    m.index();
    return m;
}

// Each entry is an array of beat and bpm; further elements are ignored and unusable entries
// skipped. Negative beats become 0, so [[-2,100],[0,120]] gives two changes on beat 0, of which
// the constructor keeps the 120.
std::optional<std::vector<MusicalTimeMap::Tempo>> MusicalTimeMap::temposFromCurve (std::string_view text)
{
    const auto doc = json::parse (text);
    if (! doc || ! doc->is_array())
        return std::nullopt;
    std::vector<Tempo> found;
    for (const auto& entry : *doc)
    {
        if (! entry.is_array() || entry.size() < 2 || ! entry[0].is_number() || ! entry[1].is_number())
            continue;
        const auto beat = entry[0].get<double>();
        const auto bpm = entry[1].get<double>();
        if (std::isfinite (beat) && std::isfinite (bpm) && bpm > 0.0)
            found.push_back ({ std::max (beat, 0.0), bpm });
    }
    if (found.empty())
        return std::nullopt;
    return found;
}

std::optional<std::vector<MusicalTimeMap::Signature>> MusicalTimeMap::signaturesFromDocument (std::string_view text)
{
    const auto doc = json::parse (text);
    if (! doc || ! doc->is_object())
        return std::nullopt;
    // The upper bound keeps the later casts to int in range; an out-of-range conversion would be
    // undefined.
    const auto fits = [] (const json::Json& v) {
        return isWholeNumber (v) && v.get<double>() >= 1.0 && v.get<double>() <= (double) std::numeric_limits<int>::max();
    };
    std::vector<Signature> found;
    if (const auto list = doc->find ("signatures"); list != doc->end() && list->is_array())
        for (const auto& entry : *list)
            if (entry.is_array() && entry.size() >= 3 && entry[0].is_number() && std::isfinite (entry[0].get<double>()) && fits (entry[1])
                && fits (entry[2]))
                found.push_back ({ std::max (std::round (entry[0].get<double>()), 0.0), (int) entry[1].get<double>(), (int) entry[2].get<double>() });
    if (! found.empty())
        return found;
    // The single numerator and denominator count only when the list gave no usable signature.
    const auto n = doc->find ("numerator"), d = doc->find ("denominator");
    if (n != doc->end() && d != doc->end() && fits (*n) && fits (*d))
        return std::vector<Signature> { { 0.0, (int) n->get<double>(), (int) d->get<double>() } };
    return std::nullopt;
}

// uniform and withOneTempo store their bpm unchecked, so a tempo of 0 or NaN can be present here.
bool MusicalTimeMap::isDrawable() const noexcept
{
    return std::all_of (tempos.begin(), tempos.end(), [] (const Tempo& t) { return std::isfinite (t.bpm) && t.bpm > 0.0; });
}

MusicalTimeMap MusicalTimeMap::withOneTempo (double bpm) const
{
    auto m = *this;
    m.tempos = { Tempo { 0.0, bpm } };
    m.index();
    return m;
}

// Changes the whole stretch of the tempo in effect at that second, not just from there on. Going
// through the constructor merges the stretch with a neighbour of equal bpm, and drops the change
// if the bpm is not finite and above 0.
MusicalTimeMap MusicalTimeMap::withTempoAt (double seconds, double bpm) const
{
    auto t = tempos;
    t[tempoIndexAtSeconds (seconds)].bpm = bpm;
    return MusicalTimeMap (std::move (t), signatures);
}

void MusicalTimeMap::index()
{
    tempoStartSeconds.assign (tempos.size(), 0.0);
    // Each stretch lasts its beats at its own tempo: with 120 bpm from beat 0 and 60 from beat 8,
    // the second tempo starts at 8 * 60 / 120 = 4 seconds.
    for (std::size_t i = 1; i < tempos.size(); ++i)
        tempoStartSeconds[i] = tempoStartSeconds[i - 1] + (tempos[i].startBeat - tempos[i - 1].startBeat) * 60.0 / tempos[i - 1].bpm;

    // Bars as the engine counts them: the first signature from bar 0 at beat
    // 0; a later one begins a new bar where it starts, however far the bar
    // before it had got.
    barSections.clear();
    for (const auto& s : signatures)
    {
        if (barSections.empty())
        {
            barSections.push_back ({ 0.0, 0, s.numerator });
            continue;
        }
        const auto& prev = barSections.back();
        // Rounded up, so a cut-off bar still counts: a change at beat 10 after bars of 4 gives
        // 2.5, and the new section starts at bar 3. The tolerance stops a quotient a hair above a
        // whole number from adding a bar.
        const auto barsBefore = std::ceil ((s.startBeat - prev.startBeat) / prev.numerator - beatTolerance);
        barSections.push_back ({ s.startBeat, prev.startBar + (std::int64_t) barsBefore, s.numerator });
    }
}

std::size_t MusicalTimeMap::tempoIndexAtBeat (double beat) const noexcept
{
    std::size_t i = 0;
    while (i + 1 < tempos.size() && tempos[i + 1].startBeat <= beat)
        ++i;
    return i;
}

std::size_t MusicalTimeMap::tempoIndexAtSeconds (double seconds) const noexcept
{
    std::size_t i = 0;
    while (i + 1 < tempos.size() && tempoStartSeconds[i + 1] <= seconds)
        ++i;
    return i;
}

// Unlike the tempo lookups, this allows a beat just short of a change to count as on it.
std::size_t MusicalTimeMap::barSectionAtBeat (double beat) const noexcept
{
    std::size_t i = 0;
    while (i + 1 < barSections.size() && barSections[i + 1].startBeat <= beat + beatTolerance)
        ++i;
    return i;
}

// With 120 bpm from beat 0 and 60 from beat 8, beat 10 lies at 4 + 2 * 60 / 60 = 6 seconds. Beats
// before 0 extend the first tempo backwards into negative seconds.
double MusicalTimeMap::secondsAt (double beat) const noexcept
{
    const auto i = tempoIndexAtBeat (beat);
    return tempoStartSeconds[i] + (beat - tempos[i].startBeat) * 60.0 / tempos[i].bpm;
}

double MusicalTimeMap::beatsAt (double seconds) const noexcept
{
    const auto i = tempoIndexAtSeconds (seconds);
    return tempos[i].startBeat + (seconds - tempoStartSeconds[i]) * tempos[i].bpm / 60.0;
}

double MusicalTimeMap::bpmAt (double seconds) const noexcept { return tempos[tempoIndexAtSeconds (seconds)].bpm; }

// Starts with the tempo already in effect at `from`, then adds those that begin up to and
// including `to`.
double MusicalTimeMap::highestBpmBetween (double from, double to) const noexcept
{
    auto i = tempoIndexAtSeconds (from);
    auto highest = tempos[i].bpm;
    for (++i; i < tempos.size() && tempoStartSeconds[i] <= to; ++i)
        highest = std::max (highest, tempos[i].bpm);
    return highest;
}

// Works because index() makes exactly one bar section per signature, in the same order.
const MusicalTimeMap::Signature& MusicalTimeMap::signatureAt (double beat) const noexcept { return signatures[barSectionAtBeat (beat)]; }

int MusicalTimeMap::fewestBeatsPerBarBetween (double from, double to) const noexcept
{
    auto i = barSectionAtBeat (from);
    auto fewest = barSections[i].numerator;
    for (++i; i < barSections.size() && barSections[i].startBeat <= to; ++i)
        fewest = std::min (fewest, barSections[i].numerator);
    return fewest;
}

// Bars count from 0 and are numerator beats long, whatever the denominator. With bars of 4 and a
// change to 3 at beat 10 (bar 3), beat 14 is bar 4, 1 beat in. The floor puts beat -1 in bar -1, 3
// beats in.
MusicalTimeMap::BarBeat MusicalTimeMap::barBeatAt (double beat) const noexcept
{
    const auto& s = barSections[barSectionAtBeat (beat)];
    const auto rel = beat - s.startBeat;
    if (! std::isfinite (rel))
        return { std::isnan (rel) ? 0 : (rel > 0 ? farBar : -farBar), 0.0 };
    // Clamped while still a double, since casting a value beyond the integer's range would be
    // undefined.
    const auto wholeBars = std::clamp (std::floor (rel / s.numerator + beatTolerance), (double) -farBar, (double) farBar);
    // The tolerance can place a beat just short of a bar line in the next bar, leaving a tiny
    // negative rest; the maximum turns it into 0.
    return { s.startBar + (std::int64_t) wholeBars, std::max (0.0, rel - wholeBars * s.numerator) };
}

double MusicalTimeMap::onBeatWithinTick (double beat) noexcept
{
    const auto whole = std::round (beat);
    // Strictly closer than a tick: the engine's own position a tick before a
    // beat stays before it, whatever the last bit of its arithmetic.
    return std::abs (beat - whole) * ticksPerBeat < 1.0 - 1.0e-6 ? whole : beat;
}

// Gives the beat on which a bar starts; bars before 0 extend the first signature backwards.
double MusicalTimeMap::beatOfBar (std::int64_t bar) const noexcept
{
    std::size_t i = 0;
    while (i + 1 < barSections.size() && barSections[i + 1].startBar <= bar)
        ++i;
    const auto& s = barSections[i];
    return s.startBeat + (double) (bar - s.startBar) * s.numerator;
}

double MusicalTimeMap::nearestGridBeat (double beat, double step) const noexcept
{
    // Written as a negation so that a NaN step is turned away too.
    if (! (step > 0.0) || ! std::isfinite (beat))
        return beat;
    const auto bar = barBeatAt (beat).bar;
    const auto barStart = beatOfBar (bar), nextBar = beatOfBar (bar + 1);
    // The grid is counted from the bar's start and capped at the next bar line, which matters when
    // the step does not divide the bar. In a bar of 4 with step 3, beat 3.6 rounds to 3, but the
    // bar line at 4 is nearer and wins.
    const auto onGrid = std::min (barStart + step * std::round ((beat - barStart) / step), nextBar);
    return (nextBar - beat) < std::abs (beat - onGrid) ? nextBar : onGrid;
}

} // namespace korimbale
