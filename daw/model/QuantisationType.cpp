/*
 * Finds a grid in a fixed table from the digits and slash in a name, and pulls beats towards that
 * grid's lines. setType stores a table index that the rounding methods turn into a spacing in
 * beats. Index 0 has spacing 0, which makes both rounding methods return their input unchanged.
 */
#include "daw/model/QuantisationType.h"

#include <cmath>

namespace daw
{

namespace
{
struct Grid
{
    const char* name;
    double beats;
};

constexpr Grid grids[] = {
    { "(none)", 0.0 },
    { "1/64 beat", 1.0 / 64.0 },
    { "1/32 beat", 1.0 / 32.0 },
    { "1/24 beat", 1.0 / 24.0 },
    { "1/16 beat", 1.0 / 16.0 },
    { "1/12 beat", 1.0 / 12.0 },
    { "1/9 beat", 1.0 / 9.0 },
    { "1/8 beat", 1.0 / 8.0 },
    { "1/6 beat", 1.0 / 6.0 },
    { "1/4 beat", 0.25 },
    { "1/3 beat", 1.0 / 3.0 },
    { "1/2 beat", 0.5 },
    { "1 beat", 1.0 },
};

constexpr int numGrids = (int) (sizeof (grids) / sizeof (grids[0]));

// A beat this close to a grid line counts as on it.
constexpr double onLineTolerance = 1.0e-9;
} // namespace

juce::StringArray QuantisationType::getTypeNames()
{
    juce::StringArray names;
    for (const auto& g : grids)
        names.add (g.name);
    return names;
}

void QuantisationType::setType (const juce::String& name)
{
    const auto key = name.retainCharacters ("0123456789/");
    typeIndex = 0;

    if (key.isEmpty())
        return;

    // Stops before index 0, so a key that matches nothing keeps the "(none)" set above.
    for (int i = numGrids; --i > 0;)
    {
        if (juce::String (grids[i].name).retainCharacters ("0123456789/") == key)
        {
            typeIndex = i;
            return;
        }
    }
}

double QuantisationType::getTimeInBeats() const { return grids[typeIndex].beats; }

BeatPosition QuantisationType::roundBeatToNearest (BeatPosition b) const
{
    const double grid = getTimeInBeats();
    if (grid <= 0.0 || ! std::isfinite (b.inBeats()))
        return b;

    // With spacing 0.25 and proportion 0.5, beat 1.3 is 5.2 steps, its line is 1.25 and the result
    // 1.275.
    const double line = std::round (b.inBeats() / grid) * grid;
    return BeatPosition::fromBeats (b.inBeats() + (line - b.inBeats()) * proportion);
}

BeatPosition QuantisationType::roundBeatUp (BeatPosition b) const
{
    const double grid = getTimeInBeats();
    if (grid <= 0.0 || ! std::isfinite (b.inBeats()))
        return b;

    // The tolerance is in grid steps, not beats: without it, a beat a rounding error past a line
    // would jump a whole step.
    const double line = std::ceil (b.inBeats() / grid - onLineTolerance) * grid;
    return BeatPosition::fromBeats (b.inBeats() + (line - b.inBeats()) * proportion);
}

} // namespace daw
