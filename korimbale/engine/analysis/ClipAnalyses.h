#pragma once
// The analyses of a signal, with nothing of the Edit: each takes the
// analysis signal (or the material) and answers what the engine's methods
// answer. Every one may throw mir::Error.
#include "analysis/AnalysisFrame.h"

#include <string>
#include <vector>

namespace zorvi::analysis
{
/** {"loudness": integrated loudness in LUFS (EBU R128)} of what the clip plays,
    measured on the file's own channels at its own rate; silence is -70. */
std::string loudnessResult (const ClipMaterial&);

/** {"numFrames":n,"peaks":[{"frameIndex","frequencies","magnitudes"}...]}. */
std::string spectralPeaksResult (const std::vector<float>& signal);

/** Onset times in seconds: peaks of the half-rectified spectral flux above a
    threshold that follows the music (the local median plus the local median
    deviation over about a second, never below 1 % of the loudest flux), in
    frames where the spectrum grew more than it fell and that leave more
    energy after them than before, each the highest within 3 frames and at
    least 0.05 s after the last. */
std::vector<double> onsetTimes (const std::vector<float>& signal);
/** The onset result, or {"numOnsets":0,"onsets":[]} for a signal without frames. */
std::string onsetResult (const std::vector<float>& signal);

/** The tempo in bpm through "RhythmExtractor2013"; 0 when no beat was found. */
float tempoOf (const std::vector<float>& signal);

/** 36-bin pitch-class profiles every 2048 samples (4096-sample frames), at
    most limit of them. */
std::vector<std::vector<float>> hpcpFrames (const std::vector<float>& signal, size_t limit);

/** One chord run of a clip. */
struct ChordEntry
{
    int root = 0;
    bool minor = false;
    double time = 0;
    float confidence = 0;
    std::string name;
};

/** Folds frame labels into runs of one chord: "N" and unknown roots are
    skipped without breaking a run; a run keeps its first time and its
    highest strength. */
std::vector<ChordEntry> foldChords (const std::vector<std::string>& labels, const std::vector<float>& strength);

struct KeyGuess
{
    int root = 0;
    bool minor = false;
};
/** The root heard in most entries (the lowest on a tie); minor when more
    than half of them (integer half) are minor. */
KeyGuess voteKey (const std::vector<int>& roots, const std::vector<bool>& minors);

/** The chords-of-a-clip answer, or an error object. */
std::string chordsResult (const std::vector<float>& signal, const std::string& clipId);

/** A MIDI note as the key finder reads it. */
struct NoteInfo
{
    int noteNumber = 60;
    double lengthBeats = 1;
};
struct KeyCandidate
{
    double correlation = 0;
    int key = 0;   ///< pitch class, 0 = C
    int scale = 0; ///< 0 major, 1 minor
};
/** The correlation of the notes' length-weighted pitch-class histogram with
    the major and minor key profiles of every root, ascending (best last);
    empty without notes. */
std::vector<KeyCandidate> determineKeyOfNotes (const std::vector<NoteInfo>&);
} // namespace zorvi::analysis
