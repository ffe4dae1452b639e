/*
 * Converts between seconds and beats under a tempo that changes in steps. Both factories fill the
 * list of changes and then call index(), which works out the second each change starts at. The
 * lookups walk the two lists side by side, so these must have equal length and at least one entry,
 * and index() must run again after the changes are altered.
 */
#include "TempoMap.h"

#include "../Utils/Json.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

TempoMap TempoMap::constant (double bpm)
{
    TempoMap m;
    m.changes = { Change { 0.0, std::isfinite (bpm) ? bpm : 120.0 } };
    m.index();
    return m;
}

std::optional<TempoMap> TempoMap::fromCurve (std::string_view text)
{
    const auto doc = json::parse (text);
    if (! doc || ! doc->is_array())
        return std::nullopt;
    std::vector<Change> found;
    for (const auto& entry : *doc)
    {
        if (! entry.is_array() || entry.size() < 2 || ! entry[0].is_number() || ! entry[1].is_number())
            continue;
        const auto beat = entry[0].get<double>();
        const auto bpm = entry[1].get<double>();
        // Beats below 0 are moved to 0 and can then tie: -4 at 100 bpm followed by -2 at 110 bpm
        // leaves 110 from beat 0.
        if (std::isfinite (beat) && std::isfinite (bpm) && bpm > 0.0)
            found.push_back ({ std::max (beat, 0.0), bpm });
    }
    if (found.empty())
        return std::nullopt;
    // The sort must be stable: entries on one beat keep the document's order, which decides which
    // of them replaces the other below.
    std::stable_sort (found.begin(), found.end(), [] (const Change& a, const Change& b) { return a.startBeat < b.startBeat; });
    // The first tempo also holds before its start; a later one at the same beat replaces an earlier one.
    found.front().startBeat = 0.0;
    std::vector<Change> merged;
    for (const auto& c : found)
    {
        if (! merged.empty() && merged.back().startBeat == c.startBeat)
            merged.back() = c;
        else if (merged.empty() || merged.back().bpm != c.bpm)
            merged.push_back (c);
    }
    TempoMap m;
    m.changes = std::move (merged);
    m.index();
    return m;
}

void TempoMap::index()
{
    startSeconds.assign (changes.size(), 0.0);
    // Each span lasts its beats at the tempo before the change: with 120 bpm from beat 0 and 60
    // from beat 8, the second change starts at 8 * 60 / 120 = 4 s.
    for (std::size_t i = 1; i < changes.size(); ++i)
        startSeconds[i] = startSeconds[i - 1] + (changes[i].startBeat - changes[i - 1].startBeat) * 60.0 / changes[i - 1].bpm;
}

double TempoMap::secondsAt (double beats) const noexcept
{
    std::size_t i = 0;
    // A change already holds on its own beat. Beats below 0 stay with the first tempo, so beat -2
    // at 120 bpm is -1 s.
    while (i + 1 < changes.size() && changes[i + 1].startBeat <= beats)
        ++i;
    return startSeconds[i] + (beats - changes[i].startBeat) * 60.0 / changes[i].bpm;
}

double TempoMap::beatsAt (double seconds) const noexcept
{
    std::size_t i = 0;
    // Mirrors secondsAt: with 60 bpm from beat 8 at 4 s, 6 s gives 8 + 2 * 60 / 60 = beat 10.
    while (i + 1 < changes.size() && startSeconds[i + 1] <= seconds)
        ++i;
    return changes[i].startBeat + (seconds - startSeconds[i]) * changes[i].bpm / 60.0;
}

double TempoMap::bpmAt (double seconds) const noexcept
{
    std::size_t i = 0;
    // The same choice as in beatsAt, so both use the new tempo from the exact second it starts.
    while (i + 1 < changes.size() && startSeconds[i + 1] <= seconds)
        ++i;
    return changes[i].bpm;
}

} // namespace korimbale
