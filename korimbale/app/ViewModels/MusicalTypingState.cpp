/*
 * Steps each value within its limits and, for bend and modulation, then passes the stored result
 * to the installed callback, if there is one.
 */
#include "MusicalTypingState.h"

#include <algorithm>

namespace korimbale
{

MusicalTypingState& MusicalTypingState::shared()
{
    static MusicalTypingState instance;
    return instance;
}

void MusicalTypingState::octaveUp()
{
    // No callback is needed: the shift is read at the next key-down, and sounding notes keep their
    // pitch.
    if (octaveOffset < maximumOctave)
        octaveOffset = octaveOffset + 1;
}

void MusicalTypingState::octaveDown()
{
    if (octaveOffset > minimumOctave)
        octaveOffset = octaveOffset - 1;
}

void MusicalTypingState::pitchBendUp()
{
    // Five steps from 0 give 8190; the sixth is cut to 8191.
    pitchBend = std::min (pitchBend + pitchBendStep, maximumPitchBend);
    if (onPitchBendChanged)
        onPitchBendChanged (pitchBend);
}

void MusicalTypingState::pitchBendDown()
{
    pitchBend = std::max (pitchBend - pitchBendStep, minimumPitchBend);
    if (onPitchBendChanged)
        onPitchBendChanged (pitchBend);
}

void MusicalTypingState::resetPitchBendAndModulation()
{
    pitchBend = 0;
    modulation = 0;
    if (onPitchBendChanged)
        onPitchBendChanged (0);
    if (onModulationChanged)
        onModulationChanged (0);
}

void MusicalTypingState::setModulationLevel (int level)
{
    static constexpr int values[] = { 25, 51, 76, 102, 127 };
    if (level < 4 || level > 8)
        return;
    modulation = values[level - 4];
    if (onModulationChanged)
        onModulationChanged (modulation);
}

void MusicalTypingState::velocityDown()
{
    // The floor is 1 because a MIDI note-on with velocity 0 counts as a note-off.
    velocity = std::max (velocity - 10, 1);
}

void MusicalTypingState::velocityUp()
{
    velocity = std::min (velocity + 10, 127);
}

} // namespace korimbale
