#include "ScrollStateViewModel.h"

namespace korimbale
{

void ScrollStateViewModel::observe (EditViewModel& vm)
{
    vm.layout().attachScrollStates (editVertical, sidebarVertical, timelineHorizontal);

    // The states outlive these subscriptions (they end with this object), but
    // a view may still hold a state after the window let it go: weak captures.
    const std::weak_ptr<HorizontalScrollState> timeline = timelineHorizontal;
    const std::weak_ptr<VerticalScrollState> lanes = editVertical, column = sidebarVertical;
    cancellables += vm.timelineHorizontalScrollInfoSubject.subscribe ([timeline] (const ScrollInfo& info) {
        if (auto s = timeline.lock())
            s->isScrolledByUser = info.isScrolledByUser;
    });
    cancellables += vm.timelineHorizontalOffsetSubject.subscribe ([timeline] (const double& offset) {
        if (auto s = timeline.lock())
            s->offset = offset;
    });
    cancellables += vm.editScrollInfoSubject.subscribe ([lanes] (const ScrollInfo& info) {
        if (auto s = lanes.lock())
            s->isScrolledByUser = info.isScrolledByUser;
    });
    cancellables += vm.sidebarScrollInfoSubject.subscribe ([column] (const ScrollInfo& info) {
        if (auto s = column.lock())
            s->isScrolledByUser = info.isScrolledByUser;
    });
}

} // namespace korimbale
