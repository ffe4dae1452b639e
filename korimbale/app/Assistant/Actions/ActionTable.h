#pragma once
// The one table of the assistant's actions. Each entry is an action word with
// its family, the families that also accept it, the layout of its fields on
// an ACTION line, the typed parameters it stands for (its prototype) and the
// example lines it gives the system prompts. Everything that speaks the
// action vocabulary is made from it: the action line mapping, the typed
// reading of an action's parameters (from a line or an agent's JSON), the
// line written back from them, the examples of the prompts, the argument
// schemas of the agent's tools and the executor's dispatch.
//
// Thread: any. The table is made once, on first use (a function's static,
// made safely whichever thread comes first), and never changes; every
// function here reads it and its arguments only. The message thread calls
// them for the executor, the prompts and the conversation; the agent's
// exchange thread calls them for a tool call's step label and time limit.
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

/** The words the program names itself: in a hint to the model, an action it
    makes, a result it looks for. Each is spelled here once, and the table's
    entry of it is made from it. */
namespace words
{
inline constexpr std::string_view setVolume = "set_volume";
inline constexpr std::string_view soloTrack = "solo_track";
inline constexpr std::string_view unsoloTrack = "unsolo_track";
inline constexpr std::string_view createMidi = "create_midi";
inline constexpr std::string_view addPlugin = "add_plugin";
inline constexpr std::string_view addPluginWithSettings = "add_plugin_with_settings";
inline constexpr std::string_view getPluginParameters = "get_plugin_parameters";
inline constexpr std::string_view setPluginPreset = "set_plugin_preset";
inline constexpr std::string_view selectPlugin = "select_plugin";
inline constexpr std::string_view separateStems = "separate_stems";
inline constexpr std::string_view createArrangement = "create_arrangement";
inline constexpr std::string_view fillArrangement = "fill_arrangement";
inline constexpr std::string_view disableClipsInSection = "disable_clips_in_section";
inline constexpr std::string_view undo = "undo";
inline constexpr std::string_view redo = "redo";
} // namespace words

/** What the dispatch answers for a word whose handler cannot run without
    the mixer or the engine (and what a handler answers when the engine went
    while it waited). */
namespace refusals
{
inline constexpr const char* noMixer = "Mixer view model not available";
inline constexpr const char* noEngine = "Engine not available";
} // namespace refusals

/** How the agent calls a word: always as an operation of its family's tool
    ("mixing_operation" with {"operation": word}), and some words also as a
    tool of their own name. */
enum class AgentTool
{
    operationOnly,
    /** A tool of its own whatever its arguments hold (unreadable ones are none). */
    ownName,
    /** A tool of its own whose arguments must be an object. */
    ownNameWithObject
};

/** The short name of a word's step in the conversation ("Set Volume to -6
    dB"), as a command's record carries its own: `name`, or the word with
    capitals when that is empty; with the argument `namedBy` given, the
    words around its value instead ("Duplicate " + "Chorus"). */
struct StepLabel
{
    /** Which values of the argument name the step. */
    enum class Named
    {
        /** A text, an empty one too. */
        text,
        nonEmptyText,
        /** Anything: a text as it is, any other value as JSON. */
        anyValue
    };

    std::string_view name {};
    const char* namedBy = nullptr;
    Named namedAs = Named::text;
    std::string_view before {}, after {};
};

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
    AgentTool agentTool = AgentTool::operationOnly;
    StepLabel label {};
    /** How long a tool call of its own name may run, in seconds; none: the agent's default. */
    std::optional<double> toolSeconds {};
    /** What the dispatch answers, before the word's handler runs, when the
        mixer view model is not there (then the engine); none: the handler
        runs without them. */
    const char* withoutMixer = nullptr;
    const char* withoutEngine = nullptr;
    /** The verb alone an agent may name the word by in its family's tool
        ("set" for "set_tempo"), when the call gives it as its "action". */
    std::string_view shortVerb {};
    /** What an agent's call of the word is turned into before it runs (its
        own way of saying a thing the word's keys say otherwise). */
    void (*agentRewrite) (json::Json& parameters) = nullptr;

    static constexpr int listedLast = 1 << 20;
    static constexpr int taughtByExamplesOnly = -1;

    bool acceptedIn (AIAction::ActionType type) const;
};

/** Every entry, by family in the families' order, each word once. */
const std::vector<ActionEntry>& actionTable();

/** The entry of an action word compared without capitals, as the line
    mapping compares it; none for a word the table does not hold. */
const ActionEntry* entryForWord (std::string_view word);

/** The entry of a word an action of the family carries (its own or another
    family's that the family also accepts), compared as written. */
const ActionEntry* entryInFamily (AIAction::ActionType family, std::string_view word);

/** The label of a tool call's step, when the tool is one of the table's:
    a word's own tool, or a family's tool whose steps name the operation
    (the mixing and plug-in tools name their track too, the plug-in tool its
    plug-in); none for any other tool. `toolName` lower-cased. */
std::optional<std::string> stepLabel (const std::string& toolName, const json::Json& arguments);

/** How a hint to the model names a word's call: its family's tool and the
    word ("plugin_operation add_plugin"). */
std::string toolCallOf (std::string_view word);

/** The time limit of a tool call of a word's own name, the name as sent. */
std::optional<double> toolTimeLimit (const std::string& toolName);

/** One way an agent's tool call spells a key: the call's own name for it. */
struct KeySpelling
{
    /** When the spelling is read. */
    enum class Step
    {
        /** A tool of a word's own name (of the families below) fills the key
            from it when the key is absent, before any other step. */
        ownToolFill,
        /** Copied to the key when the key is absent, whatever it holds. */
        alias,
        /** The key's value: the first of the key's picks whose value is of
            its kind, in their order (the key's own name among them). */
        pick
    };
    /** What a value must be, and what it becomes. */
    enum class Take
    {
        anything,
        text,
        /** Any JSON number, kept as a 32-bit real. */
        real32,
        /** An integer as it is. */
        integer,
        /** Any JSON number, cut toward zero. */
        wholeNumber,
        object,
        /** A text holding a JSON object, that object. */
        objectInText
    };

    const char* key;
    const char* spelling;
    Step step;
    Take take = Take::anything;
    /** The families of the calls it is read in; empty: every family. */
    std::vector<AIAction::ActionType> families {};
};

/** Every spelling, in the order they are tried. */
const std::vector<KeySpelling>& agentKeySpellings();

//==============================================================================
// Lines

/** The parameters an action line's fields stand for: "operation" is the word
    as written, the other keys are the word's (a word the table does not
    hold keeps "target", "param1" and "param2"). Fields that do not convert
    leave their keys out; nothing fails. */
json::Json keysFromLine (std::string_view word, const std::string& target, const std::optional<std::string> (&params)[5]);

/** The key under which a line keeps the text of an object field that did
    not read as a JSON object ("pluginSettings" cut short stays unset, and
    its text is kept under "pluginSettingsUnread"), so the action can say
    that it did not read. */
std::string unreadKeyOf (std::string_view key);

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
