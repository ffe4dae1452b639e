/*
 * Keeps language-model and audio providers under lowercase keys and runs prompts against the
 * chosen language model. A request passes through processPrompt on the caller's thread,
 * askAndParse in the background, then finish through the main queue, which records the outcome and
 * calls the completion. Requests refused early, for a blank prompt or an unavailable provider,
 * complete before processPrompt returns. The alive flag links the stages: a reply that arrives
 * after the service is destroyed is dropped without calling its completion.
 */
#include "AIService.h"

#include "../Utils/Log.h"
#include "AIResponseParser.h"
#include "AssistantText.h"
#include "BackgroundWork.h"
#include "ProviderSetup.h"

#include <algorithm>

namespace korimbale
{
namespace
{
// The cast to unsigned char matters: std::tolower is undefined for negative char values, which the
// bytes of non-ASCII text can be.
std::string lowercase (std::string text)
{
    for (auto& c : text)
        c = (char) std::tolower ((unsigned char) c);
    return text;
}

// Returns the first entry with exactly this key as a shared pointer of the caller's own, or a null
// one when there is none. Callers that accept capitals lowercase the key first.
template <typename Registry>
auto find (const Registry& registry, const std::string& key) -> decltype (registry.front().second)
{
    for (const auto& [k, provider] : registry)
        if (k == key)
            return provider;
    static const std::remove_cvref_t<decltype (registry.front().second)> none;
    return none;
}

template <typename Registry>
std::vector<std::string> availableIn (const Registry& registry)
{
    std::vector<std::string> keys;
    for (const auto& [key, provider] : registry)
        if (provider->isAvailable())
            keys.push_back (key);
    return keys;
}
} // namespace

AIService::AIService (std::vector<std::shared_ptr<AIProvider>> languageModels,
                      std::vector<std::shared_ptr<AudioProvider>> audio,
                      EnvUserDefaults& userSettings,
                      Scheduler& queue,
                      BackgroundRunner runner)
    : settings (userSettings),
      mainQueue (queue),
      runInBackground (std::move (runner))
{
    // The key is computed before the pointer is really moved, as std::move by itself moves
    // nothing. Entries must not be null; of two names differing only in capitals, find() reaches
    // the first.
    for (auto& provider : languageModels)
        providers.emplace_back (lowercase (provider->name()), std::move (provider));
    for (auto& provider : audio)
        audioProviders.emplace_back (lowercase (provider->name()), std::move (provider));
    if (! runInBackground)
        runInBackground = assistant::runOnWorkers;
}

AIService::~AIService()
{
    *alive = false;
}

void AIService::processPrompt (const std::string& prompt, ContextSystemPrompt context, AIOptions options, std::function<void (const AIResult&)> completion,
                               std::shared_ptr<const CancellationToken> cancellation)
{
    if (assistant::trimBlanksAndLineBreaks (prompt).empty())
    {
        // No request starts here, so isProcessing and errorMessage stay as they were.
        if (completion)
            completion (AIError::invalidResponse ("Empty prompt"));
        return;
    }
    isProcessing = true;
    errorMessage = std::nullopt;

    const auto key = getPrimaryProvider();
    // The shared pointer is captured by the worker below, so this provider lives until the request
    // ends even if useProvider() replaces it meanwhile.
    const auto provider = find (providers, key);
    if (provider == nullptr || ! provider->isAvailable())
    {
        finish (prompt, AIError::providerUnavailable (key), completion);
        return;
    }

    // The context's system prompt is built on this thread, before the request leaves it.
    std::optional<std::string> systemPrompt;
    if (! options.systemPrompt && context)
        systemPrompt = context();
    // The worker gets finished text only: an empty one when the options carry their own prompt or
    // no context was given.
    ContextSystemPrompt built = [systemPrompt] { return systemPrompt.value_or (std::string()); };

    std::weak_ptr<bool> weakAlive = alive;
    // The worker touches nothing of the service, which may be gone when the reply comes.
    auto* queue = &mainQueue;
    runInBackground ([this, queue, weakAlive, provider, prompt, built, options, completion, cancellation] {
        auto result = askAndParse (*provider, prompt, built, options, cancellation);
        // The queue is reached through its own pointer and must outlive the worker; the captured
        // service pointer is used only after the check inside.
        queue->post ([this, weakAlive, prompt, result, completion] {
            // The check and finish() run in one queued task, which protects the service as long as
            // it is destroyed on the thread that runs the queue.
            const auto stillAlive = weakAlive.lock();
            if (stillAlive != nullptr && *stillAlive)
                finish (prompt, result, completion);
        });
    });
}

// lastResponse and currentProvider change only on success, so after a failure they still describe
// the last good reply.
void AIService::finish (const std::string&, const AIResult& result, const std::function<void (const AIResult&)>& completion)
{
    if (const auto* reply = std::get_if<AIResponse> (&result))
    {
        lastResponse = *reply;
        std::string answered = lowercase (reply->provider);
        for (const auto& [key, provider] : providers)
            if (provider->name() == reply->provider)
                answered = key;
        currentProvider = answered;
        isProcessing = false;
    }
    else
    {
        isProcessing = false;
        errorMessage = std::get<AIError> (result).description();
    }
    // Comes last, with isProcessing already false, so a completion can start the next request
    // without its state being overwritten here.
    if (completion)
        completion (result);
}

// A provider with a known key is replaced in place, which keeps the order of the key lists; a new
// one goes to the end, and null is ignored.
void AIService::useProvider (std::shared_ptr<AIProvider> provider)
{
    if (provider == nullptr)
        return;
    const auto key = lowercase (provider->name());
    for (auto& [k, p] : providers)
        if (k == key)
        {
            p = std::move (provider);
            return;
        }
    providers.emplace_back (key, std::move (provider));
}

// The key must match the registered lowercase form exactly. Availability is not checked here:
// processPrompt() reports it when a request is made. A refused key leaves the stored choice
// unchanged.
std::optional<AIError> AIService::setPrimaryProvider (const std::string& key)
{
    if (find (providers, key) == nullptr)
        return AIError::providerUnavailable (key);
    settings.set (primaryProviderSetting, SettingValue (key));
    return std::nullopt;
}

std::string AIService::getPrimaryProvider() const
{
    // A stored choice wins even when its provider is unavailable or not registered;
    // processPrompt() then fails naming that key instead of switching to another.
    if (const auto chosen = settings.string (primaryProviderSetting))
        return *chosen;
    // No choice made yet: the default, unless it has no key and exactly one
    // provider of a person's own key has one, which is then the one that answers.
    const auto available = getAvailableProviders();
    if (std::find (available.begin(), available.end(), defaultProvider) != available.end())
        return defaultProvider;
    std::vector<std::string> keyed;
    for (const auto& [key, provider] : keyedLanguageModels)
        if (std::find (available.begin(), available.end(), key) != available.end())
            keyed.push_back (key);
    // With the default unavailable, one keyed provider is returned, while none or two give the
    // default again, so the request fails under the default's name.
    return keyed.size() == 1 ? keyed.front() : std::string (defaultProvider);
}

std::vector<std::string> AIService::getAvailableProviders() const
{
    return availableIn (providers);
}

std::vector<std::string> AIService::getProviderKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, provider] : providers)
        keys.push_back (key);
    return keys;
}

std::vector<std::string> AIService::getAvailableAudioProviders() const
{
    return availableIn (audioProviders);
}

std::shared_ptr<AIProvider> AIService::getProvider (const std::string& name) const
{
    return find (providers, lowercase (name));
}

std::shared_ptr<AudioProvider> AIService::getAudioProvider (const std::string& name) const
{
    return find (audioProviders, lowercase (name));
}

void AIService::debugProviderStatus() const
{
    const auto line = [] (const std::string& text) { logLine (utf8 (text)); };
    line ("=== AI Provider Debug Info ===");
    line ("Available providers: " + assistant::quotedList (getAvailableProviders()));
    line ("Selected provider: " + getPrimaryProvider());
    line (std::string ("Default provider: ") + defaultProvider);
    for (const auto& [key, provider] : providers)
        line ("Provider '" + key + "': available=" + (provider->isAvailable() ? "true" : "false") + ", name='" + provider->name() + "'");
    line ("Audio Providers:");
    for (const auto& [key, provider] : audioProviders)
        line ("  Provider '" + key + "': available=" + (provider->isAvailable() ? "true" : "false") + ", name='" + provider->name() + "'");
    if (keyReport)
        for (const auto& text : keyReport())
            line (text);
    line ("=============================");
}

AIResult askAndParse (AIProvider& provider, const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options,
                      std::shared_ptr<const CancellationToken> cancellation) noexcept
{
    try
    {
        // An error from the provider passes through untouched. For a reply, the pointer looks into
        // result itself, so the new value is built completely before the assignment replaces what
        // it points to.
        auto result = provider.processPrompt (prompt, context, options, std::move (cancellation));
        if (auto* reply = std::get_if<AIResponse> (&result))
        {
            // A reply far longer than any model writes is not read: the person is told why.
            if (const auto refusal = AIResponseParser::refusalOf (reply->message))
                result = AIError::invalidResponse (*refusal);
            else
                result = AIResponseParser::parseResponse (*reply, prompt);
        }
        return result;
    }
    catch (const std::exception& e)
    {
        return AIError::invalidResponse ("the request failed on its way (" + std::string (e.what()) + ")");
    }
    catch (...)
    {
        return AIError::invalidResponse ("the request failed on its way");
    }
}

} // namespace korimbale
