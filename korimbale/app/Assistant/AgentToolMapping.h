#pragma once
// The agent's tool calls in the executor's vocabulary: one call, by its name
// and its arguments (JSON text), as one action with the executor's keys
// filled from the many names models use, its numbers in the kinds the
// executor reads, and every argument it did not translate carried over.

#include "AIModels.h"

#include <optional>
#include <string>

namespace korimbale
{

/** None for a name outside the agent's tool set, a family tool without an
    operation, or "get_plugin_parameters" whose arguments are no object.
    Pure: it reads nothing else. */
std::optional<AIAction> mapAgentToolCallToAIAction (const std::string& toolName, const std::string& argumentsJSON);

/** Why the arguments of a mapped call cannot be run, before anything runs:
    a key the executor reads holding a value of a kind it never takes (a
    track that is no text, a number key that is no number, a settings entry
    that is no object); none when they can. An operation that is no text is
    not refused here: the mapping makes the action and the executor answers
    it as it answers an action line. */
std::optional<std::string> agentArgumentsProblem (const AIAction& action);

} // namespace korimbale
