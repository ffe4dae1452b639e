/*
 * Builds the assistant's provider clients and the service over them. makeAssistantService has
 * makeAssistantProviders fill two lists, one of language models and one of audio providers, moves
 * both into the AIService, and then gives the service a callback that writes the key report. The
 * keyed clients receive functions instead of fixed strings for key and address; those functions
 * hold the APIKeys object by reference and the ProviderHosts object by copy. The order in which
 * clients are added is the order of the lists, so moving a block changes which provider comes
 * first.
 */
#include "ProviderSetup.h"

#include "../Utils/Log.h"
#include <algorithm>
#include "ClaudeService.h"
#include "ElevenLabsAudioService.h"
#include "GeminiService.h"
#include "StabilityAudioService.h"
#include "ZorviGenerateAudioService.h"
#include "OpenAIService.h"
#include "../Config/APIConfig.h"

namespace korimbale
{
namespace
{
// Asked at every request: the host Settings holds then.
EndpointAddress endpointOf (const ProviderHosts& hosts, ProviderKey key, const char* path)
{
    // The closure owns its copy of the hosts but keeps only the pointer to the path, so the path
    // must be text that outlives the client; the callers pass the services' own path constants.
    return EndpointAddress ([hosts, key, path] {
        // Looked up once per call, so the test and the join below use the same host. Without a
        // host the address is empty, not a bare path.
        const auto host = hosts.hostFor (key);
        return host ? *host + path : std::string();
    });
}

// The key only while the provider has a host to send it to.
std::function<std::string()> keyFor (const APIKeys& keys, const ProviderHosts& hosts, ProviderKey key)
{
    // The keys are captured by reference and read at each call, so the APIKeys object must live as
    // long as any client made with this function. Without a host the answer is empty even when a
    // key is stored.
    return [&keys, hosts, key] { return hosts.hostFor (key) ? keys.value (key) : std::string(); };
}
} // namespace

bool keyLooksConfigured (ProviderKey key, const std::string& value)
{
    if (key == ProviderKey::elevenLabs)
        return ! value.empty() && value != ElevenLabsAudioService::placeholderKey;
    // Every other provider's key must pass the form check, so a stored key of the wrong form is
    // reported as missing.
    return isPlausibleKey (key, value);
}

std::vector<std::string> providerKeyReport (const APIKeys& keys, bool signedIn)
{
    std::vector<std::string> lines { "API Keys Status:" };
    for (const auto key : { ProviderKey::openAI, ProviderKey::claude, ProviderKey::gemini, ProviderKey::stability, ProviderKey::elevenLabs })
        lines.push_back (std::string ("- ") + infoFor (key).displayName + ": " + (keyLooksConfigured (key, keys.value (key)) ? "✅ Configured" : "❌ Missing"));
    // Both backend lines rest on the one sign-in flag, as these two take no key from APIKeys.
    for (const char* backend : { "Zorvi Chat", "Zorvi Generate" })
        lines.push_back (std::string ("- ") + backend + ": " + (signedIn ? "✅ Authenticated" : "❌ Not signed in"));
    return lines;
}

AssistantProviders makeAssistantProviders (const APIKeys& keys, const ProviderHosts& hosts, std::shared_ptr<HttpClient> http, BackendAccess backend)
{
    AssistantProviders made;
    // The chat-completions provider first: it is the registry's default.
    made.languageModels.push_back (
        std::make_shared<OpenAIService> (keyFor (keys, hosts, ProviderKey::openAI), endpointOf (hosts, ProviderKey::openAI, OpenAIService::path), http));
    made.languageModels.push_back (
        std::make_shared<ClaudeService> (keyFor (keys, hosts, ProviderKey::claude), endpointOf (hosts, ProviderKey::claude, ClaudeService::path), http));
    made.languageModels.push_back (
        std::make_shared<GeminiService> (keyFor (keys, hosts, ProviderKey::gemini), endpointOf (hosts, ProviderKey::gemini, GeminiService::path), http));
    // The base URL is joined by plain concatenation, so it must not end in a slash. The token
    // source is passed on unmoved here because the audio and agent blocks below use it again.
    if (backend.offered)
        made.languageModels.push_back (
            std::make_shared<ZorviChatService> (backend.baseURL + APIConfig::pathPrefix + ZorviChatService::path, backend.accessToken, http));
    // Audio: the backend's generation first (the flows prefer it), then the
    // text-to-audio and the music-compose providers.
    if (backend.offered)
        made.audio.push_back (std::make_shared<ZorviGenerateAudioService> (
            backend.baseURL + APIConfig::pathPrefix + ZorviGenerateAudioService::path, backend.accessToken, http));
    made.audio.push_back (std::make_shared<StabilityAudioService> (keyFor (keys, hosts, ProviderKey::stability),
                                                                   endpointOf (hosts, ProviderKey::stability, StabilityAudioService::path), http));
    if (backend.offered && backend.settings != nullptr)
    {
        ZorviAgentService::Setup agent;
        agent.baseURL = backend.baseURL;
        // This is the last use of the token source, so it can be moved. Code that needs it must
        // stay above this line, or it would find a moved-from function.
        agent.accessToken = std::move (backend.accessToken);
        agent.http = http;
        agent.connect = std::move (backend.connect);
        agent.settings = backend.settings;
        agent.mainQueue = backend.mainQueue;
        made.languageModels.push_back (std::make_shared<ZorviAgentService> (std::move (agent)));
    }
    made.audio.push_back (std::make_shared<ElevenLabsAudioService> (keyFor (keys, hosts, ProviderKey::elevenLabs),
                                                                    endpointOf (hosts, ProviderKey::elevenLabs, ElevenLabsAudioService::path), http));
    return made;
}

std::unique_ptr<AIService> makeAssistantService (const APIKeys& keys, const ProviderHosts& hosts, std::shared_ptr<HttpClient> http,
                                                 EnvUserDefaults& settings, std::function<bool()> signedIn, Scheduler& mainQueue,
                                                 AIService::BackgroundRunner runInBackground, BackendAccess backend)
{
    auto providers = makeAssistantProviders (keys, hosts, std::move (http), std::move (backend));
    auto service = std::make_unique<AIService> (std::move (providers.languageModels), std::move (providers.audio), settings, mainQueue,
                                                std::move (runInBackground));
    // The report is made afresh at each call, so it shows the keys and sign-in of that moment. The
    // callback refers to the same keys object, which must outlive the service. An empty sign-in
    // function counts as not signed in.
    service->keyReport = [&keys, signedIn = std::move (signedIn)] { return providerKeyReport (keys, signedIn && signedIn()); };
    return service;
}

} // namespace korimbale
