// The song progression's pure steps as case tables: the chord of a window of
// notes, the chord of a profile, the merge and the numerals.
#include "analysis/SongChords.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zorvi::analysis;

// Runs note windows, pitch profiles, chord lists and key relations through the chord functions and
// compares the results with fixed tables. Roots and pitch classes are numbers from 0 for C to 11
// for B. Windows and chromas both lead to an optional chord, which is empty when there is too
// little to name one. Each test builds its own input, so they share no state and can run in any
// order.
TEST (SongChords, TheChordOfAWindowOfNotes)
{
    struct Case
    {
        const char* what;
        std::vector<WindowNote> notes;
        bool found;
        int root;
        bool minor;
        double score;
    } cases[] = {
        { "low C, E, G", { { 0, true }, { 4, true }, { 7, true } }, true, 0, false, 11.4 },
        { "low C, D#, E, G: both thirds is major", { { 0, true }, { 3, true }, { 4, true }, { 7, true } }, true, 0, false, 11.4 },
        { "A minor up high", { { 9, false }, { 0, false }, { 4, false } }, true, 9, true, 1.5 + 2 + 1 + 0.3 + 1 },
        { "two pitch classes", { { 0, true }, { 7, true }, { 0, false } }, false, 0, false, 0 },
    };
    for (const auto& c : cases)
    {
        // The last row has three notes but only the classes 0 and 7, so it is distinct classes
        // that count and no chord comes back.
        const auto chord = chordOfNotes (c.notes);
        // This has to be an ASSERT: the lines below dereference the optional, which must not
        // happen when it is empty.
        ASSERT_EQ (chord.has_value(), c.found) << c.what;
        if (! c.found)
            continue;
        EXPECT_EQ (chord->root, c.root) << c.what;
        EXPECT_EQ (chord->minor, c.minor) << c.what;
        EXPECT_NEAR (chord->score, c.score, 1e-9) << c.what;
    }
}

TEST (SongChords, ProfilesCountEachPitchAroundItsOwnBin)
{
    // A tone on C (bin 9 of a profile whose bin 0 is A) and its neighbours
    // belong to C alone.
    std::vector<float> bins (36, 0.0f);
    // The 36 bins give three to each pitch class. C lies three semitones above A, so its centre is
    // bin 3 * 3 = 9, and bins 8 to 10 add up to 0.5 + 1 + 0.5 = 2.
    bins[9] = 1.0f;
    bins[8] = bins[10] = 0.5f;
    const auto chroma = chromaOf (bins);
    EXPECT_DOUBLE_EQ (chroma[0], 2.0);
    for (size_t m = 1; m < 12; ++m)
        EXPECT_EQ (chroma[m], 0.0) << m;
    // A's lower neighbour wraps round to the top bin.
    std::vector<float> a (36, 0.0f);
    // A is centred on bin 0, so its three bins are 35, 0 and 1. All of them must land in class 9,
    // giving 3.
    a[35] = a[0] = a[1] = 1.0f;
    EXPECT_DOUBLE_EQ (chromaOf (a)[9], 3.0);
}

TEST (SongChords, TheChordOfAChroma)
{
    auto chromaWith = [] (std::initializer_list<int> classes) {
        std::array<double, 12> c {};
        for (int pc : classes)
            c[(size_t) pc] = 1.0;
        return c;
    };
    struct Case
    {
        std::array<double, 12> chroma;
        bool found;
        int root;
        bool minor;
    } cases[] = {
        { chromaWith ({ 0, 4, 7 }), true, 0, false },
        { chromaWith ({ 9, 0, 4 }), true, 9, true },
        { chromaWith ({ 7, 11, 2 }), true, 7, false },
        { chromaWith ({}), false, 0, false },
    };
    for (const auto& c : cases)
    {
        // The empty chroma is all zeros and must give no chord rather than a default C major.
        const auto chord = chordOfChroma (c.chroma);
        ASSERT_EQ (chord.has_value(), c.found);
        if (c.found)
        {
            EXPECT_EQ (chord->root, c.root);
            EXPECT_EQ (chord->minor, c.minor);
        }
    }
}

TEST (SongChords, MergingKeepsChangesAtLeastTwoSecondsApart)
{
    // The input is out of order on purpose. In time order, F at 1.5 comes too soon after C at 0,
    // and C at 3.0 is no change. If it counted as one, G at 4.0 would be only a second later and
    // be lost. G minor at 6.5 counts as a change though the root stays, and A minor at 7.0 is too
    // close to it.
    const auto merged = mergeChords ({ { 3.0, 0, false }, { 0.0, 0, false }, { 1.5, 5, false }, { 4.0, 7, false }, { 6.5, 7, true }, { 7.0, 9, true } });
    ASSERT_EQ (merged.size(), 3u);
    EXPECT_EQ (merged[0].root, 0);
    EXPECT_EQ (merged[1].root, 7);
    EXPECT_DOUBLE_EQ (merged[1].time, 4.0);
    EXPECT_TRUE (merged[2].minor);
    EXPECT_DOUBLE_EQ (merged[2].time, 6.5);
    EXPECT_TRUE (mergeChords ({}).empty());
}

TEST (SongChords, NumeralsFollowTheDegreeAndTheChordsQuality)
{
    // The degree is the distance from the key's root, modulo 12: root 2 in A minor is 2 - 9 + 12 =
    // 5, "iv". The key's own scale decides the accidentals, so ten semitones up is "bVII" in major
    // but plain "VII" in minor.
    struct Case
    {
        int root;
        bool minor;
        int keyRoot;
        bool keyMinor;
        const char* numeral;
    } cases[] = {
        { 0, false, 0, false, "I" },
        { 5, false, 0, false, "IV" },
        { 7, false, 0, false, "V" },
        { 9, true, 0, false, "vi" },
        { 2, false, 0, false, "II" },
        { 2, true, 0, false, "ii" },
        { 1, false, 0, false, "bII" },
        { 10, false, 0, false, "bVII" },
        { 9, true, 9, true, "i" },
        { 2, true, 9, true, "iv" },
        { 4, false, 9, true, "V" },
        { 4, true, 9, true, "v" },
        { 0, false, 9, true, "III" },
        { 7, false, 9, true, "VII" },
        { 8, false, 9, true, "#VII" },
        { 10, true, 9, true, "bii" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (romanNumeral (c.root, c.minor, c.keyRoot, c.keyMinor), c.numeral) << c.root << (c.minor ? "m" : "") << " in " << c.keyRoot;
}
