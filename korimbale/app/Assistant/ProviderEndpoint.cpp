#include "ProviderEndpoint.h"

#include <cctype>

namespace korimbale
{
namespace
{
bool isSecretHeader (std::string_view name)
{
    std::string lower (name);
    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);
    return lower == "x-api-key" || lower == "xi-api-key" || lower == "x-goog-api-key" || lower == "authorization";
}
} // namespace

ProviderEndpoint::ProviderEndpoint (std::function<std::string()> key, std::string url, std::shared_ptr<HttpClient> client,
                                    std::chrono::milliseconds t)
    : configuredKey (std::move (key)),
      apiKey (configuredKey ? configuredKey() : std::string()),
      baseURL (std::move (url)),
      http (std::move (client)),
      timeout (t)
{
}

bool ProviderEndpoint::hasKeyStartingWith (std::string_view prefix) const
{
    const auto key = configuredKey ? configuredKey() : std::string();
    return ! key.empty() && key.rfind (prefix, 0) == 0;
}

AIError errorForHttpFailure (const HttpFailure& failure)
{
    return AIError::networkError (failure.description);
}

std::string headersForLog (const HttpHeaders& headers)
{
    std::string out;
    for (const auto& [name, value] : headers)
        out += (out.empty() ? "" : ", ") + name + ": " + (isSecretHeader (name) ? std::string ("<redacted>") : value);
    return out;
}

} // namespace korimbale
