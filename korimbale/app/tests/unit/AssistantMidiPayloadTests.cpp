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
        const char* logged;
    };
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
    const auto payload = Parser::extractMidiNotesPayload (
        "Here you go.\nMIDI_NOTES:\n{\n  \"notes\": [\n    // the root\n    {\"pitch\": 40, \"startTime\": 1 + 0.5, \"velocity\": 100 - 20},\n"
        "    /* the fifth */ {\"pitch\": 47, \"url\": \"a//b\"}\n  ],\n  \"clipLength\": 8,\n  \"sfz_file\": \"bass.sfz\", \"soundfont\": \"gm.sf2\"\n}\nEnjoy {not json}");
    ASSERT_TRUE (payload.has_value());
    ASSERT_EQ (payload->notes.size(), 2u);
    EXPECT_EQ (payload->notes[0]["startTime"], 1.5);
    EXPECT_TRUE (payload->notes[0]["velocity"].is_number_integer());
    EXPECT_EQ (payload->notes[0]["velocity"], 80);
    EXPECT_EQ (payload->notes[1]["url"], "a//b");
    EXPECT_EQ (payload->clipLength, 8.0);
    EXPECT_EQ (payload->sfzFile, "bass.sfz");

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
        ASSERT_EQ (actions.size(), row.expected.size()) << row.name;
        for (std::size_t i = 0; i < actions.size(); ++i)
        {
            EXPECT_EQ (actions[i].type, row.expected[i].type) << row.name;
            EXPECT_EQ (actions[i].parameters, row.expected[i].parameters) << row.name << ": " << actions[i].parameters.dump();
            EXPECT_EQ (actions[i].confidence, 0.9) << row.name;
        }
    }

    test::LogCapture log;
    std::vector<AIAction> withoutPayload { createMidi() };
    Parser::attachMidiPayload (withoutPayload, "no notes at all", "p");
    EXPECT_TRUE (log.contains ("⚠️ MIDI_NOTES missing/invalid for create_midi; proceeding without embedded notes"));
}
