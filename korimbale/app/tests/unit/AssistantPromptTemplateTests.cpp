// The one routine that fills the prompt texts' named slots, and the prompt
// resources the program ships.
#include "Assistant/PromptTemplate.h"

#include <gtest/gtest.h>

using namespace korimbale::assistant;

TEST (AssistantPromptTemplate, FillsEverySlotAndLeavesOtherBracesAsText)
{
    struct Case
    {
        const char* what;
        std::string text;
        PromptSlots slots;
        std::string expected;
    };
    const Case cases[] = {
        { "one slot", "Tempo {{tempo}} BPM", { { "tempo", "96.0" } }, "Tempo 96.0 BPM" },
        { "a slot used twice", "{{key}} and {{key}}", { { "key", "D minor" } }, "D minor and D minor" },
        { "an empty value", "a{{gap}}b", { { "gap", "" } }, "ab" },
        { "a value that looks like a slot is not filled again", "{{a}}", { { "a", "{{a}}" } }, "{{a}}" },
        { "JSON braces stay", R"({"parameters": {"preset_index": 3}})", {}, R"({"parameters": {"preset_index": 3}})" },
        { "braces without a name stay", "{{ tempo }} {{}} {{x-y}} {{", {}, "{{ tempo }} {{}} {{x-y}} {{" },
        { "a slot right after literal braces", "{{{{n}}}}", { { "n", "1" } }, "{{1}}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (fillPromptTemplate ("test", c.text, c.slots), c.expected);
    }
}

TEST (AssistantPromptTemplate, AMissingOrUnusedSlotIsAnErrorNamingIt)
{
    struct Case
    {
        const char* what;
        std::string text;
        PromptSlots slots;
        std::string message;
    };
    const Case cases[] = {
        { "no value", "Tempo {{tempo}} and {{key}}", { { "tempo", "96" } }, "Prompt.txt: the slot {{key}} has no value" },
        { "no slot", "Tempo {{tempo}}", { { "tempo", "96" }, { "tmepo", "96" } }, "Prompt.txt: a value was given for {{tmepo}}, which the text does not hold" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        try
        {
            fillPromptTemplate ("Prompt.txt", c.text, c.slots);
            ADD_FAILURE() << "no error";
        }
        catch (const PromptTemplateError& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (AssistantPromptTemplate, TheShippedTextsHoldTheSlotsTheirBuildersFill)
{
    // The builders fill exactly these; a slot renamed in a text alone would
    // otherwise only show as an error at run time.
    struct Case
    {
        const char* file;
        std::vector<std::string> slots;
    };
    const Case cases[] = {
        { "MusicContextPrompt.txt", { "summary", "tempo", "key_or_not_detected", "chords", "key_or_infer_from_context", "style_guide" } },
        { "MusicContextPromptActions.txt", { "available_actions", "key_or_a_minor", "tempo", "key_or_session_context" } },
        { "ActionPrompt.txt", { "session", "tracks", "markers", "clips", "examples", "pluginParameters", "presets" } },
        { "AgentPrompt.txt", { "action_prompt", "tool_examples", "auto_mix" } },
        { "AgentAutoMixPrompt.txt", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto text = promptResource (c.file);
        EXPECT_FALSE (text.empty());
        EXPECT_EQ (promptTemplateSlots (text), c.slots);
    }
    EXPECT_THROW (promptResource ("NoSuchPrompt.txt"), PromptTemplateError);
}
