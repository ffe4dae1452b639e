#pragma once

#include "AppProperties.h"

#include <string>
#include <string_view>

namespace korimbale
{

/** The maker's backend: its base URL and the URLs built from it. Every
    backend URL is the base URL, the prefix "/korimbale" and the endpoint's
    path, so the base URL never ends with "/". */
class APIConfig
{
public:
    static constexpr const char* pathPrefix = "/korimbale";

    /** The property "APIBaseURL" when it is a non-empty text, else the
        default (a build setting). */
    explicit APIConfig (const AppProperties& properties, std::string fallbackBaseURL = defaultBaseURL());

    const std::string& baseURL() const noexcept { return base; }

    /** The base URL's host, or the whole base URL with every character other
        than letters, digits, ".", "_" and "-" made "-" when it has none. It
        keeps apart the settings and keychain items of different backends. */
    std::string environmentIdentifier() const { return environmentIdentifierFor (base); }

    /** baseURL + "/korimbale" + path. */
    std::string backendURL (std::string_view endpointPath) const;
    std::string stemSplitUploadURL() const { return backendURL ("/upload/audio/"); }
    std::string generateAudioURL() const { return backendURL ("/generate/audio"); }
    /** The base URL with the WebSocket scheme (https -> wss, http -> ws, a
        URL without scheme gets wss) + "/korimbale/agent/ws". */
    std::string agentWebSocketURL() const;
    static std::string webSocketURLFor (std::string_view baseURL);

    static std::string environmentIdentifierFor (std::string_view baseURL);
    static std::string defaultBaseURL();

    /** Built once from the shared properties. */
    static const APIConfig& shared();

private:
    std::string base;
};

/** The host of a URL as a URL parser reads it (no user, no port, no
    brackets around an IPv6 address); none when the text is no URL or has no
    host. */
std::optional<std::string> hostOfURL (std::string_view url);

} // namespace korimbale
