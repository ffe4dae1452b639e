#pragma once

#include "../Utils/Reactive/Published.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The edit view model's clipboard: the clip the single-clip paste pastes,
    the copied group with its origin, and the arming that lays the next
    group pastes end to end. Its state changes only through these methods;
    the copy and paste commands stay the edit view model's. */
class EditClipboard
{
public:
    /** One copied clip: its id and where it was. */
    struct Entry
    {
        std::string clipId;
        std::int64_t trackIndex;
        float startTime;
        float duration;
        bool operator== (const Entry&) const = default;
    };

    explicit EditClipboard (Signal<>& changed) : lastCopiedClipId { std::nullopt, changed } {}

    EditClipboard (const EditClipboard&) = delete;
    EditClipboard& operator= (const EditClipboard&) = delete;

    /** The clip the single-clip paste pastes. */
    Published<std::optional<std::string>> lastCopiedClipId;

    /** The copied group, in the order of the clip list. */
    const std::vector<Entry>& multiClipClipboard() const noexcept { return entries; }
    /** The smallest start time of the copied group. */
    float multiClipClipboardOriginTime() const noexcept { return originTime; }
    /** The track index of the copied group's first entry. */
    std::int64_t multiClipClipboardOriginTrack() const noexcept { return originTrack; }
    /** Where the next armed paste lands. */
    std::optional<float> sequentialMultiClipPasteTime() const noexcept { return sequentialTime; }
    /** How far each armed paste moves the next one. */
    float sequentialMultiClipPasteSpan() const noexcept { return sequentialSpan; }
    /** When the arming runs out, in wall-clock seconds (the clock's absolute scale). */
    std::optional<double> sequentialMultiClipPasteArmedUntil() const noexcept { return armedUntil; }
    /** While true, a group paste schedules no track refresh (the assistant's
        executor raises it around an arrangement it builds). */
    bool suppressTimelineUpdatesOnPaste() const noexcept { return suppressUpdates; }

    /** A copied group and its origin; the pastes laid end to end start over. */
    void hold (std::vector<Entry> group, float groupOriginTime, std::int64_t groupOriginTrack);
    /** The group goes (a single clip was copied or cut); the arming stays. */
    void clearGroup() noexcept { entries.clear(); }
    /** Arms the next pastes to land end to end after the group's end, until
        `now` + 2 s. False, and nothing armed, when the group spans no time. */
    bool armAfterGroupEnd (double now);
    /** Arms the next paste at `at`, each one after moving the next by `span`, until `until`. */
    void armSequentialPaste (float at, float span, double until);
    /** While armed (and the span is above 0), where this paste lands, the next
        moved on by the span and the arming renewed for 2 s; none otherwise. */
    std::optional<float> takeSequentialPasteTime (double now);
    void setSuppressTimelineUpdatesOnPaste (bool suppress) noexcept { suppressUpdates = suppress; }

    /** How long an arming lasts after each paste. */
    static constexpr double armingSeconds = 2.0;

private:
    std::vector<Entry> entries;
    float originTime = 0.0f;
    std::int64_t originTrack = 0;
    std::optional<float> sequentialTime;
    float sequentialSpan = 0.0f;
    std::optional<double> armedUntil;
    bool suppressUpdates = false;
};

} // namespace korimbale
