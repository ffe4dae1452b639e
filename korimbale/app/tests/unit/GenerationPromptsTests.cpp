/*
 * Pins, mostly word for word, the text that the generation helpers build for audio and MIDI
 * requests. The first tests take the parts alone: the track lines and the length sentences,
 * counted in bars by a MusicalTimeMap. Later ones check how regenerationPrompt and
 * planAudioRequest join those parts to the person's words, in the order key, chords, tracks,
 * tempo, length. The last two set a bound and check which lists are cut and what stays whole. The
 * expected strings hold exact spacing and punctuation, so a change of wording in a helper has to
 * be made here too.
 */
#include "Assistant/GenerationVocabulary.h"
#include "Assistant/MusicContextRules.h"
#include "Assistant/UnicodeText.h"
#include "ViewModels/GenerationPrompts.h"

#include <gtest/gtest.h>

using namespace korimbale;
namespace g = korimbale::generation;

namespace
{
// Takes a start and a duration and derives the end, so the three cannot disagree in a test's data.
AudioClip clip (std::string id, std::int64_t trackId, float start, float duration)
{
    return AudioClip (std::move (id), trackId, "clip", start, duration, start + duration, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 0, 0, std::nullopt, std::nullopt, false);
}

Track track (std::int64_t id, std::string name)
{
    // The last argument is 100 + id, so code that matched a clip's track id against it by mistake
    // would find no track.
    return Track (id, std::move (name), TrackType::audio, 0.8f, 0.0f, 0.5f, 0.5f, false, false, false, std::nullopt, 2, 100 + id);
}
} // namespace

// Each track gives one line, "empty" when no clip of it sounds in the range, so the numbering has
// no gaps. Numbers start at 1 while the ids here start at 0.
TEST (GenerationPrompts, TheTracksThatSoundInARange)
{
    const std::vector<Track> tracks { track (0, "Drums"), track (1, "Bass"), track (2, "Keys") };
    const std::vector<AudioClip> clips { clip ("d", 0, 0.0f, 8.0f), clip ("b", 1, 0.0f, 4.0f), clip ("k", 2, 4.0f, 4.0f) };
    // The regenerated clip is "k" itself: it names its own track; the bass ends where it starts.
    EXPECT_EQ (g::trackLines (tracks, clips, 4.0f, 8.0f), (std::vector<std::string> { "Track 1: Drums", "Track 2: empty", "Track 3: Keys" }));
    // A clip that ends exactly where the range starts does not count: the drums and keys both end
    // at 8 s, so nothing sounds from 8 s to 9 s.
    EXPECT_EQ (g::trackLines (tracks, clips, 8.0f, 9.0f), (std::vector<std::string> { "Track 1: empty", "Track 2: empty", "Track 3: empty" }));
    EXPECT_TRUE (g::trackLines ({}, clips, 0.0f, 8.0f).empty());
}

// The sentence gives bars and beats when the length reaches one bar, and seconds alone when it
// does not or when there is no tempo.
TEST (GenerationPrompts, TheExactLengthSentence)
{
    // At 120 BPM in 4/4 a bar is 2 s, so 5 s is 10 beats: 2 bars and 2.0 beats. 1.5 s is 3 beats,
    // under a bar, so no bars are named. 4.04 s is 8.08 beats, and the 0.08 left over is under a
    // tenth and is dropped, while the seconds still read 4.04.
    const struct
    {
        float seconds;
        float bpm;
        const char* sentence;
    } rows[] = {
        { 8.0f, 120.0f, ". The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { 5.0f, 120.0f, ". The music must be exactly 2 bars and 2.0 beats long (exactly 5.00 seconds)" },
        { 2.0f, 120.0f, ". The music must be exactly 1 bar long (exactly 2.00 seconds)" },
        { 1.5f, 120.0f, ". The music must be exactly 1.50 seconds long" },
        { 10.0f, 90.0f, ". The music must be exactly 3 bars and 3.0 beats long (exactly 10.00 seconds)" },
        { 4.04f, 120.0f, ". The music must be exactly 2 bars long (exactly 4.04 seconds)" },
        { 8.0f, 0.0f, ". The music must be exactly 8.00 seconds long" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (g::exactLengthSentence (0.0, r.seconds, MusicalTimeMap::uniform (r.bpm)), r.sentence) << r.seconds << " s at " << r.bpm;
}

// The same sentence under other signatures and from starts other than 0, where the place in the
// session decides which bars are counted.
TEST (GenerationPrompts, TheExactLengthSentenceCountsTheSessionsOwnBars)
{
    using Signature = MusicalTimeMap::Signature;
    // The tempo counts the signature's own beats: 10 s of 6/8 at 90 BPM is 15 beats, two bars of
    // six and three over. Counted as quarter notes it would be five whole bars.
    const struct
    {
        const char* what;
        MusicalTimeMap ruler;
        // The start matters once the signature changes. In the last row 8 / 1.5 s is beat 8, the
        // start of bar 3, and the 16 beats from there make 4 bars and 2 beats; the same 16 beats
        // from 0 would be 4 whole bars of 4/4.
        double start, seconds;
        const char* sentence;
    } rows[] = {
        // 64 beats: 21 bars of three and one beat, not 16 bars of four.
        { "three four at 96 BPM", MusicalTimeMap::uniform (96.0, 3, 4), 15.0, 40.0, "21 bars and 1.0 beats long (exactly 40.00 seconds)" },
        { "six eight at 90 BPM", MusicalTimeMap::uniform (90.0, 6, 8), 0.0, 10.0, "2 bars and 3.0 beats long (exactly 10.00 seconds)" },
        { "seven eight: six beats are under a bar", MusicalTimeMap::uniform (90.0, 7, 8), 0.0, 4.0, "4.00 seconds long" },
        // The range's ends in single precision: 96 beats are 24 bars, not 23 and 4.0 beats.
        { "a range kept in single precision", MusicalTimeMap::uniform (125.0), (double) 15.36f, (double) (61.44f - 15.36f),
          "24 bars long (exactly 46.08 seconds)" },
        { "three four at 125 BPM in single precision", MusicalTimeMap::uniform (125.0, 3, 4), (double) 15.36f, (double) (61.44f - 15.36f),
          "32 bars long (exactly 46.08 seconds)" },
        // Bar 3 and 4 of 4/4, then bars 5 and 6 of 3/4 from beat 16, then two beats.
        { "four four, then three four from the fifth bar", MusicalTimeMap ({ { 0.0, 90.0 } }, { Signature { 0.0, 4, 4 }, Signature { 16.0, 3, 4 } }), 8.0 / 1.5,
          (8.0 + 6.0 + 2.0) / 1.5, "4 bars and 2.0 beats long (exactly 10.67 seconds)" },
    };
    // The rows leave out the opening words they share, which are joined on here.
    for (const auto& r : rows)
        EXPECT_EQ (g::exactLengthSentence (r.start, r.seconds, r.ruler), std::string (". The music must be exactly ") + r.sentence) << r.what;
}

// The MIDI wording counts bars as the audio sentence does but writes seconds as "2.00s", and names
// the length again as the time by which all events must finish.
TEST (GenerationPrompts, TheLengthARegeneratedMidiClipMustKeepTo)
{
    // Beats are shown to one decimal: 16 s at 128 BPM is 34.13 beats, so 8 bars and 2.1 beats.
    // Without a tempo this text still counts bars, where exactLengthSentence gives seconds alone.
    const struct
    {
        double tempo;
        float seconds;
        const char* constraint;
    } rows[] = {
        { 120.0, 2.0f, "Constraints: Create a MIDI clip exactly 1 bar long (exactly 2.00s). All MIDI events must start at 0 and finish within 2.00s." },
        { 120.0, 5.0f, "Constraints: Create a MIDI clip exactly 2 bars and 2.0 beats long (exactly 5.00s). All MIDI events must start at 0 and finish within 5.00s." },
        { 120.0, 1.5f, "Constraints: Create a MIDI clip exactly 1.50s long. All MIDI events must start at 0 and finish within 1.50s." },
        // No tempo: 2 s a bar.
        { 0.0, 8.0f, "Constraints: Create a MIDI clip exactly 4 bars long (exactly 8.00s). All MIDI events must start at 0 and finish within 8.00s." },
        { 128.0, 16.0f, "Constraints: Create a MIDI clip exactly 8 bars and 2.1 beats long (exactly 16.00s). All MIDI events must start at 0 and finish within 16.00s." },
        { 90.0, 4.0f, "Constraints: Create a MIDI clip exactly 1 bar and 2.0 beats long (exactly 4.00s). All MIDI events must start at 0 and finish within 4.00s." },
        // The clip's length as the session stores it (single precision) puts
        // the extra beats just over a tenth.
        { 120.0, 4.05f, "Constraints: Create a MIDI clip exactly 2 bars and 0.1 beats long (exactly 4.05s). All MIDI events must start at 0 and finish within 4.05s." },
        // 96 beats in single precision are 24 bars, not 23 bars and 4.0 beats.
        { 125.0, 61.44f - 15.36f, "Constraints: Create a MIDI clip exactly 24 bars long (exactly 46.08s). All MIDI events must start at 0 and finish within 46.08s." },
    };
    // The constraint brings its own blank line, so it can follow a prompt directly.
    for (const auto& r : rows)
        EXPECT_EQ (g::midiLengthConstraint (0.0, (double) r.seconds, MusicalTimeMap::uniform (r.tempo)), std::string ("\n\n") + r.constraint)
            << r.seconds << " s at " << r.tempo;
}

// The MIDI constraint counted with other signatures, with a start inside a bar and across a change
// of signature.
TEST (GenerationPrompts, ARegeneratedMidiClipsLengthIsCountedInTheSessionsOwnBars)
{
    using Signature = MusicalTimeMap::Signature;
    // A start inside a bar does not lose the partial bars. At 90 BPM, 8 s to 32 s is beats 12 to
    // 48 of 7/8: four bars lie whole inside, and the 2 beats before them and 6 after make one more
    // bar and a beat, so 5 bars and 1.0 beats.
    const struct
    {
        const char* what;
        MusicalTimeMap ruler;
        double start, seconds;
        const char* length;
    } rows[] = {
        { "four four at 90 BPM", MusicalTimeMap::uniform (90.0), 0.0, 4.0, "1 bar and 2.0 beats long (exactly 4.00s)." },
        { "three four at 90 BPM: six beats are two bars", MusicalTimeMap::uniform (90.0, 3, 4), 0.0, 4.0, "2 bars long (exactly 4.00s)." },
        { "three four from 8 s to 32 s", MusicalTimeMap::uniform (90.0, 3, 4), 8.0, 24.0, "12 bars long (exactly 24.00s)." },
        { "six eight at 90 BPM", MusicalTimeMap::uniform (90.0, 6, 8), 0.0, 10.0, "2 bars and 3.0 beats long (exactly 10.00s)." },
        { "seven eight: six beats are under a bar", MusicalTimeMap::uniform (90.0, 7, 8), 0.0, 4.0, "4.00s long." },
        // From beat 5 of bar 2 to beat 7 of bar 7: five bars, then a beat.
        { "seven eight, from inside a bar", MusicalTimeMap::uniform (90.0, 7, 8), 8.0, 24.0, "5 bars and 1.0 beats long (exactly 24.00s)." },
        // Bar 4 of 4/4, then bars 5 and 6 of 3/4, then two beats.
        { "four four, then three four from the fifth bar", MusicalTimeMap ({ { 0.0, 90.0 } }, { Signature { 0.0, 4, 4 }, Signature { 16.0, 3, 4 } }), 8.0,
          8.0, "3 bars and 2.0 beats long (exactly 8.00s)." },
    };
    for (const auto& r : rows)
    {
        // The closing seconds come from the row's own length, in the same two decimals as the
        // constraint.
        const auto seconds = MusicContextRules::fixed (r.seconds, 2);
        EXPECT_EQ (g::midiLengthConstraint (r.start, r.seconds, r.ruler),
                   "\n\nConstraints: Create a MIDI clip exactly " + std::string (r.length) + " All MIDI events must start at 0 and finish within " + seconds + "s.")
            << r.what;
    }
}

// A regenerated clip's prompt: the words, the key, the tracks beside it if the request is for a
// solo part, the tempo, then the length.
TEST (GenerationPrompts, RegenerationPrompts)
{
    // The ruler is left at its default, and the expected 4 bars for 8 s show that it counts 2 s a
    // bar here.
    const g::RegenerationSession atTempo { true, "A minor", 120.0, {} };
    // No session known: the prompt names no key and no tempo, yet the length still comes in bars,
    // 4 for 8 s.
    const g::RegenerationSession none {};
    const std::vector<std::string> lines { "Track 1: Drums", "Track 2: empty", "Track 3: Keys" };
    // Begins with its own full stop and sits between the key and the tempo, so " at 120 BPM" ends
    // up after the last track.
    const std::string tracksSentence = ". This will complement the existing tracks in this section: Track 1: Drums, Track 2: empty, Track 3: Keys";
    // Three cases decide the prefix. A named instrument gives the long solo wording, a word such
    // as "melody" gives the plain solo prefix, and neither, or a full mix, leaves the words bare
    // and the tracks out.
    const struct
    {
        const char* prompt;
        const g::RegenerationSession& session;
        double duration;
        std::string expected;
    } rows[] = {
        { "A dreamy ambient pad", atTempo, 8.0, "A dreamy ambient pad in the key of A minor at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { "Full mix with drums and bass", atTempo, 8.0, "Full mix with drums and bass in the key of A minor at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { "Energetic guitar riff", atTempo, 5.0,
          "solo guitar, solo guitar performance, Energetic guitar riff, single instrument, isolated, one instrument only in the key of A minor" + tracksSentence
              + " at 120 BPM. The music must be exactly 2 bars and 2.0 beats long (exactly 5.00 seconds)" },
        { "a catchy melody", atTempo, 8.0,
          "solo, single instrument, isolated. a catchy melody in the key of A minor" + tracksSentence + " at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        { "a catchy melody", none, 8.0, "solo, single instrument, isolated. a catchy melody" + tracksSentence + ". The music must be exactly 4 bars long (exactly 8.00 seconds)" },
        // Words that merely hold an instrument's letters ask for no solo.
        { "an organic, leading texture", atTempo, 8.0, "an organic, leading texture in the key of A minor at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)" },
    };
    // Every row is handed the same three track lines, so the rows without the tracks sentence show
    // that the request's words left it out.
    for (const auto& r : rows)
        EXPECT_EQ (g::regenerationPrompt (r.prompt, r.session, lines, 0.0, r.duration), r.expected) << r.prompt;

    // Unlike the session that is not known at all, a known one with a tempo of 0 gets neither a
    // tempo nor bars, although both leave the ruler at its default.
    EXPECT_EQ (g::regenerationPrompt ("soft pad", { true, std::nullopt, 0.0, {} }, {}, 0.0, 8.0), "soft pad. The music must be exactly 8.00 seconds long")
        << "a tempo of 0";
    // The clip's length in the session's own bars: 64 beats of 3/4 at 96 BPM.
    const g::RegenerationSession waltz { true, std::nullopt, 96.0, MusicalTimeMap::uniform (96.0, 3, 4) };
    // 40 s at 96 BPM is 64 beats, 21 bars of three and one over.
    EXPECT_EQ (g::regenerationPrompt ("soft pad", waltz, {}, 15.0, 40.0), "soft pad at 96 BPM. The music must be exactly 21 bars and 1.0 beats long (exactly 40.00 seconds)");
}

// The whole prompt for a new audio request, one row for each choice that adds, swaps or drops a
// part.
TEST (GenerationPrompts, TheGenerationPromptInItsFixedOrder)
{
    const std::vector<std::string> lines { "Track 1: Drums", "Track 2: empty" };
    // The 5 s range in every row is counted at 120 BPM, even where the row's tempo is 96 or 0: the
    // tempo field only decides whether " at N BPM" is written.
    const std::string length5 = ". The music must be exactly 2 bars and 2.0 beats long (exactly 5.00 seconds)";
    // Builds the expected solo text with the production helper, so these rows check where it
    // stands in the prompt and not how it is worded.
    const auto solo = [] (const char* instrument, const std::string& text) {
        return g::soloInstrumentPrompt (instrument, text, assistant::lowercased (text));
    };
    // A key named in the request wins over the session's: "in F# minor" replaces A minor and drops
    // the chords, which belong to the session's key.
    const struct
    {
        const char* text;
        bool selection;
        std::optional<std::string> sessionKey;
        double tempo;
        std::string expected;
        std::optional<std::string> instrument;
    } rows[] = {
        // Nothing selected, nothing known: the words as they are.
        { "make an ambient pad", false, std::nullopt, 0.0, "make an ambient pad", std::nullopt },
        // A range: the session key, the chords that start in it (offsets from its start), the tempo, the length.
        { "make an ambient pad", true, "A minor", 120.0,
          "make an ambient pad in the key of A minor following the chord progression: Am (0.0s) - F (2.0s) at 120 BPM" + length5, std::nullopt },
        // A key asked for: the strict prefix, that key, and no chords.
        { "make an ambient pad in F# minor", true, "A minor", 120.0,
          g::strictKeyConstraintPrefix ("F# minor") + "make an ambient pad in F# minor in the key of F# minor at 120 BPM" + length5, std::nullopt },
        // An instrument word that names no instrument: the plain solo prefix, and the tracks beside it.
        { "make a new melody", true, std::nullopt, 0.0,
          "solo, single instrument, isolated. make a new melody. This will complement the existing tracks in this section: Track 1: Drums, Track "
          "2: empty"
              + length5,
          std::nullopt },
        // A named instrument: its solo prompt and styles.
        { "play a piano part", true, std::nullopt, 96.0,
          solo ("piano", "play a piano part") + ". This will complement the existing tracks in this section: Track 1: Drums, Track 2: empty at 96 BPM"
              + length5,
          "piano" },
        // A full mix is no solo request, whatever instrument it names.
        { "write a full mix with guitar", true, std::nullopt, 0.0, "write a full mix with guitar" + length5, std::nullopt },
        // Whole words only: "organic" names no organ.
        { "an organic texture", false, std::nullopt, 0.0, "an organic texture", std::nullopt },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        g::AudioRequestInput input;
        input.userPrompt = row.text;
        // The flag decides and not the two ends, which are set in every row: without a selection
        // no length is added.
        input.usingSelection = row.selection;
        input.selectionStart = 10.0f;
        input.selectionEnd = 15.0f;
        input.bpm = 120.0f;
        // The track lines go in for every selection, but they show up in the prompt only for the
        // two solo requests.
        if (row.selection)
            input.trackLines = lines;
        input.sessionKey = row.sessionKey;
        input.tempo = row.tempo;
        // A session that knows its key knows its chords too; the others know neither.
        if (row.sessionKey)
            input.chords = { { "Am", 10.0 }, { "F", 12.0 }, { "G", 16.0 }, { "E", 9.0 } };
        // Of the four chords, Am at 10 s and F at 12 s start inside 10 s to 15 s and are written
        // as 0.0s and 2.0s. E at 9 s starts before the range and G at 16 s after it, so both are
        // left out.
        const auto plan = g::planAudioRequest (input);
        EXPECT_EQ (plan.enhancedPrompt, row.expected);
        EXPECT_EQ (plan.instrument, row.instrument);
        // Negative styles go with a named instrument: "melody" brings the solo prefix but neither
        // an instrument nor styles.
        EXPECT_EQ (plan.negativeStyles.empty(), ! row.instrument.has_value());
        EXPECT_TRUE (plan.lyricLines.empty());
    }
}

// The lyric lines are taken from the text the person typed, and not from the enhanced prompt,
// whose key, tempo and length sentences would otherwise be sung.
TEST (GenerationPrompts, LyricsAreThePersonsOwnLinesAndNeverTheAddedSentences)
{
    // Lines are trimmed and blank ones dropped: "  second line  " after an empty line becomes the
    // second entry. The style is a fixed phrase with the key, if known, and the tempo put in; the
    // person's "A song" is not part of it.
    const struct
    {
        const char* text;
        std::optional<std::string> sessionKey;
        std::vector<std::string> lines;
        const char* style;
    } rows[] = {
        // One line: split at "|".
        { "lyrics: one | two", std::nullopt, { "one", "two" }, "Lo-fi hip hop with smooth instrumentation at 120 BPM" },
        // Lines: the marker in any case; the key and length sentences stay out of the last line.
        { "A song\nLyrics:\nfirst line\n\n  second line  ", "C major", { "first line", "second line" }, "Lo-fi hip hop with smooth instrumentation in C major at 120 BPM" },
        // The marker with nothing after it: no lines, the plain road.
        { "a song with lyrics:", std::nullopt, {}, "Lo-fi hip hop with smooth instrumentation at 120 BPM" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        g::AudioRequestInput input;
        input.userPrompt = row.text;
        input.usingSelection = true;
        input.selectionStart = 0.0f;
        input.selectionEnd = 4.0f;
        input.sessionKey = row.sessionKey;
        input.tempo = 120.0;
        const auto plan = g::planAudioRequest (input);
        // True for the third row too, where nothing follows the marker, so the flag alone does not
        // mean there are lines to sing.
        EXPECT_TRUE (plan.hasLyricsMarker);
        EXPECT_EQ (plan.lyricLines, row.lines);
        EXPECT_EQ (plan.lyricsStyle, row.style);
        // The enhanced prompt, which is recorded, still holds everything.
        EXPECT_NE (plan.enhancedPrompt.find ("exactly 2 bars long"), std::string::npos) << plan.enhancedPrompt;
    }
}

// The request's own ruler reaches the length sentence; the bpm field by itself says nothing about
// three beats to a bar.
TEST (GenerationPrompts, AnAudioRequestsLengthSentenceIsInTheSessionsSignature)
{
    // 3/4 at 96 BPM, a range from 15 s (bar 9) to 55 s (inside bar 30).
    g::AudioRequestInput input;
    input.userPrompt = "make an ambient pad";
    input.usingSelection = true;
    input.selectionStart = 15.0f;
    input.selectionEnd = 55.0f;
    input.bpm = 96.0f;
    // At 96 BPM 15 s is beat 24 and 55 s is beat 88, so the range is 64 beats: 21 bars of three
    // and one over.
    input.ruler = MusicalTimeMap::uniform (96.0, 3, 4);
    input.tempo = 96.0;
    const auto plan = g::planAudioRequest (input);
    EXPECT_EQ (plan.enhancedPrompt, "make an ambient pad at 96 BPM. The music must be exactly 21 bars and 1.0 beats long (exactly 40.00 seconds)");
    // 64 beats counted in fours would be 16 bars, the figure that must not appear.
    EXPECT_EQ (plan.enhancedPrompt.find ("16 bars"), std::string::npos);
}

// When a bound is set, the lists of tracks and chords shrink to fit, while the words, key, tempo
// and length stay whole.
TEST (GenerationPrompts, TheProgramsContextIsCutToTheProvidersBoundAndThePersonsWordsStayWhole)
{
    // A long selection holding 520 chords, beside 200 tracks that sound in it.
    const std::string words = "warm guitar chords under the chorus";
    g::AudioRequestInput input;
    input.userPrompt = words;
    input.usingSelection = true;
    input.selectionStart = 0.0f;
    input.selectionEnd = 600.0f;
    input.sessionKey = "A minor";
    input.tempo = 120.0;
    // One chord a second, all inside the 600 s range and together about 7,700 characters: they fit
    // a bound of 10000 but not one of 2000, which is what sets the first two rows below apart.
    for (int i = 0; i < 520; ++i)
        input.chords.emplace_back (std::vector<std::string> { "Am7", "Fmaj7", "C", "G/B" }[(std::size_t) i % 4], (double) i);
    for (int i = 0; i < 200; ++i)
        input.trackLines.push_back ("Track " + std::to_string (i + 1) + ": Rhythm Guitar Double-Tracked " + std::to_string (i + 1));
    // 600 s at 2 s a bar.
    const std::string length = ". The music must be exactly 300 bars long (exactly 600.00 seconds)";
    // The words are already in lower case, so they serve as the lowercased text as well.
    const std::string solo = g::soloInstrumentPrompt ("guitar", words, words) + " in the key of A minor";

    // Without a bound, everything.
    const auto whole = g::planAudioRequest (input).enhancedPrompt;
    // Makes sure the uncut prompt is over the largest bound below; otherwise the rows could pass
    // without anything being cut.
    ASSERT_GT (assistant::characterCount (whole), 10000u);
    EXPECT_NE (whole.find ("Track 200: Rhythm Guitar Double-Tracked 200 at 120 BPM" + length), std::string::npos);

    // Lists are cut from the end: the first chord and the first track stay while "Track 200:" and
    // the chord at 519.0 s go. The mark of how many were left out stands before the tempo, so the
    // closing sentences still follow.
    struct Row
    {
        const char* what;
        // The last row's bound is exactly the size of the fixed sentences, so even a mark for a
        // dropped list would go over it.
        std::size_t bound;
        /** What the cut prompt holds, and what it no longer does. */
        std::vector<std::string> holds, lacks;
    } rows[] = {
        // The tracks beside the range give way first, with a mark of how many went.
        { "the tracks cut", 10000, { " following the chord progression: Am7 (0.0s) - ", "G/B (519.0s). This will complement the existing tracks in this section: Track 1: ", " more tracks left out) at 120 BPM" + length }, { "Track 200:" } },
        // Too little room for even one track: the sentence goes, then the chords are cut.
        { "the tracks gone and the chords cut", 2000, { " following the chord progression: Am7 (0.0s) - ", " more chords left out) at 120 BPM" + length }, { "This will complement", "G/B (519.0s)" } },
        // Room for the fixed sentences only: every list goes.
        { "every list gone", (std::size_t) assistant::characterCount (solo + " at 120 BPM" + length), { solo + " at 120 BPM" + length }, { "chord progression", "This will complement" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The one field that changes between rows; the first call above left it unset and got
        // everything.
        input.promptBound = row.bound;
        const auto prompt = g::planAudioRequest (input).enhancedPrompt;
        EXPECT_LE (assistant::characterCount (prompt), row.bound);
        // Searching back from position 0 can match only at the very start, so 0 means that the
        // prompt begins with this text.
        EXPECT_EQ (prompt.rfind (solo, 0), 0u) << "the person's words and the key, whole and first: " << prompt.substr (0, 200);
        EXPECT_NE (prompt.find (words), std::string::npos);
        for (const auto& text : row.holds)
            EXPECT_NE (prompt.find (text), std::string::npos) << text << "\n"
                                                              << prompt.substr (prompt.size() > 400 ? prompt.size() - 400 : 0);
        for (const auto& text : row.lacks)
            EXPECT_EQ (prompt.find (text), std::string::npos) << text;
    }
}

// regenerationPrompt takes the bound as its last argument, and a call without it cuts nothing.
TEST (GenerationPrompts, ARegeneratedClipsTracksAreCutToTheBound)
{
    // The 200 lines come to about 10,800 characters with their separators, so the tracks alone are
    // over the bound of 10000.
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back ("Track " + std::to_string (i + 1) + ": Rhythm Guitar Double-Tracked Left Take " + std::to_string (i + 1));
    // "guitar" in the prompt makes it a solo request, which is what brings the tracks in at all.
    const g::RegenerationSession session { true, "A minor", 120.0, {} };
    const auto whole = g::regenerationPrompt ("bright guitar riff", session, lines, 0.0, 8.0);
    ASSERT_GT (assistant::characterCount (whole), 10000u);
    const auto cut = g::regenerationPrompt ("bright guitar riff", session, lines, 0.0, 8.0, 10000);
    EXPECT_LE (assistant::characterCount (cut), 10000u);
    EXPECT_NE (cut.find ("bright guitar riff"), std::string::npos);
    // The mark follows the last track kept, and the tempo and the length come after it uncut.
    EXPECT_NE (cut.find (" more tracks left out) at 120 BPM. The music must be exactly 4 bars long (exactly 8.00 seconds)"), std::string::npos)
        << cut.substr (cut.size() - 300);
}
