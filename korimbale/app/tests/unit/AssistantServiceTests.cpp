/*
 * Drives AIService from a prompt to its published state with neither a network nor a second
 * thread. A fake provider records what it is asked and gives back a fixed action line or a chosen
 * failure. Provider work runs inline on the calling thread, but the answer goes through a
 * ManualScheduler, so a test must run the queue to see it. The tests compare the callback's result
 * with what the service publishes beside it, then cover a service destroyed before delivery and
 * which provider answers when no choice is stored.
 */
#include "Assistant/AIResponseParser.h"
#include "Assistant/AIService.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Fields are public so that a test can change availability, failure or padding between two sends
// and read back the recorded prompts.
class FakeProvider final : public AIProvider
{
public:
    FakeProvider (std::string n, bool available, std::string replyProvider) : providerName (std::move (n)),
                                                                              available (available),
                                                                              replyProvider (std::move (replyProvider)) {}

    std::string name() const override { return providerName; }
    bool isAvailable() const override { return available; }
    AIResult processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options, std::shared_ptr<const CancellationToken>) override
    {
        prompts.push_back (prompt);
        // A system prompt in the options wins over the context. The context may be an empty
        // function, as in the test that passes {}, so it is tested before it is called.
        systemPrompts.push_back (options.systemPrompt.value_or (context ? context() : std::string()));
        // Checked after the recording, so a prompt that ends in a failure still counts as having
        // reached the provider.
        if (failure)
            return *failure;
        AIResponse reply;
        // The action line alone is 37 bytes, the number the too-long-reply test adds to the limit.
        // Changing this text means changing that sum.
        reply.message = "ACTION: tempo_operation|set_tempo|100" + padding;
        reply.provider = replyProvider;
        reply.confidence = 1.0;
        return reply;
    }

    std::string providerName;
    bool available;
    // Kept apart from providerName because a reply may name its provider in another letter case
    // than the registry's key.
    std::string replyProvider;
    std::optional<AIError> failure;
    std::string padding;
    std::vector<std::string> prompts;
    std::vector<std::string> systemPrompts;
};

// Members are built in the order written and destroyed in reverse: settings needs the store, and
// the service needs settings and queue, so the service must stay last.
struct Fixture
{
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "test.env" };
    ManualScheduler queue;
    std::shared_ptr<FakeProvider> openAI = std::make_shared<FakeProvider> ("OpenAI", true, "openai");
    std::shared_ptr<FakeProvider> claude = std::make_shared<FakeProvider> ("Claude", false, "Claude");
    // The last argument is where provider work runs. Calling the task at once keeps everything on
    // the test's thread.
    AIService service { { openAI, claude }, {}, settings, queue, [] (Task task) { task(); } };

    // Gives nullopt if the callback was not called by the time the queue ran dry, which is why
    // callers assert on the optional before reading the variant.
    std::optional<AIResult> send (const std::string& prompt)
    {
        std::optional<AIResult> result;
        service.processPrompt (
            prompt, [] { return std::string ("SYS"); }, {}, [&] (const AIResult& r) { result = r; });
        queue.runPending();
        return result;
    }
};
} // namespace

TEST (AssistantService, APromptGoesToTheChosenProviderAndComesBackParsed)
{
    Fixture f;
    const auto result = f.send (" make it 100 bpm ");
    ASSERT_TRUE (result && std::holds_alternative<AIResponse> (*result));
    const auto& reply = std::get<AIResponse> (*result);
    EXPECT_EQ (reply.actions.size(), 1u);
    // The provider claimed 1.0, so 0.9 shows that the confidence comes from the service's reading
    // of the reply and not from the provider.
    EXPECT_EQ (reply.confidence, 0.9);
    // The blanks around the prompt are still there: a prompt is not trimmed on its way to the
    // provider.
    EXPECT_EQ (f.openAI->prompts, std::vector<std::string> { " make it 100 bpm " });
    EXPECT_EQ (f.openAI->systemPrompts, std::vector<std::string> { "SYS" });
    EXPECT_FALSE (f.service.isProcessing.get());
    EXPECT_EQ (f.service.currentProvider.get(), "openai");
    ASSERT_TRUE (f.service.lastResponse->has_value());
    EXPECT_EQ (f.service.lastResponse.get()->message, reply.message);
}

TEST (AssistantService, FailuresArePublishedAndNothingElseIsTried)
{
    Fixture f;
    ASSERT_TRUE (f.send ("first").has_value());
    // Taken after one good answer, to show further down that an unavailable provider does not
    // overwrite the last response.
    const auto previous = f.service.lastResponse.get();

    // A prompt of nothing but white space is refused through the callback alone; the published
    // error message stays unset.
    const auto empty = f.send (" \n ");
    ASSERT_TRUE (empty && std::holds_alternative<AIError> (*empty));
    EXPECT_EQ (std::get<AIError> (*empty).description(), "Invalid response from AI: Empty prompt");
    EXPECT_FALSE (f.service.errorMessage->has_value());

    // An empty optional means the choice was accepted. A known provider can be chosen while it is
    // unavailable; the error comes only when a prompt is sent.
    EXPECT_FALSE (f.service.setPrimaryProvider ("claude").has_value());
    const auto unavailable = f.send ("second");
    ASSERT_TRUE (unavailable && std::holds_alternative<AIError> (*unavailable));
    EXPECT_EQ (f.service.errorMessage.get(), "AI provider claude is not available");
    // Still only "first": OpenAI was available, yet the blank prompt never reached it and "second"
    // was not passed on to it when Claude could not answer.
    EXPECT_EQ (f.openAI->prompts.size(), 1u);
    EXPECT_EQ (f.service.lastResponse.get(), previous);
    EXPECT_FALSE (f.service.isProcessing.get());

    // Writes the setting directly, past setPrimaryProvider, with the display name where the key is
    // "openai". Sending then reports the provider as unavailable, although getProvider finds it
    // under the same spelling.
    f.settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("OpenAI")));
    (void) f.send ("third");
    EXPECT_EQ (f.service.errorMessage.get(), "AI provider OpenAI is not available");
    EXPECT_NE (f.service.getProvider ("OpenAI"), nullptr);

    // An unknown name is refused and the stored choice stays as it was, here the "OpenAI" written
    // directly above.
    EXPECT_EQ (f.service.setPrimaryProvider ("elevenlabs"), AIError::providerUnavailable ("elevenlabs"));
    EXPECT_EQ (f.service.getPrimaryProvider(), "OpenAI");

    EXPECT_FALSE (f.service.setPrimaryProvider ("openai").has_value());
    f.openAI->failure = AIError::rateLimitExceeded();
    (void) f.send ("fourth");
    EXPECT_EQ (f.service.errorMessage.get(), "Rate limit exceeded. Please try again later.");
}

TEST (AssistantService, AReplyTooLongToReadIsAnErrorThatSaysWhy)
{
    Fixture f;
    // As many blanks as a whole reply may have bytes, so the action line in front takes the reply
    // exactly 37 bytes over the limit.
    f.openAI->padding = std::string (AIResponseParser::maximumReplyBytes, ' ');
    const auto result = f.send ("make it 100 bpm");
    ASSERT_TRUE (result && std::holds_alternative<AIError> (*result));
    EXPECT_EQ (f.service.errorMessage.get(), "Invalid response from AI: the reply holds " + std::to_string (AIResponseParser::maximumReplyBytes + 37)
                                                 + " bytes, more than the 512 KB a reply may have, so none of its actions were read");
    EXPECT_FALSE (f.service.isProcessing.get());
}

TEST (AssistantService, TheAnsweringProviderAndTheRegistry)
{
    Fixture f;
    f.claude->available = true;
    EXPECT_FALSE (f.service.setPrimaryProvider ("claude").has_value());
    (void) f.send ("x");
    // The reply names the provider by its display name: its key is published.
    EXPECT_EQ (f.service.currentProvider.get(), "claude");
    EXPECT_EQ (f.service.getAvailableProviders(), (std::vector<std::string> { "openai", "claude" }));
    EXPECT_TRUE (f.service.getAvailableAudioProviders().empty());

    test::LogCapture log;
    f.service.debugProviderStatus();
    EXPECT_TRUE (log.contains ("Available providers: [\"openai\", \"claude\"]"));
    EXPECT_TRUE (log.contains ("Selected provider: claude"));
    EXPECT_TRUE (log.contains ("Provider 'openai': available=true, name='OpenAI'"));
}

TEST (AssistantService, AReplyAfterTheServiceIsGoneTellsNobody)
{
    InMemorySettingsStore store;
    EnvUserDefaults settings (store, "test.env");
    ManualScheduler queue;
    bool told = false;
    {
        // The service lives only in this inner scope while the queue outlives it, so whatever the
        // service posted is still waiting when the service is destroyed. Running it afterwards
        // must not reach the callback.
        AIService service ({ std::make_shared<FakeProvider> ("OpenAI", true, "openai") }, {}, settings, queue, [] (Task task) { task(); });
        service.processPrompt ("x", {}, {}, [&] (const AIResult&) { told = true; });
    }
    queue.runPending();
    EXPECT_FALSE (told);
}

TEST (AssistantService, WithoutAChoiceTheOneProviderWithAKeyAnswersAndAChoiceMadeIsKept)
{
    // One row: which providers have a key, the stored choice if there is one, and the key of the
    // provider expected to answer.
    struct Case
    {
        const char* what;
        bool openAI, claude, gemini;
        std::optional<std::string> chosen;
        const char* answers;
    };
    const Case cases[] = {
        { "no key anywhere: the default, which says it has none", false, false, false, std::nullopt, "openai" },
        { "the default has a key", true, true, false, std::nullopt, "openai" },
        { "one key, not the default's", false, true, false, std::nullopt, "claude" },
        { "another one key", false, false, true, std::nullopt, "gemini" },
        { "two keys: no guess between them", false, true, true, std::nullopt, "openai" },
        { "the person's choice stays, key or not", false, true, false, std::string ("openai"), "openai" },
        { "the person's choice of another", true, false, true, std::string ("gemini"), "gemini" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InMemorySettingsStore store;
        EnvUserDefaults settings { store, "test.env" };
        ManualScheduler queue;
        const auto openAI = std::make_shared<FakeProvider> ("OpenAI", c.openAI, "openai");
        const auto claude = std::make_shared<FakeProvider> ("Claude", c.claude, "claude");
        const auto gemini = std::make_shared<FakeProvider> ("Gemini", c.gemini, "gemini");
        // Another provider that answers (an account service's) is no key of the person's.
        const auto agent = std::make_shared<FakeProvider> ("Zorvi Agent", true, "zorvi agent");
        // The agent is available in every row, so counting it would change results: with only
        // Claude's key there would be two candidates, and the answer would fall back to "openai".
        AIService service { { openAI, claude, gemini, agent }, {}, settings, queue, [] (Task task) { task(); } };
        // Stored after the service is built, so the choice has to be read when it is needed and
        // not once at construction.
        if (c.chosen)
            settings.set (AIService::primaryProviderSetting, SettingValue (*c.chosen));
        EXPECT_EQ (service.getPrimaryProvider(), c.answers);

        // A request goes to it.
        std::optional<AIResult> result;
        service.processPrompt (
            "x", [] { return std::string ("SYS"); }, {}, [&] (const AIResult& r) { result = r; });
        queue.runPending();
        const auto& asked = std::string (c.answers) == "claude" ? claude : std::string (c.answers) == "gemini" ? gemini
                                                                                                               : openAI;
        // A provider without a key is never asked, even when it is the one selected: the first,
        // fifth and sixth rows select OpenAI without a key and expect no prompt.
        EXPECT_EQ (asked->prompts.size(), asked->available ? 1u : 0u);
    }
}
