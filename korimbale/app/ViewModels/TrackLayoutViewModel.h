#pragma once

#include "EditViewModel.h"

namespace korimbale
{

/** The row height of every lane, shared by the track header column and the
    lanes: the committed heights, the heights of resize drags in progress,
    and one counter that moves on every direct update. Lanes are keyed by
    their track's engineTrackId (the master's by -1), never by position. */
class TrackLayoutViewModel final : public TrackLayoutUpdates,
                                   public std::enable_shared_from_this<TrackLayoutViewModel>
{
public:
    static constexpr double defaultRowHeight = 100.0;

    Signal<> changed;
    Published<double> trackHeight { 100.0, changed };
    Published<std::map<std::int64_t, double>> trackHeights { {}, changed };
    Published<std::map<std::int64_t, double>> liveTrackHeightOverrides { {}, changed };
    Published<std::int64_t> heightUpdateTrigger { 0, changed };

    /** Registers with the edit view model (weakly; this object must be held
        by a shared_ptr) and mirrors its height tables. */
    void observe (EditViewModel& editViewModel);

    /** The live override, else the committed height, else 100. */
    double getEffectiveHeight (std::int64_t laneKey) const;

    void updateTrackHeight (std::int64_t laneKey, double height) override;
    void updateLiveOverride (std::int64_t laneKey, std::optional<double> height) override;

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag cancellables;
};

} // namespace korimbale
