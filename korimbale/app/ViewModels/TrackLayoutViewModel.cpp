/*
 * Keeps copies of the edit view model's height tables and answers a lane's height from them.
 * Control runs both ways after observe: the subscriptions replace whole tables, while the two
 * update calls change one lane here at once. Only those direct updates move heightUpdateTrigger; a
 * replaced table does not.
 */
#include "TrackLayoutViewModel.h"

namespace korimbale
{

void TrackLayoutViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    vm.layout().attachTrackLayout (weak_from_this());
    cancellables += vm.trackHeight.subscribe ([this] (const double& h) { trackHeight = h; });
    cancellables += vm.trackHeights.subscribe ([this] (const std::map<std::int64_t, double>& heights) { trackHeights = heights; });
    cancellables += vm.liveTrackHeightOverrides.subscribe (
        [this] (const std::map<std::int64_t, double>& overrides) { liveTrackHeightOverrides = overrides; });
}

double TrackLayoutViewModel::getEffectiveHeight (std::int64_t laneKey) const
{
    // A resize in progress wins over the committed height: with 100 stored and 140 live, the lane
    // is 140 high until the override is erased.
    if (const auto live = liveTrackHeightOverrides->find (laneKey); live != liveTrackHeightOverrides->end())
        return live->second;
    if (const auto stored = trackHeights->find (laneKey); stored != trackHeights->end())
        return stored->second;
    return defaultRowHeight;
}

void TrackLayoutViewModel::updateTrackHeight (std::int64_t laneKey, double height)
{
    trackHeights.modify ([&] (auto& heights) { heights[laneKey] = height; });
    heightUpdateTrigger = heightUpdateTrigger.get() + 1;
}

void TrackLayoutViewModel::updateLiveOverride (std::int64_t laneKey, std::optional<double> height)
{
    liveTrackHeightOverrides.modify ([&] (auto& overrides) {
        if (height)
            overrides[laneKey] = *height;
        else
            overrides.erase (laneKey);
    });
    heightUpdateTrigger = heightUpdateTrigger.get() + 1;
}

} // namespace korimbale
