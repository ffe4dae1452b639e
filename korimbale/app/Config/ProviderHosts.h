#pragma once
// Where each keyed provider sends its key: the host a person set in
// Settings, else the property list's entry, else the vendor's public API
// host, so a key alone works and a compatible server of one's own (on this
// machine or behind https) can stand in for any of them.

#include "../Platform/SettingsStore.h"
#include "APIKeys.h"
#include "AppProperties.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korimbale
{

/** One keyed provider's host: the property-list entry that may name it
    (e.g. {"ClaudeHost": "https://api.example.com"}), the user setting under
    which Settings keeps the person's own, and the vendor's public API host. */
struct ProviderHostEntry
{
    ProviderKey key;
    const char* propertyName;
    const char* settingName;
    const char* publicHost;
};

inline constexpr ProviderHostEntry providerHostEntries[] {
    { ProviderKey::openAI, "OpenAIHost", "openai_api_host", "https://api.openai.com" },
    { ProviderKey::claude, "ClaudeHost", "claude_api_host", "https://api.anthropic.com" },
    { ProviderKey::gemini, "GeminiHost", "gemini_api_host", "https://generativelanguage.googleapis.com" },
    { ProviderKey::stability, "StabilityHost", "stability_api_host", "https://api.stability.ai" },
    { ProviderKey::elevenLabs, "ElevenLabsHost", "elevenlabs_api_host", "https://api.elevenlabs.io" },
};

/** The entry of a keyed provider; none for the administrator token. */
const ProviderHostEntry* hostEntryFor (ProviderKey key) noexcept;

/** A host as the configuration may give it: "https://" and a host name
    (a port allowed), nothing after it but one "/", which is dropped; "http://"
    only for this machine (127.0.0.1, ::1, localhost). Keys are sent to it, so
    anything else (user info, a path, a query, other schemes, spaces) is
    refused. */
std::optional<std::string> acceptedProviderHost (const std::string& configured);

/** Whether an accepted host is this machine (so its server is the person's own). */
bool isThisMachinesHost (const std::string& acceptedHost);

/** The host of each keyed provider. A value: copies ask the same settings,
    so a provider that keeps one sends each request where Settings says at
    that moment. Safe to ask from any thread. */
class ProviderHosts
{
public:
    enum class Source
    {
        /** The person's own, set in Settings. */
        setting,
        /** The property list's entry, or one given to `set`. */
        configuration,
        /** The vendor's public API host. */
        publicHost,
        /** None, or one that was refused: nothing is sent. */
        none
    };

    struct Resolved
    {
        std::optional<std::string> host;
        Source source = Source::none;
    };

    /** No host for any provider until `set` gives one (tests). */
    ProviderHosts() = default;

    /** The property list's hosts only; a refused one is logged by its
        entry's name (never the text) and leaves that provider off. */
    static ProviderHosts from (const AppProperties& properties);

    /** The program's: the host set in Settings (read anew each time), else
        the property list's, else the vendor's public host. A refused host
        anywhere leaves the provider off rather than sending its key elsewhere. */
    static ProviderHosts configured (const AppProperties& properties, const EnvUserDefaults& settings);

    std::optional<std::string> hostFor (ProviderKey key) const { return resolve (key).host; }
    Resolved resolve (ProviderKey key) const;
    void set (ProviderKey key, std::string host);

private:
    /** None: the entry was refused, and the provider stays off. */
    std::vector<std::pair<ProviderKey, std::optional<std::string>>> fixed;
    const EnvUserDefaults* settings = nullptr;
    bool publicHosts = false;
};

} // namespace korimbale
