/*
 * Reduces a list of picked tracks to a sorted selection target without duplicates, and mirrors the
 * edit view model's selection and cursor streams into one observable slice. Each subscription made
 * in `observe` copies its delivery into a field or moves the shared trigger on; the three cursor
 * streams copy without touching the trigger. The engine ids are derived from the indices and the
 * track list together, so a delivery of either one computes them again.
 */
#include "SelectionContextManager.h"

#include <algorithm>

namespace korimbale
{

void SelectionContextManager::selectTracks (std::vector<SelectedTrack> selected)
{
    // Stable, so entries with the same index stay in the order given and the loop below keeps the
    // earliest: indices 3, 1, 3 end as 1, 3 with the first of the two 3s.
    std::stable_sort (selected.begin(), selected.end(), [] (const auto& a, const auto& b) { return a.index < b.index; });
    std::vector<SelectedTrack> unique;
    for (const auto& entry : selected)
        if (unique.empty() || unique.back().index != entry.index)
            unique.push_back (entry);

    if (unique.empty())
    {
        clearSelectionTarget();
        return;
    }
    SelectionTarget target = Tracks { std::move (unique) };
    if (selectionTarget.get() != target)
        selectionTarget = std::move (target);
}

void SelectionContextManager::clearSelectionTarget()
{
    if (! std::holds_alternative<None> (selectionTarget.get()))
        selectionTarget = None {};
}

void SelectionStateViewModel::observe (EditViewModel& vm)
{
    // Set before the subscriptions, whose handlers look the tracks up through it.
    editViewModel = vm.weakReference();
    cancellables += vm.selectedTrackIndices.subscribe ([this] (const std::set<std::int64_t>& indices) {
        selectedTrackIndices = indices;
        recomputeSelectedEngineTrackIds (indices);
        bump();
    });
    cancellables += vm.tracks.subscribe ([this] (const std::vector<Track>& list) {
        // The delivered list is passed along, so the ids come from exactly this delivery.
        recomputeSelectedEngineTrackIds (selectedTrackIndices.get(), &list);
        bump();
    });
    cancellables += vm.selectedClip.subscribe ([this] (const std::optional<AudioClip>& clip) {
        selectedClip = clip;
        bump();
    });
    cancellables += vm.hasActiveSelection.subscribe ([this] (const bool& active) {
        hasActiveSelection = active;
        bump();
    });
    cancellables += vm.selectionStartTime.subscribe ([this] (const float& t) {
        selectionStartTime = t;
        bump();
    });
    cancellables += vm.selectionEndTime.subscribe ([this] (const float& t) {
        selectionEndTime = t;
        bump();
    });
    cancellables += vm.cursorTime.subscribe ([this] (const float& t) { cursorTime = t; });
    cancellables += vm.cursorTrackId.subscribe ([this] (const std::optional<std::string>& id) { cursorTrackId = id; });
    cancellables += vm.cursorTrackIndex.subscribe ([this] (const std::optional<std::int64_t>& i) { cursorTrackIndex = i; });
    cancellables += vm.clipSelectionUpdateTrigger.subscribe ([this] (const std::int64_t&) { bump(); });
}

void SelectionStateViewModel::recomputeSelectedEngineTrackIds (const std::set<std::int64_t>& indices, const std::vector<Track>* trackList)
{
    auto* vm = editViewModel.get();
    if (vm == nullptr)
    {
        selectedEngineTrackIds = std::set<std::int64_t>();
        return;
    }
    const auto& list = trackList != nullptr ? *trackList : vm->tracks.get();
    std::set<std::int64_t> ids;
    // Indices outside the list are dropped: with three tracks, {1, 5} yields one id.
    for (const auto index : indices)
        if (index >= 0 && index < (std::int64_t) list.size())
            ids.insert (list[(std::size_t) index].engineTrackId);
    selectedEngineTrackIds = std::move (ids);
}

void SelectionStateViewModel::bump()
{
    selectionUpdateTrigger = selectionUpdateTrigger.get() + 1;
}

} // namespace korimbale
