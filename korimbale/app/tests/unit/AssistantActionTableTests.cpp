// The one table of the assistant's actions: every action line the system
// prompts teach reads into its typed parameters and writes back as the same
// line, the agent's example calls likewise; the one resolver of tracks,
// plug-in instances and markers as tables of names; a pan in either order;
// and the families' rules for finding a word.
#include "Assistant/AIResponseParser.h"
#include "Assistant/Actions/ActionRules.h"
#include "Assistant/Actions/ActionTable.h"
#include "Assistant/AgentToolMapping.h"
#include "Assistant/ConversationPrompts.h"
#include "Assistant/MusicContext.h"
#include "ViewModels/Actions/ActionSession.h"
#include "ViewModels/Actions/PluginChains.h"
#include "ViewModels/PromptViewModel.h"

#include <gtest/gtest.h>

#include <regex>

using namespace korimbale;
using namespace korimbale::actions;

namespace
{
// A session with two tracks, a section marker, a key and a plug-in preset, so that prompts built
// from it have something of each kind to draw on. Track ids start at 0, as they do in the resolver
// tests.
MusicContext sessionWithEverything()
{
    MusicContext c;
    c.sessionInfo.name = "Song";
    c.key = "A minor";
    MusicContext::TrackInfo drums;
    drums.id = 0;
    drums.name = "Drums";
    drums.type = "audio";
    // Copied from the first track, so fields not set again below are the same on both.
    MusicContext::TrackInfo keys = drums;
    keys.id = 1;
    keys.name = "Keys";
    keys.type = "midi";
    c.tracks = { drums, keys };
    // The three reals are start, end and length, so 16.0 to 32.0 gives 16.0. The bar after them
    // counts from 0: the marker test further down shows a stored 4 as "bar 5", so the 8 here
    // stands for bar 9.
    c.sectionMarkers = { SectionMarker { "m12", 1, "Verse", 16.0, 32.0, 16.0, 8, 0 } };
    c.pluginPresets["Dravo"] = { json::Json { { "name", "Warm Bass" }, { "index", 3 } } };
    return c;
}

/** The action lines of a prompt: after "ACTION: " to the end of the line, or
    to the closing quote when the line quotes it; a note after two spaces and
    a parenthesis is the prompt's own comment. */
std::vector<std::string> actionLinesOf (const std::string& prompt)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = prompt.find ("ACTION: ", at)) != std::string::npos)
    {
        // A line inside a sentence has its opening quote directly before "ACTION: ". The search
        // for the closing quote starts after that one, so it cannot find the opening quote again.
        const bool quoted = at > 0 && prompt[at - 1] == '"';
        auto end = quoted ? prompt.find ('"', at) : prompt.find ('\n', at);
        // Without an end mark the line runs to the end of the prompt, which covers a last line
        // that has no newline.
        auto line = prompt.substr (at, end == std::string::npos ? std::string::npos : end - at);
        if (const auto note = line.find ("  ("); note != std::string::npos)
            line.erase (note);
        // The format line teaches the fields, not an action.
        if (line.rfind ("ACTION: <", 0) != 0 && line.rfind ("ACTION: [", 0) != 0)
            out.push_back (line);
        // Steps over the eight characters of "ACTION: ", for skipped lines too. Without it find
        // would return the same place again and the loop would not end.
        at += 8;
    }
    return out;
}

/** Example values for the prompts' placeholders (none a field's default, so
    the line keeps every field it wrote). */
std::string filledIn (std::string line, std::vector<std::string>& unknown)
{
    // The closing bracket is part of each bracketed key, so "<track>" cannot match inside
    // "<trackId>". Beats are 2 and 3 because an absent beat reads as 1, and a written 1 could be
    // left out on the way back.
    static const std::pair<const char*, const char*> values[] = {
        { "<description>", "a warm bass line" },
        { "<startBar>", "5" },
        { "<startBeat>", "2" },
        { "<endBar>", "9" },
        { "<endBeat>", "3" },
        { "<bar>", "5" },
        { "<beat>", "2" },
        { "<trackNumber>", "2" },
        { "<trackId>", "2" },
        { "<track>", "2" },
        { "<clipId>", "m12" },
        { "<index>", "3" },
        { "value1", "1" },
        { "value2", "2" },
    };
    // Searches from the start of the line after each replacement, so a placeholder that occurs
    // twice is filled twice. This ends only because no value contains its own placeholder; keep it
    // so when adding a pair.
    for (const auto& [placeholder, value] : values)
        for (auto p = line.find (placeholder); p != std::string::npos; p = line.find (placeholder))
            line.replace (p, std::string (placeholder).size(), value);
    // An opening bracket still present means a placeholder the table lacks. The line is only noted
    // here, and the test fails on the collected list at its end.
    if (const auto p = line.find ('<'); p != std::string::npos)
        unknown.push_back (line);
    return line;
}

// Cuts at each bar and keeps empty fields, since their place carries meaning: "a||b" gives "a", ""
// and "b", and a bar at the end gives one more empty field.
std::vector<std::string> fieldsOf (const std::string& line)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    // There is no loop condition; the return on the last field is the only way out. The step
    // expression runs after the body, so it searches from the place just set behind the last bar.
    for (auto bar = line.find ('|');; bar = line.find ('|', from))
    {
        out.push_back (line.substr (from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos)
            return out;
        from = bar + 1;
    }
}

/** The same line: field for field, a number or a JSON object by its value.
    The writer leaves out the trailing fields that hold their defaults, so
    the taught line may go on past the written one; the caller checks that
    both read to the same values. */
void expectSameLine (const std::string& written, const std::string& expected)
{
    const auto a = fieldsOf (written), b = fieldsOf (expected);
    // Guards the loop below, which indexes the expected fields by the written ones. A failure
    // leaves this helper only, and the calling test continues.
    ASSERT_LE (a.size(), b.size()) << written << "\n"
                                   << expected;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto x = json::parse (a[i]), y = json::parse (b[i]);
        // Both sides must read as the same sort of value to be compared by value: "3" equals
        // "3.0", and objects may differ in spacing or key order. All else, such as a name or an
        // empty field, must match as text.
        if (x && y && ((x->is_object() && y->is_object()) || (x->is_number() && y->is_number())))
            EXPECT_EQ (*x, *y) << "field " << i << " of " << expected;
        else
            EXPECT_EQ (a[i], b[i]) << "field " << i << " of " << expected;
    }
}
} // namespace

// Takes each taught line through a full circle: text to action, action to typed parameters, back
// to keys, back to a line, and that line read once more. A word added to the prompts needs a table
// entry, and a new placeholder needs an example value in filledIn.
TEST (ActionTable, EveryActionLineOfTheSystemPromptsReadsToItsStructAndBack)
{
    const auto context = sessionWithEverything();
    std::vector<std::string> lines;
    for (const auto& prompt : { assistant::actionSystemPrompt (context), context.systemPrompt(), context.contextSummary() })
        for (auto& l : actionLinesOf (prompt))
            lines.push_back (std::move (l));
    // Keeps the test from passing on nothing: if the prompts' format changed and few lines were
    // found, the loop below would have little to check.
    ASSERT_GE (lines.size(), 80u) << "the prompts teach the whole vocabulary";

    std::vector<std::string> placeholders;
    std::set<std::string> words;
    for (const auto& raw : lines)
    {
        const auto line = filledIn (raw, placeholders);
        SCOPED_TRACE (line);
        const auto parsed = AIResponseParser::extractActions (line);
        // One line must yield exactly one action. This also guards front() below, and since it
        // stands in the test itself a failure ends the whole test.
        ASSERT_EQ (parsed.size(), 1u);
        const auto& action = parsed.front();
        const auto word = action.parameters["operation"].get<std::string>();
        ASSERT_NE (entryForWord (word), nullptr) << "every word the prompts teach is the table's";
        words.insert (word);
        const auto decoded = decodeAction (action);
        ASSERT_TRUE (decoded.ok()) << decoded.refusal;

        // Back from the typed values: the keys the line gave, and the line itself.
        AIAction back { action.type, keysOf (*decoded.params), action.confidence };
        back.parameters["operation"] = word;
        EXPECT_EQ (decodeAction (back).params, decoded.params);
        const auto written = lineOf (back);
        ASSERT_TRUE (written.has_value());
        // Proves only that the written fields agree with the taught ones, since the written line
        // may be shorter. Reading it again below shows that the fields left out were defaults and
        // the typed values are unchanged.
        expectSameLine (*written, line);
        const auto reread = AIResponseParser::extractActions (*written);
        ASSERT_EQ (reread.size(), 1u) << *written;
        EXPECT_EQ (decodeAction (reread.front()).params, decoded.params) << *written;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE (placeholders.empty()) << "a placeholder without an example value: " << placeholders.front();
    // The set holds each word once, so this counts distinct words, while the earlier count of 80
    // includes several lines for the same word.
    EXPECT_GE (words.size(), 60u);
}

// The same circle for the agent's calls, which carry a tool name and a JSON object instead of a
// line with bars.
TEST (ActionTable, TheAgentPromptsExampleCallsReadToTheirStructsAndBack)
{
    const auto examples = agentPromptExamples();
    ASSERT_EQ (examples.size(), 2u);
    for (const auto& example : examples)
    {
        SCOPED_TRACE (example);
        // Skips the two leading characters before looking for the space that ends the tool name.
        // With that space at index 10, the tool is characters 2 to 9 and the arguments start at
        // 11.
        const auto space = example.find (' ', 2);
        const auto tool = example.substr (2, space - 2);
        const auto arguments = example.substr (space + 1);
        const auto action = mapAgentToolCallToAIAction (tool, arguments);
        ASSERT_TRUE (action.has_value());
        const auto decoded = decodeAction (*action);
        ASSERT_TRUE (decoded.ok()) << decoded.refusal;
        auto keys = keysOf (*decoded.params);
        keys["operation"] = decoded.entry->word;
        // Equality in both directions: the typed form may neither lose a key of the example nor
        // add a default that the example does not write.
        EXPECT_EQ (keys, json::Json::parse (arguments));
        const auto schema = argumentSchema (*decoded.entry);
        // The schema fixes the operation to this entry's own word, so the schema and the example
        // cannot name different operations.
        EXPECT_EQ (schema["properties"]["operation"]["const"], decoded.entry->word);
    }
    // The action prompt's examples come from the table, in the prompt's order.
    const auto lines = actionPromptExamples();
    // The count is checked before front() and back(), which pin the two ends of the order. A new
    // example in the table changes this number on purpose.
    ASSERT_EQ (lines.size(), 11u);
    EXPECT_EQ (lines.front(), "- ACTION: mixing_operation|adjust_volume|1|decrease|3");
    EXPECT_EQ (lines.back(), "- ACTION: clip_operation|separate_stems||<trackNumber>  (split audio into vocals/drums/bass/other)");
}

// Goes straight to decodeAction with keys made by hand, so that the rules for words and values are
// tested apart from the parsing of lines.
TEST (ActionTable, EachFamilyFindsItsWordsByItsOwnRules)
{
    using T = AIAction::ActionType;
    struct Case
    {
        T family;
        json::Json parameters;
        const char* refusal; // none: it reads
    };
    // Mixing and plug-in accept each other's words here, while tempo refuses set_volume. Loop
    // words ignore letter case and mixing words do not. An absent operation and one that is no
    // text give different refusals, and undo and session accept what the others would refuse. A
    // quantity may be the text "3", but 65 is past the limit of 64.
    const Case cases[] = {
        { T::mixingOperation, { { "operation", "set_volume" }, { "trackIdentifier", "2" }, { "volumeValue", -6 } }, nullptr },
        { T::tempoOperation, { { "operation", "set_volume" }, { "trackIdentifier", "2" }, { "volumeValue", -6 } }, "Unknown tempo operation: set_volume" },
        { T::mixingOperation, { { "operation", "Set_Volume" } }, "Unknown mixing operation: Set_Volume" },
        { T::loopOperation, { { "operation", "SET_LOOP_START" }, { "timeValue", 4 } }, nullptr },
        { T::loopOperation, { { "operation", "Spin" } }, "Unknown loop operation: Spin" },
        { T::pluginOperation, { { "operation", "solo_track" }, { "trackIdentifier", "1" } }, nullptr },
        { T::mixingOperation, { { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "EQ" } }, nullptr },
        { T::analysisOperation, { { "param1", "x" } }, "Missing operation" },
        { T::trackOperation, { { "operation", 5 } }, "Missing operation parameter" },
        { T::undoOperation, json::Json::object(), nullptr },
        { T::sessionOperation, { { "operation", "save" } }, nullptr },
        { T::mixingOperation, { { "operation", "set_volume" }, { "trackIdentifier", "2" } }, "Missing volume parameters" },
        { T::mixingOperation, { { "operation", "pan_track" }, { "trackIdentifier", "2" }, { "panDirection", "left" }, { "panAmount", "nan%" } }, "Refused: the pan 'nan%' is not a usable amount; nothing was changed" },
        { T::trackOperation, { { "operation", "create_midi_track" }, { "quantity", 65 } }, "Refused: quantity must be a whole number from 1 to 64; nothing was changed" },
        { T::trackOperation, { { "operation", "create_midi_track" }, { "quantity", "3" } }, nullptr },
        { T::markerOperation, { { "operation", "add_marker" }, { "barValue", 9.5 } }, "Refused: the bar must be a whole number; no marker changed" },
        { T::clipOperation, { { "operation", "select_clip_by_position" }, { "trackIdentifier", "1" } }, "Missing position parameter" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (AIAction::rawValue (c.family)) + " " + c.parameters.dump());
        const auto decoded = decodeAction ({ c.family, c.parameters, 0.9 });
        // A refusal is compared word for word, so changing the wording of an answer means changing
        // its row as well.
        if (c.refusal == nullptr)
            EXPECT_TRUE (decoded.ok()) << decoded.refusal;
        else
            EXPECT_EQ (decoded.refusal, c.refusal);
    }
    // Undo takes a word it does not know as a plain undo: "Redo" with a capital decodes without a
    // refusal, yet leaves the redo flag false.
    const auto redo = decodeAction ({ T::undoOperation, { { "operation", "Redo" } }, 0.9 });
    ASSERT_TRUE (redo.ok());
    EXPECT_FALSE (std::get<StepHistory> (*redo.params).redo) << "only \"redo\" as written steps forward";
}

// Direction and amount may come in either order, and the typed pan remembers which came first, so
// the line can be written back unchanged.
TEST (ActionTable, APanReadsTheSameInEitherOrderAndWritesBackAsWritten)
{
    struct Case
    {
        const char* line;
        float pan;
        bool amountFirst;
    };
    // Left is negative and right positive. "50%" is half, but a bare "50" with left gives the full
    // -1.0, because only the percent sign makes it a percentage. A direction without an amount
    // goes all the way, center gives 0.0 whatever the amount, and a lone "0.25" is the pan value
    // itself.
    const Case cases[] = {
        { "ACTION: mixing_operation|pan_track|1|left|50%", -0.5f, false },
        { "ACTION: mixing_operation|pan_track|1|50%|left", -0.5f, true },
        { "ACTION: mixing_operation|pan_track|1|right|25%", 0.25f, false },
        { "ACTION: mixing_operation|pan_track|1|25%|RIGHT", 0.25f, true },
        { "ACTION: mixing_operation|pan_track|1|left", -1.0f, false },
        { "ACTION: mixing_operation|pan_track|1|0.25", 0.25f, false },
        { "ACTION: mixing_operation|pan_track|1|center|50%", 0.0f, false },
        { "ACTION: mixing_operation|pan_track|1|50|left", -1.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto parsed = AIResponseParser::extractActions (c.line);
        ASSERT_EQ (parsed.size(), 1u);
        const auto decoded = decodeAction (parsed[0]);
        ASSERT_TRUE (decoded.ok()) << decoded.refusal;
        const auto& pan = std::get<Pan> (*decoded.params);
        EXPECT_EQ (pan.amountFirst(), c.amountFirst);
        // The tolerance allows for rounding in the percentage arithmetic on floats.
        EXPECT_NEAR (*panValue (pan.direction(), pan.amount()), c.pan, 1e-6f);
        // Compares the exact text, so the letter case of "RIGHT" and the percent sign have to
        // survive as well as the order.
        EXPECT_EQ (lineOf (parsed[0]), std::string (c.line));
    }
}

//==============================================================================
namespace
{
// Only position, name and type differ between tracks. The engine id is 100 plus the position, far
// from the places 1 to 8, so "105" can mean nothing but the track at position 5.
Track track (std::int64_t position, std::string name, TrackType type = TrackType::audio)
{
    return Track (position, std::move (name), type, 0.5f, 0.0f, 0.5f, 0.5f, false, false, false, std::nullopt, 1, 100 + position);
}

// Only the id, the track and the name matter to the resolver tests; the rest is the same filler
// for each clip.
AudioClip clip (std::string id, std::int64_t trackId, std::string name)
{
    return AudioClip (std::move (id), trackId, std::move (name), 0.0f, 4.0f, 4.0f, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 1, 1, std::nullopt, std::nullopt, false);
}
} // namespace

// Runs through the ways of naming a track from the strongest to the weakest: exact name, number,
// equal but for spacing, part of a name, then the name of a clip. When several tracks fit at one
// step the answer is a question with the candidates, not a pick.
TEST (ActionResolution, ATrackIsItsExactNameItsNumberAPartOfOneNameOrItsClipsNeverTheFirstOfSeveral)
{
    // Engine ids 100 and up; ids count from 0, as the engine's track index.
    const std::vector<Track> tracks { track (0, "Drums"), track (1, "Bass"), track (2, "Keys", TrackType::midi), track (3, "Keys 2", TrackType::midi),
                                      track (4, "MIDI Track 5", TrackType::midi), track (5, "Lead Vocal"), track (6, "Bass Guitar"), track (7, "2") };
    // The clips refer to tracks by position from 0: the two verse clips lie on positions 5 and 6,
    // which are Lead Vocal and Bass Guitar. "verse" therefore ends in a question, but "kick" leads
    // to Drums alone.
    const std::vector<AudioClip> clips { clip ("c1", 0, "Kick Loop"), clip ("c2", 5, "Verse take"), clip ("c3", 6, "Verse double") };
    struct Case
    {
        const char* asked;
        const char* found; // none: refused with the text below
        const char* refusal;
    };
    // The same digit can mean different things: "3" is place 3 and so id 2, Keys. "0" is neither a
    // place nor an engine id and falls through to id 0, Drums. "9" fits none of the three and is
    // refused with the list of tracks.
    const Case cases[] = {
        // The exact name, in any letter case: before any number or part.
        { "Keys", "Keys", nullptr },
        { "keys 2", "Keys 2", nullptr },
        { "BASS", "Bass", nullptr },
        { "2", "2", nullptr }, // a track named so
        // Numbers: the place counted from 1, then the engine id, then the id.
        { "3", "Keys", nullptr },
        { " 5 ", "MIDI Track 5", nullptr },
        { "track 3", "Keys", nullptr },
        { "Track_3", "Keys", nullptr },
        { "+2", "Bass", nullptr },
        { "105", "Lead Vocal", nullptr },
        { "track 101", "Bass", nullptr },
        { "0", "Drums", nullptr },
        { "9", nullptr, "Track '9' not found: the session has 8 tracks (1. Drums, 2. Bass, 3. Keys, 4. Keys 2, 5. MIDI Track 5, 6. Lead Vocal, 7. Bass Guitar, 8. 2)" },
        // A number past the tracks is no part of a name ("track 50" is not "MIDI Track 5").
        { "track 50", nullptr, "Track 'track 50' not found: the session has 8 tracks (1. Drums, 2. Bass, 3. Keys, 4. Keys 2, 5. MIDI Track 5, 6. Lead Vocal, 7. Bass Guitar, 8. 2)" },
        // Equal but for spaces and punctuation.
        { "keys2", "Keys 2", nullptr },
        // A name that holds what was asked, or is held in it, when one track fits.
        { "drum", "Drums", nullptr },
        { "guitar", "Bass Guitar", nullptr },
        { "vocal", "Lead Vocal", nullptr },
        { "the drums bus", "Drums", nullptr },
        { "midi", "MIDI Track 5", nullptr },
        // Several fit: the one whose own words hold the words asked, else a question.
        { "bass", "Bass", nullptr }, // exact
        { "bas", nullptr, "Which track: 2. Bass or 7. Bass Guitar?" },
        { "key", nullptr, "Which track: 3. Keys or 4. Keys 2?" },
        // The track of the clip so named, when the clips so named are on one track.
        { "kick", "Drums", nullptr },
        { "verse", nullptr, "Which track: 6. Lead Vocal or 7. Bass Guitar?" },
        { "strings", nullptr, "Track 'strings' not found (the tracks are 1. Drums, 2. Bass, 3. Keys, 4. Keys 2, 5. MIDI Track 5, 6. Lead Vocal, 7. Bass Guitar, 8. 2)" },
        { "", nullptr, "Track '' not found (the tracks are 1. Drums, 2. Bass, 3. Keys, 4. Keys 2, 5. MIDI Track 5, 6. Lead Vocal, 7. Bass Guitar, 8. 2)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        const auto lookup = ActionSession::trackAmong (TrackRef { c.asked }, tracks, clips);
        // A row has either a found name or a refusal. The refusal also serves as the message when
        // a track was expected and none came back.
        if (c.found != nullptr)
        {
            ASSERT_TRUE (lookup.track.has_value()) << lookup.refusal;
            EXPECT_EQ (lookup.track->name, c.found);
        }
        else
        {
            EXPECT_FALSE (lookup.track.has_value());
            EXPECT_EQ (lookup.refusal, c.refusal);
        }
    }
    // Two of the three names are identical, so only the place numbers in the question tell them
    // apart. No clips are passed here, so the names alone decide.
    const std::vector<Track> pair { track (0, "Keys Left"), track (1, "Keys Right"), track (2, "Keys Left") };
    const auto asked = ActionSession::trackAmong (TrackRef { "keys" }, pair);
    EXPECT_EQ (asked.refusal, "Which track: 1. Keys Left, 2. Keys Right or 3. Keys Left?");
    // The kind of choice goes into the details as data, apart from the wording of the question.
    EXPECT_EQ (asked.details["selectionType"], "track");
    EXPECT_EQ (ActionSession::trackAmong (TrackRef { "Keys Left" }, pair).refusal, "Which track: 1. Keys Left or 3. Keys Left?")
        << "two tracks of the same name: it asks which";
}

// The id is tried as well as the name and the place: "12" is the id of Verse, while "3" is no id
// here and so means the third marker, Chorus. The exact name wins over a part, so "chorus" does
// not ask about "Chorus 2".
TEST (ActionResolution, AMarkerIsItsIdItsNameOrItsPlace)
{
    // The ids start at 11, out of reach of the places 1 to 4, so each number has one reading. The
    // next to last value is the bar counted from 0, and the answers add one: 12 is shown as bar
    // 13.
    const std::vector<SectionMarker> markers { SectionMarker { "11", 1, "Intro", 0.0, 8.0, 8.0, 0, 0 }, SectionMarker { "12", 2, "Verse", 8.0, 24.0, 16.0, 4, 0 },
                                               SectionMarker { "13", 3, "Chorus", 24.0, 40.0, 16.0, 12, 0 },
                                               SectionMarker { "14", 4, "Chorus 2", 40.0, 56.0, 16.0, 20, 0 } };
    struct Case
    {
        const char* asked;
        const char* found;
    };
    const Case cases[] = { { "12", "Verse" }, { "verse", "Verse" }, { "chorus", "Chorus" }, { "3", "Chorus" }, { "chorus 2", "Chorus 2" }, { "intro", "Intro" } };
    for (const auto& c : cases)
    {
        const auto lookup = ActionSession::markerAmong (MarkerRef { c.asked }, markers);
        ASSERT_TRUE (lookup.marker.has_value()) << c.asked << ": " << lookup.refusal;
        EXPECT_EQ (lookup.marker->name, c.found) << c.asked;
    }
    // With four markers, "5" is neither an id nor a place, and the refusal lists the markers there
    // are with their bars.
    EXPECT_EQ (ActionSession::markerAmong (MarkerRef { "5" }, markers).refusal,
               "no marker has the id, name or number '5' (the markers are Intro at bar 1, Verse at bar 5, Chorus at bar 13, Chorus 2 at bar 21)");
    EXPECT_EQ (ActionSession::markerAmong (MarkerRef { "bridge" }, markers).refusal,
               "no marker has the id, name or number 'bridge' (the markers are Intro at bar 1, Verse at bar 5, Chorus at bar 13, Chorus 2 at bar 21)");
    // Both markers have the same name, so the name cannot decide. Stored bars 12 and 28 become bar
    // 13 and bar 29 in the question.
    const std::vector<SectionMarker> twice { markers[2], SectionMarker { "15", 5, "Chorus", 56.0, 72.0, 16.0, 28, 0 } };
    // Told apart by where they stand; the ids go to the model in the details.
    const auto which = ActionSession::markerAmong (MarkerRef { "Chorus" }, twice);
    EXPECT_EQ (which.refusal, "Which marker: Chorus at bar 13 or Chorus at bar 29?");
    // Two plain texts in braces make a JSON array, not an object. The outer parentheses keep the
    // comma from splitting the macro's arguments.
    EXPECT_EQ (which.details["clipIds"], (json::Json { "13", "15" }));
}

// Follows the same pattern for a chain given as JSON, where the place is the slot counted from 1.
TEST (ActionResolution, APlugInOnATrackIsItsIdItsNameOrItsPlaceInTheChain)
{
    // Ids 7 to 9 do not overlap with slots 1 to 3, so "7" can only be an id and "2" only a slot,
    // which is Multiband Compressor.
    const auto chain = json::Json::array ({ { { "id", "7" }, { "name", "Compressor" } }, { { "id", "8" }, { "name", "Multiband Compressor" } }, { { "id", "9" }, { "name", "Reverb" } } });
    struct Case
    {
        const char* asked;
        const char* found;
    };
    // "compressor" is held in two names, but it is the whole of the first one, and that decides
    // it. "multiband" is only a part, yet it fits a single name.
    const Case cases[] = { { "7", "Compressor" }, { "compressor", "Compressor" }, { "2", "Multiband Compressor" }, { "multiband", "Multiband Compressor" }, { "REVERB", "Reverb" } };
    for (const auto& c : cases)
    {
        const auto found = plugins::instanceNamed (chain, c.asked, "Drums");
        // The entry is a pointer that is null on a refusal, so it is checked before it is
        // dereferenced below.
        ASSERT_NE (found.entry, nullptr) << c.asked << ": " << found.refusal;
        EXPECT_EQ (plugins::nameOf (*found.entry), c.found) << c.asked;
    }
    // "comp" is a part of two names and the whole of neither. The answer therefore gives the
    // contents of the chain and then asks, with slot numbers to choose by.
    EXPECT_EQ (plugins::instanceNamed (chain, "comp", "Drums").refusal,
               "Plugin 'comp' not found on Drums (it has [\"Compressor\", \"Multiband Compressor\", \"Reverb\"]). Which plug-in: Compressor in slot 1 or "
               "Multiband Compressor in slot 2?");
    EXPECT_EQ (plugins::instanceNamed (chain, "5", "Drums").refusal, "Plugin '5' not found on Drums (it has [\"Compressor\", \"Multiband Compressor\", \"Reverb\"])");
    // An empty chain has its own wording instead of an empty list in brackets.
    EXPECT_EQ (plugins::instanceNamed (json::Json::array(), "EQ", "Bass").refusal, "Plugin 'EQ' not found on Bass (it has no plug-ins)");
}

// Numbers in answers as a person writes them: what the engine holds is a
// 32-bit float widened to a double, and reads as that float.
TEST (ActionAnswers, NumbersReadAsAPersonWritesThem)
{
    // Widening 0.8f to a double gives about 0.800000012, which still has to read "0.8". A third
    // shows the difference: as a double it keeps sixteen digits, but widened from a float it stops
    // at 0.33333334. Whole numbers keep their ".0", and 33554432.0 is not written with an
    // exponent.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { (double) 0.8f, "0.8" },
        { (double) 0.35f, "0.35" },
        { (double) 120.0f, "120.0" },
        { (double) -3.3f, "-3.3" },
        { 0.8, "0.8" },
        { 0.1, "0.1" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { (double) (1.0f / 3.0f), "0.33333334" },
        { 33554432.0, "33554432.0" },
        { 0.0, "0.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (actions::numberText (c.value), c.text) << c.value;
}
