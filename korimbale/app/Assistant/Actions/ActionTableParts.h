#pragma once
// The table's working parts, shared by its source files: the layout of an
// action word's fields on a line, and the keys each kind of action reads its
// typed values from.
#include "ActionTable.h"

#include <functional>
#include <vector>

namespace korimbale::actions
{

//==============================================================================
// Lines

/** Where a field of the line goes: 0 is the target, 1 to 5 the parameters. */
enum class LineSlotKind
{
    /** The field as text, when the field is there (an empty one too). */
    text,
    /** The field as text, when there and not empty. */
    nonEmptyText,
    integer,
    /** A whole number when the field reads as one, else its text when not
        empty (a preset by its number or its name). */
    integerOrText,
    real32,
    real64,
    /** The field's JSON object (a list or other JSON leaves the key out). */
    object,
    /** A fixed whole number, whatever the line holds. */
    constantInteger,
    /** A flag of `flagValue` when the field is `whenAbsent` (any capitals). */
    flagWhenWord
};

struct LineSlot
{
    const char* key;
    LineSlotKind kind;
    int field = 0;
    /** What a missing field reads as ("1", "0" ...), or none. */
    const char* whenAbsent = nullptr;
    /** Set only when this other key was set (a length after a position). */
    const char* onlyWith = nullptr;
    bool flagValue = true;
};

/** One way of writing the word's fields: chosen when `keyword` stands in
    `keywordField` (any capitals), or the default way (no keyword). */
struct LineForm
{
    int keywordField = -1;
    const char* keyword = nullptr;
    std::vector<LineSlot> slots;
};

struct LineLayout
{
    /** The keys every form has. */
    std::vector<LineSlot> common;
    /** The keyword forms first; the last is the default form. */
    std::vector<LineForm> forms;
};

//==============================================================================
// Keys of the typed values

struct KeySpec
{
    const char* key;
    ValueKind kind;
    /** Keys read, in order, when the key is absent or holds another kind. */
    std::vector<const char*> alternates;
    /** The refusal when the value is required and none is given. */
    const char* missing = nullptr;
    /** The refusal when one is given in a kind that cannot be used. */
    const char* wrongKind = nullptr;
    /** The key the value is written back under. */
    const char* writeAs = nullptr;
};

/** The keys of an action's typed values, each with its kind and refusals. */
std::vector<KeySpec> keySpecsOf (const ActionParams& prototype);

/** Reads the keys into a copy of the prototype; the refusal when a required
    key is missing, a value cannot be used or the struct's own check fails. */
std::variant<ActionParams, std::string> readKeys (const ActionParams& prototype, const json::Json& keys);

/** Writes the typed values under their keys (absent optionals left out). */
json::Json writeKeys (const ActionParams& params);

//==============================================================================
// The agent's calls

/** An agent's volume adjustment said its own way: an "absolute" or "set"
    adjustment with a level is that level set, a "relative" one (or a
    "delta", a "change") is an increase or a decrease by its size. */
void agentVolumeAdjustment (json::Json& parameters);

} // namespace korimbale::actions
