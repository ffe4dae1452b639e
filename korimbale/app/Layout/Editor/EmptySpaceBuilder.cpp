/*
 * Sorts a lane's clips by start, then sweeps once from 0 to the lane's end and emits a stretch
 * wherever more than minimumGap lies uncovered.
 */
#include "EmptySpaceBuilder.h"

#include "../../Models/AudioClip.h"
#include "../../Utils/NumberText.h"

#include <algorithm>
#include <cmath>

namespace korimbale::EmptySpaceBuilder
{

std::vector<EmptySpaceClip> build (const std::vector<AudioClip>& laneClips, std::int64_t trackIndex, double laneEnd)
{
    // Sorting pointers leaves the caller's list in its own order.
    std::vector<const AudioClip*> sorted;
    for (const auto& c : laneClips)
        sorted.push_back (&c);
    std::stable_sort (sorted.begin(), sorted.end(), [] (auto* a, auto* b) { return a->startTime < b->startTime; });

    double latestEnd = 0.0;
    for (auto* c : sorted)
        latestEnd = std::max (latestEnd, (double) c->startTime + (double) c->duration);
    const auto end = std::max ({ std::isfinite (laneEnd) ? laneEnd : 0.0, minimumLaneSeconds, latestEnd });

    std::vector<EmptySpaceClip> stretches;
    const auto add = [&] (double from, double to) {
        if (to - from > minimumGap)
            stretches.push_back ({ "empty_" + std::to_string (trackIndex) + "_" + shortestText (from) + "_" + shortestText (to), from,
                                   to - from, trackIndex });
    };
    double covered = 0.0;
    for (auto* c : sorted)
    {
        add (covered, (double) c->startTime);
        // The maximum keeps a short clip inside a longer one from pulling the edge back: clips at
        // 0-10 and 2-4, then one at 12, give one gap from 10 to 12.
        covered = std::max (covered, (double) c->startTime + (double) c->duration);
    }
    add (covered, end);
    return stretches;
}

} // namespace korimbale::EmptySpaceBuilder
