#pragma once

#include "PeakList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The ghost of a clip being dragged by its header, as the clip view
    describes it to the arrangement editor. Lengths in points of the lane
    content, times in seconds. */
struct DragPreviewData
{
    std::string clipId;
    /** The ghost's x in content coordinates. */
    double previewX = 0.0;
    /** The lane (a track `id`) the ghost is over, when it left its own. */
    std::optional<std::int64_t> targetTrackId;
    double dragOffset = 0.0;
    /** The x where the drag started. */
    double dragStartPosition = 0.0;
    double width = 0.0;
    double headerHeight = 0.0;
    std::optional<std::string> trackColorString;
    std::int64_t clipTrackId = 0;
    float clipStartTime = 0.0f;
    float clipDuration = 0.0f;
    bool clipIsSelected = false;
    std::optional<std::string> clipColor;
    PeakList waveformData, waveformLeft, waveformRight;
    std::string clipName;

    bool operator== (const DragPreviewData&) const = default;
};

} // namespace korimbale
