#pragma once
// A chat provider that answers the replies a test scripted, in order, and
// records the prompts and system prompts it was asked with.
#include "Assistant/AIService.h"

#include <deque>
#include <string>
#include <variant>
#include <vector>

namespace korimbale::test
{
class ScriptedProvider final : public AIProvider
{
public:
    std::string name() const override { return "Claude"; }
    bool isAvailable() const override { return true; }
    AIResult processPrompt (const std::string& prompt, const ContextSystemPrompt&, const AIOptions& options, std::shared_ptr<const CancellationToken>) override
    {
        prompts.push_back (prompt);
        systemPrompts.push_back (options.systemPrompt.value_or (""));
        if (replies.empty())
            return AIError::invalidResponse ("nothing scripted");
        auto r = replies.front();
        replies.pop_front();
        if (auto* reply = std::get_if<AIResponse> (&r))
            reply->provider = "claude";
        return r;
    }

    std::deque<AIResult> replies;
    std::vector<std::string> prompts, systemPrompts;
};
} // namespace korimbale::test
