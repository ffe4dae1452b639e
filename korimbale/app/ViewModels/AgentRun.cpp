// The backend agent's side of a request: the hooks each agent request
// installs, and the agent's tool calls run on the open session (checked
// before anything runs, stopped at their deadline before any change). The
// direct tools and the agent's own audio are AgentRunTools.cpp.
#include "AgentRun.h"
#include "RequestPipelineRequest.h"

#include "../Assistant/Actions/ActionTable.h"
#include "../Assistant/AgentToolMapping.h"
#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"
#include "ActionExecutor.h"
#include "EditViewModel.h"

#include <set>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;
using assistant::trimBlanksAndLineBreaks;
using namespace promptrequest;

namespace
{
using Answer = AgentRun::Answer;

Answer failure (json::OrderedJson document)
{
    return { false, json::write (document) };
}

/** A tool stopped by its deadline before it changed anything. */
Answer stoppedInTime()
{
    return { false, "{}", true };
}

double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

const char* const separatingStems = "Separating stems";
} // namespace

AgentRun::AgentRun (RequestPipeline& owner, RequestPipeline::Surface& shown, const RequestPipeline::Services& s) : pipeline (owner),
                                                                                                                   surface (shown),
                                                                                                                   services (s)
{
}

AgentRun::~AgentRun()
{
    cancelStemSeparations();
}

void AgentRun::setDirectTool (const std::string& normalisedName, DirectTool tool)
{
    directTools[normalisedName] = std::move (tool);
}

void AgentRun::installHooks (ZorviAgentService& agent)
{
    auto weak = weakSelf.ref();
    auto* queue = &services.scheduler;
    // Called on the exchange's thread: the call itself runs on the message thread.
    agent.setToolExecutor ([weak, queue] (const std::string& name, const std::string& arguments, std::shared_ptr<const CancellationToken> stop,
                                          std::function<void (Answer)> deliver) {
        queue->post ([weak, name, arguments, stop, deliver] {
            auto* run = weak.get();
            if (run == nullptr)
            {
                deliver ({ false, R"({"error":"prompt_view_model_unavailable"})" });
                return;
            }
            run->toolCall (name, arguments, stop)
                .start ([deliver] (Answer a) { deliver (std::move (a)); },
                        [deliver] (std::exception_ptr e) { deliver (failure ({ { "error", assistant::detail::describe (e) } })); });
        });
    });
    agent.setStepCallback ([weak] (const std::string&, const std::string& label, bool isComplete, bool success) {
        if (auto* run = weak.get())
            run->surface.showToolCallStep (label, isComplete, success);
    });
}

AssistantTask<Answer> AgentRun::toolCall (std::string toolName, std::string argumentsJSON, std::shared_ptr<const CancellationToken> stop)
{
    return runToolCall (weakSelf.ref(), std::move (toolName), std::move (argumentsJSON), std::move (stop));
}

/** The steps of one agent tool call. */
struct AgentRun::ToolCallSteps
{
    static bool stoppedBy (const std::shared_ptr<const CancellationToken>& stop) { return stop != nullptr && stop->isCancelled(); }

    /** The tools that are no action of the executor. */
    static bool isDirect (const std::string& normalised)
    {
        static const std::set<std::string> direct { "generate_audio", "transport_control", "listen", "get_music_context", "get_session_context" };
        return direct.count (normalised) > 0;
    }

    static AssistantTask<Answer> runDirect (WeakRef<AgentRun> weak, std::string normalised, std::string argumentsJSON,
                                            std::shared_ptr<const CancellationToken> stop)
    {
        auto* run = weak.get();
        const auto found = run->directTools.find (normalised);
        if (found == run->directTools.end())
        {
            if (auto builtIn = runBuiltInTool (weak, normalised, argumentsJSON, stop))
            {
                auto answer = std::move (*builtIn);
                co_return co_await answer;
            }
            co_return failure ({ { "error", "tool_not_available" }, { "tool_name", normalised }, { "message", "This tool is not available in this version." } });
        }
        auto tool = found->second;
        auto step = assistant::StepContext::on (run->services.scheduler);
        auto ask = [tool, argumentsJSON] (std::function<void (Answer)> deliver) { tool (argumentsJSON, std::move (deliver)); };
        auto answered = assistant::completion<Answer> (step, ask);
        co_return co_await answered;
    }

    /** The session's snapshot, shared by the action tools of the next 2 s
        until one of them changes the session. */
    static SessionContext snapshotFor (AgentRun& run)
    {
        const double now = secondsNow();
        if (run.cachedSessionContext && now - run.cachedSessionContextTime < sessionSnapshotSeconds)
            return *run.cachedSessionContext;
        auto snapshot = run.pipeline.buildCurrentSessionContext();
        run.cachedSessionContext = snapshot;
        run.cachedSessionContextTime = now;
        return snapshot;
    }

    static bool isStemSeparation (const std::string& normalised, const std::string& argumentsJSON)
    {
        if (normalised == actions::words::separateStems)
            return true;
        const auto arguments = agent::argumentsObject (argumentsJSON);
        return normalised == "clip_operation" && arguments && arguments->contains ("operation") && (*arguments)["operation"].is_string()
               && (*arguments)["operation"].get<std::string>() == actions::words::separateStems;
    }

    /** One action of the executor; a stop it found before the action changed nothing. */
    static AssistantTask<Answer> runAction (WeakRef<AgentRun> weak, AIAction action, SessionContext snapshot,
                                            std::shared_ptr<const CancellationToken> stop)
    {
        auto* run = weak.get();
        std::vector<ActionResult> results;
        std::optional<std::string> error;
        try
        {
            auto executor = run->pipeline.executorHandle();
            auto run = executor->executeActions ({ action }, snapshot, stop);
            results = co_await run;
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        run = weak.get();
        if (run == nullptr)
            co_return Answer { false, R"({"error":"prompt_view_model_unavailable"})" };
        if (error)
            co_return failure ({ { "error", assistant::replaceAll (*error, "\"", "'") } });
        if (results.empty())
            co_return Answer { false, R"({"error":"No action result"})" };
        const auto& result = results.front();
        // The executor looks at the stop before each action: one it did not
        // start changed nothing.
        if (! result.success && stoppedBy (stop) && result.message.rfind ("Not run: ", 0) == 0)
            co_return stoppedInTime();
        if (result.success)
            recordSuccess (*run, result);
        co_return answerFor (*run, action, result);
    }

    /** The session changed: the snapshot is read again; a plug-in added joins the mix's comparison. */
    static void recordSuccess (AgentRun& run, const ActionResult& result)
    {
        run.cachedSessionContext.reset();
        const auto& d = result.details;
        const auto textAt = [&d] (const char* key) -> std::optional<std::string> {
            if (d.is_object() && d.contains (key) && d[key].is_string())
                return d[key].get<std::string>();
            return std::nullopt;
        };
        const auto pluginId = textAt ("pluginId");
        auto trackId = textAt ("trackId");
        if (! trackId)
            trackId = textAt ("trackIdentifier");
        if (pluginId && trackId)
            run.pipeline.mixComparison().recordPlugin (*trackId, *pluginId);
    }

    static Answer answerFor (const AgentRun& run, const AIAction& action, const ActionResult& result)
    {
        json::OrderedJson document;
        document["success"] = result.success;
        document["message"] = result.message;
        document["details"] = result.details.is_object() ? result.details : json::Json::object();
        // A missing or non-text operation matches nothing (and never throws).
        const auto& parameters = action.parameters;
        const auto operation = parameters.is_object() && parameters.contains ("operation") && parameters["operation"].is_string()
                                   ? lowercased (parameters["operation"].get<std::string>())
                                   : std::string();
        if (result.success)
            if (auto next = nextStep (run, operation))
                document["next_step"] = std::move (*next);
        return Answer { result.success, json::write (document) };
    }

    /** What an arrangement's first steps tell the agent to do next. */
    static std::optional<std::string> nextStep (const AgentRun& run, const std::string& operation)
    {
        using actions::words::disableClipsInSection;
        using actions::words::fillArrangement;
        if (operation == actions::words::createArrangement)
        {
            std::string tracks;
            const auto fresh = run.pipeline.buildCurrentSessionContext();
            for (std::size_t i = 0; i < fresh.tracks.size(); ++i)
                tracks += (i > 0 ? ", " : "") + std::to_string (i) + ": " + fresh.tracks[i].name + " (" + std::string (toText (fresh.tracks[i].type)) + ")";
            return "IMPORTANT: Do NOT stop here. You MUST now call " + std::string (fillArrangement)
                   + " to copy the loop audio into every section. Use the first section name as the source. Example: " + std::string (fillArrangement)
                   + " with sectionName set to the first section. After that, call " + std::string (disableClipsInSection)
                   + " for each section that needs variation. Available tracks: [" + tracks + "]. Execute all remaining steps now.";
        }
        if (operation != fillArrangement)
            return std::nullopt;
        // The sections named are the session's own: the agent is never sent
        // after a section the arrangement does not have.
        std::vector<std::string> sections;
        if (const auto* edit = run.pipeline.edit())
            for (const auto& m : edit->sectionMarkers.get())
                if (std::find (sections.begin(), sections.end(), m.name) == sections.end())
                    sections.push_back (m.name);
        return "IMPORTANT: Do NOT stop here. You MUST now call " + std::string (disableClipsInSection)
               + " to create contrast between sections. Disable specific tracks in "
               + (sections.empty() ? std::string ("the sections that need variation") : "the sections of this session: " + assistant::joinLines (sections, ", "))
               + ". Execute all " + std::string (disableClipsInSection) + " calls now.";
    }
};

AssistantTask<Answer> AgentRun::runToolCall (WeakRef<AgentRun> weak, std::string toolName, std::string argumentsJSON,
                                             std::shared_ptr<const CancellationToken> stop)
{
    using Steps = ToolCallSteps;
    auto* run = weak.get();
    if (run == nullptr)
        co_return Answer { false, R"({"error":"prompt_view_model_unavailable"})" };
    const auto normalised = lowercased (trimBlanksAndLineBreaks (toolName));
    if (Steps::isDirect (normalised))
    {
        auto running = Steps::runDirect (weak, normalised, argumentsJSON, stop);
        co_return co_await running;
    }

    auto snapshot = Steps::snapshotFor (*run);
    const bool stems = Steps::isStemSeparation (normalised, argumentsJSON);
    auto action = mapAgentToolCallToAIAction (toolName, argumentsJSON);
    if (! action)
        co_return stems ? failure ({ { "error", "Failed to map " + std::string (actions::words::separateStems) + " action" } })
                        : failure ({ { "error", "Unsupported tool_call" }, { "tool_name", assistant::replaceAll (toolName, "\"", "'") } });
    // Arguments from outside: a value of a kind the executor never takes is
    // refused before anything runs.
    if (const auto problem = agentArgumentsProblem (*action))
        co_return failure ({ { "error", "invalid_arguments" }, { "message", *problem + "; nothing was run." } });
    if (Steps::stoppedBy (stop))
        co_return stoppedInTime();

    if (stems)
    {
        // The separation takes minutes: the agent hears that it started, the
        // person sees its step and the new tracks.
        runStemSeparation (weak, *action, snapshot).start();
        co_return Answer { true, "{\"success\":true,\"message\":\"Stem separation started. The audio is being uploaded and processed \xE2\x80\x94 new "
                                 "tracks will appear shortly.\"}" };
    }
    auto running = Steps::runAction (weak, std::move (*action), std::move (snapshot), stop);
    co_return co_await running;
}

AssistantTask<void> AgentRun::runStemSeparation (WeakRef<AgentRun> weak, AIAction action, SessionContext snapshot)
{
    auto* run = weak.get();
    if (run == nullptr)
        co_return;
    // Work of its own beside the executor's batches, with its own token:
    // Stop and the end of the session cancel it.
    auto token = std::make_shared<CancellationToken>();
    run->stemSeparations.push_back (token);
    run->surface.showToolCallStep (separatingStems, false, true);
    // The executor is not held meanwhile: closing the session ends it, and so the separation.
    auto separating = run->pipeline.executorHandle()->separateStemsOnItsOwn (std::move (action), std::move (snapshot), token);
    const auto result = co_await separating;
    line (std::string (actions::words::separateStems) + " background result: success=" + std::string (result.success ? "true" : "false") + ", message=" + result.message);
    auto* still = weak.get();
    if (still == nullptr)
        co_return;
    auto& running = still->stemSeparations;
    running.erase (std::remove (running.begin(), running.end(), token), running.end());
    // A separation stopped with its request may have lost its step with the
    // request's messages: it leaves no mark on an earlier reply.
    if (token->isCancelled() && ! still->showsRunningToolCallStep (separatingStems))
        co_return;
    still->surface.showToolCallStep (separatingStems, true, result.success);
}

void AgentRun::cancelStemSeparations()
{
    for (const auto& token : std::exchange (stemSeparations, {}))
        token->cancel();
}

bool AgentRun::showsRunningToolCallStep (const std::string& label) const
{
    for (const auto& m : surface.conversation())
        for (const auto& s : m.toolCallSteps)
            if (s.label == label && ! s.isComplete)
                return true;
    return false;
}

} // namespace korimbale
