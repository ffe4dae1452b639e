// The clip actions: split, select, copy, cut, paste, delete, count and list,
// each through the edit view model's own command, and each answer read back
// from the lanes as the engine gave them back (what was cut, copied, removed
// or pasted, not what was asked for).
#include "ActionExecutorClipsInternal.h"

namespace korimbale
{

using namespace executor;
using namespace executor::clips;

//==============================================================================
// Dispatch

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeClipOperation (AIAction action, const Context& context)
{
    log ("Executing clip operation: " + parametersForLog (action.parameters));
    const auto op = action.parameters.is_object() && ! action.parameters.empty() ? text (action.parameters, "operation") : std::nullopt;
    if (! op)
    {
        log ("Clip operation missing 'operation' parameter");
        co_return failed (action, "Missing operation parameter");
    }
    if (*op == "count_clips" || *op == "list_clips")
        co_return countOrListClips (action, context, *op == "list_clips");
    if (*op == "delete_all_clips" || *op == "delete_selected_clip")
        co_return co_await deleteClips (action, context, *op == "delete_all_clips");
    if (*op == "separate_stems")
        co_return co_await separateStems (action, context);
    for (const auto& o : operations)
        if (*op == o.name)
        {
            if (o.verb == splitting)
                co_return co_await splitClips (action, context, o.aim);
            if (o.verb == pasting)
                co_return co_await pasteClips (action, context, o.aim);
            co_return co_await takeClips (action, context, o.verb, o.aim);
        }
    log ("Unknown clip operation: " + utf8 (*op));
    co_return failed (action, "Unknown clip operation: " + *op);
}

//==============================================================================
// Waits

assistant::AssistantTask<bool> ActionExecutor::Core::settleClips (double seconds)
{
    // The lanes are re-read 50 to 100 ms after an edit; a full re-read is
    // published on the turn after that.
    co_await assistant::pause (steps, seconds);
    co_await assistant::nextTurn (steps);
    co_await assistant::nextTurn (steps);
    co_return edit.get() != nullptr;
}

} // namespace korimbale
