/*
 * Shrinks or clears the time range and decides which clip the piano roll focuses. Both focus rules
 * fall back step by step and end at no focus, so a focus outside the given clips is not kept.
 */
#include "EditSelection.h"

#include <algorithm>

namespace korimbale
{

namespace
{
bool listed (const std::vector<std::string>& ids, const std::optional<std::string>& id)
{
    return id && std::find (ids.begin(), ids.end(), *id) != ids.end();
}
} // namespace

// Leaves hasActiveSelection and the picked lanes as they are, unlike clearLanesAndRange.
void EditSelection::collapseRangeTo (float time)
{
    selectionStartTime = time;
    selectionEndTime = time;
}

void EditSelection::clearLanesAndRange()
{
    hasActiveSelection = false;
    selectedTrackIndices = std::set<std::int64_t>();
    selectionStartTime = 0.0f;
    selectionEndTime = 0.0f;
}

void EditSelection::refocusPianoRoll (const std::vector<std::string>& selectedMidiClipIds)
{
    if (selectedMidiClipIds.empty() || ! showMidiClipDetail.get())
        focusedMidiClipId = std::nullopt;
    else if (selectedMidiClipIds.size() == 1)
        focusedMidiClipId = selectedMidiClipIds[0];
    else if (! listed (selectedMidiClipIds, focusedMidiClipId.get()))
        focusedMidiClipId = std::nullopt;
}

void EditSelection::openPianoRoll (std::vector<std::string> clipIds, const std::optional<std::string>& focusClipId)
{
    showMidiClipDetail = true;
    // Copied, not moved, because the focus rules below still read clipIds. With clips {a, b},
    // asked c and current focus b, the focus stays b; with only {a}, it becomes a.
    midiDetailClipIds = clipIds;
    if (listed (clipIds, focusClipId))
        focusedMidiClipId = focusClipId;
    else if (clipIds.size() == 1)
        focusedMidiClipId = clipIds[0];
    else if (! listed (clipIds, focusedMidiClipId.get()))
        focusedMidiClipId = std::nullopt;
}

void EditSelection::closePianoRoll()
{
    showMidiClipDetail = false;
    focusedMidiClipId = std::nullopt;
    midiDetailClipIds = std::vector<std::string>();
}

} // namespace korimbale
