#pragma once
// The system prompts of the assistant's conversation: the action prompt for a
// provider that answers with ACTION lines, and the agent prompt that adds the
// agent's tools, its mix workflow and, while an auto-mix runs, its block.
#include "MusicContext.h"

#include <string>

namespace korimbale::assistant
{

/** A short picture of the session (so "the last 2 bars" and "this" can be
    resolved, and markers named by their ids) and the ACTION line protocol,
    its examples from the action table. */
std::string actionSystemPrompt (const MusicContext& context);

/** The action prompt, then the agent's tool calling, its mix workflow, the
    example tool calls of the action table, the agent's own tools, the
    auto-mix block while `autoMixRunning`, and the continuation reminder. */
std::string agentSystemPrompt (const MusicContext& context, bool autoMixRunning);

} // namespace korimbale::assistant
