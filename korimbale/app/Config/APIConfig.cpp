#include "APIConfig.h"

#include "../Platform/SettingsStore.h"

#ifndef KORIMBALE_DEFAULT_API_BASE_URL
#define KORIMBALE_DEFAULT_API_BASE_URL "https://api.korimbale.invalid"
#endif

namespace korimbale
{
namespace
{
bool isAlpha (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool isHex (char c)
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The characters a URL may hold as written (unreserved, reserved and "%").
bool isURLCharacter (char c)
{
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return isAlpha (c) || isDigit (c) || allowed.find (c) != std::string_view::npos;
}

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}
} // namespace

std::optional<std::string> hostOfURL (std::string_view url)
{
    for (std::size_t i = 0; i < url.size(); ++i)
    {
        if (! isURLCharacter (url[i]))
            return std::nullopt;
        if (url[i] == '%' && (i + 2 >= url.size() || ! isHex (url[i + 1]) || ! isHex (url[i + 2])))
            return std::nullopt;
    }

    // scheme ":" "//" authority
    std::size_t colon = 0;
    while (colon < url.size() && url[colon] != ':')
        ++colon;
    if (colon == 0 || colon == url.size() || ! isAlpha (url[0]))
        return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i)
        if (! (isAlpha (url[i]) || isDigit (url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
            return std::nullopt;
    auto rest = url.substr (colon + 1);
    if (! startsWith (rest, "//"))
        return std::nullopt;
    rest.remove_prefix (2);

    auto authority = rest.substr (0, rest.find_first_of ("/?#"));
    if (const auto at = authority.rfind ('@'); at != std::string_view::npos)
        authority.remove_prefix (at + 1);

    std::string_view host;
    if (startsWith (authority, "["))
    {
        const auto close = authority.find (']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr (1, close - 1);
    }
    else
    {
        host = authority.substr (0, authority.find (':'));
    }
    if (host.empty())
        return std::nullopt;
    return std::string (host);
}

APIConfig::APIConfig (const AppProperties& properties, std::string defaultBase)
    : base (properties.nonEmptyText ("APIBaseURL").value_or (std::move (defaultBase)))
{
}

std::string APIConfig::environmentIdentifierFor (std::string_view baseURL)
{
    if (auto host = hostOfURL (baseURL))
        return *host;

    // Sanitised per Unicode scalar: a multi-byte character becomes one "-".
    std::string result;
    const auto text = juce::String::fromUTF8 (baseURL.data(), (int) baseURL.size());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool keep = (c < 128) && (isAlpha ((char) c) || isDigit ((char) c) || c == '.' || c == '_' || c == '-');
        result += keep ? (char) c : '-';
    }
    return result;
}

std::string APIConfig::backendURL (std::string_view endpointPath) const
{
    return base + pathPrefix + std::string (endpointPath);
}

std::string APIConfig::agentWebSocketURL() const
{
    return webSocketURLFor (base);
}

std::string APIConfig::webSocketURLFor (std::string_view baseURL)
{
    const std::string base (baseURL);
    std::string url;
    if (startsWith (base, "https://"))
        url = "wss://" + base.substr (8);
    else if (startsWith (base, "http://"))
        url = "ws://" + base.substr (7);
    else if (startsWith (base, "wss://") || startsWith (base, "ws://"))
        url = base;
    else
        url = "wss://" + base;
    return url + pathPrefix + "/agent/ws";
}

std::string APIConfig::defaultBaseURL()
{
    return KORIMBALE_DEFAULT_API_BASE_URL;
}

const APIConfig& APIConfig::shared()
{
    static const APIConfig config (AppProperties::shared());
    return config;
}

// The shared defaults are keyed by the configuration's environment, so
// they are made here, above the settings store they write through.
EnvUserDefaults& EnvUserDefaults::shared()
{
    static EnvUserDefaults defaults (SettingsStore::shared(), APIConfig::shared().environmentIdentifier());
    return defaults;
}

} // namespace korimbale
