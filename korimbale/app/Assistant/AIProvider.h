#pragma once

#include "AIModels.h"
#include "../Platform/HttpClient.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace korimbale
{

/** A reply or the failure that took its place. */
using AIResult = std::variant<AIResponse, AIError>;

/** The system prompt of the session snapshot, built only when a request
    needs it (a request's own system prompt wins). */
using ContextSystemPrompt = std::function<std::string()>;

/** A language-model provider. `processPrompt` sends one request and blocks
    until it is answered, fails, times out or is cancelled, so it is called
    off the message thread; the reply's actions are left for the parser. */
class AIProvider
{
public:
    virtual ~AIProvider() = default;

    virtual std::string name() const = 0;
    /** Never blocks and changes nothing. */
    virtual bool isAvailable() const = 0;
    virtual AIResult processPrompt (const std::string& prompt,
                                    const ContextSystemPrompt& context,
                                    const AIOptions& options,
                                    std::shared_ptr<const CancellationToken> cancellation = {}) = 0;
};

/** Sends the prompt to the provider on the calling worker and reads the
    reply: one far longer than any model writes is refused with the reason,
    else its actions are parsed. Never throws: whatever goes wrong on the
    worker (memory, a provider's own failure) becomes the request's error
    instead of ending the program. */
AIResult askAndParse (AIProvider& provider, const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options,
                      std::shared_ptr<const CancellationToken> cancellation) noexcept;

} // namespace korimbale
