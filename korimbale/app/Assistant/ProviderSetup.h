#pragma once
// The assistant's providers as the program makes them: each keyed public
// provider at the host the configuration names, with its key from APIKeys.

#include "../Config/APIKeys.h"
#include "../Config/AppProperties.h"
#include "AIService.h"
#include "../Platform/HttpClient.h"
#include "ZorviAgentService.h"
#include "ZorviChatService.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The property-list entry that names each provider's host, e.g.
    {"ClaudeHost": "https://api.example.com"}. No host is built in: a
    provider whose host is not configured is not available. */
struct ProviderHostEntry
{
    ProviderKey key;
    const char* propertyName;
};

inline constexpr ProviderHostEntry providerHostEntries[] {
    { ProviderKey::openAI, "OpenAIHost" },
    { ProviderKey::claude, "ClaudeHost" },
    { ProviderKey::gemini, "GeminiHost" },
    { ProviderKey::stability, "StabilityHost" },
    { ProviderKey::elevenLabs, "ElevenLabsHost" },
};

/** A host as the configuration may give it: "https://" and a host name
    (a port allowed), nothing after it but one "/", which is dropped; "http://"
    only for this machine (127.0.0.1, ::1, localhost). Keys are sent to it, so
    anything else (user info, a path, a query, other schemes, spaces) is
    refused. */
std::optional<std::string> acceptedProviderHost (const std::string& configured);

/** The accepted host of each provider; a refused one is logged by its
    entry's name (never the text) and left out. */
class ProviderHosts
{
public:
    static ProviderHosts from (const AppProperties& properties);

    std::optional<std::string> hostFor (ProviderKey key) const;
    void set (ProviderKey key, std::string host);

private:
    std::vector<std::pair<ProviderKey, std::string>> hosts;
};

/** Whether a key counts as configured for the report: the form the vendor
    issues; the music-compose key: not empty and not the placeholder. */
bool keyLooksConfigured (ProviderKey key, const std::string& value);

/** The "API Keys Status:" lines of the provider report, then the two
    sign-in lines; never any part of a key. */
std::vector<std::string> providerKeyReport (const APIKeys& keys, bool signedIn);

/** What the backend's providers need: the backend's base URL (no "/" at
    its end) and the signed-in user's access token, safe to ask from any
    thread. Without a token source the backend's chat is not available. */
struct BackendAccess
{
    std::string baseURL;
    ZorviChatService::AccessToken accessToken;
    /** The agent's settings (its model choice) and where its steps are
        reported; without settings no agent is registered. */
    EnvUserDefaults* settings = nullptr;
    Scheduler* mainQueue = nullptr;
    /** Empty: Beast over OpenSSL. */
    WebSocketConnector connect;
};

struct AssistantProviders
{
    std::vector<std::shared_ptr<AIProvider>> languageModels;
    std::vector<std::shared_ptr<AudioProvider>> audio;
};

/** The chat-completions, messages and generate-content clients, the
    backend's chat and agent ("zorvi agent", with settings) and the
    music-compose client, each keyed one with its key
    (answered by `keys` at creation) and its host's endpoint; a provider
    without a host answers no key, so it is not available and sends nothing. */
AssistantProviders makeAssistantProviders (const APIKeys& keys, const ProviderHosts& hosts, std::shared_ptr<HttpClient> http,
                                           BackendAccess backend = {});

/** The assistant service over those providers, reporting the keys' state. */
std::unique_ptr<AIService> makeAssistantService (
    const APIKeys& keys, const ProviderHosts& hosts, std::shared_ptr<HttpClient> http,
    EnvUserDefaults& settings, std::function<bool()> signedIn = [] { return false; },
    Scheduler& mainQueue = Scheduler::shared(), AIService::BackgroundRunner runInBackground = {}, BackendAccess backend = {});

} // namespace korimbale
