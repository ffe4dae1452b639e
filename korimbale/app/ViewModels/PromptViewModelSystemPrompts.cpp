// The conversation's two system prompts; their texts and slots live with the
// assistant's prompt resources.
#include "PromptViewModel.h"

#include "../Assistant/ConversationPrompts.h"

namespace korimbale
{

std::string PromptViewModel::buildAgentSystemPrompt (const MusicContext& context) const
{
    return assistant::agentSystemPrompt (context, isRealtimeStreaming.get());
}

} // namespace korimbale
