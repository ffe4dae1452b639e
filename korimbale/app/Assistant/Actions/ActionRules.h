#pragma once
// The plain rules the actions' values follow: pan words and percentages,
// colours, kinds of tracks named by a phrase, and the texts of a level and a
// pan.
#include "../../Models/TrackType.h"
#include "../../Utils/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korimbale::actions
{

/** A pan from a direction word or number and an optional percentage, not yet
    limited to -1..1; none for a percentage that is not a usable number
    ("nan%", "1e30%") or a direction number that is not finite. */
std::optional<float> panValue (const std::string& direction, const std::optional<std::string>& amount);

/** "center", "hard left", "50% right" ... */
std::string panText (float pan);

/** A side of the stereo field written as a word: "left", "right", "center",
    "hard left" ... (any capitals). */
bool isSideWord (const std::string& text);

/** An ARGB word from a colour value: a number, "#RRGGBB", "#AARRGGBB",
    "0x..." or a colour name. */
std::optional<std::uint32_t> argbOf (const json::Json& value);

/** A kind of track named by a phrase ("midi tracks", "audio", "aux bus"). */
std::optional<TrackType> trackKindOf (const std::string& phrase);

/** A level in dB with one decimal ("-6.0"). */
std::string levelText (float db);

/** ASCII letters lower-cased, the rest as it is. */
std::string lower (std::string s);

/** Spaces, tabs and line breaks taken off both ends. */
std::string trim (const std::string& s);

} // namespace korimbale::actions
