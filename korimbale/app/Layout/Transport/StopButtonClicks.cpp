/*
 * Tells a single from a double click with a shared flag that is true while the timer of a first
 * click runs.
 */
#include "StopButtonClicks.h"

namespace korimbale
{

StopButtonClicks::StopButtonClicks (Scheduler& s, Stop st, double seconds) : scheduler (s),
                                                                             stop (std::move (st)),
                                                                             doubleClickSeconds (seconds) {}

StopButtonClicks::~StopButtonClicks() { pending.cancel(); }

void StopButtonClicks::click()
{
    if (*waiting)
    {
        // The second click of a double click: stay at the start marker.
        pending.cancel();
        *waiting = false;
        stop (std::nullopt);
        return;
    }
    stop (std::nullopt);
    *waiting = true;
    // The task holds a copy of the callback and a weak pointer to the flag, never this object, so
    // it does nothing once the object is gone.
    pending = scheduler.postAfter (doubleClickSeconds, [flag = std::weak_ptr<bool> (waiting), go = stop] {
        const auto w = flag.lock();
        if (w == nullptr || ! *w)
            return;
        *w = false;
        go (0.0f);
    });
}

} // namespace korimbale
