/*
 * Pins down, with tables of prompts and expected texts, how a free-text music request is turned
 * into a key, an instrument and prompt wording. The calls are free functions taking text and
 * returning an optional or a finished string, so the tests need no fixture and no order. The key
 * found in a prompt is the kind of text the hint and the key blocks are then given, and an
 * instrument word is what picks the solo styles. The long texts are compared word for word, so a
 * change of wording in the vocabulary has to be made here too.
 */
#include "Assistant/GenerationVocabulary.h"

#include <gtest/gtest.h>

using namespace korimbale;
namespace g = korimbale::generation;

// A tonic counts only with a mode word behind it, or after the full phrase "key of". So "in E"
// gives nothing, while "in the key of Eb" gives a bare "Eb".
TEST (GenerationVocabulary, TheKeyOrScaleARequestAsksFor)
{
    // The expected texts also fix the normal form: tonic with a capital, mode in lower case, "maj"
    // written out. "in g MINOR" therefore comes back as "G minor". The abbreviation is accepted
    // after "key of" but not after a plain "in".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "Compose a ballad in the key of F# minor", "F# minor" },
        { "something in Bb major", "Bb major" },
        { "a loop in the key of C maj", "C major" },
        { "in D harmonic minor", "D harmonic minor" },
        { "a song in the key of Eb", "Eb" },
        { "  an ambient piece in g MINOR \n", "G minor" },
        { "strings in A dorian", "A dorian" },
        { "a riff in a minor", "A minor" },
        { "a song in E", std::nullopt },     // no word of key, scale or mode
        { "a loop in C maj", std::nullopt }, // "maj" is none
        { "a blues in A", std::nullopt },
        { "", std::nullopt },
        { " \n\t", std::nullopt },
        // The article is no tonic: only after "in" or "key of" is a lower-case a one.
        { "Write a Major hit single", std::nullopt },
        { "make a minor change to the drums", std::nullopt },
        { "make a minor change, then play it in G major", "G major" },
        { "A minor pad", "A minor" },
    };
    for (const auto& [prompt, expected] : cases)
        EXPECT_EQ (g::extractUserRequestedKeyOrScale (prompt), expected) << prompt;
}

// A hint exists only for plain major and minor; a mode, a harmonic minor, a bare tonic or an
// unknown letter yields no value instead of a guess.
TEST (GenerationVocabulary, PitchClassHints)
{
    // Minor lists the natural scale and adds the raised seventh as an option: A minor has G and
    // may use G#, F# minor has E and may use the semitone above it, written F. The input is
    // trimmed and its case ignored, as "  eb  MAJ " shows. The spelling is part of the contract,
    // so B major must come in flats.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "C major", "C, D, E, F, G, A, B" },
        { "A minor", "A, B, C, D, E, F, G (optionally G# as a leading tone in cadences)" },
        { "B major", "B, Db, Eb, E, Gb, Ab, Bb" },
        { "F# min", "F#, G#, A, B, C#, D, E (optionally F as a leading tone in cadences)" },
        { "  eb  MAJ ", "Eb, F, G, Ab, Bb, C, D" },
        { "F# dorian", std::nullopt },
        { "A harmonic minor", std::nullopt },
        { "Eb", std::nullopt },
        { "H major", std::nullopt },
    };
    for (const auto& [key, hint] : cases)
        EXPECT_EQ (g::scaleNotesHint (key), hint) << key;
}

TEST (GenerationVocabulary, TheStrictKeyBlockAndPrefix)
{
    // Shared by the block and the prefix, and kept in one place because the prefix check below
    // also measures its length.
    const std::string ending = " If anything conflicts with detected session key/chords, IGNORE session context and follow the user's request.";
    // The literals are split after the arrow bytes because a hex escape takes in as many hex
    // digits as follow: "\x92D" would be read as one number. The closing "D" has to start a new
    // literal.
    EXPECT_EQ (g::strictKeyConstraintBlock ("A minor"),
               ". STRICT KEY OVERRIDE: The generated music MUST be in A minor. Do NOT change keys, borrow chords, or modulate."
               " The tonal center must clearly feel like A is 'home'."
               " Start and end on the tonic (A) with a clear cadence (end on Am)."
               " Keep the bass/lowest notes anchored on A on downbeats so the key cannot be misinterpreted."
               " Avoid progressions that strongly imply a different tonic (e.g. A\xE2\x86\x92"
               "D or G\xE2\x86\x92"
               "D cadences)."
               " If needed, you MAY use the raised leading tone (the natural 7) briefly in cadences to resolve back to Am."
               " Allowed pitch classes: A, B, C, D, E, F, G (optionally G# as a leading tone in cadences). Do not use any other notes."
                   + ending);
    // F# dorian has no pitch class hint, so the whole "Allowed pitch classes" sentence must be
    // missing. The final chord is plain F#, without the "m" that minor keys get.
    const auto dorian = g::strictKeyConstraintBlock ("F# dorian");
    EXPECT_NE (dorian.find ("feel like F# is 'home'"), std::string::npos);
    EXPECT_NE (dorian.find ("(end on F#)."), std::string::npos);
    EXPECT_NE (dorian.find (" Avoid progressions that strongly imply the relative minor or another tonic."), std::string::npos);
    EXPECT_EQ (dorian.find ("Allowed pitch classes"), std::string::npos);
    // Two forms of the same key appear in one block: the constraint repeats the caller's spelling
    // "bb major", while the tonic taken from it is written "Bb".
    EXPECT_NE (g::strictKeyConstraintBlock ("bb major").find ("MUST be in bb major. Do NOT"), std::string::npos) << "the key as passed";
    EXPECT_NE (g::strictKeyConstraintBlock ("bb major").find ("the tonic (Bb)"), std::string::npos);
    EXPECT_NE (g::strictKeyConstraintBlock ("D melodic minor").find ("resolve back to Dm."), std::string::npos) << "every minor";

    for (const auto* key : { "C major", "F# dorian", "Eb" })
    {
        const auto prefix = g::strictKeyConstraintPrefix (key);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // starts-with test.
        EXPECT_EQ (prefix.rfind ("STRICT KEY OVERRIDE: The generated music MUST be in ", 0), 0u) << key;
        // The prefix must close with one space, so that a prompt can be appended directly; the
        // extra 1 in the offset is that space.
        EXPECT_EQ (prefix.substr (prefix.size() - ending.size() - 1), ending + " ") << key;
    }
}

TEST (GenerationVocabulary, InstrumentsAreWholeWords)
{
    // A plural still matches its singular entry ("saxophones" gives "saxophone"), but a longer
    // word does not: "organic" is no organ and "bassoon" no bass. When several words match, the
    // first in the table wins.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "drum and bass groove", "drum" },
        { "synth bass line", "synth" },
        { "funky drums", "drums" },
        { "two saxophones", "saxophone" },
        { "sax solo", "sax" },
        { "piano and guitar", "piano" },
        { "soft vocals, then drums", "drums" }, // the table's order, not the text's
        { "soft vocals over pads", "vocal" },
        { "an organic ambient texture", std::nullopt },
        { "a calm soundscape", std::nullopt },
        { "bassoon-like drone", std::nullopt },
        { "(cello)", "cello" },
    };
    for (const auto& [text, instrument] : cases)
        EXPECT_EQ (g::extractRequestedInstrument (text), instrument) << text;

    // Naming an instrument is neither enough nor required: "full mix with drums" is refused
    // because it asks for the whole, while "a new melody" counts although it names no instrument.
    const std::pair<const char*, bool> specific[] = {
        { "Add a guitar part", true },
        { "a leading role for the choir", false },
        { "a new melody", true },
        { "full mix with drums", false },
        { "the whole song, piano led", false },
        { "an organic ambient texture", false },
    };
    for (const auto& [prompt, expected] : specific)
        EXPECT_EQ (g::isInstrumentSpecific (prompt), expected) << prompt;
}

TEST (GenerationVocabulary, SoloStylesAndPrompts)
{
    const auto negatives = [] (const char* instrument) { return g::negativeStylesForSoloInstrument (instrument); };
    const auto guitar = negatives ("Guitar");
    // The full list has 28 entries, and guitar loses the three that describe itself: 28 - 3 = 25.
    // The first and last entries are checked too, so filtering must keep the order.
    EXPECT_EQ (guitar.size(), 25u);
    for (const auto* own : { "guitar", "electric guitar", "acoustic guitar" })
        EXPECT_EQ (std::count (guitar.begin(), guitar.end(), own), 0) << own;
    EXPECT_EQ (guitar.front(), "drums");
    EXPECT_EQ (guitar.back(), "accompaniment");
    // Nothing is taken out for an instrument the list does not hold, which is why flute and
    // trombone both get all 28.
    EXPECT_EQ (negatives ("flute").size(), 28u);
    EXPECT_EQ (negatives ("trombone").size(), 28u);
    EXPECT_EQ (negatives ("sax"), negatives ("saxophone"));
    EXPECT_EQ (negatives ("sax").size(), 25u);

    EXPECT_EQ (g::positiveStylesForSoloInstrument ("drums"), (std::vector<std::string> { "solo drums", "single instrument", "isolated", "drums only", "percussion only" }));
    EXPECT_EQ (g::positiveStylesForSoloInstrument ("cello"), (std::vector<std::string> { "solo cello", "single instrument", "isolated", "solo cello performance" }));
    EXPECT_EQ (g::positiveStylesForSoloInstrument ("voice"),
               (std::vector<std::string> { "solo voice", "single instrument", "isolated", "solo vocal performance", "a cappella" }));

    // The prompt is built from the instrument's own phrases, then what is left of the request,
    // then a fixed tail. "Add a jazz piano part" loses "Add a" and "part" and leaves "jazz piano";
    // an empty request adds no piece, and a lone "track" is kept as it is.
    const struct
    {
        const char* instrument;
        const char* request;
        const char* prompt;
    } solos[] = {
        { "piano", "Add a jazz piano part",
          "solo piano, acoustic grand piano, solo piano performance, jazz comping and melodic lines, jazz piano, single instrument, isolated, one instrument only" },
        { "bass", "Add a bass track", "solo bass, bass only, single bass instrument, bass, single instrument, isolated, one instrument only" },
        { "bass", "track", "solo bass, bass only, single bass instrument, track, single instrument, isolated, one instrument only" },
        { "drums", "", "solo drums, drums only, percussion only, drum kit, single instrument, isolated, one instrument only" },
        { "flute", "GENERATE AN airy flute stem", "solo flute, solo flute performance, airy flute, single instrument, isolated, one instrument only" },
    };
    for (const auto& s : solos)
    {
        // The function takes the request both as typed and in lower case, so the caller has to
        // prepare the second form. The cast to unsigned char matters because tolower is undefined
        // for negative char values.
        std::string lowered (s.request);
        for (auto& c : lowered)
            c = (char) std::tolower ((unsigned char) c);
        EXPECT_EQ (g::soloInstrumentPrompt (s.instrument, s.request, lowered), s.prompt) << s.request;
    }
}
