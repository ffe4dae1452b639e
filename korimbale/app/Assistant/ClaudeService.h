#pragma once

#include "AIProvider.h"

#include "ProviderEndpoint.h"

#include <chrono>

namespace korimbale
{

/** The messages provider: one user turn per request, the key in its header. */
class ClaudeService final : public AIProvider
{
public:
    static constexpr const char* path = "/v1/messages";
    static constexpr const char* defaultModel = "claude-3-haiku-20240307";
    static constexpr const char* keyPrefix = "sk-ant-";

    /** `configuredKey` answers the key as configured now; each request
        sends the key it answers then, to the address `endpointURL` answers
        then (the provider's host followed by `path`). */
    ClaudeService (std::function<std::string()> configuredKey,
                   EndpointAddress endpointURL,
                   std::shared_ptr<HttpClient> http,
                   std::chrono::milliseconds timeout = std::chrono::seconds (60));

    std::string name() const override { return "Claude"; }
    bool isAvailable() const override;
    AIResult processPrompt (const std::string& prompt,
                            const ContextSystemPrompt& context,
                            const AIOptions& options,
                            std::shared_ptr<const CancellationToken> cancellation = {}) override;

private:
    AIError errorForStatus (int status, const std::string& body) const;

    ProviderEndpoint endpoint;
};

} // namespace korimbale
