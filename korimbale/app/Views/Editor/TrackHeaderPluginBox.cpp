// The plug-in box of a track header.
#include "TrackHeaderViews.h"

namespace korimbale
{

namespace
{
// Given to the slots view when the index has no track, so that it has an id to hold in that case
// too.
constexpr std::int64_t noTrack = -2;
}

// The slots view is created once and pointed at another track when the one at this index changes.
// Comparing ids first leaves it alone when the track changed in some other way, such as its name.
TrackPluginSlotsView::TrackPluginSlotsView (EditViewModel&, TrackHeaderViewModel& h, std::int64_t index) : header (h),
                                                                                                           trackIndex (index)
{
    const auto* t = track();
    slots = std::make_unique<PluginSlotsView> (header, t != nullptr ? t->engineTrackId : noTrack, PluginSlotsViewContext::editor);
    addAndMakeVisible (*slots);
    connections += header.onTrackChanged (trackIndex, [this] {
        const auto* now = track();
        const auto id = now != nullptr ? now->engineTrackId : noTrack;
        if (id != slots->engineTrackId())
            slots->setEngineTrackId (id);
    });
}

TrackPluginSlotsView::~TrackPluginSlotsView() = default;

const Track* TrackPluginSlotsView::track() const { return header.trackAt (trackIndex); }

const std::vector<TrackHeaderViewModel::ChainSlot>& TrackPluginSlotsView::chain() const noexcept { return slots->chain(); }

void TrackPluginSlotsView::reload() { slots->reload(); }

// Collapsing only hides the slots; the view and its chain stay, so expanding needs no reload.
void TrackPluginSlotsView::setCollapsed (bool c)
{
    if (collapsed == c)
        return;
    collapsed = c;
    slots->setVisible (! collapsed);
}

void TrackPluginSlotsView::resized() { slots->setBounds (getLocalBounds()); }

} // namespace korimbale
