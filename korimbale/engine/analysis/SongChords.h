#pragma once
// The steps of the song's chord progression that need nothing of the Edit:
// the chord of a window of MIDI notes, the chord of a stretch of pitch-class
// profile, the merge of the two chord lists, the key vote and the roman
// numerals written to the chord track.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zorvi::analysis
{
struct TimedChord
{
    double time = 0; ///< seconds on the timeline
    int root = 0;
    bool minor = false;
};

/** A sounding note of a window: its pitch class and whether it is low (MIDI
    24..60 or on a bass track). */
struct WindowNote
{
    int pitchClass = 0;
    bool low = false;
};

struct ScoredChord
{
    int root = 0;
    bool minor = false;
    double score = 0;
};

/** The best root of a window's notes: thirds, fifth, root, bass and weight
    points; none with fewer than three pitch classes or a best score below 2. */
std::optional<ScoredChord> chordOfNotes (const std::vector<WindowNote>&);

/** The twelve pitch-class values (0 = C) of a 36-bin profile whose bin 0 is
    A: each class sums the bin on its pitch and the two beside it. */
std::array<double, 12> chromaOf (const std::vector<float>& bins);

/** The best template chord of a chroma (each class relative to its maximum
    inside): root, minor flag and score; none when no template scores above
    0.5 or the chroma is silent. */
std::optional<ScoredChord> chordOfChroma (std::array<double, 12> chroma);

/** Sorted by time; a chord is kept when it differs from the last kept one
    and comes at least 2 s after it. */
std::vector<TimedChord> mergeChords (std::vector<TimedChord>);

/** The numeral of a chord in a key: the degree of its root in the key's
    scale (raised or lowered when outside it), upper case for a major chord,
    lower case for a minor one. */
std::string romanNumeral (int root, bool minor, int keyRoot, bool keyIsMinor);
} // namespace zorvi::analysis
