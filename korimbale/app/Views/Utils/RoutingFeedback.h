#pragma once

#include "../../ViewModels/TrackStrip.h"
#include "AlertDialogs.h"

#include <memory>

namespace korimbale
{

/** What the session window says of an input that a track's choice took
    from other tracks: an alert naming the input, where it went and the
    tracks it left (their strips show that at once). */
class RoutingFeedback
{
public:
    explicit RoutingFeedback (TrackStrips& strips);

private:
    void show (const std::optional<TrackStrips::InputMove>& move);

    TrackStrips& strips;
    AlertDialogs alerts;
    /** Gone with this object: an alert's answer after that does nothing. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    Connection moves;
};

} // namespace korimbale
