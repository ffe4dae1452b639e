#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korimbale
{

struct AudioClip;

/** One empty stretch of a lane: the space between and around clips. */
struct EmptySpaceClip
{
    std::string id;
    double startTime = 0.0;
    double duration = 0.0;
    /** The lane's position in the track list. */
    std::int64_t trackId = 0;
    bool operator== (const EmptySpaceClip&) const = default;
};

namespace EmptySpaceBuilder
{
/** Gaps shorter than this are no stretch. */
constexpr double minimumGap = 0.1;
/** The least length a lane offers, whatever its clips. */
constexpr double minimumLaneSeconds = 120.0;

/** The stretches of one lane from 0 to `laneEnd` (at least 120 s and at
        least the latest clip end): each gap is measured from the latest end
        of the clips before it, so overlapping clips leave no stretch over a
        clip. Ids are "empty_<lane>_<start>_<end>". */
std::vector<EmptySpaceClip> build (const std::vector<AudioClip>& laneClips, std::int64_t trackIndex, double laneEnd);
} // namespace EmptySpaceBuilder

} // namespace korimbale
