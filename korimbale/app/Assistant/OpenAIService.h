#pragma once

#include "AIProvider.h"

#include "ProviderEndpoint.h"

#include <chrono>

namespace korimbale
{

/** The chat-completions provider: a system message and the prompt in one
    request, the key as its bearer. Any server that speaks the protocol at
    the configured host serves, on this machine or elsewhere. */
class OpenAIService final : public AIProvider
{
public:
    static constexpr const char* path = "/v1/chat/completions";
    static constexpr const char* defaultModel = "gpt-4o-mini";
    static constexpr const char* keyPrefix = "sk-";

    /** `configuredKey` answers the key as configured now; each request
        sends the key it answers then, to the address `endpointURL` answers
        then (the host followed by `path`). */
    OpenAIService (std::function<std::string()> configuredKey,
                   EndpointAddress endpointURL,
                   std::shared_ptr<HttpClient> http,
                   std::chrono::milliseconds timeout = std::chrono::seconds (60));

    std::string name() const override { return "OpenAI"; }
    bool isAvailable() const override;
    AIResult processPrompt (const std::string& prompt,
                            const ContextSystemPrompt& context,
                            const AIOptions& options,
                            std::shared_ptr<const CancellationToken> cancellation = {}) override;

    /** The request body: the model, exactly two messages (system, then
        user), the temperature and "max_tokens" only when the options give
        one. */
    static json::OrderedJson requestBody (const std::string& prompt, const std::string& systemPrompt, const AIOptions& options);

private:
    AIError errorForStatus (int status, const std::string& body) const;

    ProviderEndpoint endpoint;
};

} // namespace korimbale
