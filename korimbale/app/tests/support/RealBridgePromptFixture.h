// The assistant pane's prompt view model over a new session on the real
// bridge and engine, its messages provider a fake on 127.0.0.1: the session's
// tracks made by each test's SetUp between startPrompt and connectPrompt, a
// reply given with messagesReply (or asked for and waited for with ask), the
// conversation read with contents.
#pragma once

#include "Assistant/ClaudeService.h"
#include "ViewModels/PromptViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/RealBridgeSessionFixture.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace korimbale::test
{
struct RealBridgePromptFixture : RealBridgeSessionFixture
{
    FakeHttpServer server;
    std::unique_ptr<PromptViewModel> prompt;
    /** The audio providers the assistant service offers (set before startPrompt). */
    std::vector<std::shared_ptr<AudioProvider>> audioProviders;
    /** Where the prompt view model keeps its takes (set before startPrompt; none: the system's). */
    std::optional<juce::File> temporaryFolder;
    /** The stem separation's client the executor uses (set before startPrompt; none: the program's). */
    StemSplitService* stems = nullptr;

    // The prompt view model runs its own executor.
    RealBridgePromptFixture() { withExecutor = false; }

    /** The body of a messages reply holding `text`. */
    static std::string messagesReply (const std::string& text)
    {
        json::Json body = { { "id", "m1" },
                            { "type", "message" },
                            { "role", "assistant" },
                            { "content", json::Json::array ({ { { "type", "text" }, { "text", text } } }) },
                            { "model", "claude-test" },
                            { "stop_reason", "end_turn" },
                            { "usage", { { "input_tokens", 1 }, { "output_tokens", 1 } } } };
        return body.dump();
    }

    /** The session and the prompt view model, its provider the fake server. */
    void startPrompt()
    {
        RealBridgeSessionFixture::SetUp();
        const auto url = server.baseURL() + ClaudeService::path;
        PromptViewModel::Services services { Scheduler::shared(), analytics, settings, [this, url]() -> std::unique_ptr<AIService> {
                                                auto claude = std::make_shared<ClaudeService> ([] { return std::string ("sk-ant-test-key"); }, url,
                                                                                               CurlHttpClient::shared(), std::chrono::seconds (10));
                                                return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { claude }, audioProviders,
                                                                                    settings);
                                            } };
        if (temporaryFolder)
            services.temporaryFolder = *temporaryFolder;
        services.stems = stems;
        settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("claude")));
        prompt = std::make_unique<PromptViewModel> (services, nullptr, nullptr, std::nullopt, nullptr);
    }

    /** The prompt view model given the session once its tracks are there. */
    void connectPrompt()
    {
        prompt->setDependencies (manager.get(), mixer.get(), vm.get(), nullptr, std::string ("Song"), nullptr);
        pumpMessagesFor (100);
    }

    /** The reply the provider gives, then the request sent and answered. */
    void ask (const std::string& reply, const std::string& text = "please change the session")
    {
        server.reply ("POST", "/v1/messages", { 200, messagesReply (reply) });
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }));
        settle();
    }

    /** The view models caught up with the engine: the timeline read again,
        and what its publication posts in turn. */
    void settle()
    {
        manager->refreshTimeline();
        pumpMessagesUntil ([this] { return vm->timeline.get() == engine->getTimeline().value_or (""); });
        postedWorkHasRun();
    }

    void TearDown() override
    {
        prompt.reset();
        RealBridgeSessionFixture::TearDown();
    }

    std::vector<std::string> contents() const
    {
        std::vector<std::string> out;
        for (const auto& m : prompt->conversationHistory.get())
            out.push_back (m.content);
        return out;
    }
};
} // namespace korimbale::test
