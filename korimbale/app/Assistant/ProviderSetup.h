#pragma once
// The assistant's providers as the program makes them: each keyed public
// provider at its host (ProviderHosts), with its key from APIKeys, both
// asked anew for every request.

#include "../Config/APIKeys.h"
#include "../Config/AppProperties.h"
#include "../Config/ProviderHosts.h"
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

/** Whether a key counts as configured for the report: the form the vendor
    issues; the music-compose key: not empty and not the placeholder. */
bool keyLooksConfigured (ProviderKey key, const std::string& value);

/** The "API Keys Status:" lines of the provider report, then the two
    sign-in lines; never any part of a key. */
std::vector<std::string> providerKeyReport (const APIKeys& keys, bool signedIn);

/** What the backend's providers need: the backend's base URL (no "/" at
    its end) and the signed-in user's access token, safe to ask from any
    thread. Without a token source the backend's chat is not available. A
    build without an account service gives none of it (`offered` false):
    then no backend provider is registered at all. */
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
    bool offered = true;
};

/** The language-model providers that answer with a key of the person's
    own, by registry key, in the registry's order. */
inline constexpr std::pair<const char*, ProviderKey> keyedLanguageModels[] {
    { "openai", ProviderKey::openAI },
    { "claude", ProviderKey::claude },
    { "gemini", ProviderKey::gemini },
};

struct AssistantProviders
{
    std::vector<std::shared_ptr<AIProvider>> languageModels;
    std::vector<std::shared_ptr<AudioProvider>> audio;
};

/** The chat-completions, messages and generate-content clients, the
    backend's chat and agent ("zorvi agent", with settings; both only when
    the backend is offered); the audio providers: the backend's generation
    (when offered), the text-to-audio and the music-compose clients. Each keyed one asks
    `keys` (which must outlive it) and its copy of `hosts` at every request,
    so a key or host saved meanwhile is the one used; a provider without a host answers
    no key, so it is not available and sends nothing. */
AssistantProviders makeAssistantProviders (const APIKeys& keys, const ProviderHosts& hosts, std::shared_ptr<HttpClient> http,
                                           BackendAccess backend = {});

/** The assistant service over those providers, reporting the keys' state. */
std::unique_ptr<AIService> makeAssistantService (
    const APIKeys& keys, const ProviderHosts& hosts, std::shared_ptr<HttpClient> http,
    EnvUserDefaults& settings, std::function<bool()> signedIn = [] { return false; },
    Scheduler& mainQueue = Scheduler::shared(), AIService::BackgroundRunner runInBackground = {}, BackendAccess backend = {});

} // namespace korimbale
