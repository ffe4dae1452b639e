#pragma once

#include "EditViewModel.h"

namespace korimbale
{

/** The three scroll containers of one session window's arrangement: the
    timeline (horizontal), the lanes and the track header column (vertical).
    Views observe the three states one by one, so scrolling one container
    redraws only what depends on it; the edit view model holds them weakly
    and scrolls the containers through their position holders. */
class ScrollStateViewModel
{
public:
    const std::shared_ptr<HorizontalScrollState> timelineHorizontal = std::make_shared<HorizontalScrollState>();
    const std::shared_ptr<VerticalScrollState> editVertical = std::make_shared<VerticalScrollState>();
    const std::shared_ptr<VerticalScrollState> sidebarVertical = std::make_shared<VerticalScrollState>();

    /** Hands the states to the edit view model and mirrors its scroll streams
        into them (each delivery written, the current values at once). */
    void observe (EditViewModel& editViewModel);

private:
    ConnectionBag cancellables;
};

} // namespace korimbale
