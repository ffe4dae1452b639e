#pragma once

#include "AIProvider.h"

#include "ProviderEndpoint.h"

#include <chrono>

namespace korimbale
{

/** The generate-content provider: one user turn per request to its fixed
    model. The key travels in the provider's key header, never in the URL,
    so no logged or failed URL can carry it. */
class GeminiService final : public AIProvider
{
public:
    static constexpr const char* path = "/v1beta/models/gemini-2.5-flash:generateContent";
    static constexpr const char* model = "gemini-2.5-flash";
    static constexpr const char* keyPrefix = "AIza";
    static constexpr const char* keyHeader = "x-goog-api-key";

    /** As for ClaudeService: each request sends the key and goes to the
        address configured at that moment. */
    GeminiService (std::function<std::string()> configuredKey,
                   EndpointAddress endpointURL,
                   std::shared_ptr<HttpClient> http,
                   std::chrono::milliseconds timeout = std::chrono::seconds (60));

    std::string name() const override { return "Gemini"; }
    bool isAvailable() const override;
    AIResult processPrompt (const std::string& prompt,
                            const ContextSystemPrompt& context,
                            const AIOptions& options,
                            std::shared_ptr<const CancellationToken> cancellation = {}) override;

private:
    ProviderEndpoint endpoint;
};

} // namespace korimbale
