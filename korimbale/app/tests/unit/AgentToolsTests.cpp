// The agent's direct tools as documents and rules: the session context with
// its caps, its rounding, its levels in dB and its non-finite numbers; the
// error answers for names no hand-made text would survive; the arguments of
// an audio generation, where its clip goes and the prompt it sends; and the
// reading of audio the agent made on its own side.
#include "Assistant/AgentTools.h"
#include "Assistant/UnicodeText.h"
#include "Utils/FaderLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korimbale;
using namespace korimbale::agenttools;

namespace
{
// ASSERT needs a function that returns void, so a text that does not parse is recorded as a
// failure here and the caller goes on with a null document.
json::Json parsed (const std::string& text)
{
    auto p = json::parse (text);
    EXPECT_TRUE (p.has_value()) << text;
    return p.value_or (json::Json());
}

// The end is always start plus duration. What makes a clip MIDI is that a note list is present, so
// the flag passes an empty list and an audio clip passes none.
AudioClip clip (std::string id, float start, float duration, bool midi = false)
{
    return AudioClip (std::move (id), 1, "clip", start, duration, start + duration, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, midi ? std::optional<std::vector<MidiNote>> (std::vector<MidiNote> {}) : std::nullopt, std::nullopt, false, 0.0,
                      0.0, 1, 1, std::nullopt, std::nullopt, false);
}

// The name serves as the id too, so markers in one test need different names if their ids are to
// differ.
SectionMarker marker (std::string name, double position, double length, std::int64_t bars = 0, double beats = 0.0)
{
    return SectionMarker (name, 0, name, position, position + length, length, bars, beats);
}

// Only the id and the type vary. The placement tests give each track an id equal to its index in
// the list.
Track track (std::int64_t id, TrackType type) { return Track (id, "t", type, 0.8f, 0.0f, 0.0f, 0.0f, false, false, false, std::nullopt, 2, id + 10); }

// Sets no key, genre, chords or list of available plug-ins, which lets the tests check that those
// parts are left out. The volume of 0.5 is a fader position, not a level in dB.
MusicContext music (std::size_t tracks)
{
    MusicContext m;
    m.tempo = 92.6;
    for (std::size_t i = 0; i < tracks; ++i)
    {
        MusicContext::TrackInfo t;
        t.id = (std::int64_t) i;
        t.name = "Track " + std::to_string (i);
        t.type = "audio";
        t.volume = 0.5f;
        t.plugins = { "Reverb" };
        m.tracks.push_back (t);
    }
    return m;
}
} // namespace

TEST (AgentSessionContext, EachPartOnlyWithItsSourceAndTheCapsHold)
{
    // With no source given at all, the answer is still a valid, empty object.
    EXPECT_EQ (sessionContextJSON ({}), "{}");

    // The counts lie above the caps on purpose: 30 tracks against 24 and 150 clips against 100.
    const auto thirty = music (30);
    std::vector<AudioClip> clips;
    for (int i = 0; i < 150; ++i)
        clips.push_back (clip ("c" + std::to_string (i), (float) i, 1.0f));
    std::vector<SectionMarker> markers;
    for (int i = 0; i < 150; ++i)
        markers.push_back (marker ("m" + std::to_string (i), i * 4.0, 4.0));
    // The input holds pointers to the music, clips and markers, so these locals must outlive the
    // call that reads them.
    SessionContextInput input;
    input.transport = TransportState { true, 12.5f, 60.0f };
    input.music = &thirty;
    input.clips = &clips;
    input.markers = &markers;
    const auto document = parsed (sessionContextJSON (input));
    // Tracks and clips are cut to their caps, while the 150 markers all come through.
    EXPECT_EQ (document["tracks"].size(), 24u);
    EXPECT_EQ (document["clips"].size(), 100u);
    EXPECT_EQ (document["sectionMarkers"].size(), 150u);
    EXPECT_EQ (document["transport"], json::Json::parse (R"({"isPlaying":true,"position":12.5,"duration":60.0})"));
    // The context keeps the fraction of the tempo, unlike the prompt of an audio generation, which
    // says 92 BPM for the same value.
    EXPECT_EQ (document["tempo"], 92.6);
    // A context without key, genre or plug-ins gives only the tempo and the tracks.
    EXPECT_FALSE (document.contains ("key"));
    EXPECT_FALSE (document.contains ("genre"));
    EXPECT_FALSE (document.contains ("availablePlugins"));
    const auto& first = document["tracks"][0];
    EXPECT_EQ (first["name"], "Track 0");
    EXPECT_EQ (first["plugins"], json::Json::array ({ "Reverb" }));
    // The expected level is worked out with the shared fader law and rounded to a tenth of a dB,
    // so a change to that law moves both sides together.
    EXPECT_DOUBLE_EQ (first["volumeDb"].get<double>(), std::round (levelDbForFaderPosition (0.5f) * 10.0) / 10.0);

    // Empty lists leave their keys out; a context with no tracks still lists them.
    const auto none = music (0);
    const std::vector<AudioClip> noClips;
    const auto bare = parsed (sessionContextJSON ({ std::nullopt, &none, &noClips, nullptr }));
    EXPECT_EQ (bare, json::Json::parse (R"({"tempo":92.6,"tracks":[]})"));
}

TEST (AgentSessionContext, TimesAreRoundedToHundredthsAndANonFiniteNumberIsNull)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first clip has digits to round, the second is MIDI without notes, and the third has no
    // finite time at all.
    std::vector<AudioClip> clips { clip ("a", 3.14159f, 0.996f), clip ("midi", 0.0f, 2.0f, true), clip ("bad", nan, inf) };
    std::vector<SectionMarker> markers { marker ("Verse", 8.0, 4.0, 3, 1.5), marker ("Broken", std::nan (""), 2.0) };
    auto m = music (1);
    // JSON has no way to write infinity or NaN, so these values have to become null for the text
    // to parse at all.
    m.tempo = std::numeric_limits<double>::infinity();
    m.tracks[0].volume = nan;
    SessionContextInput input;
    input.transport = TransportState { false, nan, 10.0f };
    input.music = &m;
    input.clips = &clips;
    input.markers = &markers;
    const auto document = parsed (sessionContextJSON (input));

    const auto& c = document["clips"];
    // The comparison is with the double 3.14, so the float has to be widened before it is rounded.
    // A value rounded as a float would differ in its later digits.
    EXPECT_EQ (c[0]["startTime"], 3.14);
    EXPECT_EQ (c[0]["duration"], 1.0);
    EXPECT_FALSE (c[0].contains ("isMidi")) << "an audio clip has no isMidi at all";
    EXPECT_EQ (c[1]["isMidi"], true) << "an empty note list is still MIDI";
    EXPECT_TRUE (c[2]["startTime"].is_null());
    EXPECT_TRUE (c[2]["duration"].is_null());
    // Beats are cut to a whole number, so 1.5 gives 1.
    EXPECT_EQ (document["sectionMarkers"][0], json::Json::parse (R"({"id":"Verse","name":"Verse","position":8.0,"length":4.0,"bars":3,"beats":1})"));
    EXPECT_TRUE (document["sectionMarkers"][1]["position"].is_null());
    // One bad number nulls only its own field; the marker and its length stay.
    EXPECT_EQ (document["sectionMarkers"][1]["length"], 2.0);
    EXPECT_TRUE (document["tempo"].is_null());
    EXPECT_TRUE (document["transport"]["position"].is_null());
    EXPECT_EQ (document["transport"]["duration"], 10.0);

    // The double nearest to 2.675 lies just below it, so 2.67 is right. Multiplying by 100 first
    // would give exactly 267.5 and round up to 2.68, so that shortcut fails this row. The row for
    // -0.004 does not check the sign, because 0.0 and -0.0 compare equal.
    for (const auto& [value, expected] : std::vector<std::pair<double, double>> { { 12.345678, 12.35 }, { 4.0, 4.0 }, { -0.004, -0.0 }, { 2.675, 2.67 } })
        EXPECT_EQ (hundredths (value), json::OrderedJson (expected)) << value;
}

TEST (AgentToolErrors, VariableTextsComeBackAsValidJsonWithSingleQuotes)
{
    // Quotes, backslashes, line breaks and tabs are the characters that break JSON put together by
    // hand. The last name has a backslash between two quotes.
    for (const std::string name : { "plain", "say \"hi\"", "back\\slash", "two\nlines\r\n", "tab\there", "\"\\\"" })
    {
        const auto answer = errorJSON ("Unsupported tool_call", { { "tool_name", name } });
        const auto document = parsed (answer);
        EXPECT_EQ (document["error"], "Unsupported tool_call");
        // Only double quotes are altered, each to a single one. Backslashes and control characters
        // are escaped in the text and come back unchanged after parsing.
        std::string expected = name;
        for (auto& ch : expected)
            if (ch == '"')
                ch = '\'';
        EXPECT_EQ (document["tool_name"], expected) << answer;
    }
    // The exact text is compared here, which also pins that error comes before the added fields.
    EXPECT_EQ (errorJSON ("missing_prompt"), R"({"error":"missing_prompt"})");
    EXPECT_EQ (errorJSON ("audio_provider_not_available", { { "provider", "My \"Gen\"" } }), R"({"error":"audio_provider_not_available","provider":"My 'Gen'"})");
}

// Arguments that are not a JSON object give the defaults: no prompt, no duration, no provider and
// insert at the selection.
TEST (AgentGenerateAudio, ArgumentsReadAsDocumented)
{
    struct Row
    {
        std::string arguments;
        std::optional<std::string> prompt;
        std::optional<double> duration;
        std::string provider, insert;
    };
    // The prompt is the first of prompt, text and description that is a string, so the number 7
    // passes on to text while an empty prompt stops the search. Surrounding white space is trimmed
    // from prompt and provider. A duration must be a number above zero; the text 8 does not count.
    // Insert is put in lower case but not trimmed, so a leading space stays.
    const std::vector<Row> rows {
        { "not json", std::nullopt, std::nullopt, "", "selection" },
        { "[1,2]", std::nullopt, std::nullopt, "", "selection" },
        { R"({"prompt":"","text":"drums"})", "", std::nullopt, "", "selection" },
        { R"({"prompt":7,"text":"  warm pad \n"})", "warm pad", std::nullopt, "", "selection" },
        { R"({"description":"bass","duration_seconds":2.5,"provider":" ZorviGenerate ","insert":"CURSOR"})", "bass", 2.5, "ZorviGenerate", "cursor" },
        { R"({"prompt":"x","duration_seconds":"8","insert":" cursor"})", "x", std::nullopt, "", " cursor" },
        { R"({"prompt":"x","duration_seconds":0})", "x", std::nullopt, "", "selection" },
        { R"({"prompt":"x","duration_seconds":-3})", "x", std::nullopt, "", "selection" },
    };
    for (const auto& row : rows)
    {
        const auto a = generateAudioArguments (row.arguments);
        EXPECT_EQ (a.prompt, row.prompt) << row.arguments;
        EXPECT_EQ (a.durationSeconds, row.duration) << row.arguments;
        EXPECT_EQ (a.provider, row.provider) << row.arguments;
        EXPECT_EQ (a.insert, row.insert) << row.arguments;
    }
    // The request is in whole seconds, rounded to the nearest with halves going up: 2.5 gives 3
    // and 7.49 gives 7. The result is held between 1 and 86400, so 0.4 gives 1 and 1e12 cannot
    // overflow the int.
    for (const auto& [target, seconds] : std::vector<std::pair<double, int>> { { 2.5, 3 }, { 0.4, 1 }, { 30.0, 30 }, { 7.49, 7 }, { 1e12, 86400 } })
        EXPECT_EQ (requestSeconds (target), seconds) << target;
}

TEST (AgentGenerateAudio, TheClipGoesToTheSelectionOrTheCursorOnTheFirstAudioTrack)
{
    Placement p;
    p.cursorTime = 5.0f;
    // Track 0 is MIDI and tracks 1 and 2 are audio, so each answer below shows whether the
    // selection, the cursor or neither chose the track.
    p.tracks = { track (0, TrackType::midi), track (1, TrackType::audio), track (2, TrackType::audio) };
    EXPECT_EQ (insertTime ("selection", p), 5.0f) << "no selection: the cursor";
    // Audio tracks exist, but none is selected and the cursor is on none, so no track is picked on
    // the user's behalf.
    EXPECT_EQ (targetAudioTrackIndex (p), std::nullopt);

    p.hasSelection = true;
    // Both ends are at 8, so the flag alone is not enough: the range must also have a length.
    p.selectionStart = p.selectionEnd = 8.0f;
    EXPECT_FALSE (p.usesSelection()) << "a selection that starts where it ends is none";
    p.selectionEnd = 16.0f;
    EXPECT_EQ (insertTime ("selection", p), 8.0f);
    // Only the exact word cursor chooses the cursor while there is a selection. Any other word,
    // new_track and the untrimmed one below included, goes to the start of the selection at 8.
    EXPECT_EQ (insertTime ("new_track", p), 8.0f);
    EXPECT_EQ (insertTime ("cursor", p), 5.0f);
    EXPECT_EQ (insertTime (" cursor", p), 8.0f);

    p.selectedTrackIndices = { 0 };
    p.cursorTrackIndex = 2;
    EXPECT_EQ (targetAudioTrackIndex (p), 2) << "only MIDI selected: the cursor's audio track";
    // The first audio track of the selection wins, even with the cursor still on audio track 2.
    p.selectedTrackIndices = { 0, 1, 2 };
    EXPECT_EQ (targetAudioTrackIndex (p), 1);
    // Index 7 is past the end of the list and is passed over, and both track 0 and the cursor's
    // track are MIDI, so there is no target.
    p.selectedTrackIndices = { 0, 7 };
    p.cursorTrackIndex = 0;
    EXPECT_EQ (targetAudioTrackIndex (p), std::nullopt);
}

TEST (AgentGenerateAudio, ThePromptGainsTheKeyTheTimedChordsAndTheTempoItDoesNotSay)
{
    MusicContext m;
    m.key = "C major";
    m.tempo = 92.6;
    m.chordProgression = MusicContext::ChordProgression {};
    // The selection set below runs from 10 to 18, so F at 19 falls outside it. The two C entries
    // follow each other and appear as one in the prompt.
    for (const auto& [name, time] : std::vector<std::pair<std::string, double>> { { "C", 10.0 }, { "C", 12.0 }, { "G", 14.0 }, { "F", 19.0 } })
        m.chordProgression->chords.push_back ({ name, time });
    Placement p;
    p.hasSelection = true;
    p.selectionStart = 10.0f;
    p.selectionEnd = 18.0f;
    std::vector<std::string> logs;
    // Chord times count from the start of the selection, so G at 14 becomes 4.0s. The tempo of
    // 92.6 loses its fraction.
    EXPECT_EQ (enrichedPrompt ("warm pad", &m, p, logs), "warm pad, key of C major, chord progression C (0.0s) - G (4.0s), 92 BPM");
    ASSERT_EQ (logs.size(), 4u);
    // The log lists the chords of the selection before repeats are merged, so C stands there
    // twice.
    EXPECT_EQ (logs[0], "\xF0\x9F\x8E\xB5 Agent generate_audio: key='C major', chords=[\"C\", \"C\", \"G\"]");

    struct Row
    {
        std::string prompt, expected;
    };
    // What the prompt already says is not added again, and letter case does not matter: C Major
    // covers the key, Bpm the tempo and Chord Progression the chords. Each check is separate, so
    // the other parts are still added.
    for (const auto& row : std::vector<Row> { { "pad in C Major", "pad in C Major, chord progression C (0.0s) - G (4.0s), 92 BPM" },
                                              { "pad at 120 Bpm", "pad at 120 Bpm, key of C major, chord progression C (0.0s) - G (4.0s)" },
                                              { "a Chord Progression", "a Chord Progression, key of C major, 92 BPM" } })
    {
        logs.clear();
        EXPECT_EQ (enrichedPrompt (row.prompt, &m, p, logs), row.expected);
    }

    // Emptied so that the count below covers this call alone.
    logs.clear();
    // Without a music context the prompt comes back unchanged, and one log line is still written
    // with none for the key.
    EXPECT_EQ (enrichedPrompt ("warm pad", nullptr, {}, logs), "warm pad");
    ASSERT_EQ (logs.size(), 1u);
    EXPECT_EQ (logs[0], "\xF0\x9F\x8E\xB5 Agent generate_audio: key='none', chords=[]");
}

// The last case uses a bound of 80: the words, key and tempo take 60 characters, and the 20 left
// are used up by the lead-in to the chords alone.
TEST (AgentGenerateAudio, TheChordsGiveWayToTheProvidersBoundAndTheAgentsWordsStayWhole)
{
    // No selection: every chord of a song of 520 changes.
    MusicContext m;
    m.key = "C major";
    m.tempo = 92.6;
    m.chordProgression = MusicContext::ChordProgression {};
    // The four names take turns, so no two neighbours are equal and no chord is merged away. They
    // lie 2 seconds apart.
    for (int i = 0; i < 520; ++i)
        m.chordProgression->chords.push_back ({ std::vector<std::string> { "Cmaj7/E", "G7sus4/B", "Am7add11", "Fmaj9#11" }[(std::size_t) i % 4], 2.0 * i });
    const std::string words = "warm pad that swells into the chorus";
    std::vector<std::string> logs;
    const auto whole = enrichedPrompt (words, &m, {}, logs);
    // Proves the premise: the prompt without the wrapper is already over 10000 characters,
    // otherwise the checks of the cut version would show nothing.
    ASSERT_GT (assistant::characterCount (whole), 10000u);

    // What is sent is wrapped (a solo prompt, say): the bound holds for that.
    const auto sentAs = [] (const std::string& enriched) { return "solo " + enriched + ", one instrument only"; };
    logs.clear();
    // The function passed last tells how the prompt will be wrapped, so its extra characters count
    // towards the 10000.
    const auto cut = enrichedPrompt (words, &m, {}, logs, 10000, sentAs);
    EXPECT_LE (assistant::characterCount (sentAs (cut)), 10000u);
    // The lower limit catches a cut that is too eager: under 100 characters may stay unused, room
    // for only a few chords.
    EXPECT_GT (assistant::characterCount (sentAs (cut)), 9900u) << "as many chords as fit";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The chords kept are the earliest ones.
    EXPECT_EQ (cut.rfind (words + ", key of C major, chord progression Cmaj7/E (0.0s) - G7sus4/B (2.0s)", 0), 0u) << cut.substr (0, 200);
    // A note on the chords left out ends the list, and the tempo still follows it.
    EXPECT_NE (cut.find (" more chords left out), 92 BPM"), std::string::npos) << cut.substr (cut.size() - 200);
    ASSERT_EQ (logs.size(), 4u);
    // The third log line is the one about the chords, and it shows the shortened text that was
    // really added.
    EXPECT_NE (logs[2].find ("more chords left out)' to prompt"), std::string::npos) << logs[2];

    // With no room for a chord, no chords at all; the words, key and tempo stay.
    EXPECT_EQ (enrichedPrompt (words, &m, {}, logs, 80), words + ", key of C major, 92 BPM");
}

TEST (AgentServerAudio, OutputsAreReadByTheirFlagsAndALengthNoTakeHasIsRefused)
{
    struct Row
    {
        std::string result;
        // False means no output is returned, and the fields after it are then not checked.
        bool handled;
        std::string insert;
        std::optional<double> seconds;
        bool refused;
    };
    // A success flag settles the matter when present: false wins over an ok of true, and the text
    // yes is no flag. The address may be under audio_url or audioUrl, and without one nothing is
    // handled. Insert defaults to new_track and is both trimmed and put in lower case, unlike the
    // insert of generate_audio. A length of 43200 seconds is still accepted, while 43200.5 is
    // refused.
    const std::vector<Row> rows {
        { R"({"success":true,"audio_url":"https://x/a.wav"})", true, "new_track", std::nullopt, false },
        { R"({"ok":true,"audioUrl":"https://x/a","insert":" Cursor ","format":"../../x"})", true, "cursor", std::nullopt, false },
        { R"({"success":false,"ok":true,"audio_url":"https://x/a"})", false, "", std::nullopt, false },
        { R"({"success":"yes","audio_url":"https://x/a"})", false, "", std::nullopt, false },
        { R"({"success":true})", false, "", std::nullopt, false },
        { R"({"success":true,"audio_url":"https://x/a","duration_seconds":12.5})", true, "new_track", 12.5, false },
        // Not cut at all (the length is no trim target), as before.
        { R"({"success":true,"audio_url":"https://x/a","duration_seconds":-3})", true, "new_track", -3.0, false },
        { R"({"success":true,"audio_url":"https://x/a","duration_seconds":43200})", true, "new_track", 43200.0, false },
        // Cut to these, a take would come out empty or the cut overflow.
        { R"({"success":true,"audio_url":"https://x/a","duration_seconds":1e308})", true, "new_track", 1e308, true },
        { R"({"success":true,"audio_url":"https://x/a","duration_seconds":43200.5})", true, "new_track", 43200.5, true },
    };
    for (const auto& row : rows)
    {
        const auto out = serverAudioOutput (json::Json::parse (row.result));
        // Stops before an empty optional could be read, in case a row expected to be handled is
        // not.
        ASSERT_EQ (out.has_value(), row.handled) << row.result;
        if (! out)
            continue;
        EXPECT_EQ (out->insert, row.insert) << row.result;
        EXPECT_EQ (out->durationSeconds, row.seconds) << row.result;
        // A refused output is still returned, with its length and the reason in refusal. An empty
        // refusal means the output can be used.
        EXPECT_EQ (! out->refusal.empty(), row.refused) << row.result << ": " << out->refusal;
        if (row.refused)
        {
            // The reason has to name the field at fault.
            EXPECT_NE (out->refusal.find ("duration_seconds"), std::string::npos) << out->refusal;
        }
    }
    // A number beyond what a double holds reads as no finite length.
    const auto infinite = serverAudioOutput (json::Json { { "success", true }, { "audio_url", "https://x/a" }, { "duration_seconds", HUGE_VAL } });
    ASSERT_TRUE (infinite.has_value());
    EXPECT_FALSE (infinite->refusal.empty());
}
