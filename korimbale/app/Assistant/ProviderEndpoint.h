#pragma once
// What every keyed provider client holds: where it sends, how, for how long,
// and its key; and the helpers that keep the key out of what is logged.

#include "AIModels.h"
#include "../Platform/HttpClient.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korimbale
{

struct ProviderEndpoint
{
    /** `configuredKey` answers the key as configured now; the key sent is
        the one it answers at construction. */
    ProviderEndpoint (std::function<std::string()> configuredKey, std::string url, std::shared_ptr<HttpClient> http,
                      std::chrono::milliseconds timeout);

    /** True when a key is configured now and starts with `prefix`. */
    bool hasKeyStartingWith (std::string_view prefix) const;

    std::function<std::string()> configuredKey;
    std::string apiKey;
    std::string baseURL;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds timeout;
};

/** The error of a transfer that brought no response, as the assistant shows it. */
AIError errorForHttpFailure (const HttpFailure& failure);

/** "Name: value" for each header, with the value of every header that
    carries a secret written "<redacted>". */
std::string headersForLog (const HttpHeaders& headers);

} // namespace korimbale
