// The agent's wire rules as plain functions: which server frames are acted
// on, what a final frame gives, the step labels, the time limits and the
// models' names.
#include "Assistant/AgentProtocol.h"
#include "Assistant/UnicodeText.h"
#include "Assistant/ZorviAgentService.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Text that does not parse becomes an empty object, so a mistyped literal in a test reads as a
// final without fields and raises no parse failure here.
agent::Final finalOf (const std::string& data)
{
    return agent::Final { json::parse (data).value_or (json::Json::object()) };
}
} // namespace

// Each payload goes through parseServerFrame, and the kind of frame that comes out is compared
// with the row. The tests after the loop pin the values a frame gets when its fields are missing
// or have the wrong type.
TEST (AgentFrames, OnlyObjectsWithATextTypeAndAnObjectDataAreActedOn)
{
    struct Row
    {
        std::string payload;
        bool binary;
        // One of delta, call, final or error for a frame that is acted on, or skipped when the
        // parser returns no frame.
        const char* kind;
    };
    // Wrong types inside data do not drop a frame: a numeric content is still a delta and a
    // numeric code still an error. The envelope is strict: type must be a string in the exact case
    // and data an object. The binary flag does not matter for a well-formed final, but a byte that
    // is not UTF-8 drops the frame. That row is an ordinary literal because a raw string would
    // keep the escape as plain characters.
    const std::vector<Row> rows {
        { R"({"type":"text_delta","data":{"content":"Hi"}})", false, "delta" },
        { R"({"type":"text_delta","data":{"content":7}})", false, "delta" },
        { R"({"type":"tool_call","data":{}})", false, "call" },
        { R"({"type":"final","data":{}})", true, "final" },
        { R"({"type":"error","data":{"code":3}})", false, "error" },
        { R"({"type":"final"})", false, "skipped" },
        { R"({"type":"final","data":[]})", false, "skipped" },
        { R"({"type":"error","data":"x"})", false, "skipped" },
        { R"({"type":["final"],"data":{}})", false, "skipped" },
        { R"({"type":"Final","data":{}})", false, "skipped" },
        { R"([{"type":"final","data":{}}])", false, "skipped" },
        { "{\"type\":\"final\",\"data\":{\"output\":\"\xff\"}}", true, "skipped" },
        { "", true, "skipped" },
        { std::string (100, '[') + std::string (100, ']'), false, "skipped" },
    };
    for (const auto& row : rows)
    {
        // An empty optional means the frame is ignored, so kind keeps its starting value of
        // skipped.
        const auto frame = agent::parseServerFrame ({ row.payload, row.binary });
        std::string kind = "skipped";
        if (frame)
            kind = std::visit (
                [] (const auto& f) -> std::string {
                    using F = std::decay_t<decltype (f)>;
                    // The last branch takes whatever type is left, so a further frame type added
                    // to the variant would be reported as error until it gets a branch of its own.
                    if constexpr (std::is_same_v<F, agent::TextDelta>)
                        return "delta";
                    else if constexpr (std::is_same_v<F, agent::ToolCall>)
                        return "call";
                    else if constexpr (std::is_same_v<F, agent::Final>)
                        return "final";
                    else
                        return "error";
                },
                *frame);
        EXPECT_EQ (kind, row.kind) << row.payload;
    }
    // With only tool_name sent, the call id falls back to an empty string and the arguments to the
    // text of an empty object, so later code can parse them as usual.
    const auto call = std::get<agent::ToolCall> (*agent::parseServerFrame ({ R"({"type":"tool_call","data":{"tool_name":"listen"}})", false }));
    EXPECT_EQ (call.toolCallId, "");
    EXPECT_EQ (call.argumentsJSON, "{}");
    // The code 3 is a number and not text, so it counts as absent and gives UNKNOWN, and the
    // missing message gets its own default.
    const auto error = std::get<agent::ErrorFrame> (*agent::parseServerFrame ({ R"({"type":"error","data":{"code":3}})", false }));
    EXPECT_EQ (error.code, "UNKNOWN");
    EXPECT_EQ (error.message, "Unknown error");
    EXPECT_EQ (std::get<agent::TextDelta> (*agent::parseServerFrame ({ R"({"type":"text_delta","data":{"content":7}})", false })).content, "");
}

TEST (AgentFrames, AFinalGivesItsOutputElseTheDeltasAndItsToolOutputs)
{
    // An output that is a string wins over the collected deltas even when it is empty. Only a
    // missing output or one of another type, such as 5, falls back to Hello.
    EXPECT_EQ (agent::outputOf (finalOf ("{}"), "Hello"), "Hello");
    EXPECT_EQ (agent::outputOf (finalOf (R"({"output":""})"), "Hello"), "");
    EXPECT_EQ (agent::outputOf (finalOf (R"({"output":5})"), "Hello"), "Hello");
    // The same split holds for the session id: a number reads as no id at all, while an empty
    // string is handed on as an empty string.
    EXPECT_EQ (agent::sessionIdOf (finalOf (R"({"session_id":9})")), std::nullopt);
    EXPECT_EQ (agent::sessionIdOf (finalOf (R"({"session_id":""})")), std::string());

    // Four elements give three outputs. The second has a blank name and is dropped. The third has
    // a number as tool_name, so toolName is used, and its result comes from result_json. The
    // fourth keeps the spaces around its name, and since neither of its texts holds an object, its
    // result is an empty one.
    const auto outputs = agent::toolOutputsOf (finalOf (R"({"tool_outputs":[
        {"toolName":"generate_audio","result":"{\"url\":\"a\"}"},
        {"tool_name":"  ","result":{}},
        {"tool_name":7,"toolName":"fallback","result_json":"{\"n\":1}"},
        {"tool_name":" kept ","result":"not json","result_json":"[1]"}]})"));
    // Stops the test here on a wrong count, since the checks below index up to the third element.
    ASSERT_EQ (outputs.size(), 3u);
    EXPECT_EQ (outputs[0].toolName, "generate_audio");
    // The result was sent as a string holding JSON and comes back as the parsed object.
    EXPECT_EQ (outputs[0].result, json::Json ({ { "url", "a" } }));
    EXPECT_EQ (outputs[1].toolName, "fallback");
    EXPECT_EQ (outputs[1].result, json::Json ({ { "n", 1 } }));
    EXPECT_EQ (outputs[2].toolName, " kept ");
    EXPECT_EQ (outputs[2].result, json::Json::object());
    // One element that is no object empties the list.
    EXPECT_TRUE (agent::toolOutputsOf (finalOf (R"({"tool_outputs":[{"tool_name":"a"},"b"]})")).empty());
    // An object in place of the list is not read as a list of one.
    EXPECT_TRUE (agent::toolOutputsOf (finalOf (R"({"tool_outputs":{"tool_name":"a"}})")).empty());
}

TEST (AgentFrames, TheClientsFramesAreCompactObjects)
{
    // The whole text is compared, so this also pins the key order and the lack of spaces. The
    // result travels as an escaped string inside result_json, not as a nested object.
    EXPECT_EQ (agent::toolResultFrame ("c1", false, R"({"error":"x"})"),
               R"({"type":"tool_result","data":{"tool_call_id":"c1","success":false,"result_json":"{\"error\":\"x\"}"}})");
}

TEST (AgentLabels, EachToolCallGetsTheLabelOfItsToolAndOperation)
{
    // Stands between an action and its target. It is left out when there is no target, but a
    // plugin_operation without an operation still gives a label that starts with it.
    const std::string dash = " \xE2\x80\x94 ";
    struct Row
    {
        std::string tool, arguments, label;
    };
    // Tool names match in any case, as LISTEN and Separate_STEMS show. A volume may be a number or
    // numeric text, and without one the label drops the level. Unreadable arguments count as none,
    // which leaves mixing_operation with an empty label but transport_control with Transport. A
    // mixing operation turns underscores into spaces, while a transport operation is only
    // capitalised, hence Toggle_Loop. Arguments a label has no place for, such as the section name
    // of insert_empty_section, are ignored.
    const std::vector<Row> rows {
        { "mixing_operation", R"({"operation":"set_volume","volumeValue":-6,"trackIdentifier":"Drums"})", "Set Volume to -6 dB" + dash + "Track Drums" },
        { "mixing_operation", R"({"operation":"set_volume","volumeValue":"-6.5"})", "Set Volume to -6.5 dB" },
        { "mixing_operation", R"({"operation":"set_volume","trackIdentifier":"Drums"})", "Set Volume" + dash + "Track Drums" },
        { "mixing_operation", R"({"operation":"mute_track"})", "Mute Track" },
        { "mixing_operation", "{}", "" },
        { "mixing_operation", "not json", "" },
        { "plugin_operation", R"({"operation":"remove_plugin","pluginName":"Compressor"})", "Remove Plugin" + dash + "Compressor" },
        { "plugin_operation", R"({"operation":"add_plugin"})", "Add Plugin" },
        { "plugin_operation", R"({"operation":"add_plugin_with_settings","pluginName":"EQ","trackIdentifier":"2"})", "Add EQ" + dash + "Track 2" },
        { "plugin_operation", R"({"pluginName":"Compressor"})", dash + "Compressor" },
        { "Get_Plugin_Parameters", R"({"pluginName":"Reverb"})", "Get Reverb Parameters" },
        { "get_plugin_parameters", "[]", "Get Plugin Parameters" },
        { "transport_control", R"({"operation":"play"})", "Play" },
        { "transport_control", R"({"operation":"toggle_loop"})", "Toggle_Loop" },
        { "transport_control", "{}", "Transport" },
        { "LISTEN", "{}", "Listen" },
        { "add_marker", R"({"markerName":"Chorus"})", "Add Marker" + dash + "Chorus" },
        { "add_marker", "{}", "Add Marker" },
        { "copy_section_to", R"({"sectionName":"Verse"})", "Copy Verse" },
        { "repeat_section", "{}", "Repeat Section" },
        { "insert_empty_section", R"({"sectionName":"Bridge"})", "Insert Empty Section" },
        { "disable_clips_in_section", R"({"sectionName":"Intro"})", "Disable Clips in Intro" },
        { "build_arrangement_from_loop", "{}", "Build Arrangement from Loop" },
        { "get_music_context", R"({"trackIdentifier":"Drums"})", "Get Music Context" },
        { "Separate_STEMS", "{}", "Separate Stems" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (ZorviAgentService::humanReadableToolLabel (row.tool, row.arguments), row.label) << row.tool << " " << row.arguments;
}

TEST (AgentLabels, TimeLimitsGoByTheToolNameAsSent)
{
    // The arrangement names count only exactly as sent, so FILL_ARRANGEMENT gets 4.8 seconds where
    // fill_arrangement gets 60. generate_audio and listen match in any case, and generate_audio
    // also with white space around it.
    for (const auto& [tool, limit] : std::vector<std::pair<std::string, double>> { { "build_arrangement_from_loop", 180.0 },
                                                                                   { "fill_arrangement", 60.0 },
                                                                                   { "duplicate_section", 60.0 },
                                                                                   { "repeat_section", 60.0 },
                                                                                   { "copy_section_to", 60.0 },
                                                                                   { "insert_section", 60.0 },
                                                                                   { "arrangement_operation", 60.0 },
                                                                                   { "FILL_ARRANGEMENT", 4.8 },
                                                                                   { "delete_section", 4.8 },
                                                                                   { "mixing_operation", 4.8 },
                                                                                   { "generate_audio", 180.0 },
                                                                                   { " Generate_Audio\n", 180.0 },
                                                                                   { "listen", 15.0 },
                                                                                   { "LISTEN", 15.0 },
                                                                                   { "get_session_context", 4.8 } })
        EXPECT_EQ (ZorviAgentService::timeLimitSeconds (tool), limit) << tool;
}

TEST (AgentModels, TheNameShownComesFromTheNameOrTheLastPartOfTheId)
{
    struct Row
    {
        ZorviModel model;
        std::string shown;
    };
    // A name of its own, such as Chosen Name, is shown as it is, and so is gpt-5.1, which has no
    // slash. Otherwise the last non-empty part of the id is taken, its hyphens become spaces and
    // it is capitalised: //a//b-c// gives b-c and then B C.
    for (const auto& row : { Row { { "googleai/gemini-2.0-flash", "googleai/gemini-2.0-flash", {}, {} }, "Gemini 2.0 Flash" },
                             Row { { "gpt-5.1", "gpt-5.1", {}, {} }, "gpt-5.1" }, Row { { "openai/gpt-5.1", "", {}, {} }, "Gpt 5.1" },
                             Row { { "openai/gpt-4o-mini", "openai/gpt-4o-mini", {}, {} }, "Gpt 4O Mini" },
                             Row { { "//a//b-c//", "", {}, {} }, "B C" }, Row { { "x/y", "Chosen Name", {}, {} }, "Chosen Name" } })
        EXPECT_EQ (row.model.displayName(), row.shown) << row.model.id;

    // A missing models list is an error, and so is a list with a number among its objects: the
    // answer is refused whole. An empty list is a valid answer.
    EXPECT_EQ ((std::get<AIError> (ZorviAgentService::parseModelsResponse ("{}"))), AIError::parsingError ("Unable to parse models response"));
    EXPECT_EQ ((std::get<AIError> (ZorviAgentService::parseModelsResponse (R"({"models":[{"ID":"a"},1]})"))),
               AIError::parsingError ("Unable to parse models response"));
    EXPECT_TRUE ((std::get<std::vector<ZorviModel>> (ZorviAgentService::parseModelsResponse (R"({"models":[]})"))).empty());
    // The key is matched by case: an entry with a lower-case id gives no model, yet does not make
    // the answer an error.
    EXPECT_TRUE ((std::get<std::vector<ZorviModel>> (ZorviAgentService::parseModelsResponse (R"({"models":[{"id":"lower"}]})"))).empty());
}

TEST (AgentLabels, CapitalisingLooksAtTheCharacterBeforeEachLetter)
{
    // A letter after an underscore, a space or a digit becomes a capital, so 4o turns into 4O. A
    // letter after another letter or an apostrophe becomes small, which turns ÉCOLE into École and
    // keeps the s in O'neil's small. Accented letters follow the same rule as plain ones.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>> {
             { "toggle_loop", "Toggle_Loop" }, { "gpt 4o mini", "Gpt 4O Mini" }, { "o'neil's", "O'neil's" }, { "ÉCOLE été", "École Été" }, { "", "" } })
        EXPECT_EQ (assistant::capitalized (text), expected) << text;
}
