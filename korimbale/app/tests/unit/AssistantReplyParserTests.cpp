#include "Assistant/AIResponseParser.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using Parser = AIResponseParser;

namespace
{
struct Expected
{
    const char* family;
    /** The whole parameters object. */
    const char* parameters;
};

struct Row
{
    const char* name;
    std::string reply;
    std::vector<Expected> actions;
};

void expectActions (const Row& row)
{
    SCOPED_TRACE (row.name);
    const auto actions = Parser::extractActions (row.reply);
    ASSERT_EQ (actions.size(), row.actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i)
    {
        EXPECT_EQ (AIAction::rawValue (actions[i].type), row.actions[i].family);
        EXPECT_EQ (actions[i].parameters, json::Json::parse (row.actions[i].parameters)) << actions[i].parameters.dump();
        EXPECT_EQ (actions[i].confidence, 0.9);
    }
}

const std::string F = "```";
} // namespace

TEST (AssistantReplyParser, UnfencedLines)
{
    const Row rows[] = {
        { "empty", "", {} },
        { "no marker", "Turn the bass down a little.", {} },
        { "one line", "ACTION: mixing_operation|set_volume|2|-6", { { "mixing_operation", R"({"operation":"set_volume","trackIdentifier":"2","volumeValue":-6.0})" } } },
        { "two lines in order", "Sure.\nACTION: mixing_operation|adjust_volume|1|decrease|3\nACTION: tempo_operation|set_tempo|128\nDone.", { { "mixing_operation", R"({"operation":"adjust_volume","trackIdentifier":"1","adjustmentType":"decrease","adjustmentValue":3.0})" }, { "tempo_operation", R"({"operation":"set_tempo","tempoValue":128.0})" } } },
        { "text after the action on its line", "ACTION: tempo_operation|set_tempo|128 bpm", { { "tempo_operation", R"({"operation":"set_tempo"})" } } },
        { "the line ends at its line break", "ACTION: tempo_operation|set_tempo|90\nand then some", { { "tempo_operation", R"({"operation":"set_tempo","tempoValue":90.0})" } } },
        { "a carriage return ends it too", "ACTION: tempo_operation|set_tempo|90\rmore", { { "tempo_operation", R"({"operation":"set_tempo","tempoValue":90.0})" } } },
        { "capitals in the family", "ACTION: MIXING_OPERATION|set_volume|2|-6", {} },
        { "lower-case marker", "action: mixing_operation|set_volume|2|-6", {} },
        { "prose after the marker", "ACTION: make it louder", {} },
        { "no separator", "ACTION: mixing_operation", {} },
        { "an empty action word", "ACTION: mixing_operation|", { { "mixing_operation", R"({"operation":"","target":""})" } } },
        { "fields are trimmed of blanks", "ACTION:  track_operation| mute_track |  Bass  ", { { "track_operation", R"({"operation":"mute_track","trackIdentifier":"Bass"})" } } },
        { "a blank before the separator is no family", "ACTION: track_operation |mute_track|1", {} },
        { "fields past the eighth are dropped", "ACTION: session_operation|x|t|1|2|3|4|5|6|7", { { "session_operation", R"({"operation":"x","target":"t","param1":"1","param2":"2"})" } } },
        { "the same action twice", "ACTION: undo_operation|undo\nACTION: undo_operation|undo", { { "undo_operation", R"({"operation":"undo"})" }, { "undo_operation", R"({"operation":"undo"})" } } },
        { "the table order decides the start", "ACTION: track_operation|mute_track|1|plugin_operation|add_plugin|2|EQ", { { "plugin_operation", R"({"operation":"add_plugin","trackIdentifier":"2","pluginName":"EQ"})" } } },
        { "text before the family in the block", "ACTION: please do clip_operation|select_all_clips", { { "clip_operation", R"({"operation":"select_all_clips"})" } } },
        { "non-ASCII around the action", "Réglé ✓\nACTION: track_operation|mute_track|Basse à gauche\n🎵", { { "track_operation", R"({"operation":"mute_track","trackIdentifier":"Basse à gauche"})" } } },
    };
    for (const auto& row : rows)
        expectActions (row);
}

TEST (AssistantReplyParser, FencedLines)
{
    const Row rows[] = {
        { "fence after the marker", "ACTION: " + F + "mixing_operation|set_volume|1|-3" + F, { { "mixing_operation", R"({"operation":"set_volume","trackIdentifier":"1","volumeValue":-3.0})" } } },
        { "fence on the next line", "ACTION:\n" + F + "\ntempo_operation|set_tempo|100\n" + F + "\nThat is all.", { { "tempo_operation", R"({"operation":"set_tempo","tempoValue":100.0})" } } },
        { "a fence holding two lines gives the first", "ACTION: " + F + "\nmixing_operation|set_volume|1|-3\nmixing_operation|set_volume|2|-4\n" + F, { { "mixing_operation", R"({"operation":"set_volume","trackIdentifier":"1","volumeValue":-3.0})" } } },
        { "a fenced arrangement line is found by the block pass", "ACTION: " + F + "arrangement_operation|duplicate_section|Chorus" + F, { { "arrangement_operation", R"({"operation":"duplicate_section","sectionName":"Chorus"})" } } },
        { "fenced and plain lines together", "ACTION: " + F + "undo_operation|redo" + F + "\nACTION: loop_operation|toggle_loop", { { "undo_operation", R"({"operation":"redo"})" }, { "loop_operation", R"({"operation":"toggle_loop"})" } } },
    };
    for (const auto& row : rows)
        expectActions (row);
}

TEST (AssistantReplyParser, PluginLinesMayRunOverSeveralLines)
{
    const Row rows[] = {
        { "multi-line settings", "Adding an EQ.\nACTION: plugin_operation|add_plugin_with_settings|2|EQ|\n{\n  \"Mid gain 1\": -3,\n  \"Low gain\": 2\n}\nEnjoy.", { { "plugin_operation", R"({"operation":"add_plugin_with_settings","trackIdentifier":"2","pluginName":"EQ","pluginSettings":{"Mid gain 1":-3,"Low gain":2}})" } } },
        { "no braces: up to a rule", "ACTION: plugin_operation|add_plugin|1|Reverb\nwith a long tail\n---\nNext", { { "plugin_operation", "{\"operation\":\"add_plugin\",\"trackIdentifier\":\"1\",\"pluginName\":\"Reverb\\nwith a long tail\"}" } } },
        { "no braces: up to a heading", "ACTION: plugin_operation|add_plugin|1|Delay\n### Notes", { { "plugin_operation", R"({"operation":"add_plugin","trackIdentifier":"1","pluginName":"Delay"})" } } },
        { "no braces: up to the next marker", "ACTION: plugin_operation|add_plugin|1|Chorus\nsoftly\nACTION: undo_operation|undo", { { "plugin_operation", "{\"operation\":\"add_plugin\",\"trackIdentifier\":\"1\",\"pluginName\":\"Chorus\\nsoftly\"}" }, { "undo_operation", R"({"operation":"undo"})" } } },
        { "later prose with braces ends at its last brace", "ACTION: plugin_operation|add_plugin|1|EQ\nthen {this}", { { "plugin_operation", "{\"operation\":\"add_plugin\",\"trackIdentifier\":\"1\",\"pluginName\":\"EQ\\nthen {this}\"}" } } },
        { "a brace before the start has no end", "{x} ACTION: plugin_operation|add_plugin|1|EQ\nACTION: undo_operation|redo", { { "plugin_operation", R"({"operation":"add_plugin","trackIdentifier":"1","pluginName":"EQ"})" }, { "undo_operation", R"({"operation":"redo"})" } } },
        { "a last brace before the family is skipped", "ACTION: {x} plugin_operation|add_plugin|1|EQ\nACTION: undo_operation|redo", { { "undo_operation", R"({"operation":"redo"})" } } },
        // No settings are read from what is left, and what is left is kept so the answer can say so.
        { "a bar inside the JSON cuts it", "ACTION: plugin_operation|add_plugin_with_settings|2|EQ|{\"a|b\": 1}", { { "plugin_operation", R"({"operation":"add_plugin_with_settings","trackIdentifier":"2","pluginName":"EQ","pluginSettingsUnread":"{\"a"})" } } },
    };
    for (const auto& row : rows)
        expectActions (row);
}

TEST (AssistantReplyParser, TheOperationTableOrder)
{
    const char* const expected[] = { "plugin_operation|", "mixing_operation|", "midi_operation|", "tempo_operation|", "track_operation|",
                                     "clip_operation|", "timeline_operation|", "loop_operation|", "marker_operation|", "undo_operation|",
                                     "session_operation|", "analysis_operation|", "arrangement_operation|" };
    const auto& table = Parser::operationTypePrefixes();
    ASSERT_EQ (table.size(), std::size (expected));
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i], expected[i]);
}

TEST (AssistantReplyParser, TheResponseKeepsItsFieldsAndGetsItsConfidence)
{
    AIResponse reply;
    reply.message = "Here is a line.\nACTION: midi_operation|create_midi|a walking bass|jazz\nMIDI_NOTES:\n{\"notes\": [{\"pitch\": 40, \"startTime\": 0 + 0.5}], \"clipLength\": 4}";
    reply.processingTime = 1.25;
    reply.provider = "claude";
    reply.model = "a-model";
    reply.toolOutputs = { { "listen", { { "ok", true } } } };

    const auto parsed = Parser::parseResponse (reply, "bass please");
    EXPECT_EQ (parsed.message, reply.message);
    EXPECT_EQ (parsed.processingTime, 1.25);
    EXPECT_EQ (parsed.provider, "claude");
    EXPECT_EQ (parsed.model, "a-model");
    EXPECT_EQ (parsed.toolOutputs, reply.toolOutputs);
    EXPECT_EQ (parsed.confidence, 0.9);
    ASSERT_EQ (parsed.actions.size(), 1u);
    EXPECT_EQ (parsed.actions[0].parameters, json::Json::parse (R"({"operation":"create_midi","description":"a walking bass","style":"jazz",
        "midiNotes":[{"pitch":40,"startTime":0.5}],"clipLength":4.0})"));

    AIResponse prose;
    prose.message = "Nothing to change.";
    EXPECT_EQ (Parser::parseResponse (prose).confidence, 0.3);
    EXPECT_TRUE (Parser::parseResponse (prose).actions.empty());

    AIResponse onlyNotes;
    onlyNotes.message = "MIDI_NOTES: {\"notes\": [], \"clipLength\": 4}";
    const auto synthesised = Parser::parseResponse (onlyNotes, "drums");
    ASSERT_EQ (synthesised.actions.size(), 1u);
    EXPECT_EQ (synthesised.actions[0].parameters["description"], "drums");
    EXPECT_EQ (synthesised.confidence, 0.9);
}

TEST (AssistantReplyParser, TheLogsCountBlocksAndActions)
{
    test::LogCapture log;
    AIResponse reply;
    reply.message = "ACTION: nothing here\nACTION: undo_operation|undo";
    (void) Parser::parseResponse (reply);
    EXPECT_TRUE (log.contains ("🔍 Found 2 ACTION blocks in response"));
    EXPECT_TRUE (log.contains ("🎯 Extracted 1 actions from AI response"));
    EXPECT_TRUE (log.contains ("🎯 Found 1 actions: [\"undo_operation\"]"));
    EXPECT_TRUE (log.contains ("🎯 Found ACTION: undo_operation|undo||..."));

    // A long reply is logged by its opening only.
    log.clear();
    AIResponse longReply;
    longReply.message = std::string (300, 'a') + "SECRET-TAIL";
    (void) Parser::parseResponse (longReply);
    EXPECT_FALSE (log.contains ("SECRET-TAIL"));
}

TEST (AssistantReplyParser, ManyFencesAreRemovedAndEveryFencedActionIsFound)
{
    std::string reply;
    for (int i = 0; i < 3000; ++i)
        reply += "ACTION: " + F + "mixing_operation|set_volume|" + std::to_string (i + 1) + "|-3" + F + "\n" + F + F + " noise " + F + "\n";
    ASSERT_LT (reply.size(), Parser::maximumReplyBytes);
    const auto actions = Parser::extractActions (reply);
    ASSERT_EQ (actions.size(), 3000u);
    EXPECT_EQ (actions.front().parameters.at ("trackIdentifier"), "1");
    EXPECT_EQ (actions.back().parameters.at ("trackIdentifier"), "3000");
    EXPECT_EQ (actions.back().parameters.at ("volumeValue"), -3.0);
}

TEST (AssistantReplyParser, AReplyOverTheSizeLimitYieldsNoActions)
{
    std::string reply = "ACTION: tempo_operation|set_tempo|120\n";
    reply += std::string (Parser::maximumReplyBytes, 'x');
    test::LogCapture log;
    EXPECT_TRUE (Parser::extractActions (reply).empty());
    EXPECT_TRUE (log.contains ("so none of its actions were read"));
    const auto parsed = Parser::parseResponse (AIResponse { reply });
    EXPECT_TRUE (parsed.actions.empty());
    EXPECT_EQ (parsed.message, reply);

    // Just within the limit it is read.
    reply.resize (Parser::maximumReplyBytes);
    EXPECT_EQ (Parser::extractActions (reply).size(), 1u);
}

TEST (AssistantReplyParser, PluginSettingsNestedTooDeeplyAreLeftOut)
{
    std::string settings = "{";
    for (int i = 1; i < Parser::maximumJsonDepth + 1; ++i)
        settings += "\"a\":{";
    settings += "\"b\":1" + std::string ((std::size_t) Parser::maximumJsonDepth + 1, '}');
    const auto tooDeep = Parser::createActionFromComponents ("plugin_operation", "add_plugin_with_settings", "2", "EQ", settings);
    ASSERT_TRUE (tooDeep.has_value());
    EXPECT_FALSE (tooDeep->parameters.contains ("pluginSettings"));
    const auto fine = Parser::createActionFromComponents ("plugin_operation", "add_plugin_with_settings", "2", "EQ", R"({"band": {"gain": -3}})");
    ASSERT_TRUE (fine.has_value());
    EXPECT_EQ (fine->parameters.at ("pluginSettings").at ("band").at ("gain"), -3);
}
