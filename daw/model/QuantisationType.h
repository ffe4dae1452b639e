#pragma once

#include "daw/model/TimeTypes.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace daw
{

/** A quantisation grid and how strongly positions are pulled onto it.

    The grids are "(none)", "1/64 beat", "1/32 beat", "1/24 beat", "1/16 beat",
    "1/12 beat", "1/9 beat", "1/8 beat", "1/6 beat", "1/4 beat", "1/3 beat",
    "1/2 beat" and "1 beat"; grid lines count from beat 0 of the Edit. */
class QuantisationType
{
public:
    QuantisationType() = default;

    static juce::StringArray getTypeNames();

    /** Chooses a grid by its digits and "/" alone ("1/4", "1/4 beat" and
        "quarter 1/4" all give "1/4 beat"), trying "1 beat" first and going
        towards the finer grids; a text that matches none gives "(none)". */
    void setType (const juce::String& name);
    juce::String getType() const { return getTypeNames()[typeIndex]; }

    /** How far a position moves towards its grid line: 0 not at all, 1 onto it. */
    void setProportion (float p) { proportion = juce::jlimit (0.0f, 1.0f, std::isfinite (p) ? p : 0.0f); }
    float getProportion() const noexcept { return proportion; }

    void setIsQuantisingNoteOffs (bool b) noexcept { quantiseNoteOffs = b; }
    bool isQuantisingNoteOffs() const noexcept { return quantiseNoteOffs; }

    /** False for "(none)". */
    bool isEnabled() const noexcept { return typeIndex > 0; }
    /** The grid spacing in beats, 0 for "(none)". */
    double getTimeInBeats() const;

    /** Moves a beat towards the nearest grid line by the proportion. */
    BeatPosition roundBeatToNearest (BeatPosition) const;
    /** Moves a beat towards the next grid line at or after it by the proportion
        (a beat on a line stays), for note ends. */
    BeatPosition roundBeatUp (BeatPosition) const;

private:
    int typeIndex = 0;
    float proportion = 1.0f;
    bool quantiseNoteOffs = false;
};

} // namespace daw
