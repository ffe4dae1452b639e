#pragma once

#include "../../Utils/Reactive/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>

namespace korimbale
{

/** The stop button's clicks: one click stops and returns to zero, a double
    click stops and returns to the start marker. The first click stops at
    once and goes to the start marker; only when no second click follows
    within the double-click time does it go on to zero (moving the start
    marker there too), so a double click still finds the start marker. */
class StopButtonClicks
{
public:
    /** Stops the transport; with a time, the cursor, the start marker and
        the playhead go there; without, the playhead returns to the start marker. */
    using Stop = std::function<void (std::optional<float> seekTo)>;

    StopButtonClicks (Scheduler& scheduler, Stop stop, double doubleClickSeconds = 0.3);
    ~StopButtonClicks();

    void click();

private:
    Scheduler& scheduler;
    Stop stop;
    double doubleClickSeconds;
    ScheduledTask pending;
    std::shared_ptr<bool> waiting = std::make_shared<bool> (false);
};

} // namespace korimbale
