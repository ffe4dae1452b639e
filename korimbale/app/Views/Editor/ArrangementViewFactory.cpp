#include "ArrangementViews.h"
#include "Clip/AudioClipView.h"
#include "TimelineViews.h"
#include "TrackHeaderViews.h"
#include "TrackView.h"

namespace korimbale
{

namespace
{
/** The four ruler rows over the visible timeline: bars and beats with the
    time (32 points), the section row and the loop row. */
class RulerRows final : public juce::Component
{
public:
    explicit RulerRows (EditViewModel& vm) : markers (vm),
                                             sections (vm),
                                             loop (vm)
    {
        for (auto* row : { (juce::Component*) &markers, (juce::Component*) &sections, (juce::Component*) &loop })
            addAndMakeVisible (row);
    }

    void paint (juce::Graphics& g) override
    {
        const auto w = (float) getWidth();
        g.setColour (arrangementColours::sectionBand);
        g.fillRect (0.0f, (float) arrangement::sectionMarkersRowY, w, (float) arrangement::sectionMarkersRowHeight);
        g.setColour (arrangementColours::loopBand);
        g.fillRect (0.0f, (float) arrangement::loopControlRowY, w, (float) arrangement::loopControlRowHeight);
    }

    void resized() override
    {
        const auto w = getWidth();
        markers.setBounds (0, 0, w, (int) arrangement::rulerClickStripHeight);
        sections.setBounds (0, (int) arrangement::sectionMarkersRowY, w, (int) arrangement::sectionMarkersRowHeight);
        loop.setBounds (0, (int) arrangement::loopControlRowY, w, (int) arrangement::loopControlRowHeight);
    }

private:
    TimelineRulerMarkersView markers;
    SectionMarkersView sections;
    LoopMarkersView loop;
};
} // namespace

ArrangementViewFactory ArrangementViewFactory::standard()
{
    ArrangementViewFactory f;
    f.lane = [] (ArrangementContext& c, const Track&, std::int64_t i) {
        // The lanes' content tells each lane what is near the view; the
        // master lane, always in view, has every clip's view.
        auto lane = std::make_unique<TrackView> (c.editViewModel, i, i != -1);
        lane->setClipViews ([&c] (const AudioClip& clip) -> std::unique_ptr<juce::Component> { return std::make_unique<AudioClipView> (c, clip); },
                            [] (juce::Component& view, const AudioClip& clip) { static_cast<AudioClipView&> (view).setClip (clip); },
                            [] (const AudioClip& clip) { return AudioClipView::identity (clip); });
        // An image of a whole lane is as wide as the arrangement: each lane
        // that scrolls into view would first draw all of it. Drawn directly,
        // a lane draws only what shows, and the playhead's strip costs next
        // to nothing (bench/ArrangementRepaint).
        lane->setBufferedToImage (false);
        if (i == -1)
            lane->showMaster (c.state.masterTrack);
        return lane;
    };
    f.headerRow = [] (ArrangementContext& c, const Track&, std::int64_t i) {
        return std::make_unique<TrackSidebarItem> (c.editViewModel, c.trackHeaders, i);
    };
    f.rulerRows = [] (ArrangementContext& c) { return std::make_unique<RulerRows> (c.editViewModel); };
    f.gridLines = [] (ArrangementContext& c) { return std::make_unique<TimelineGridLinesView> (c.editViewModel); };
    f.playhead = [] (ArrangementContext& c) { return std::make_unique<PlayheadView> (c.editViewModel); };
    f.belowLanes = [] (ArrangementContext& c) { return std::make_unique<TimelineClickArea> (c.editViewModel); };
    return f;
}

} // namespace korimbale
