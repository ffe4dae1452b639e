#pragma once

#include "../Models/AudioClip.h"
#include "../Utils/Reactive/Published.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** The edit view model's selection besides the flags on the clips
    themselves: the picked lanes, the time range, the one selected clip, the
    counter that tells editors the clip selection changed, and the clips the
    piano roll shows with its focus. The rules of the range and of the
    piano roll's focus are its own; the selection commands stay the edit
    view model's. */
class EditSelection
{
public:
    explicit EditSelection (Signal<>& changed)
        : selectionStartTime { 0.0f, changed },
          selectionEndTime { 0.0f, changed },
          hasActiveSelection { false, changed },
          selectedTrackIndices { {}, changed },
          selectedClip { std::nullopt, changed },
          clipSelectionUpdateTrigger { 0, changed },
          showMidiClipDetail { false, changed },
          focusedMidiClipId { std::nullopt, changed },
          midiDetailClipIds { {}, changed }
    {
    }

    EditSelection (const EditSelection&) = delete;
    EditSelection& operator= (const EditSelection&) = delete;

    Published<float> selectionStartTime;
    Published<float> selectionEndTime;
    Published<bool> hasActiveSelection;
    /** The picked lanes, by position in `tracks`. */
    Published<std::set<std::int64_t>> selectedTrackIndices;
    /** The selected clip when exactly one is. */
    Published<std::optional<AudioClip>> selectedClip;
    /** Raised by one on every change of the clip selection. */
    Published<std::int64_t> clipSelectionUpdateTrigger;

    // The piano roll
    Published<bool> showMidiClipDetail;
    Published<std::optional<std::string>> focusedMidiClipId;
    Published<std::vector<std::string>> midiDetailClipIds;

    /** The time range shrunk to one time (the cursor's, when lanes are picked). */
    void collapseRangeTo (float time);
    /** No lanes picked and no range: the selection is inactive. */
    void clearLanesAndRange();
    /** Tells the editors that follow the clip selection. */
    void noteClipSelectionChanged() { clipSelectionUpdateTrigger = clipSelectionUpdateTrigger.get() + 1; }

    /** The focus after the selected MIDI clips changed: while the piano roll
        is open, the one selected MIDI clip, else the focus kept when it is
        among them; none otherwise. */
    void refocusPianoRoll (const std::vector<std::string>& selectedMidiClipIds);
    /** Opens the piano roll on the clips: the focus is the asked clip when
        shown, else the only one, else the current focus when shown, else none. */
    void openPianoRoll (std::vector<std::string> clipIds, const std::optional<std::string>& focusClipId);
    void closePianoRoll();
};

} // namespace korimbale
