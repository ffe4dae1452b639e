#include "ProviderSetup.h"

#include "../Utils/Log.h"
#include <algorithm>
#include "ClaudeService.h"
#include "ElevenLabsAudioService.h"
#include "GeminiService.h"
#include "OpenAIService.h"
#include "../Config/APIConfig.h"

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

std::string endpointOf (const ProviderHosts& hosts, ProviderKey key, const char* path)
{
    const auto host = hosts.hostFor (key);
    return host ? *host + path : std::string();
}

// The key only while the provider has a host to send it to.
std::function<std::string()> keyFor (const APIKeys& keys, const ProviderHosts& hosts, ProviderKey key)
{
    if (! hosts.hostFor (key))
        return [] { return std::string(); };
    return [&keys, key] { return keys.value (key); };
}
} // namespace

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
        host = rest.substr (0, colon);
        port = rest.substr (colon);
    }
    if (host.empty() || host.size() > 253 || (host != "[::1]" && ! std::all_of (host.begin(), host.end(), isHostCharacter)))
        return std::nullopt;
    if (host.front() == '.' || host.front() == '-' || host.back() == '.' || host.back() == '-')
        return std::nullopt;
    if (! port.empty())
    {
        if (port.size() < 2 || port.size() > 6 || ! std::all_of (port.begin() + 1, port.end(), [] (char c) { return c >= '0' && c <= '9'; })
            || std::stoi (port.substr (1)) == 0 || std::stoi (port.substr (1)) > 65535)
            return std::nullopt;
    }
    if (! secure && ! isLoopback (host))
        return std::nullopt;
    return (secure ? "https://" : "http://") + host + port;
}

ProviderHosts ProviderHosts::from (const AppProperties& properties)
{
    ProviderHosts result;
    for (const auto& entry : providerHostEntries)
    {
        const auto configured = properties.nonEmptyText (entry.propertyName);
        if (! configured)
            continue;
        if (auto host = acceptedProviderHost (*configured))
            result.set (entry.key, std::move (*host));
        else
            logLine (juce::String ("ProviderHosts: The entry ") + entry.propertyName + " is no https host; that provider stays off");
    }
    return result;
}

std::optional<std::string> ProviderHosts::hostFor (ProviderKey key) const
{
    for (const auto& [k, host] : hosts)
        if (k == key)
            return host;
    return std::nullopt;
}

void ProviderHosts::set (ProviderKey key, std::string host)
{
    for (auto& [k, h] : hosts)
        if (k == key)
        {
            h = std::move (host);
            return;
        }
    hosts.emplace_back (key, std::move (host));
}

bool keyLooksConfigured (ProviderKey key, const std::string& value)
{
    if (key == ProviderKey::elevenLabs)
        return ! value.empty() && value != ElevenLabsAudioService::placeholderKey;
    return isPlausibleKey (key, value);
}

std::vector<std::string> providerKeyReport (const APIKeys& keys, bool signedIn)
{
    std::vector<std::string> lines { "API Keys Status:" };
    for (const auto key : { ProviderKey::openAI, ProviderKey::claude, ProviderKey::gemini, ProviderKey::stability, ProviderKey::elevenLabs })
        lines.push_back (std::string ("- ") + infoFor (key).displayName + ": " + (keyLooksConfigured (key, keys.value (key)) ? "✅ Configured" : "❌ Missing"));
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
    made.languageModels.push_back (
        std::make_shared<ZorviChatService> (backend.baseURL + APIConfig::pathPrefix + ZorviChatService::path, backend.accessToken, http));
    if (backend.settings != nullptr)
    {
        ZorviAgentService::Setup agent;
        agent.baseURL = backend.baseURL;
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
    service->keyReport = [&keys, signedIn = std::move (signedIn)] { return providerKeyReport (keys, signedIn && signedIn()); };
    return service;
}

} // namespace korimbale
