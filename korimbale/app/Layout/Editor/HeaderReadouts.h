#pragma once

#include "../../Utils/FaderLaw.h"

#include <string>

namespace korimbale
{

/** The texts and drags of a track header's volume and pan rows. The volume
    readout is the level the engine applies for the fader position, in dB,
    from the engine's own fader law. */
namespace HeaderReadouts
{
/** The engine's default fader position (0 dB). */
constexpr float defaultVolume = defaultFaderPosition;

/** "%.1f" of the level in dB ("-100.0" at or below 0, "6.0" at 1). */
std::string volumeText (float faderPosition);
/** The integer pan x 50 with a triangle for a side beyond 0.01 ("◀ -25", "15 ▶" as glyph then number). */
std::string panText (float pan);
/** 100 points upward cover the whole fader range; kept within 0..1. */
float draggedVolume (float startVolume, double startY, double currentY) noexcept;
/** 100 points to the right move one unit; kept within -1..1. */
float draggedPan (float startPan, double startX, double currentX) noexcept;
} // namespace HeaderReadouts

} // namespace korimbale
