// The analyses' pure steps and the shapes of their answers, as case tables.
#include "AnalysisSupport.h"
#include "analysis/AnalysisFrame.h"
#include "analysis/ClipAnalyses.h"
#include "analysis/SongStructureAnalyzer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::analysis;
using zorvi::test::Signal;

namespace
{
// The constructor of this namespace-scope object runs before the test bodies, so each test here
// can call the analyses without setting them up.
struct Init
{
    Init() { ensureEssentiaInitialised(); }
} init;
} // namespace

TEST (AnalysisNames, KeysAndRootsReadSharpAndFlatNames)
{
    struct Case
    {
        const char* name;
        // Semitones above C, or -1 for a name that is not read. "Cb" and "E#" are among the
        // refused ones, although both are valid note names in music.
        int pitchClass;
    } cases[] = { { "C", 0 }, { "C#", 1 }, { "Db", 1 }, { "Eb", 3 }, { "Gb", 6 }, { "Ab", 8 }, { "Bb", 10 }, { "A", 9 }, { "B", 11 }, { "Cb", -1 }, { "E#", -1 }, { "", -1 }, { "H", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (pitchClassOfName (c.name), c.pitchClass) << c.name;
    // Names are written with sharps only: "Bb" reads as 10, but 10 is written as A#.
    EXPECT_EQ (keyText (10, true), "A# minor");
    EXPECT_EQ (keyText (1, false), "C# major");
}

TEST (AnalysisErrors, ErrorObjectsEscapeTheirText)
{
    struct Case
    {
        std::string text, json;
    } cases[] = {
        { "Clip not found", "{\"error\": \"Clip not found\"}" },
        { "File not found: /a \"b\"\\c", "{\"error\": \"File not found: /a \\\"b\\\"\\\\c\"}" },
    };
    for (const auto& c : cases)
    {
        // Compares the exact text, including the space after the colon; the parse that follows
        // shows that the escaped text comes back unchanged.
        EXPECT_EQ (errorObject (c.text), c.json);
        EXPECT_EQ (nlohmann::json::parse (errorObject (c.text))["error"], c.text);
    }
    // Invalid UTF-8 in a path still makes valid JSON.
    EXPECT_NO_THROW (nlohmann::json::parse (errorObject ("bad \xff byte")));
}

TEST (ChordFold, FoldsRunsAndSkipsWhatItCannotRead)
{
    // Seconds from one label to the next, equal to 2048 / 44100. A chord's time is the index of
    // its first label times this.
    const double hop = 0.046439909297052155;
    struct Case
    {
        const char* what;
        std::vector<std::string> labels;
        std::vector<float> strength;
        // Root, minor, time, confidence, name. In the first case C at labels 0, 1 and 3 is one
        // chord, since N does not break the run; its confidence is the largest of its own
        // strengths, 0.5, and the 0.9 of N is ignored. In the second case the third label has no
        // strength and gets 0.
        std::vector<std::tuple<int, bool, double, float, std::string>> expected;
    } cases[] = {
        { "a run across N", { "C", "C", "N", "C", "Am" }, { 0.2f, 0.5f, 0.9f, 0.4f, 0.3f }, { { 0, false, 0.0, 0.5f, "C" }, { 9, true, 4 * hop, 0.3f, "Am" } } },
        { "flat roots and qualities", { "Bbm", "Db", "F#7" }, { 0.1f, 0.2f }, { { 10, true, 0.0, 0.1f, "A#m" }, { 1, false, hop, 0.2f, "C#" }, { 6, false, 2 * hop, 0.0f, "F#" } } },
        { "unknown roots and empty labels", { "Cb", "", "E#m", "G" }, { 1, 1, 1, 0.7f }, { { 7, false, 3 * hop, 0.7f, "G" } } },
        { "nothing readable", { "N", "N" }, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto got = foldChords (c.labels, c.strength);
        // Stops the test on a wrong count, since the loop below indexes `expected` by the size of
        // `got`.
        ASSERT_EQ (got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const auto& [root, minor, time, confidence, name] = c.expected[i];
            EXPECT_EQ (got[i].root, root) << c.what;
            EXPECT_EQ (got[i].minor, minor) << c.what;
            EXPECT_NEAR (got[i].time, time, 1e-12) << c.what;
            EXPECT_FLOAT_EQ (got[i].confidence, confidence) << c.what;
            EXPECT_EQ (got[i].name, name) << c.what;
        }
    }
}

// In the second case root 2 appears three times and three of the five chords are minor, giving 2
// minor. In the third, roots 5 and 7 appear twice each, and the lower one wins although 7 comes
// first.
TEST (ChordFold, TheKeyVoteTakesTheCommonestRootAndAStrictMinorMajority)
{
    struct Case
    {
        std::vector<int> roots;
        std::vector<bool> minors;
        int root;
        bool minor;
    } cases[] = {
        { { 0, 9, 5, 7 }, { false, true, true, false }, 0, false }, // half minor is major; the tie goes to the lowest root
        { { 2, 2, 9, 4, 2 }, { true, true, false, true, false }, 2, true },
        { { 7, 5, 7, 5 }, { false, false, false, false }, 5, false },
    };
    for (const auto& c : cases)
    {
        const auto k = voteKey (c.roots, c.minors);
        EXPECT_EQ (k.root, c.root);
        EXPECT_EQ (k.minor, c.minor);
    }
}

TEST (KeyOfNotes, FindsTheKeyOfScalesAndCadences)
{
    // Turns MIDI note numbers into notes of equal length, one beat unless told otherwise.
    auto notesOf = [] (std::initializer_list<int> numbers, double length = 1.0) {
        std::vector<NoteInfo> notes;
        for (int n : numbers)
            notes.push_back ({ n, length });
        return notes;
    };
    struct Case
    {
        const char* what;
        std::vector<NoteInfo> notes;
        // `key` is the pitch class of the tonic; `scale` is 0 for major and 1 for minor. The C
        // major scale shares its pitch classes with A minor, so its first note is stretched to
        // four beats to make C the longest, with 5 beats against 1 for each other note.
        int key, scale;
    } cases[] = {
        { "C major scale with a long tonic", [&] { auto n = notesOf ({ 60, 62, 64, 65, 67, 69, 71, 72 }); n[0].lengthBeats = 4; return n; }(), 0, 0 },
        { "I-IV-V-I in G", notesOf ({ 55, 59, 62, 60, 64, 67, 62, 66, 69, 55, 59, 62, 67 }), 7, 0 },
        { "i-iv-V-i in A minor", notesOf ({ 57, 60, 64, 62, 65, 69, 64, 68, 71, 57, 60, 64, 69 }), 9, 1 },
    };
    for (const auto& c : cases)
    {
        const auto k = determineKeyOfNotes (c.notes);
        // Twelve tonics in two scales make 24 candidates, ordered by rising correlation, so the
        // best one is the last.
        ASSERT_EQ (k.size(), 24u) << c.what;
        EXPECT_EQ (k.back().key, c.key) << c.what;
        EXPECT_EQ (k.back().scale, c.scale) << c.what;
        for (size_t i = 1; i < k.size(); ++i)
            EXPECT_LE (k[i - 1].correlation, k[i].correlation) << c.what;
    }
    // No notes give no candidates, so a caller must test for empty before reading back().
    EXPECT_TRUE (determineKeyOfNotes ({}).empty());
    // Every pitch class alike correlates with no key at all.
    EXPECT_TRUE (std::isnan (determineKeyOfNotes (notesOf ({ 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71 })).back().correlation));
}

TEST (PlayedMaterial, CoversWhatTheClipPlays)
{
    // Each sample holds its own index, so the expected lists below read directly as positions in
    // the file.
    Signal whole (100);
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = (float) i;
    // A loop length of 0, the default here, means the clip plays straight through.
    auto material = [] (double offset, double length, double loopStart = 0, double loopLength = 0) {
        ClipMaterial m;
        m.offset = offset;
        m.length = length;
        m.loopStart = loopStart;
        m.loopLength = loopLength;
        return m;
    };
    struct Case
    {
        const char* what;
        ClipMaterial m;
        Signal expected;
    } cases[] = {
        { "offset and length", material (0.1, 0.05), { 10, 11, 12, 13, 14 } },
        { "never past the file's end", material (0.97, 0.1), { 97, 98, 99 } },
        { "starting past the end", material (2.0, 0.1), {} },
        { "a loop, offset into it", material (0.01, 0.07, 0.2, 0.03), { 21, 22, 20, 21, 22, 20, 21 } },
    };
    // At 100 samples a second, offset 0.1 and length 0.05 are samples 10 to 14. The loop covers
    // samples 20 to 22; an offset of 0.01 starts it at 21, and the 0.07 length takes seven
    // samples, wrapping from 22 back to 20.
    for (const auto& c : cases)
        EXPECT_EQ (playedPart (whole, 100.0, c.m), c.expected) << c.what;
    EXPECT_EQ (playedPart (whole, 100.0, wholeFile ("x")), whole);
}

// The answers are compared as text, because a parsed comparison would hide the key order and the
// difference between 512 and 512.0.
TEST (AnalysisShapes, AnswersKeepTheirKeysAndNumberForms)
{
    // No frame at all: only the count and the empty list.
    EXPECT_EQ (onsetResult ({}), "{\"numOnsets\":0,\"onsets\":[]}");
    // Silence: every frame counted, no peaks, no onsets.
    const Signal silence (44100, 0.0f);
    EXPECT_EQ (spectralPeaksResult (silence), "{\"numFrames\":45,\"peaks\":[]}");
    EXPECT_EQ (onsetResult (silence), "{\"hopSize\":512.0,\"numOnsets\":0,\"onsets\":[],\"sampleRate\":44100.0}");
    // A tone: frame objects in key order, the strongest peak first.
    Signal tone;
    zorvi::test::addTone (tone, 0, 0.5, 69, 0.3);
    const auto peaks = spectralPeaksResult (tone);
    // rfind with start position 0 can match only at the beginning, so this checks the prefix
    // alone.
    EXPECT_EQ (peaks.rfind ("{\"numFrames\":23,\"peaks\":[{\"frameIndex\":0,\"frequencies\":[", 0), 0u) << peaks.substr (0, 80);
    const auto j = nlohmann::json::parse (peaks);
    // A frame well inside the half-second tone, away from its start and end.
    const auto& middle = j["peaks"][10];
    // MIDI note 69 is the A at 440 Hz.
    EXPECT_NEAR ((double) middle["frequencies"][0], 440.0, 3.0);
    // At most 60 peaks are kept per frame, and each frequency has its magnitude at the same index.
    EXPECT_LE (middle["frequencies"].size(), 60u);
    EXPECT_EQ (middle["frequencies"].size(), middle["magnitudes"].size());
    for (size_t i = 1; i < middle["magnitudes"].size(); ++i)
        EXPECT_GE ((double) middle["magnitudes"][i - 1], (double) middle["magnitudes"][i]);
}

TEST (StructureRounding, TimesRoundHalfAwayFromZero)
{
    struct Case
    {
        // 0.125 and 1.375 are exact in binary, so they are true ties. Rounding half to even would
        // give 0.12 for the first, and rounding half up would give -0.12 for -0.125.
        double t, expected;
    } cases[] = { { 0.125, 0.13 }, { 1.375, 1.38 }, { -0.125, -0.13 }, { 9.754, 9.75 }, { 0.0, 0.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SongStructureAnalyzer::roundTime (c.t), c.expected) << c.t;
}
