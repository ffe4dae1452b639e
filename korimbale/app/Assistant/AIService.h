#pragma once

#include "../Platform/SettingsStore.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"
#include "AIProvider.h"
#include "AudioProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korimbale
{

/** The registry of the assistant's providers and the one way a prompt
    reaches the chosen language model. Lives on the message thread: the
    provider's request runs on a worker, and everything published is set on
    the message thread. */
class AIService
{
public:
    /** Runs a blocking task away from the message thread. */
    using BackgroundRunner = std::function<void (Task)>;

    static constexpr const char* defaultProvider = "openai";
    static constexpr const char* primaryProviderSetting = "primaryAIProvider";

    /** Each provider is registered under its name in lower case, in the order
        given. The queue must outlive every prompt in flight (the message
        thread's does). */
    AIService (std::vector<std::shared_ptr<AIProvider>> providers,
               std::vector<std::shared_ptr<AudioProvider>> audioProviders,
               EnvUserDefaults& settings,
               Scheduler& mainQueue = Scheduler::shared(),
               BackgroundRunner runInBackground = {});
    ~AIService();

    Published<bool> isProcessing { false };
    Published<std::string> currentProvider;
    Published<std::optional<AIResponse>> lastResponse;
    Published<std::optional<std::string>> errorMessage;

    /** Sends the prompt to the chosen provider (no other is tried), parses
        the reply and publishes it; `completion` gets the parsed reply or
        the failure, on the message thread. Nothing is told once the service
        is gone. The token (a request's) reaches the provider's transfer, so
        cancelling it ends the call early. */
    void processPrompt (const std::string& prompt,
                        ContextSystemPrompt context,
                        AIOptions options,
                        std::function<void (const AIResult&)> completion = {},
                        std::shared_ptr<const CancellationToken> cancellation = {});

    /** Registers the provider under its name in lower case, in place of one
        registered so before. */
    void useProvider (std::shared_ptr<AIProvider> provider);

    /** Stores the choice when a language-model provider has exactly that key. */
    std::optional<AIError> setPrimaryProvider (const std::string& key);
    /** The person's choice; without one, the default, or the one provider
        of a person's own key that has a key when the default has none. */
    std::string getPrimaryProvider() const;

    std::vector<std::string> getAvailableProviders() const;
    /** Every language-model provider's key, in the registry's order. */
    std::vector<std::string> getProviderKeys() const;
    std::vector<std::string> getAvailableAudioProviders() const;
    /** By name, compared in lower case. */
    std::shared_ptr<AIProvider> getProvider (const std::string& name) const;
    std::shared_ptr<AudioProvider> getAudioProvider (const std::string& name) const;

    /** The registry's state for the console; never any part of a key. */
    void debugProviderStatus() const;
    /** The report's lines on the keys and the sign-in, from whoever holds them. */
    std::function<std::vector<std::string>()> keyReport;

private:
    void finish (const std::string& prompt, const AIResult& result, const std::function<void (const AIResult&)>& completion);

    std::vector<std::pair<std::string, std::shared_ptr<AIProvider>>> providers;
    std::vector<std::pair<std::string, std::shared_ptr<AudioProvider>>> audioProviders;
    EnvUserDefaults& settings;
    Scheduler& mainQueue;
    BackgroundRunner runInBackground;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace korimbale
