/*
 * Lands repeated pastes of a copied group end to end: hold drops any earlier arming,
 * armAfterGroupEnd then works out the group's end and span, and takeSequentialPasteTime hands out
 * one landing time per call until the arming runs out.
 */
#include "EditClipboard.h"

#include <algorithm>

namespace korimbale
{

void EditClipboard::hold (std::vector<Entry> group, float groupOriginTime, std::int64_t groupOriginTrack)
{
    entries = std::move (group);
    originTime = groupOriginTime;
    originTrack = groupOriginTrack;
    sequentialTime.reset();
    armedUntil.reset();
    sequentialSpan = 0.0f;
}

bool EditClipboard::armAfterGroupEnd (double now)
{
    if (entries.empty())
        return false;
    // Clips at 2 to 4 s and 3 to 6 s with origin 2 give end 6 and span 4, so the pastes land at 6,
    // 10 and 14.
    float end = entries.front().startTime + entries.front().duration;
    for (const auto& entry : entries)
        end = std::max (end, entry.startTime + entry.duration);
    const auto span = std::max (end - originTime, 0.0f);
    // Negated so that a NaN span is refused along with zero.
    if (! (span > 0.0f))
        return false;
    armSequentialPaste (end, span, now + armingSeconds);
    return true;
}

void EditClipboard::armSequentialPaste (float at, float span, double until)
{
    sequentialSpan = span;
    sequentialTime = at;
    armedUntil = until;
}

std::optional<float> EditClipboard::takeSequentialPasteTime (double now)
{
    if (! (armedUntil && *armedUntil > now && sequentialTime && sequentialSpan > 0.0f))
        return std::nullopt;
    const auto t = *sequentialTime;
    sequentialTime = t + sequentialSpan;
    armedUntil = now + armingSeconds;
    return t;
}

} // namespace korimbale
