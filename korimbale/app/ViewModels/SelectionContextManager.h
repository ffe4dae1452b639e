#pragma once

#include "EditViewModel.h"

#include <variant>

namespace korimbale
{

/** The tracks the user last picked in the track headers, on the timeline or
    in the mixer, or nothing: the one place where these views (and the
    assistant) agree on which tracks are meant. One per session window. */
class SelectionContextManager
{
public:
    struct SelectedTrack
    {
        /** Position in the edit view model's `tracks`. */
        std::int64_t index;
        TrackType type;
        bool operator== (const SelectedTrack&) const = default;
    };

    struct Tracks
    {
        std::vector<SelectedTrack> tracks;
        bool operator== (const Tracks&) const = default;
    };
    struct EmptyTrack
    {
        TrackType type;
        bool operator== (const EmptyTrack&) const = default;
    };
    struct None
    {
        bool operator== (const None&) const = default;
    };
    using SelectionTarget = std::variant<Tracks, EmptyTrack, None>;

    Signal<> changed;
    Published<SelectionTarget> selectionTarget { None {}, changed };

    /** Sorted by index (stably), the first entry of each index kept; tells
        observers only when the target changes. An empty list clears it. */
    void selectTracks (std::vector<SelectedTrack> selected);
    /** Sets `none` unless it already is (no repeated notification). */
    void clearSelectionTarget();
};

/** The selection slice of the edit view model: the selected lanes (with
    their engine ids), the selected clip, the time range and the cursor, and
    one trigger counting every selection delivery. */
class SelectionStateViewModel
{
public:
    Signal<> changed;
    Published<std::set<std::int64_t>> selectedTrackIndices { {}, changed };
    Published<std::set<std::int64_t>> selectedEngineTrackIds { {}, changed };
    Published<std::optional<AudioClip>> selectedClip { std::nullopt, changed };
    Published<bool> hasActiveSelection { false, changed };
    Published<float> selectionStartTime { 0.0f, changed };
    Published<float> selectionEndTime { 0.0f, changed };
    Published<float> cursorTime { 0.0f, changed };
    Published<std::optional<std::string>> cursorTrackId { std::nullopt, changed };
    Published<std::optional<std::int64_t>> cursorTrackIndex { std::nullopt, changed };
    Published<std::int64_t> selectionUpdateTrigger { 0, changed };

    void observe (EditViewModel& editViewModel);

private:
    void recomputeSelectedEngineTrackIds (const std::set<std::int64_t>& indices, const std::vector<Track>* trackList = nullptr);
    void bump();

    WeakRef<EditViewModel> editViewModel;
    ConnectionBag cancellables;
};

} // namespace korimbale
