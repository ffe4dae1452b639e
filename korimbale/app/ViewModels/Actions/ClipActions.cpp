// The clip actions' entry, and counting and listing a track's clips.
#include "ClipActionsParts.h"

namespace korimbale::actions
{

using namespace clips;

// Hands the action on by its verb. Split and paste have their own routines, and the remaining
// verbs, select, copy and cut, share take because they name their clips in the same way.
Task<ActionResult> ClipActions::perform (ClipAction params, ActionRun& run)
{
    log ("Executing clip operation: " + parametersForLog (run.action.parameters));
    if (params.verb == ClipVerb::split)
        co_return co_await split (params, run);
    if (params.verb == ClipVerb::paste)
        co_return co_await paste (params, run);
    co_return co_await take (params, run);
}

// Counting and listing share one path: the clips are read from the view model once and put into
// the details in both cases, so a plain count carries the entries too. The listing flag only
// decides whether the message spells them out.
Task<ActionResult> ClipActions::perform (CountClips params, ActionRun& run)
{
    const auto lookup = run.track (params.track);
    if (! lookup.track)
        co_return run.failed (lookup.refusal, lookup.details);
    const auto& track = *lookup.track;
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto clips = e->clipsForTrack (track.id);
    auto entries = json::Json::array();
    for (const auto& c : clips)
        entries.push_back ({ { "id", c.id }, { "name", c.name }, { "start_time", (double) c.startTime }, { "duration", (double) c.duration } });
    json::Json details { { "track_id", track.id }, { "track_name", track.name }, { "clips", entries } };
    const auto n = clips.size();
    // The plural is left off only for exactly one clip; 0 gives "0 audio clips".
    const auto counted = "Track " + track.name + " has " + std::to_string (n) + " audio clip" + (n == 1 ? "" : "s");
    if (! params.listing)
    {
        details["clip_count"] = (std::int64_t) n;
        co_return run.succeeded (counted, details);
    }
    if (n == 0)
        co_return run.succeeded ("Track " + track.name + " has no audio clips", details);
    std::string lines;
    // Lines are numbered from 1, and the line break goes before each line except the first, so the
    // text has no trailing break.
    for (std::size_t i = 0; i < n; ++i)
        lines += (i > 0 ? "\n" : "") + std::to_string (i + 1) + ". " + clips[i].name + " (starts at " + twoDecimals ((double) clips[i].startTime)
                 + "s, duration: " + twoDecimals ((double) clips[i].duration) + "s)";
    details["clip_count"] = (std::int64_t) n;
    co_return run.succeeded (counted + ":\n" + lines, details);
}

} // namespace korimbale::actions
