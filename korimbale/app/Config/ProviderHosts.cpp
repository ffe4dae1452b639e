/*
 * Decides which host a provider's key may go to. from checks the property entries and collects
 * them in fixed, where a refused entry stays as an empty optional. resolve then asks the user
 * setting, fixed and the public host in that order, and the first that holds anything decides,
 * even when its text is refused. The settings are held by pointer, so they must outlive every copy
 * of the object.
 */
#include "ProviderHosts.h"

#include "../Utils/Log.h"

#include <algorithm>

namespace korimbale
{
namespace
{
bool isHostCharacter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isLoopback (const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

/** The host of an accepted host text: what follows the scheme, without the port. */
std::string hostPart (const std::string& accepted)
{
    const auto from = accepted.find ("://");
    auto rest = from == std::string::npos ? accepted : accepted.substr (from + 3);
    // This address holds colons itself, so it is matched before the cut at the first colon, which
    // would leave only "[" of it.
    if (rest.rfind ("[::1]", 0) == 0)
        return "[::1]";
    return rest.substr (0, rest.find (':'));
}
} // namespace

const ProviderHostEntry* hostEntryFor (ProviderKey key) noexcept
{
    for (const auto& entry : providerHostEntries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

std::optional<std::string> acceptedProviderHost (const std::string& configured)
{
    std::string rest;
    bool secure = false;
    if (configured.rfind ("https://", 0) == 0)
    {
        rest = configured.substr (8);
        secure = true;
    }
    else if (configured.rfind ("http://", 0) == 0)
        rest = configured.substr (7);
    else
        return std::nullopt;
    if (! rest.empty() && rest.back() == '/')
        rest.pop_back();

    // host[:port], the host a name, an IPv4 address or [::1].
    std::string host = rest, port;
    if (rest.rfind ("[::1]", 0) == 0)
    {
        host = "[::1]";
        port = rest.substr (5);
    }
    else if (const auto colon = rest.find (':'); colon != std::string::npos)
    {
        // The port keeps its colon, so the parts can simply be joined again at the end:
        // "localhost:8080" gives "localhost" and ":8080".
        host = rest.substr (0, colon);
        port = rest.substr (colon);
    }
    if (host.empty() || host.size() > 253 || (host != "[::1]" && ! std::all_of (host.begin(), host.end(), isHostCharacter)))
        return std::nullopt;
    if (host.front() == '.' || host.front() == '-' || host.back() == '.' || host.back() == '-')
        return std::nullopt;
    if (! port.empty())
    {
        // The length allows one to five characters after the first, and they must be digits before
        // std::stoi sees them, so it can neither throw nor overflow. ":443" passes; ":", ":0" and
        // ":65536" are refused.
        if (port.size() < 2 || port.size() > 6 || ! std::all_of (port.begin() + 1, port.end(), [] (char c) { return c >= '0' && c <= '9'; })
            || std::stoi (port.substr (1)) == 0 || std::stoi (port.substr (1)) > 65535)
            return std::nullopt;
    }
    if (! secure && ! isLoopback (host))
        return std::nullopt;
    return (secure ? "https://" : "http://") + host + port;
}

bool isThisMachinesHost (const std::string& acceptedHost)
{
    return isLoopback (hostPart (acceptedHost));
}

ProviderHosts ProviderHosts::from (const AppProperties& properties)
{
    ProviderHosts result;
    for (const auto& entry : providerHostEntries)
    {
        // An absent or empty entry leaves no record in fixed, so resolve can go on to the public
        // host.
        const auto configured = properties.nonEmptyText (entry.propertyName);
        if (! configured)
            continue;
        if (auto host = acceptedProviderHost (*configured))
            result.set (entry.key, std::move (*host));
        else
        {
            logLine (juce::String ("ProviderHosts: The entry ") + entry.propertyName + " is no https host; that provider stays off");
            // The empty optional makes resolve stop with no host. Without this record a refused
            // entry would look like an absent one, and the key would go to the public host.
            result.fixed.emplace_back (entry.key, std::nullopt);
        }
    }
    return result;
}

ProviderHosts ProviderHosts::configured (const AppProperties& properties, const EnvUserDefaults& userSettings)
{
    auto result = from (properties);
    result.settings = &userSettings;
    result.publicHosts = true;
    return result;
}

ProviderHosts::Resolved ProviderHosts::resolve (ProviderKey key) const
{
    const auto* entry = hostEntryFor (key);
    if (entry == nullptr)
        return {};
    if (settings != nullptr)
        if (const auto own = settings->string (entry->settingName); own && ! own->empty())
        {
            // Only Settings writes it, and only an accepted host; one written
            // by hand that is not one keeps the key at home.
            if (auto host = acceptedProviderHost (*own))
                return { std::move (host), Source::setting };
            return {};
        }
    for (const auto& [k, host] : fixed)
        if (k == key)
            return host ? Resolved { host, Source::configuration } : Resolved {};
    if (publicHosts)
        return { std::string (entry->publicHost), Source::publicHost };
    return {};
}

void ProviderHosts::set (ProviderKey key, std::string host)
{
    // Each provider keeps one record, because resolve stops at the first match. Setting a host for
    // a provider whose entry was refused turns it on again.
    for (auto& [k, h] : fixed)
        if (k == key)
        {
            h = std::move (host);
            return;
        }
    fixed.emplace_back (key, std::move (host));
}

} // namespace korimbale
