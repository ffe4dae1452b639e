#pragma once
// What every keyed provider client holds: where it sends, how, for how long,
// and its key; and the helpers that keep the key out of what is logged and
// shown.

#include "AIModels.h"
#include "../Platform/HttpClient.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** Where a client sends: a fixed address, or one asked anew for every
    request (the host Settings holds at that moment). */
class EndpointAddress
{
public:
    EndpointAddress (std::string fixed);
    EndpointAddress (const char* fixed);
    explicit EndpointAddress (std::function<std::string()> current);

    std::string now() const;

private:
    std::function<std::string()> current;
};

struct ProviderEndpoint
{
    /** `configuredKey` answers the key as configured now; each request
        sends the key and goes to the address of that moment, so a key or
        host saved in Settings is used by the very next request. */
    ProviderEndpoint (std::function<std::string()> configuredKey, EndpointAddress url, std::shared_ptr<HttpClient> http,
                      std::chrono::milliseconds timeout);

    /** True when a key is configured now and starts with `prefix`. */
    bool hasKeyStartingWith (std::string_view prefix) const;
    std::string currentKey() const;
    std::string url() const { return address.now(); }

    std::function<std::string()> configuredKey;
    EndpointAddress address;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds timeout;
};

/** The error of a transfer that brought no response, as the assistant shows it. */
AIError errorForHttpFailure (const HttpFailure& failure);

/** "Name: value" for each header, with the value of every header that
    carries a secret written "<redacted>" ("Bearer <redacted>" for a bearer
    token). */
std::string headersForLog (const HttpHeaders& headers);

/** The scheme, host and port of an address ("http://127.0.0.1:8080"), for
    telling where a request went; never a path, a query or user info. */
std::string hostOfEndpoint (const std::string& url);

/** The failures a person can mend in Settings, told as one sentence that
    names the provider, its host and what to check: the key refused (401),
    the request refused (403), no such endpoint (404), a failure of the
    server's own (5xx, with its message when it gave one), nothing answering
    (refused or unknown host) and no answer in time. Any other failure comes
    back as it was. The sentence holds the host, never the key. */
AIError explainedFailure (const AIError& mapped, const std::string& providerName, const std::string& url, int status,
                          const std::optional<std::string>& serverMessage = std::nullopt);
AIError explainedFailure (const HttpFailure& failure, const std::string& providerName, const std::string& url,
                          std::chrono::milliseconds timeout);

} // namespace korimbale
