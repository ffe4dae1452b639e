/*
 * Feeds replies to AIResponseParser and checks how the JSON after a MIDI_NOTES: marker is found,
 * cleaned, parsed and merged into a list of actions. The first tests take the text steps one by
 * one: removing comments, folding sums and writing the folded numbers. Later ones run these steps
 * together through extractMidiNotesPayload, then through attachMidiPayload, which edits the
 * actions it is given. The last ones hold the parser to its depth and size limits and fold a large
 * input. Refusals are checked by the missing payload and, in many cases, by the text caught in a
 * LogCapture.
 */
#include "Assistant/AIResponseParser.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using Parser = AIResponseParser;

TEST (AssistantMidiPayload, CommentsGoOutsideStringsOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        { "{\n// a comment\n\"a\": 1}", "{\n\n\"a\": 1}" },
        { "{\"a\": 1, /* why */ \"b\": 2}", "{\"a\": 1,  \"b\": 2}" },
        { "{\"url\": \"http://x\"}", "{\"url\": \"http://x\"}" },
        { "{\"q\": \"say \\\"//\\\" here\"}", "{\"q\": \"say \\\"//\\\" here\"}" },
        { "{\"a\": 1 // the end}", "{\"a\": 1 " },
        { "{\"a\": 1 /* never closed }", "{\"a\": 1 " },
        { "{\"a\": 1 /*/ still a comment */}", "{\"a\": 1 }" },
        { "{\"a\": 2 / 1}", "{\"a\": 2 / 1}" },
        { "{\"a\": 1}//\r\n", "{\"a\": 1}\r\n" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ (Parser::stripComments (input), expected) << input;
}

TEST (AssistantMidiPayload, TwoTermSumsFoldAndOthersStay)
{
    // A sum folds when it is the whole value of a member: [1 + 2] in an array, a chain of three
    // terms and text in quotes stay as written. The row with é puts a two-byte character before
    // the sums, so a mix-up of byte and character offsets would cut the text in the wrong place.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"startTime": 1 + 0.5})", R"({"startTime": 1.5})" },
        { R"({"velocity": 100 - 20, "x": 1})", R"({"velocity": 80, "x": 1})" },
        { R"({"a": 0.1 + 0.2})", R"({"a": 0.3})" },
        { R"({"a": -1 - -1 })", R"({"a": 0 })" },
        { R"({"a": 2 + 0.5, "b": [1 + 2]})", R"({"a": 2.5, "b": [1 + 2]})" },
        { R"({"a": 1 + 2 + 3})", R"({"a": 1 + 2 + 3})" },
        { R"({"n": "1 + 2"})", R"({"n": "1 + 2"})" },
        { "{\"a\": \xD9\xA1 + 1}", "{\"a\": \xD9\xA1 + 1}" }, // ICU's \d takes other digits; those do not convert
        { R"({"é": 1 + 1, "b": 3 - 1})", R"({"é": 2, "b": 2})" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ (Parser::normalizeSimpleArithmeticNumberExpressions (input), expected) << input;
}

TEST (AssistantMidiPayload, FoldedNumbersAreWrittenWholeOrWithNineDecimalsAtMost)
{
    // Rounding to nine decimals hides binary noise, so 0.1 + 0.2 gives 0.3 and 1e-12 gives 0.
    // Negative zero loses its sign. 1e20 is beyond the 64-bit integer range and must still come
    // out in full digits, without an exponent.
    const std::pair<double, const char*> cases[] = {
        { 3.0, "3" },
        { -2.0, "-2" },
        { -0.0, "0" },
        { 2.5, "2.5" },
        { 0.1 + 0.2, "0.3" },
        { 1.0 + 1e-10, "1" },
        { 1.0 / 3.0, "0.333333333" },
        { -0.25, "-0.25" },
        { 1e20, "100000000000000000000" },
        { 1e-12, "0" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (Parser::formatFoldedNumber (value), text) << value;
}

TEST (AssistantMidiPayload, ThePayloadIsReadOrTheReasonLogged)
{
    struct Row
    {
        const char* reply;
        bool read;
        // Null means that nothing at all may be logged, as for a reply without the marker.
        const char* logged;
    };
    // Braces are counted without regard to quotes: in {"name": "a}"} the quoted brace closes the
    // note, the next one closes the document, and the cut text fails to parse. They are also
    // counted before comments go, so in the last row the brace after // done is accepted as the
    // end and then removed with the comment. A list after the marker is not read as the notes; the
    // search goes on to the first brace, which here opens a single note.
    const Row rows[] = {
        { "MIDI_NOTES:\n{ \"notes\": [], \"clipLength\": 4 }", true, "✅ Successfully parsed 0 MIDI notes from JSON" },
        { "no marker here { \"notes\": [] }", false, nullptr },
        { "MIDI_NOTES: none", false, "❌ Opening brace not found after MIDI_NOTES:" },
        { "MIDI_NOTES: { \"notes\": [", false, "❌ Could not find matching closing brace for MIDI notes JSON" },
        { "MIDI_NOTES: { \"notes\": [{\"name\": \"a}\"}] }", false, "❌ JSON string was: " },
        { "MIDI_NOTES: { \"notes\": [{\"name\": \"a}\"}] }", false, "❌ Error parsing MIDI notes JSON: " },
        { "MIDI_NOTES: [ {\"pitch\": 60, \"velocity\": 90} ]", false, "❌ JSON object does not contain 'notes' array. Keys: [\"pitch\", \"velocity\"]" },
        { "MIDI_NOTES: { \"notes\": {} }", false, "❌ JSON object does not contain 'notes' array. Keys: [\"notes\"]" },
        { "MIDI_NOTES: { \"notes\": [1] }", false, "❌ JSON object does not contain 'notes' array." },
        { "MIDI_NOTES: { \"notes\": [] // done }", false, "❌ Error parsing MIDI notes JSON: " },
    };
    for (const auto& row : rows)
    {
        test::LogCapture log;
        const auto payload = Parser::extractMidiNotesPayload (row.reply);
        EXPECT_EQ (payload.has_value(), row.read) << row.reply;
        if (row.logged != nullptr)
            EXPECT_TRUE (log.contains (row.logged)) << row.reply;
        else
            EXPECT_TRUE (log.lines().empty()) << row.reply;
    }
}

TEST (AssistantMidiPayload, MembersAreReadAsTheirKindsAllow)
{
    // Text around the object is ignored, including the braces in the closing sentence.
    const auto payload = Parser::extractMidiNotesPayload (
        "Here you go.\nMIDI_NOTES:\n{\n  \"notes\": [\n    // the root\n    {\"pitch\": 40, \"startTime\": 1 + 0.5, \"velocity\": 100 - 20},\n"
        "    /* the fifth */ {\"pitch\": 47, \"url\": \"a//b\"}\n  ],\n  \"clipLength\": 8,\n  \"sfz_file\": \"bass.sfz\", \"soundfont\": \"gm.sf2\"\n}\nEnjoy {not json}");
    ASSERT_TRUE (payload.has_value());
    ASSERT_EQ (payload->notes.size(), 2u);
    EXPECT_EQ (payload->notes[0]["startTime"], 1.5);
    // 100 - 20 is folded to 80 without a decimal point, which is why the JSON parser makes it an
    // integer.
    EXPECT_TRUE (payload->notes[0]["velocity"].is_number_integer());
    EXPECT_EQ (payload->notes[0]["velocity"], 80);
    EXPECT_EQ (payload->notes[1]["url"], "a//b");
    EXPECT_EQ (payload->clipLength, 8.0);
    EXPECT_EQ (payload->sfzFile, "bass.sfz");

    // The names are tried in the order sfz_file, sfzFile, soundfont, and a value that is not a
    // string is passed over: the 3 in the first row gives way to b.sfz. A null leaves the field
    // empty without refusing the payload.
    const std::pair<const char*, std::optional<std::string>> sfzCases[] = {
        { R"(MIDI_NOTES: {"notes": [], "sfz_file": 3, "sfzFile": "b.sfz", "soundfont": "c"})", "b.sfz" },
        { R"(MIDI_NOTES: {"notes": [], "soundfont": "c.sf2"})", "c.sf2" },
        { R"(MIDI_NOTES: {"notes": [], "sfz_file": null})", std::nullopt },
    };
    for (const auto& [reply, sfz] : sfzCases)
    {
        const auto p = Parser::extractMidiNotesPayload (reply);
        ASSERT_TRUE (p.has_value()) << reply;
        EXPECT_EQ (p->sfzFile, sfz) << reply;
    }
    // A length given as text is dropped, not converted, and the notes are still read.
    const auto textLength = Parser::extractMidiNotesPayload (R"(MIDI_NOTES: {"notes": [], "clipLength": "8"})");
    ASSERT_TRUE (textLength.has_value());
    EXPECT_FALSE (textLength->clipLength.has_value());
}

namespace
{
AIAction createMidi (json::Json extra = json::Json::object())
{
    AIAction action;
    action.type = AIAction::ActionType::midiOperation;
    action.parameters = { { "operation", "create_midi" } };
    // update overwrites keys that are already there, so a row can replace the operation itself, as
    // the one with Create_MIDI does.
    action.parameters.update (extra);
    return action;
}

AIAction setTempo()
{
    AIAction action;
    action.type = AIAction::ActionType::tempoOperation;
    action.parameters = { { "operation", "set_tempo" }, { "tempoValue", 120.0 } };
    return action;
}
} // namespace

TEST (AssistantMidiPayload, TheFirstCreationActionIsCompletedOrOneIsAdded)
{
    // The blank sfz_file is deliberate: none of the results expected from this payload has an
    // sfz_file key.
    const std::string payload = "MIDI_NOTES: {\"notes\": [{\"pitch\": 60}], \"clipLength\": 4, \"sfz_file\": \"  \"}";
    struct Row
    {
        const char* name;
        std::vector<AIAction> actions;
        std::optional<std::string> prompt;
        std::string reply;
        std::vector<AIAction> expected;
    };
    const auto notes = json::Json::parse (R"([{"pitch": 60}])");
    // In the completed row the action keeps its length of 2 against the payload's 4, while its
    // midiNotes of 1 is replaced, and the second create_midi stays untouched. An empty notes array
    // still counts as a payload, so the one after it is not used. The name " x.sfz " keeps its
    // spaces, since blankness is tested but nothing is trimmed.
    const Row rows[] = {
        { "added at the end with the prompt", { setTempo() }, "a riff", payload, { setTempo(), createMidi ({ { "description", "a riff" }, { "midiNotes", notes }, { "clipLength", 4.0 } }) } },
        { "added without a prompt", {}, std::nullopt, payload, { createMidi ({ { "description", "Generated MIDI" }, { "midiNotes", notes }, { "clipLength", 4.0 } }) } },
        { "completed, its own description and length kept", { setTempo(), createMidi ({ { "description", "bass" }, { "clipLength", 2.0 }, { "midiNotes", 1 } }), createMidi() }, "a riff", payload, { setTempo(), createMidi ({ { "description", "bass" }, { "clipLength", 2.0 }, { "midiNotes", notes } }), createMidi() } },
        { "an empty description takes the prompt", { createMidi ({ { "description", "" } }) }, "a riff", payload, { createMidi ({ { "description", "a riff" }, { "midiNotes", notes }, { "clipLength", 4.0 } }) } },
        { "capitals are another word", { createMidi ({ { "operation", "Create_MIDI" } }) }, "a riff", payload, { createMidi ({ { "operation", "Create_MIDI" } }), createMidi ({ { "description", "a riff" }, { "midiNotes", notes }, { "clipLength", 4.0 } }) } },
        { "no payload leaves the action", { createMidi ({ { "description", "bass" } }) }, "a riff", "MIDI_NOTES: {oops}", { createMidi ({ { "description", "bass" } }) } },
        { "only the first payload", {}, "p", "MIDI_NOTES: {\"notes\": []}\nMIDI_NOTES: {\"notes\": [{\"pitch\": 1}]}", { createMidi ({ { "description", "p" }, { "midiNotes", json::Json::array() } }) } },
        { "a payload's sfz is written when not blank", {}, "p", "MIDI_NOTES: {\"notes\": [], \"sfzFile\": \" x.sfz \"}", { createMidi ({ { "description", "p" }, { "midiNotes", json::Json::array() }, { "sfz_file", " x.sfz " } }) } },
    };
    for (const auto& row : rows)
    {
        auto actions = row.actions;
        Parser::attachMidiPayload (actions, row.reply, row.prompt);
        // A wrong count has to stop the test here, as the loop below indexes both lists with the
        // same i.
        ASSERT_EQ (actions.size(), row.expected.size()) << row.name;
        for (std::size_t i = 0; i < actions.size(); ++i)
        {
            EXPECT_EQ (actions[i].type, row.expected[i].type) << row.name;
            EXPECT_EQ (actions[i].parameters, row.expected[i].parameters) << row.name << ": " << actions[i].parameters.dump();
            // The helpers set no confidence, so 0.9 is expected of the actions passed in and of
            // the one that is added.
            EXPECT_EQ (actions[i].confidence, 0.9) << row.name;
        }
    }

    test::LogCapture log;
    // A create_midi action without a payload stays in use, but the lack of notes must be logged.
    std::vector<AIAction> withoutPayload { createMidi() };
    Parser::attachMidiPayload (withoutPayload, "no notes at all", "p");
    EXPECT_TRUE (log.contains ("⚠️ MIDI_NOTES missing/invalid for create_midi; proceeding without embedded notes"));
}

TEST (AssistantMidiPayload, DeepNestingIsRefusedAsItIsReadAndTheNotesStay)
{
    // 60,000 nested objects inside one note: copying such a note recursed once
    // per level and ended the program.
    std::string deep = "MIDI_NOTES: {\"notes\": [{\"pitch\": 60, \"x\": ";
    for (int i = 0; i < 60000; ++i)
        deep += "{\"a\":";
    deep += "1";
    deep += std::string (60000, '}');
    deep += "}]}";
    // The text takes about 360,000 bytes, five for each opening and one for each closing. It has
    // to stay under the size limit, or the refusal below would say nothing about depth.
    ASSERT_LT (deep.size(), Parser::maximumReplyBytes);
    {
        test::LogCapture log;
        EXPECT_FALSE (Parser::extractMidiNotesPayload (deep).has_value());
        EXPECT_TRUE (log.contains ("nested deeper than 16 levels"));
        const auto parsed = Parser::parseResponse (AIResponse { deep });
        EXPECT_TRUE (parsed.actions.empty());
    }

    // Arrays count as much as objects; a note as deep as the limit allows is read.
    std::string arrays = "MIDI_NOTES: {\"notes\": [{\"pitch\": 60, \"x\": " + std::string (20, '[') + std::string (20, ']') + "}]}";
    EXPECT_FALSE (Parser::extractMidiNotesPayload (arrays).has_value());
    const auto depth = Parser::maximumJsonDepth - 3; // the document, "notes" and the note itself
    // With a limit of 16, depth is 13: three levels around the value and 13 arrays reach the limit
    // exactly and are read. One more array makes 17 and is refused.
    std::string allowed = "MIDI_NOTES: {\"notes\": [{\"pitch\": 60, \"x\": " + std::string ((std::size_t) depth, '[') + std::string ((std::size_t) depth, ']') + "}]}";
    const auto payload = Parser::extractMidiNotesPayload (allowed);
    ASSERT_TRUE (payload.has_value());
    EXPECT_EQ (payload->notes.size(), 1u);
    std::string oneMore = "MIDI_NOTES: {\"notes\": [{\"pitch\": 60, \"x\": " + std::string ((std::size_t) depth + 1, '[') + std::string ((std::size_t) depth + 1, ']') + "}]}";
    EXPECT_FALSE (Parser::extractMidiNotesPayload (oneMore).has_value());
}

TEST (AssistantMidiPayload, AReplyOverTheSizeLimitIsNotRead)
{
    std::string notes = "MIDI_NOTES: {\"notes\": [";
    // The loop stops just past the limit, and the note after it has no trailing comma, so the JSON
    // is well formed and size is the one reason to refuse it.
    while (notes.size() <= Parser::maximumReplyBytes)
        notes += "{\"pitch\": 60, \"startTime\": 1 + 0.5, \"duration\": 1, \"velocity\": 100},";
    notes += "{\"pitch\": 62, \"startTime\": 0, \"duration\": 1, \"velocity\": 100}]}";
    test::LogCapture log;
    EXPECT_FALSE (Parser::extractMidiNotesPayload (notes).has_value());
    EXPECT_TRUE (log.contains ("more than the 512 KB a reply may have"));
    // The action line comes first and is short, yet it yields no action: an oversized reply is
    // refused whole, not read up to the limit.
    const auto parsed = Parser::parseResponse (AIResponse { "ACTION: midi_operation|create_midi|1\n" + notes });
    EXPECT_TRUE (parsed.actions.empty());
    ASSERT_TRUE (Parser::refusalOf (notes).has_value());
    EXPECT_FALSE (Parser::refusalOf ("ACTION: tempo_operation|set_tempo|120").has_value());
}

TEST (AssistantMidiPayload, ManySumsFoldInOnePassEach)
{
    // Every sum of a large payload folds, the text around each kept as it was.
    std::string input = "{\"notes\": [";
    std::string expected = input;
    for (int i = 0; i < 5000; ++i)
    {
        // For i = 107 this writes 107 + 0.5 and 100 - 7, which must become 107.5 and 93. The
        // remainder keeps the velocities between 1 and 100. Folded values are shorter than their
        // sums, so the text behind them shifts 10,000 times, and a wrong offset would show in the
        // comparison.
        input += std::string (i == 0 ? "" : ",") + "{\"startTime\": " + std::to_string (i) + " + 0.5, \"velocity\": 100 - " + std::to_string (i % 100) + "}";
        expected += std::string (i == 0 ? "" : ",") + "{\"startTime\": " + std::to_string (i) + ".5, \"velocity\": " + std::to_string (100 - i % 100) + "}";
    }
    input += "]}";
    expected += "]}";
    EXPECT_EQ (Parser::normalizeSimpleArithmeticNumberExpressions (input), expected);
}
