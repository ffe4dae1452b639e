#pragma once
// The stem names and the numbers the stem alignment works with.
#include <string>

namespace zorvi
{
/** Index 0 "vocals", 1 "music", 2 "drums", 3 "bass". */
extern const char* const stemNames[4];

/** Whether a name is one of the four stems (exact, case-sensitive). */
bool isStemName (const std::string&);
} // namespace zorvi

/** Samples of `bars` 4/4 bars at bpm and sampleRate, whole; 0 when the
    figures give no positive finite length. */
float getSampleLengthForBpmAndBars (float bpm, int sampleRate, int bars);

/** The stem index of a stem name; an unknown name is logged and answers 0. */
int getStemValue (const std::string& name);

/** "<stem>/Pitch/semitones" and "<stem>/AUNewPitch/Pitch Scale" for stem
    indexes 0 to 3, null otherwise. The text stays valid until the next call
    of the same function on the same thread. */
const char* getPitchPath (int stemIndex);
const char* getAUNewPitchPath (int stemIndex);
