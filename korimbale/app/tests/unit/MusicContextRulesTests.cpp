/*
 * Drives the static rules of `MusicContextRules` with tables of inputs and expected results: key
 * spelling, key inference, chord answers, time texts and name filters. The groups build on each
 * other: the spelling and parsing results come first, the pair scores and circle distances use
 * them, and the clip vote and session key combine both. Later expectations can therefore be worked
 * out from earlier ones, and a change to a spelling or a score usually moves several tables. The
 * tests share no mutable state. Where a result alone would not show how it was reached, a
 * `LogCapture` checks the logged totals, weights and messages too.
 */
#include "Assistant/MusicContextRules.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korimbale;
using R = MusicContextRules;

namespace
{
// Builds a clip with the fields the key vote reads. The confidence defaults to 1, so in most rows
// a clip's weight is simply its duration; passing `std::nullopt` leaves the confidence unset,
// which is a different case from 0.
ClipInfo clip (std::string name, double duration, std::optional<std::string> key, std::optional<float> confidence = 1.0f)
{
    ClipInfo c;
    // The id copies the name before the next line moves it away. In the other order the id would
    // be taken from a moved-from string.
    c.id = name;
    c.name = std::move (name);
    c.duration = duration;
    c.key = std::move (key);
    c.keyConfidence = confidence;
    return c;
}
} // namespace

//==============================================================================
TEST (MusicContextKeySpelling, KeysAreSpelledOneWay)
{
    // Near-identical inputs can have different results, so no row follows from its neighbour: "G#
    // minor" is kept while "G# min" becomes "Ab min", and "c# dorian" is respelled while "f#
    // dorian" comes back untouched. Runs of blanks, tabs and newlines collapse to one blank.
    const std::vector<std::pair<std::string, std::string>> cases {
        { " c#   MINOR ", "Db minor" },
        { "A# major", "Bb major" },
        { "G# minor", "G# minor" },
        { "G# min", "Ab min" },
        { "E Major", "E major" },
        { "Gb major", "Gb major" },
        { "F# major", "F# major" },
        { "cb major", "cb major" },
        { "c# dorian", "Db dorian" },
        { "f# dorian", "f# dorian" },
        { "F# Harmonic Minor", "f# minor" },
        { "cmaj", "Cmaj" },
        { "", "" },
        { "d\tminor", "D minor" },
        { "A\nminor", "A minor" },
        { "bb MAJOR", "Bb major" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (R::_normalizeKeyImpl (in), out) << "'" << in << "'";
    // Enharmonic twins that are kept apart here compare as different strings, although they sound
    // the same.
    EXPECT_NE (R::_normalizeKeyImpl ("F# major"), R::_normalizeKeyImpl ("Gb major"));
    EXPECT_NE (R::_normalizeKeyImpl ("G# minor"), R::_normalizeKeyImpl ("Ab minor"));
}

TEST (MusicContextKeySpelling, KeysSplitAtBlanksAndRootsAreRespelled)
{
    // Without a blank there is no root and quality to split. Other rules have to cope with that:
    // "Cmaj" against "G major" is expected to score 5 below, not the 7.5 of a fifth.
    EXPECT_FALSE (R::_parseKeyImpl ("Cmaj"));
    EXPECT_FALSE (R::_parseKeyImpl ("C\tmajor")) << "only U+0020 separates";
    // The root is the first word, and everything after it is the quality, in lower case. Extra
    // blanks between the two are dropped.
    EXPECT_EQ (R::_parseKeyImpl ("C Major"), (std::pair<std::string, std::string> { "C", "major" }));
    EXPECT_EQ (R::_parseKeyImpl ("F#  Harmonic Minor"), (std::pair<std::string, std::string> { "F#", "harmonic minor" }));

    // A#, G# and C# turn into flats, but F# stays sharp. A root that needs no respelling is
    // returned as typed, so "e" stays lower case.
    const std::vector<std::pair<std::string, std::string>> roots { { "bb", "Bb" }, { "F#", "F#" }, { "a#", "Bb" }, { " eb ", "Eb" }, { "G#", "Ab" }, { "db", "Db" }, { "c#", "Db" }, { "e", "e" } };
    for (const auto& [in, out] : roots)
        EXPECT_EQ (R::_normalizeRootForKeySpellingImpl (in), out) << in;
}

TEST (MusicContextKeySpelling, PromptsGiveTheKeyOrScaleTheyName)
{
    // The wording decides whether a bare root is enough: "the key of D" names a key, "in E" and
    // "the scale of eb" do not. The result gets a capital root and "min" is written out, but there
    // is no respelling to flats: "A# minor" stays, where the key spelling would give "Bb". Blanks
    // inside a scale name are kept as typed.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        { "write a bass line in the key of f# dorian", "F# dorian" },
        { "give me a riff in Bb major pentatonic", "Bb major pentatonic" },
        { "C min groove", "C minor" },
        { "Cmaj7 chords", std::nullopt },
        { "use the key of D", "D" },
        { "play it in E", std::nullopt },
        { "in A# minor", "A# minor" },
        { "use the key of eb", "Eb" },
        { "something in the scale of eb", std::nullopt },
        { "a melody in D harmonic  minor please", "D harmonic  minor" },
        // The article is no root: "a minor change" names no key ...
        { "make a minor change to the drums", std::nullopt },
        { "a major improvement", std::nullopt },
        { "add a min of silence", std::nullopt },
        // ... but a capital A, an accidental or a later key still counts.
        { "A minor pad", "A minor" },
        { "make a minor change, then play it in G major", "G major" },
        { "make a minor tweak to the E minor riff", "E minor" },
        { "ab minor strings", "Ab minor" },
        { "plain words, nothing musical", std::nullopt },
    };
    for (const auto& [prompt, expected] : cases)
        EXPECT_EQ (R::extractUserRequestedKeyOrScale (prompt), expected) << prompt;
}

// The two emoji take two UTF-16 units each, so "g" sits at unit 13, but at code point 11 and byte
// 17. Mixing these counts would cut the groups in the wrong place. The pattern asks for capitals
// and still finds "g MINOR", so matching ignores case, and the groups come back as typed without
// the whole match in front.
TEST (MusicContextKeySpelling, GroupsAreReadInUtf16AndQualitiesAreNormalised)
{
    // Text before the match outside the basic plane does not shift the groups.
    EXPECT_EQ (R::matchGroups ("\\b([A-G])\\s+(major|minor)\\b", "🎹🎸 riff in g MINOR"), (std::vector<std::string> { "g", "MINOR" }));
    EXPECT_EQ (R::matchGroups ("(a)(x)?", "a"), (std::vector<std::string> { "a", "" })) << "a group that took no part is empty";
    // A pattern that does not compile and a pattern that finds nothing both give an empty result,
    // so a caller cannot tell them apart.
    EXPECT_FALSE (R::matchGroups ("(unclosed", "unclosed"));
    EXPECT_FALSE (R::matchGroups ("z", "abc"));

    // The short forms are written out, and other qualities are just put in lower case.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>> {
             { "MAJ", "major" }, { " min ", "minor" }, { "Minor", "minor" }, { "Blues", "blues" }, { "Harmonic Minor", "harmonic minor" } })
        EXPECT_EQ (R::normalizeQuality (in), out);
}

//==============================================================================
TEST (MusicContextKeyInference, CircleDistanceCountsTheTwelvePitchClasses)
{
    struct Case
    {
        const char *a, *b;
        // Empty when one of the roots is not known, as with "E#" and "H". "Cb" is known and counts
        // as B, one step from E.
        std::optional<int> distance;
    };
    // The distance is the shorter way round, so it runs from 0 to 6. Starting the circle at C, F
    // is at place 11 and C at 0: 11 steps one way, 1 the other, hence 1. Eb at 9 and A at 3 are 6
    // apart either way.
    for (const auto& c : std::vector<Case> { { "F", "C", 1 }, { "C", "G", 1 }, { "C", "F#", 6 }, { "Bb", "F", 1 }, { "Db", "C#", 0 }, { "Eb", "A", 6 }, { "gb", "C", 6 }, { "E", "Cb", 1 }, { "B", "F", 6 }, { "A", "Eb", 6 }, { "C", "D", 2 }, { "C", "E#", std::nullopt }, { "H", "C", std::nullopt } })
        EXPECT_EQ (R::circleOfFifthsDistance (c.a, c.b), c.distance) << c.a << " " << c.b;
}

TEST (MusicContextKeyInference, PairScoresFollowTheirRules)
{
    struct Case
    {
        const char *k, *c;
        double score;
    };
    // The closest relation wins: the same key gives 10, the relative key 9, the same root in the
    // other mode 8. Then the circle distance counts: one step gives 7.5 in the same mode and 6.5
    // across modes, two steps 6 and 5.5, three or four steps 5, five steps 3. A minor is three
    // steps from C major but scores 9, so the relative key must be tested before the distance. An
    // unknown root scores 3.
    for (const auto& c : std::vector<Case> {
             { "C major", "C major", 10 }, { "Cmaj", "G major", 5 }, { "C major", "A minor", 9 }, { "A minor", "C major", 9 }, { "C major", "C minor", 8 }, { "C major", "G major", 7.5 }, { "F major", "C major", 7.5 }, { "C major", "G minor", 6.5 }, { "C major", "D major", 6 }, { "C major", "E minor", 5 }, { "G major", "E minor", 9 }, { "C major", "A major", 5 }, { "C major", "E major", 5 }, { "C major", "B major", 3 }, { "C major", "E# major", 3 }, { "C major", "D minor", 5.5 }, { "F major", "G major", 6 } })
        EXPECT_DOUBLE_EQ (R::keyPairScore (c.k, c.c), c.score) << c.k << " / " << c.c;
}

TEST (MusicContextKeyInference, BestFittingKeyAndTheFirstOfEqualScores)
{
    test::LogCapture log;
    EXPECT_EQ (R::findBestFittingKey ({ "C major", "G major", "D major" }), "G major");
    // A candidate's total is the sum of its pair scores with the whole list, itself included. G
    // major gets 10 + 7.5 + 7.5 = 25; C major and D major each get 10 + 7.5 + 6 = 23.5.
    EXPECT_TRUE (log.contains ("MusicContextBuilder:   G major: 25.00"));
    EXPECT_TRUE (log.contains ("MusicContextBuilder:   C major: 23.50"));
    EXPECT_TRUE (log.contains ("MusicContextBuilder:   D major: 23.50"));
    // D major and A major both total 10 + 7.5 = 17.5, so the order of the list alone decides.
    EXPECT_EQ (R::findBestFittingKey ({ "D major", "A major" }), "D major") << "equal scores: the first in list order";
    EXPECT_EQ (R::findBestFittingKey ({ "A major", "D major" }), "A major");
    EXPECT_EQ (R::findBestFittingKey ({ "E minor" }), "E minor");
    EXPECT_FALSE (R::findBestFittingKey ({}));
}

TEST (MusicContextKeyInference, ModeCorrectionAndRelativeRoots)
{
    const std::map<std::string, double> minorLeaning { { "C major", 10 }, { "A minor", 12 } };
    // A relative key that is itself a candidate takes over with 12 against 10. One that is not a
    // candidate must exceed one and a half times the weight, here 15, which 16 does in the third
    // check.
    EXPECT_EQ (R::adjustKeyModePreference ("C major", { "C major", "A minor" }, minorLeaning), "A minor");
    EXPECT_EQ (R::adjustKeyModePreference ("C major", { "C major" }, minorLeaning), "C major") << "12 is not above 15";
    EXPECT_EQ (R::adjustKeyModePreference ("C major", { "C major" }, { { "C major", 10 }, { "A minor", 16 } }), "A minor");
    EXPECT_EQ (R::adjustKeyModePreference ("Db minor", { "Db minor", "E major" }, { { "Db minor", 10 }, { "E major", 20 } }), "E major");
    EXPECT_EQ (R::adjustKeyModePreference ("F# major", { "F# major" }, { { "F# major", 1 }, { "D# minor", 9 } }), "D# minor")
        << "answered as built, without another spelling pass";
    EXPECT_EQ (R::adjustKeyModePreference ("cmaj", {}, { { "A minor", 50 } }), "Cmaj") << "a key that does not parse stays";
    EXPECT_EQ (R::adjustKeyModePreference ("C# minor", {}, { { "C# minor", 1 }, { "E major", 90 } }), "E major")
        << "C# minor is spelled Db minor, whose relative major is E";

    // The relative minor lies three semitones below the major root and the relative major three
    // above the minor root. The lookup works on the respelled root, and a root it does not know
    // gives an empty result.
    EXPECT_EQ (R::relativeMinorRoot ("C"), "A");
    EXPECT_EQ (R::relativeMinorRoot ("A#"), "G") << "respelled to Bb first";
    EXPECT_EQ (R::relativeMinorRoot ("C#"), "Bb") << "respelled to Db first";
    EXPECT_EQ (R::relativeMinorRoot ("G#"), "F") << "respelled to Ab first";
    EXPECT_FALSE (R::relativeMinorRoot ("E#"));
    EXPECT_EQ (R::relativeMajorRoot ("G"), "Bb");
    EXPECT_EQ (R::relativeMajorRoot ("Db"), "E");
    EXPECT_FALSE (R::relativeMajorRoot ("E#"));
}

TEST (MusicContextKeyInference, DiatonicChords)
{
    struct Case
    {
        const char* chord;
        // Root and mode are separate and both optional; with either one empty, no chord counts as
        // diatonic.
        std::optional<std::string> key, mode;
        bool diatonic;
    };
    // The rows turn on whether the chord's root is a step of the scale: F# is the third step of D
    // major and Ab the sixth of C minor, while A is not in C minor. An unknown root on either
    // side, or an empty chord name, gives false.
    for (const auto& c : std::vector<Case> {
             { "F#m", "D", "major", true }, { "Bb", "C", "minor", true }, { "E#", "C", "major", false }, { "G", "C", "major", true }, { "C#m", "C", "major", false }, { "Ab", "C", "minor", true }, { "A", "C", "minor", false }, { "D", "E#", "major", false }, { "D", std::nullopt, "major", false }, { "D", "C", std::nullopt, false }, { "Dbm", "Eb", "harmonic minor", true }, { "", "C", "major", false } })
        EXPECT_EQ (R::isDiatonicChord (c.chord, c.key, c.mode), c.diatonic) << c.chord << " in " << c.key.value_or ("-");
}

TEST (MusicContextKeyInference, TheClipVote)
{
    struct Case
    {
        const char* what;
        std::vector<ClipInfo> clips;
        std::optional<std::string> key;
    };
    // A vote weighs duration times confidence. Two A minor clips of 10 s win by consensus against
    // one C major clip of 40 s, though they hold half its weight, but not against 120 s. In the
    // exact tie, three keys have 10 each and the pair scores choose G major, as 25 against 23.5,
    // although it is not first in the list.
    const std::vector<Case> cases {
        { "drum-named clips do not vote", { clip ("Kick Loop", 30, "C minor"), clip ("Pad", 8, "A minor", 0.9f) }, "A minor" },
        { "any case of a drum word", { clip ("HI-HAT top", 30, "C minor"), clip ("SNARE", 30, "C minor"), clip ("Lead", 2, "G major") }, "G major" },
        { "consensus", { clip ("A1", 10, "A minor"), clip ("A2", 10, "A minor"), clip ("C", 40, "C major") }, "A minor" },
        { "consensus refused, mode kept", { clip ("A1", 10, "A minor"), clip ("A2", 10, "A minor"), clip ("C", 120, "C major") }, "C major" },
        { "two top candidates, no exact tie", { clip ("C", 30, "C major"), clip ("A", 29, "A minor") }, "C major" },
        { "exact tie goes to compatibility", { clip ("C", 10, "C major"), clip ("G", 10, "G major"), clip ("D", 10, "D major") }, "G major" },
        { "keys are spelled before they count", { clip ("x", 10, "c# major"), clip ("y", 10, "Db Major") }, "Db major" },
        { "nothing to vote", { clip ("Kick", 10, "C major"), clip ("Pad", 10, std::nullopt) }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (R::inferOverallKey (c.clips), c.key) << c.what;

    // A clip without a confidence counts with 0.5: 30 s at 0.5 loses to 20 s at 1.
    EXPECT_EQ (R::inferOverallKey ({ clip ("one", 30, "E minor", std::nullopt), clip ("two", 20, "B major", 1.0f) }), "B major");

    // The logged weight is the product the vote uses: 8.0 s times 0.90 is 7.2.
    test::LogCapture log;
    R::inferOverallKey ({ clip ("Pad Clip", 8, "A minor", 0.9f) });
    EXPECT_TRUE (log.contains ("🎵   - 'Pad Clip' (MIDI): 'A minor' (8.0s, confidence=0.90, weight=7.2)"));
    EXPECT_TRUE (log.contains ("MusicContextBuilder: Found 1 unique keys, 1 top candidates"));
}

TEST (MusicContextKeyInference, SongChordsAndTheSessionKey)
{
    test::LogCapture log;
    // Pitch classes outside 0 to 11 go round the octave.
    const auto song = R::chordProgressionFromAnswer (
        R"({"success":true,"keyRoot":21,"keyIsMinor":true,"chords":[{"time":0,"rootNote":9,"isMinor":true},{"time":2.5,"rootNote":-7,"isMinor":false},{"time":"x","rootNote":1}]})",
        std::string ("C major"));
    // The asserts stop the test before an empty answer is dereferenced or a missing chord is
    // indexed. Two chords are expected from three entries: the one whose time is a string is left
    // out without spoiling the rest.
    ASSERT_TRUE (song);
    // 21 wraps to 9, which is A. The chord root -7 wraps up to 5, which is F; a plain C++
    // remainder would leave it at -7.
    EXPECT_EQ (song->detectedKey, "A minor");
    ASSERT_EQ (song->chords.size(), 2u);
    EXPECT_EQ (song->chords[0], (MusicContext::ChordProgression::Chord { "Am", 0.0 }));
    EXPECT_EQ (song->chords[1], (MusicContext::ChordProgression::Chord { "F", 2.5 }));
    EXPECT_TRUE (log.contains ("Full chord progression: Am@0.0s - F@2.5s"));
    // The clip key passed in leads to this message but does not replace the detected key.
    EXPECT_TRUE (log.contains ("Key mismatch - inferred from clips: 'C major', chord progression: 'A minor'"));
    // More than two octaves on both sides of zero, so negative and large values are wrapped, not
    // just those one octave out.
    for (std::int64_t pc = -25; pc <= 25; ++pc)
        EXPECT_FALSE (R::noteName (pc).empty());
    EXPECT_EQ (R::noteName (-1), "B");
    EXPECT_EQ (R::noteName (12), "C");

    // An answer is refused as a whole when it reports an error, is not JSON, or is an array. The
    // last two rows give a key root that is not a whole number and leave out the mode.
    for (const char* failure : { R"({"error":"No edit available"})", "not json", "[]", R"({"keyRoot":1.5,"keyIsMinor":true})", R"({"keyRoot":1})" })
        EXPECT_FALSE (R::chordProgressionFromAnswer (failure, std::nullopt)) << failure;

    // The chord times are all 0.0, because these checks depend on the share of diatonic chord
    // names.
    auto progression = [] (const char* key, std::vector<std::string> names) {
        MusicContext::ChordProgression p;
        p.detectedKey = key;
        for (auto& n : names)
            p.chords.push_back ({ n, 0.0 });
        return p;
    };
    // 3 of 6 diatonic wins over the vote; 2 of 6 does not.
    const auto half = progression ("C major", { "C", "F", "G", "C#", "D#", "F#" });
    const auto third = progression ("C major", { "C", "F", "C#", "D#", "F#", "G#" });
    // C, F and G belong to C major, so the first list reaches 3/6 and exactly one half is enough.
    // The second has just C and F, 2/6, and the clip vote stands.
    EXPECT_EQ (R::decideSessionKey (std::string ("E minor"), half), "C major");
    EXPECT_EQ (R::decideSessionKey (std::string ("E minor"), third), "E minor");
    EXPECT_EQ (R::decideSessionKey (std::nullopt, third), "C major") << "without a vote the song key anyway";
    // With no chords there is no share to judge, so a vote is preferred if there is one. The vote
    // is spelled on the way out: "e minor" becomes "E minor".
    EXPECT_EQ (R::decideSessionKey (std::string ("e minor"), progression ("A minor", {})), "E minor") << "no chords: the vote";
    EXPECT_EQ (R::decideSessionKey (std::nullopt, progression ("A minor", {})), "A minor");
    EXPECT_EQ (R::decideSessionKey (std::string ("g major"), std::nullopt), "G major");
    EXPECT_FALSE (R::decideSessionKey (std::nullopt, std::nullopt));
}

//==============================================================================
TEST (MusicContextTexts, TimesAndPositions)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // There is no hours field, so 3600 s reads as 60 minutes. 1e300 is finite but its minutes fit
    // no integer type, so it gets the same zero text as infinity and NaN.
    const std::vector<std::pair<double, std::string>> times { { 75.5, "1:15.50" }, { 9, "0:09.00" }, { 0, "0:00.00" }, { 61.25, "1:01.25" }, { 3600, "60:00.00" }, { -5.5, "0:-5.50" }, { inf, "0:00.00" }, { nan, "0:00.00" }, { 1e300, "0:00.00" } };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ (R::formatTime (seconds), text) << seconds;

    struct Position
    {
        double seconds, tempo;
        const char* text;
    };
    // Bars and beats count from 1. At 120 BPM, 5.0 s is 10 beats: two full bars of four and two
    // beats more, so bar 3, beat 3. A tempo or time that cannot be used falls back to the very
    // start.
    for (const auto& p : std::vector<Position> { { 5.0, 120, "Bar 3 Beat 3" }, { 0, 120, "Bar 1 Beat 1" }, { 1.99, 120, "Bar 1 Beat 4" }, { 2.0, 120, "Bar 2 Beat 1" }, { 5.0, 0, "Bar 1 Beat 1" }, { inf, 120, "Bar 1 Beat 1" }, { 5.0, nan, "Bar 1 Beat 1" }, { 5.0, inf, "Bar 1 Beat 1" } })
        EXPECT_EQ (R::formatBarsBeats (p.seconds, p.tempo), p.text) << p.seconds << " at " << p.tempo;

    // At one tempo in 4/4 the ruler and the formula agree.
    const auto flat = MusicalTimeMap::uniform (120.0);
    for (double s = 0.0; s < 40.0; s += 0.37)
        EXPECT_EQ (R::formatBarsBeats (s, flat), R::formatBarsBeats (s, 120.0)) << s;
    // In 3/4 the ruler counts three beats to the bar.
    const auto waltz = MusicalTimeMap::uniform (120.0, 3, 4);
    // 1.5 s is 3 beats, exactly one bar of 3/4, so bar 2 begins. 5.0 s is 10 beats: three bars and
    // one beat more, giving bar 4, beat 2.
    EXPECT_EQ (R::formatBarsBeats (1.5, waltz), "Bar 2 Beat 1");
    EXPECT_EQ (R::formatBarsBeats (5.0, waltz), "Bar 4 Beat 2");
    EXPECT_EQ (R::formatBarsBeats (5.0, MusicalTimeMap::uniform (0.0)), "Bar 1 Beat 1");
    EXPECT_EQ (R::formatBarsBeats (nan, waltz), "Bar 1 Beat 1");

    // A time within a tick of a beat is on it: clip times are kept in single
    // precision, and 15.36 s at 125 BPM is a hair short of beat 32 there.
    struct OnTheBeat
    {
        // Kept as `float` on purpose: a `double` here would not carry the rounding these rows are
        // about.
        float seconds;
        double tempo;
        int numerator;
        const char* text;
    };
    // 15.36 s at 125 BPM is beat 32: bar 9 beat 1 in fours, and in threes ten bars and two beats,
    // so bar 11 beat 3. The last row is about 0.0004 beats short of beat 4 and still counts as on
    // it. By contrast 1.99 s at 120 BPM above is 0.02 beats short, too far, and stays on the beat
    // before.
    for (const auto& p : std::vector<OnTheBeat> { { 15.36f, 125.0, 4, "Bar 9 Beat 1" },
                                                  { 61.44f, 125.0, 4, "Bar 33 Beat 1" },
                                                  { 15.36f + 46.08f, 125.0, 4, "Bar 33 Beat 1" },
                                                  { 15.36f, 125.0, 3, "Bar 11 Beat 3" },
                                                  { 55.0f, 96.0, 3, "Bar 30 Beat 2" },
                                                  { 4.8f, 100.0, 4, "Bar 3 Beat 1" },
                                                  { 3.3f, 72.72f, 6, "Bar 1 Beat 5" } })
    {
        const auto ruler = MusicalTimeMap::uniform (p.tempo, p.numerator, 4);
        EXPECT_EQ (R::formatBarsBeats ((double) p.seconds, ruler), p.text) << p.seconds << " s at " << p.tempo << " in " << p.numerator;
        // The overload that takes a bare tempo knows no time signature and counts four beats to
        // the bar, so other meters have nothing to compare with it.
        if (p.numerator == 4)
            EXPECT_EQ (R::formatBarsBeats ((double) p.seconds, p.tempo), p.text) << p.seconds << " s at " << p.tempo;
    }
    // A span from bar line to bar line in single precision is whole bars.
    EXPECT_EQ (R::lengthInBars ((double) 15.36f, (double) (61.44f - 15.36f), MusicalTimeMap::uniform (125.0)), 24);
    // The span is 46.08 s, or 96 beats: 24 bars of four, 32 bars of three. Without the tolerance a
    // tiny shortfall could give 31 bars and almost three beats.
    const auto split = R::lengthInBarsAndBeats ((double) 15.36f, (double) (61.44f - 15.36f), MusicalTimeMap::uniform (125.0, 3, 4));
    EXPECT_EQ (split.bars, 32);
    EXPECT_NEAR (split.beats, 0.0, 1e-9);

    EXPECT_EQ (R::lengthInBars (0.0, 8.0, flat), 4);
    // The length is measured from the start position, not from the bar line before it: 16 beats
    // are four bars even when they begin inside one.
    EXPECT_EQ (R::lengthInBars (3.3, 8.0, flat), 4);
    // 7.9 s is 15.8 beats, or 3.95 bars, and unfinished bars are cut off, not rounded up.
    EXPECT_EQ (R::lengthInBars (0.0, 7.9, flat), 3);
    EXPECT_EQ (R::lengthInBars (0.0, 6.0, waltz), 4);
    EXPECT_EQ (R::lengthInBars (0.0, inf, flat), 0);
    EXPECT_EQ (R::lengthInBars (nan, 8.0, flat), 0);
    EXPECT_EQ (R::lengthInBars (0.0, 8.0, MusicalTimeMap::uniform (0.0)), 0);

    // A span's bars with the part-bars at its ends, and its whole bars and
    // the beats after them, in the ruler's signatures (at 120 BPM, 2 beats a second).
    const MusicalTimeMap changing ({ { 0.0, 120.0 } }, { { 0.0, 4, 4 }, { 16.0, 3, 4 } });
    const auto noTempo = MusicalTimeMap::uniform (0.0);
    struct Span
    {
        const char* what;
        // A reference, so the rulers must be named locals that outlive the table. A temporary
        // written into a row would be gone before the loop reads it.
        const MusicalTimeMap& ruler;
        double position, length, bars;
        std::int64_t wholeBars;
        double beatsAfter;
    };
    // The two measures agree across the change of signature. The end is 4 + 10/3 = 7.333 bars in
    // and the start 1.5, so the span is 5.833 bars; the other form gives 5 bars and 2.5 beats, and
    // 2.5 of 3 beats is the same 0.833.
    for (const auto& s : std::vector<Span> {
             { "4/4 from 0", flat, 0.0, 5.0, 2.5, 2, 2.0 },
             { "4/4 from inside a bar", flat, 3.3, 8.0, 4.0, 4, 0.0 },
             { "3/4", waltz, 0.0, 5.0, 10.0 / 3.0, 3, 1.0 },
             { "3/4 from inside a bar", waltz, 1.0, 6.0, 4.0, 4, 0.0 },
             // Beat 6, halfway into bar 2 (4/4), to beat 26, a beat into bar 8 (3/4):
             // five bars reach halfway into bar 7 (beat 23.5), then 2.5 beats.
             { "across the change", changing, 3.0, 10.0, 7.0 + 1.0 / 3.0 - 1.5, 5, 2.5 },
             { "a tempo that is not usable", noTempo, 0.0, 5.0, 0.0, 0, 0.0 },
             { "a length that is not finite", flat, 0.0, inf, 0.0, 0, 0.0 },
         })
    {
        // Names the row in a failure message, since the checks below do not print it.
        SCOPED_TRACE (s.what);
        EXPECT_NEAR (R::barsOfSpan (s.position, s.length, s.ruler), s.bars, 1e-9);
        const auto split = R::lengthInBarsAndBeats (s.position, s.length, s.ruler);
        EXPECT_EQ (split.bars, s.wholeBars);
        EXPECT_NEAR (split.beats, s.beatsAfter, 1e-9);
    }

    // The second argument is the number of decimals. Trailing zeros stay, and the rounding error
    // of 0.8 in single precision does not show.
    EXPECT_EQ (R::fixed (0.8f, 1), "0.8");
    EXPECT_EQ (R::fixed (-6.0, 1), "-6.0");
    EXPECT_EQ (R::fixed (0.25, 2), "0.25");
}

TEST (MusicContextTexts, DrumWordsAndTheAllowList)
{
    // The word may stand anywhere in the name and in any case, even inside "drumloop". "hi hat"
    // with a blank is not matched, so a clip named that way would still have its key counted in
    // the vote.
    for (const char* name : { "Drums", "KICK 1", "big snare", "Percussion Bus", "hihat", "Hi-Hat open", "drumloop" })
        EXPECT_TRUE (R::isDrumLikeName (name)) << name;
    for (const char* name : { "Pad", "Bass", "hi hat", "Kik" })
        EXPECT_FALSE (R::isDrumLikeName (name)) << name;

    test::LogCapture log;
    EXPECT_EQ (R::filterPluginsByWhitelist ({ "Reverb", "Delay" }), (std::vector<std::string> { "Reverb", "Delay" }));
    EXPECT_TRUE (log.lines().empty()) << "nothing dropped, nothing logged";

    // Names must match in case too: "Reverb" passes and "reverb" is dropped. The order of the
    // input is kept in both the result and the logged lists.
    EXPECT_EQ (R::filterPluginsByWhitelist ({ "Reverb", "Gain", "Delay", "reverb" }), (std::vector<std::string> { "Reverb", "Delay" }));
    EXPECT_TRUE (log.contains ("MusicContextBuilder: Filtered plugins by whitelist: 4 -> 2"));
    EXPECT_TRUE (log.contains ("   Whitelisted plugins: Reverb, Delay"));
    EXPECT_TRUE (log.contains ("   Excluded plugins: Gain, reverb"));
    // The size is pinned, so adding or removing an allowed plugin means changing this number as
    // well.
    EXPECT_EQ (R::pluginWhitelist().size(), 9u);
    EXPECT_EQ (R::pluginWhitelist().count ("Dravo"), 0u);
}
