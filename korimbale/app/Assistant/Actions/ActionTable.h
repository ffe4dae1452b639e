#pragma once
// The one table of the assistant's actions. Each entry is an action word with
// its family, the families that also accept it, the layout of its fields on
// an ACTION line, the typed parameters it stands for (its prototype) and the
// example lines it gives the system prompts. Everything that speaks the
// action vocabulary is made from it: the action line mapping, the typed
// reading of an action's parameters (from a line or an agent's JSON), the
// line written back from them, the examples of the prompts, the argument
// schemas of the agent's tools and the executor's dispatch.
#include "../AIModels.h"
#include "ActionParams.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::actions
{

/** How a key's value is kept: what a line field converts to, and what an
    agent's argument must be. */
enum class ValueKind
{
    text,
    integer,
    /** A 32-bit real, as action lines keep levels, tempos and times. */
    real32,
    /** A 64-bit real (marker positions and lengths). */
    real64,
    flag,
    object,
    /** Anything JSON holds (a colour: a number or a text). */
    any,
    list
};

struct LineLayout;

/** An example a word gives a system prompt, at its place among the others. */
struct PromptExample
{
    int rank = 0;
    std::string_view line;
};

struct ActionEntry
{
    std::string_view word;
    /** The family the word belongs to. */
    AIAction::ActionType family;
    /** Other families whose actions may carry the word ("add_plugin" as a
        "mixing_operation", "solo_track" as a "plugin_operation"). */
    std::vector<AIAction::ActionType> alsoIn;
    const LineLayout* layout = nullptr;
    ActionParams prototype;
    /** The lines of the action system prompt's examples this word gives. */
    std::vector<PromptExample> promptExamples;
    /** The tool calls of the agent system prompt's examples this word gives. */
    std::vector<PromptExample> agentExamples;
    /** Its place in the music context prompt's list of available actions:
        `listedLast` (the default, so a new word shows there), or
        `taughtByExamplesOnly` for a word that list leaves to its example lines. */
    int availableRank = listedLast;

    static constexpr int listedLast = 1 << 20;
    static constexpr int taughtByExamplesOnly = -1;

    bool acceptedIn (AIAction::ActionType type) const;
};

/** Every entry, by family in the families' order, each word once. */
const std::vector<ActionEntry>& actionTable();

/** The entry of an action word compared without capitals, as the line
    mapping compares it; none for a word the table does not hold. */
const ActionEntry* entryForWord (std::string_view word);

//==============================================================================
// Lines

/** The parameters an action line's fields stand for: "operation" is the word
    as written, the other keys are the word's (a word the table does not
    hold keeps "target", "param1" and "param2"). Fields that do not convert
    leave their keys out; nothing fails. */
json::Json keysFromLine (std::string_view word, const std::string& target, const std::optional<std::string> (&params)[5]);

/** The action line that gives exactly these parameters back:
    "ACTION: family|word|target|param1...", with a field that holds a key's
    default left out when nothing follows it. None when the action's word is
    not the table's, or its parameters fill no field of the word's layout. */
std::optional<std::string> lineOf (const AIAction& action);

/** The example lines of the action system prompt, in its order. */
std::vector<std::string> actionPromptExamples();

/** The example tool calls of the agent system prompt, in its order. */
std::vector<std::string> agentPromptExamples();

/** The music context prompt's list of available actions, one line a family:
    "- track_operation: create_audio_track, create_midi_track, ...", the
    families in the order of their first listed word. */
std::vector<std::string> availableActionLines();

//==============================================================================
// Typed parameters

/** An action's typed parameters, or why they cannot be used (the family's
    own texts: "Missing operation parameter", "Unknown mixing operation: x",
    "Missing volume parameters" ...). */
struct Decoded
{
    const ActionEntry* entry = nullptr;
    std::optional<ActionParams> params;
    std::string refusal;

    bool ok() const noexcept { return params.has_value(); }
};

/** The entry of the action's family and "operation" (the family's rule for
    letter case, its fallbacks), then its parameters read into the entry's
    prototype: each key as its kind, or an alternative key the family reads
    in its place, and the checks of the struct. */
Decoded decodeAction (const AIAction& action);

/** The parameters of typed values, under the keys the table reads them
    from: decodeAction of the answer gives the same values back. */
json::Json keysOf (const ActionParams& params);

/** An action of the entry's family carrying these parameters and the word. */
AIAction actionOf (const ActionEntry& entry, const ActionParams& params, double confidence = 1.0);

//==============================================================================
// The agent's tools

/** The JSON schema of one action's arguments as a tool call gives them:
    {"type": "object", "properties": {"operation": {"const": word}, ...},
    "required": [...]}. */
json::OrderedJson argumentSchema (const ActionEntry& entry);

/** Every key an action reads with its kind, over the whole table (for the
    agent's argument check and its number conversions). */
std::vector<std::pair<std::string, ValueKind>> keyKinds();

/** Why an action's arguments cannot be run, before anything runs: a key the
    word reads holding a value of a kind it never takes. */
std::optional<std::string> argumentsProblem (const AIAction& action);

//==============================================================================
// Numbers as the lines write them: the shortest text that reads back, without
// a ".0" on whole numbers.
std::string lineNumber (double value);
std::string lineNumber (float value);

} // namespace korimbale::actions
