#pragma once
// Small helpers shared by the engine's core sources.
#include "daw/model/Edit.h"
#include "daw/model/Track.h"

#include <cmath>
#include <string>

namespace zorvi
{
inline juce::String textOf (const char* s) { return s == nullptr ? juce::String() : juce::String::fromUTF8 (s); }
inline bool isEmptyText (const char* s) { return s == nullptr || *s == 0; }
inline std::string idText (const daw::Track& t) { return t.itemID.toString().toStdString(); }
inline bool isAuxTrack (const daw::Track& t) { return t.getTags().contains ("aux"); }
/** A tempo, rate or length to divide by: finite and above 0. */
inline bool isPositiveNumber (double v) { return std::isfinite (v) && v > 0.0; }
inline const char* boolText (bool b) { return b ? "true" : "false"; }
} // namespace zorvi
