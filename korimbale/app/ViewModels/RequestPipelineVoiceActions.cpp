// The ACTION lines of a realtime voice reply, run as the conversation's own
// replies run theirs: one batch of the pipeline's executor on the session as
// it is now.
#include "RequestPipeline.h"

#include "../Assistant/AIResponseParser.h"
#include "../Utils/Log.h"
#include "ActionExecutor.h"

namespace korimbale
{
namespace
{
const TypeLog log ("PromptViewModel: ");

std::optional<std::string> textAt (const json::Json& details, const char* key)
{
    if (details.is_object() && details.contains (key) && details[key].is_string())
        return details[key].get<std::string>();
    return std::nullopt;
}
} // namespace

assistant::AssistantTask<void> RequestPipeline::runVoiceActions (std::string reply)
{
    auto actions = AIResponseParser::extractActions (reply);
    if (actions.empty())
    {
        log ("No actions found in realtime response");
        co_return;
    }
    log ("Found " + juce::String ((int) actions.size()) + " actions in realtime response");
    const auto weak = weakSelf.ref();
    const auto context = buildCurrentSessionContext();
    std::vector<ActionResult> results;
    try
    {
        // The executor outlives the pipeline while the batch runs: a pipeline
        // gone meanwhile reads nothing back.
        auto executor = executorHandle();
        auto run = executor->executeActions (std::move (actions), context);
        results = co_await run;
    }
    catch (const std::exception& e)
    {
        log ("Error executing actions: " + utf8 (e.what()));
        co_return;
    }
    auto* self = weak.get();
    if (self == nullptr)
        co_return;
    log ("Executed " + juce::String ((int) results.size()) + " actions from realtime response");
    for (const auto& r : results)
    {
        if (! r.success)
        {
            log (juce::String::fromUTF8 ("\xE2\x9D\x8C Action failed: ") + utf8 (r.message));
            continue;
        }
        log (juce::String::fromUTF8 ("\xE2\x9C\x85 Action succeeded: ") + utf8 (r.message));
        const auto trackId = textAt (r.details, "trackId");
        const auto pluginId = textAt (r.details, "pluginId");
        if (trackId && pluginId)
        {
            log (juce::String::fromUTF8 ("\xF0\x9F\x93\x9D Tracked plugin for auto-mix: trackId=") + utf8 (*trackId) + ", pluginId=" + utf8 (*pluginId));
            self->comparison.recordPlugin (*trackId, *pluginId);
        }
    }
}

} // namespace korimbale
