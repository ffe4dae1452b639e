#pragma once

#include "RequestPipeline.h"

#include "../Assistant/ZorviAutoMixService.h"

#include <memory>
#include <optional>
#include <string>

namespace korimbale
{
/** The conversation's own auto-mix agent at work, as a part of the request
    pipeline: passes of ordinary requests while the agent listens to the
    master output, until a reply says the mix is done, the pass limit is
    reached, or the person stops it; the agent's hooks (its tool executor,
    its picture of the mix, its "listen"), and the solos released after a
    run. It reaches the engine through `RequestEngine` only, and the views
    through the pipeline's `Surface`.

    Everything runs on the message thread; a run's steps and the agent's
    hooks hold it weakly, so what outlives the pipeline changes nothing. */
class AutoMixRun
{
public:
    static constexpr int maxPasses = 10;
    static constexpr const char* firstPrompt = "Begin auto-mix.";
    static constexpr const char* signInText = "Zorvi Auto Mix requires authentication. Please sign in to your Zorvi account.";
    static constexpr const char* needsAccountServiceText =
        "Auto-mix runs on the account service's agent, and this build has no account service, so it cannot start. Requests typed here go to "
        "your own provider and can still change the mix.";

    AutoMixRun (RequestPipeline& pipeline, RequestPipeline::Surface& surface, const RequestPipeline::Services& services);
    AutoMixRun (const AutoMixRun&) = delete;
    AutoMixRun& operator= (const AutoMixRun&) = delete;

    /** The agent the runs talk to (the view model makes it: the voice and mix messages it publishes are the conversation's). */
    void useAgent (std::shared_ptr<ZorviAutoMixService> agent) { autoMixAgent = std::move (agent); }

    /** Whether a run can start now: signed in for the auto-mix agent. */
    bool canStart() const;
    /** Starts a run of passes; signed out it says why, and without an account service the mode goes back. */
    void start();
    /** Ends the run at once: the capture, the pass in flight and the run. */
    void stop();
    /** What the composer's stop does to a run in progress. */
    void endOnCancel();
    bool active() const noexcept { return current != nullptr; }

    /** Installs the agent's tool executor, mix snapshot and "listen" (again after each re-binding). */
    void installAgentHooks();
    /** The agent's engine, from the engine manager, when it holds none. */
    void bindEngineIfUnset();
    /** The picture of the mix the agent reads; none without a mixer. */
    std::optional<ZorviAutoMixService::AutoMixSnapshot> snapshot() const;

    // The tools either agent calls that the auto-mix agent answers.
    /** "transport_control". */
    ZorviAgentService::ToolRun transportControl (const std::string& argumentsJSON);
    /** "get_music_context". */
    ZorviAgentService::ToolRun musicContext();
    /** The transport as the agent's engine holds it; none without one. */
    std::optional<agenttools::TransportState> transport();

private:
    /** One run: its own token, which a stop or a newer run trips. */
    struct Run
    {
        assistant::StepContext step;
    };

    static assistant::AssistantTask<void> runPasses (WeakRef<AutoMixRun> self, std::shared_ptr<Run> run);
    static assistant::AssistantTask<void> runPass (WeakRef<AutoMixRun> self, std::string words);
    /** The end of a run, after its solos were released. */
    void finish (const std::shared_ptr<Run>& run, int passes);
    void forget();
    void stopCapture();

    RequestPipeline& pipeline;
    RequestPipeline::Surface& surface;
    const RequestPipeline::Services& services;
    std::shared_ptr<ZorviAutoMixService> autoMixAgent;
    std::shared_ptr<Run> current;

    WeakSelf<AutoMixRun> weakSelf { *this };
};

} // namespace korimbale
