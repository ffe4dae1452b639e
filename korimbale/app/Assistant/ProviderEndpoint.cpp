/*
 * Holds what a provider needs to reach its server and words the failures a person gets to see. Key
 * and address are kept as functions and asked at each use, so a changed setting takes effect
 * without building the provider anew. The free functions below them hide credentials in logged
 * headers, reduce an address to its host, and turn a status or a transport failure into a sentence
 * that says what to check.
 */
#include "ProviderEndpoint.h"

#include "../Config/ProviderHosts.h"

#include <cctype>
#include <cstdio>

namespace korimbale
{
namespace
{
// Compares without regard to case, as header names are case-insensitive. headersForLog writes the
// value of a header not listed here in full, so a provider that sends its key under another name
// needs that name added, in lower case.
bool isSecretHeader (std::string_view name)
{
    std::string lower (name);
    // The cast matters: std::tolower is undefined for a negative char other than EOF.
    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);
    return lower == "x-api-key" || lower == "xi-api-key" || lower == "x-goog-api-key" || lower == "authorization";
}

/** The path of an address, without its query. */
std::string pathOfEndpoint (const std::string& url)
{
    const auto scheme = url.find ("://");
    const auto slash = url.find ('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos)
        return "/";
    return url.substr (slash, url.find_first_of ("?#", slash) - slash);
}

// Whole seconds are written without a fraction: 60000 ms is "60 seconds", 1000 ms "1 second" and
// 1500 ms "1.5 seconds".
std::string secondsText (std::chrono::milliseconds timeout)
{
    if (timeout.count() % 1000 == 0)
        return std::to_string (timeout.count() / 1000) + (timeout.count() == 1000 ? " second" : " seconds");
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f seconds", (double) timeout.count() / 1000.0);
    return text;
}

const char* const settingsPlace = "Settings \xE2\x80\xBA Account";
} // namespace

// A fixed address is wrapped in a function too, so now() has a single way to answer for both
// kinds.
EndpointAddress::EndpointAddress (std::string fixed) : current ([fixed = std::move (fixed)] { return fixed; }) {}

// A null pointer becomes an empty address, since a std::string cannot be built from null.
EndpointAddress::EndpointAddress (const char* fixed) : EndpointAddress (std::string (fixed != nullptr ? fixed : "")) {}

EndpointAddress::EndpointAddress (std::function<std::string()> now) : current (std::move (now)) {}

std::string EndpointAddress::now() const
{
    return current ? current() : std::string();
}

ProviderEndpoint::ProviderEndpoint (std::function<std::string()> key, EndpointAddress url, std::shared_ptr<HttpClient> client,
                                    std::chrono::milliseconds t)
    : configuredKey (std::move (key)),
      address (std::move (url)),
      http (std::move (client)),
      timeout (t)
{
}

std::string ProviderEndpoint::currentKey() const
{
    return configuredKey ? configuredKey() : std::string();
}

bool ProviderEndpoint::hasKeyStartingWith (std::string_view prefix) const
{
    const auto key = currentKey();
    // An empty key fails even for an empty prefix, which rfind alone would accept.
    return ! key.empty() && key.rfind (prefix, 0) == 0;
}

AIError errorForHttpFailure (const HttpFailure& failure)
{
    return AIError::networkError (failure.description);
}

// A request with a bearer key is logged as "Authorization: Bearer <redacted>, Content-Type:
// application/json". The scheme is shown only for a value that starts with exactly "Bearer ";
// other secret values are hidden whole.
std::string headersForLog (const HttpHeaders& headers)
{
    std::string out;
    for (const auto& [name, value] : headers)
    {
        // The scheme of a bearer credential says what was sent; the token never.
        const auto hidden = value.rfind ("Bearer ", 0) == 0 ? std::string ("Bearer <redacted>") : std::string ("<redacted>");
        out += (out.empty() ? "" : ", ") + name + ": " + (isSecretHeader (name) ? hidden : value);
    }
    return out;
}

std::string hostOfEndpoint (const std::string& url)
{
    const auto scheme = url.find ("://");
    if (scheme == std::string::npos)
        return {};
    auto end = url.find_first_of ("/?#", scheme + 3);
    auto authority = url.substr (scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
    // User info would be the one place a secret could sit in an address.
    if (const auto at = authority.rfind ('@'); at != std::string::npos)
        authority = authority.substr (at + 1);
    return url.substr (0, scheme + 3) + authority;
}

AIError explainedFailure (const AIError& mapped, const std::string& name, const std::string& url, int status,
                          const std::optional<std::string>& serverMessage)
{
    const auto at = name + " at " + hostOfEndpoint (url);
    // The 5xx range is tested before the switch and is the one case that quotes the server's
    // message. A missing or empty message leaves out the quotation marks and the comma as well.
    if (status >= 500 && status <= 599)
        return mapped.explainedAs (at + " answered with a server error (HTTP " + std::to_string (status)
                                   + (serverMessage && ! serverMessage->empty() ? ", \xE2\x80\x9C" + *serverMessage + "\xE2\x80\x9D" : std::string())
                                   + "): try again in a moment; if it goes on, check the " + name + " host in " + settingsPlace + ".");
    switch (status)
    {
        case 401:
            return mapped.explainedAs (at + " did not accept the key (HTTP 401): check the " + name + " key in " + settingsPlace + ".");
        case 403:
            return mapped.explainedAs (at + " refused the request (HTTP 403): check that the " + name + " key in " + settingsPlace
                                       + " may use this service.");
        case 404:
            return mapped.explainedAs (at + " has no " + pathOfEndpoint (url) + " (HTTP 404): check the " + name + " host in " + settingsPlace
                                       + "; it takes the server's address alone, without a path.");
        default:
            // A status without advice of its own, such as 400 or 429, keeps the caller's error
            // unchanged.
            return mapped;
    }
}

AIError explainedFailure (const HttpFailure& failure, const std::string& name, const std::string& url, std::chrono::milliseconds timeout)
{
    const auto host = hostOfEndpoint (url);
    const auto mapped = errorForHttpFailure (failure);
    // A server on this machine is the person's own: whether it runs is the first thing to check.
    const auto check = std::string (isThisMachinesHost (host) ? "check that the server runs" : "check the connection") + " and the " + name
                       + " host in " + settingsPlace + ".";
    switch (failure.kind)
    {
        case HttpFailure::Kind::couldNotConnect:
            return mapped.explainedAs ("Nothing answered for " + name + " at " + host + " (the connection was refused): " + check);
        case HttpFailure::Kind::hostNotFound:
            return mapped.explainedAs ("The host of " + name + ", " + host + ", was not found: " + check);
        case HttpFailure::Kind::timedOut:
            // The time shown is the limit the caller passes in, not time measured here, so it must
            // be the timeout the request was sent with.
            return mapped.explainedAs (name + " at " + host + " did not answer within " + secondsText (timeout) + ": " + check);
        default:
            return mapped;
    }
}

} // namespace korimbale
