/*
 * Shows an alert for an input move the strips report and dismisses the move once the alert is
 * answered. The answer does nothing when `alive` has expired, since the strips are held by plain
 * pointer.
 */
#include "RoutingFeedback.h"

namespace korimbale
{

RoutingFeedback::RoutingFeedback (TrackStrips& s) : strips (s)
{
    moves = strips.inputMoved.onChange ([this] (const auto& move) { show (move); });
}

void RoutingFeedback::show (const std::optional<TrackStrips::InputMove>& move)
{
    if (! move)
        return;
    Dialogs::Alert alert;
    alert.style = Dialogs::Style::informational;
    alert.message = "Input Moved";
    alert.informativeText = move->message();
    alerts.show (alert, [stripList = &strips, weak = std::weak_ptr<bool> (alive)] (bool) {
        if (! weak.expired())
            stripList->dismissInputMove();
    });
}

} // namespace korimbale
