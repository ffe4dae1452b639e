// The clip actions that count and list a track's clips.
#include "ActionExecutorClipsInternal.h"

namespace korimbale
{

using namespace executor;
using namespace executor::clips;

//==============================================================================
// Count and list

ActionResult ActionExecutor::Core::countOrListClips (const AIAction& action, const Context& context, bool listing)
{
    // Each guard below answers with a failure before the next step uses its value, so target,
    // track and e can be dereferenced further down without another check.
    const auto target = text (action.parameters, "target");
    if (! target)
        return failed (action, "Missing track identifier");
    const auto track = ActionExecutor::findTrack (*target, liveTracks (context), liveClips (context));
    if (! track)
        return failed (action, "Track not found: " + *target);
    auto* e = edit.get();
    if (e == nullptr)
        return failed (action, "Edit view model not available");
    const auto clips = e->clipsForTrack (track->id);
    // Created as an array from the start, so a track without clips still reports an empty list
    // under "clips".
    auto entries = json::Json::array();
    for (const auto& c : clips)
        entries.push_back ({ { "id", c.id }, { "name", c.name }, { "start_time", (double) c.startTime }, { "duration", (double) c.duration } });
    json::Json details { { "track_id", track->id }, { "track_name", track->name } };
    const auto n = clips.size();
    // Only exactly one clip takes the singular: 0 gives "has 0 audio clips", 1 gives "has 1 audio
    // clip".
    const auto counted = "Track " + track->name + " has " + std::to_string (n) + " audio clip" + (n == 1 ? "" : "s");
    if (! listing)
    {
        details["clip_count"] = (std::int64_t) n;
        details["clips"] = entries;
        return succeeded (action, counted, details);
    }
    // An empty listing has its own sentence and returns without "clip_count", which the counting
    // answer includes even at zero.
    if (n == 0)
    {
        details["clips"] = entries;
        return succeeded (action, "Track " + track->name + " has no audio clips", details);
    }
    std::string lines;
    // Numbers start at 1 and follow the order clipsForTrack returned. The text rounds times to two
    // decimals, so 0.504 reads "0.50s", while the entries in details keep the unrounded values.
    for (std::size_t i = 0; i < n; ++i)
        lines += (i > 0 ? "\n" : "") + std::to_string (i + 1) + ". " + clips[i].name + " (starts at " + twoDecimals ((double) clips[i].startTime)
                 + "s, duration: " + twoDecimals ((double) clips[i].duration) + "s)";
    details["clip_count"] = (std::int64_t) n;
    details["clips"] = entries;
    return succeeded (action, counted + ":\n" + lines, details);
}

} // namespace korimbale
