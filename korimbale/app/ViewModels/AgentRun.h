#pragma once

#include "RequestPipeline.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{
/** The backend agent's side of a request, as a part of the request pipeline:
    the hooks each agent request installs, its tool calls run on the open
    session (checked before anything runs, stopped at their deadline before
    any change), the tools that are no action of the executor, the stem
    separations it starts, and the audio its reply made on its own side.
    It reaches the session through the pipeline's parts, the engine through
    `RequestEngine`, and the views through the pipeline's `Surface`.

    Everything runs on the message thread; the steps of a call hold it
    weakly, so a call that outlives the pipeline changes nothing. */
class AgentRun
{
public:
    using Answer = ZorviAgentService::ToolRun;
    /** A tool the agent calls by name that is no action; `deliver` takes the answer once, on the message thread. */
    using DirectTool = std::function<void (const std::string& argumentsJSON, std::function<void (Answer)> deliver)>;

    /** Where an agent's audio went: onto an existing track (its index now)
        or a new one, with the track's name as the session shows it. */
    struct AudioPlacement
    {
        bool placed = false;
        bool onNewTrack = false;
        std::optional<std::int64_t> trackIndex;
        std::string trackName;
        /** Why no track took it (not placed). */
        std::string failure;
    };

    static constexpr double sessionSnapshotSeconds = 2.0;

    AgentRun (RequestPipeline& pipeline, RequestPipeline::Surface& surface, const RequestPipeline::Services& services);
    /** The separations still running end before they add anything. */
    ~AgentRun();
    AgentRun (const AgentRun&) = delete;
    AgentRun& operator= (const AgentRun&) = delete;

    /** Before each agent request: its tool calls and their steps come to this run. */
    void installHooks (ZorviAgentService& agent);

    /** One agent tool call on the open session: the tools run directly, a
        stem separation started in the background, every other tool as one
        action of the executor after its arguments were checked. `stop` is
        looked at before any change; a call it stopped says so. Never fails. */
    assistant::AssistantTask<Answer> toolCall (std::string toolName, std::string argumentsJSON, std::shared_ptr<const CancellationToken> stop = {});
    void setDirectTool (const std::string& normalisedName, DirectTool tool);
    /** The "get_session_context" tool: the transport, the music context and the arrangement's clips and markers, as JSON. */
    Answer sessionContext();

    /** The agent reply's own tool outputs handled, at most
        agenttools::maximumAudioOutputsPerReply of them, one after another:
        what the conversation says of the takes not placed or left out. */
    assistant::AssistantTask<std::vector<std::string>> placeOutputs (std::vector<AIToolOutput> outputs, std::string originalUserPrompt,
                                                                     std::shared_ptr<const CancellationToken> stop);

    /** Stop and the end of the session: every separation still running ends before it adds anything. */
    void cancelStemSeparations();
    /** The next action tool reads the session afresh. */
    void forgetSessionSnapshot() { cachedSessionContext.reset(); }

private:
    struct ToolCallSteps;
    struct GenerateAudioSteps;

    static assistant::AssistantTask<Answer> runToolCall (WeakRef<AgentRun> self, std::string toolName, std::string argumentsJSON,
                                                         std::shared_ptr<const CancellationToken> stop);
    static assistant::AssistantTask<void> runStemSeparation (WeakRef<AgentRun> self, AIAction action, SessionContext snapshot);
    bool showsRunningToolCallStep (const std::string& label) const;
    /** The tools that are no action of the executor; none for any other name. */
    static std::optional<assistant::AssistantTask<Answer>> runBuiltInTool (WeakRef<AgentRun> self, const std::string& normalisedName,
                                                                           const std::string& argumentsJSON, std::shared_ptr<const CancellationToken> stop);
    /** "generate_audio": generated, written, trimmed and placed; a tripped `stop` ends it before the clip is placed. */
    static assistant::AssistantTask<Answer> generateAudio (WeakRef<AgentRun> self, std::string argumentsJSON, std::shared_ptr<const CancellationToken> stop);
    static assistant::AssistantTask<std::vector<std::string>> placeOutputsOf (WeakRef<AgentRun> self, std::vector<AIToolOutput> outputs,
                                                                              std::string originalUserPrompt, std::shared_ptr<const CancellationToken> stop);
    /** One output: why its take was not placed, or none (placed, placed before, or no take to place). */
    static assistant::AssistantTask<std::optional<std::string>> placeOutput (WeakRef<AgentRun> self, json::Json result, std::string originalUserPrompt,
                                                                             std::shared_ptr<const CancellationToken> stop);
    /** The agent's audio onto the track of that engine id when it still takes it, else onto a new track, inside the request's undo step. */
    AudioPlacement placeAudio (const juce::File& file, std::optional<std::int64_t> targetEngineTrackId, float startTime, const GeneratedClipMetadata& metadata);

    RequestPipeline& pipeline;
    RequestPipeline::Surface& surface;
    const RequestPipeline::Services& services;

    std::optional<SessionContext> cachedSessionContext;
    double cachedSessionContextTime = 0.0;
    std::map<std::string, DirectTool> directTools;
    /** The tokens of the stem separations the agent started that still run. */
    std::vector<std::shared_ptr<CancellationToken>> stemSeparations;
    /** The addresses of the agent's own audio being placed or placed: each goes in once. */
    std::set<std::string> recentlyInsertedAudioURLs;

    WeakSelf<AgentRun> weakSelf { *this };
};

} // namespace korimbale
