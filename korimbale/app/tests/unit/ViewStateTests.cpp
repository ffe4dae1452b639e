/*
 * Drives the slice view models, the scroll states, the selection context and the track layout from
 * an edit view model and checks what reaches them. A slice copies the current values when it
 * starts to observe and follows later assignments through change signals. Many tests count
 * notifications, because whether an equal value is forwarded or dropped differs from one property
 * to the next. Scrolling and track heights also run through weak links from the edit view model's
 * layout part back to the objects that observe it.
 */
#include "ViewModels/EditStateSlices.h"
#include "ViewModels/ScrollStateViewModel.h"
#include "ViewModels/SelectionContextManager.h"
#include "ViewModels/TrackLayoutViewModel.h"
#include "Models/TimelineParser.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Builds its tracks as JSON and runs them through the timeline parser, so their types come from
// the tags, as they do for a parsed session.
struct ViewState : ::testing::Test, test::EditViewModelFixture
{
    /** Lanes with engine ids 10, 11, 12, ... of the given types. */
    static std::vector<Track> lanes (std::initializer_list<const char*> types)
    {
        std::string doc = R"({"tracks":[)";
        int n = 0;
        for (const auto* type : types)
        {
            // For audio and midi this writes two tracks with the ids 10 and 11. The first literal
            // is wrapped in a std::string because two plain character pointers cannot be added.
            doc += (n > 0 ? "," : "") + std::string (R"({"track_name":"T","tags":[")") + type + R"("],"track_id":)" + std::to_string (10 + n) + "}";
            ++n;
        }
        return TimelineParser::parseTracks (doc + "]}");
    }
};

using Selected = SelectionContextManager::SelectedTrack;
using Target = SelectionContextManager::SelectionTarget;
} // namespace

// Covers the copy at observe, the forwarding of later assignments and the state left after the
// source is gone. Values are set before any slice exists, so only the copy at observe can bring
// them over.
TEST_F (ViewState, SlicesTakeTheCurrentValuesAtObserveAndForwardEveryAssignment)
{
    auto& m = makeViewModel();
    m.loopStartTime = 4.0f;
    m.loopEndTime = 8.0f;
    m.isRecording = true;
    m.recording().setRecordingClipId ("rec-1");
    m.tracks = lanes ({ "audio" });
    m.bpm = 90.0f;
    m.gridSubdivision = GridSubdivision::eighth;

    LoopStateViewModel loop;
    RecordingStateViewModel recording;
    TrackListViewModel trackList;
    SectionMarkerStateViewModel markers;
    TimelineStateViewModel timeline;
    // Read before observe on purpose: 10 is the slice's own start value and differs from the 4 set
    // on the edit view model.
    EXPECT_FLOAT_EQ (loop.loopStartTime, 10.0f) << "initial values until observed";
    loop.observe (m);
    recording.observe (m);
    trackList.observe (m);
    markers.observe (m);
    timeline.observe (m);
    EXPECT_FLOAT_EQ (loop.loopStartTime, 4.0f);
    EXPECT_FLOAT_EQ (loop.loopEndTime, 8.0f);
    EXPECT_TRUE (recording.isRecording);
    EXPECT_EQ (recording.recordingClipId.get(), "rec-1");
    EXPECT_EQ (trackList.tracks->size(), 1u);
    EXPECT_FLOAT_EQ (timeline.bpm, 90.0f);
    EXPECT_EQ (timeline.gridSubdivision.get(), GridSubdivision::eighth);

    // The counters are connected after observe, so the initial copies are not in them and each
    // starts from 0.
    int loopNotes = 0, trackNotes = 0, markerNotes = 0, timelineNotes = 0;
    auto c1 = loop.changed.connect ([&] { ++loopNotes; });
    auto c2 = trackList.changed.connect ([&] { ++trackNotes; });
    auto c3 = markers.changed.connect ([&] { ++markerNotes; });
    auto c4 = timeline.changed.connect ([&] { ++timelineNotes; });
    m.loopEndTime = 8.0f;
    m.tracks = m.tracks.get();
    m.sectionMarkers = m.sectionMarkers.get();
    EXPECT_EQ (loopNotes, 1) << "an unchanged value is forwarded";
    EXPECT_EQ (trackNotes, 1);
    EXPECT_EQ (markerNotes, 1);

    // Zoom and scale drop repeats; the rest of the timeline slice does not.
    m.zoomLevel = m.zoomLevel.get();
    m.pixelsPerSecond = m.pixelsPerSecond.get();
    EXPECT_EQ (timelineNotes, 0);
    // Three deliveries: a new zoom, a new scale, and a tempo that is still 90 but is forwarded all
    // the same.
    m.zoomLevel = 3.0f;
    m.pixelsPerSecond = 150.0f;
    m.bpm = 90.0f;
    EXPECT_EQ (timelineNotes, 3);
    EXPECT_FLOAT_EQ (timeline.pixelsPerSecond, 150.0f);

    // The clip id is copied only when the recording flag is delivered.
    m.recording().setRecordingClipId ("rec-2");
    // Setting the id alone notifies nobody, so the slice keeps rec-1. Assigning the flag again,
    // though it is already true, is what brings rec-2 over.
    EXPECT_EQ (recording.recordingClipId.get(), "rec-1");
    m.isRecording = true;
    EXPECT_EQ (recording.recordingClipId.get(), "rec-2");

    // The reference m is dangling from here on; only the slices may be read.
    vm.reset();
    EXPECT_FLOAT_EQ (loop.loopEndTime, 8.0f) << "the last values stay when the edit view model goes";
}

// The slice takes the queue as its clock and stamps each time report. While playing, the shown
// time is the last report plus the time since its stamp, with at most 0.1 s added.
TEST_F (ViewState, PlaybackSliceStampsTimeReportsAndExtrapolatesWhilePlaying)
{
    auto& m = makeViewModel();
    PlaybackStateViewModel playback (queue);
    playback.observe (m);
    // Moves the clock away from its start, so a stamp taken at the report differs from one left
    // over from construction.
    queue.advance (2.0);
    m.currentTimeSubject = 1.5f;
    EXPECT_FLOAT_EQ (playback.currentTime, 1.5f);
    EXPECT_DOUBLE_EQ (playback.lastUpdateTimestamp, queue.monotonicSeconds());
    const auto stamp = playback.lastUpdateTimestamp;

    queue.advance (0.5);
    m.currentBarsSubject = 3;
    m.currentSixteenthsSubject = 2;
    EXPECT_EQ (playback.currentBars.get(), 3);
    EXPECT_DOUBLE_EQ (playback.lastUpdateTimestamp, stamp) << "bars and beats leave the stamp alone";

    // Half a second has passed since the report, yet nothing is added while playback is stopped.
    EXPECT_DOUBLE_EQ (playback.displayTime(), 1.5) << "stopped: the report itself";
    m.isPlaying = true;
    // A new report after playback starts renews the stamp, so the 0.05 s that follow count from
    // here and give 2.05.
    m.currentTimeSubject = 2.0f;
    queue.advance (0.05);
    EXPECT_NEAR (playback.displayTime(), 2.05, 1e-6);
    queue.advance (1.0);
    // By now 1.05 s have passed since the report at 2.0 s. The cap leaves 0.1 s of that, so the
    // result is 2.1 and not 3.05.
    EXPECT_NEAR (playback.displayTime(), 2.1, 1e-6) << "the extrapolation stops 0.1 s after the last report";
}

// Observing works in both directions: the edit view model's layout receives the three scroll
// states, and the states then mirror its offset and scroll info.
TEST_F (ViewState, ScrollStatesAreHandedToTheEditViewModelAndMirrorItsStreams)
{
    auto& m = makeViewModel();
    // Set before observe, so the 30 expected below comes from the copy of the current value.
    m.timelineHorizontalOffsetSubject = 30.0;
    auto scroll = std::make_unique<ScrollStateViewModel>();
    scroll->observe (m);
    EXPECT_EQ (m.layout().timelineHorizontalScrollState().lock(), scroll->timelineHorizontal);
    EXPECT_EQ (m.layout().editVerticalScrollState().lock(), scroll->editVertical);
    EXPECT_EQ (m.layout().sidebarVerticalScrollState().lock(), scroll->sidebarVertical);
    EXPECT_DOUBLE_EQ (scroll->timelineHorizontal->offset, 30.0);

    int offsetNotes = 0;
    auto c = scroll->timelineHorizontal->offset.onChange ([&] (const double&) { ++offsetNotes; });
    m.timelineHorizontalOffsetSubject = 40.0;
    m.timelineHorizontalOffsetSubject = 40.0;
    EXPECT_EQ (offsetNotes, 2) << "no filter of its own";
    // Each subject belongs to another scroll state, and all three are set before the checks.
    m.editScrollInfoSubject = ScrollInfo { true };
    m.sidebarScrollInfoSubject = ScrollInfo { true };
    m.timelineHorizontalScrollInfoSubject = ScrollInfo { true };
    EXPECT_TRUE (scroll->editVertical->isScrolledByUser);
    EXPECT_TRUE (scroll->sidebarVertical->isScrolledByUser);
    EXPECT_TRUE (scroll->timelineHorizontal->isScrolledByUser);

    // A zoom scrolls the timeline through its holder.
    m.cursorTime = 20.0f;
    m.applyTimelineZoom (2.0f);
    EXPECT_TRUE (scroll->timelineHorizontal->positionHolder->position.get().has_value());
    EXPECT_DOUBLE_EQ (scroll->timelineHorizontal->offset, m.layout().timelineHorizontalOffset());

    // The scroll view model goes while the edit view model lives on, so every later use of the
    // states has to lock the weak pointer and cope with null.
    scroll.reset();
    EXPECT_EQ (m.layout().timelineHorizontalScrollState().lock(), nullptr) << "held weakly";
    m.applyTimelineZoom (0.5f); // nothing to scroll, no harm
}

// Each side pushes its offset to the position holder of the other. The steps share one state, so
// every row builds on what the earlier rows pushed.
TEST_F (ViewState, VerticalSyncFollowsTheLeaderWithHalfPointThresholdAndClampsOverscroll)
{
    auto& m = makeViewModel();
    ScrollStateViewModel scroll;
    scroll.observe (m);
    // These references read the holders directly, which shows what was pushed and not where a view
    // would have ended up. The local name hides the fixture's helper for building tracks.
    auto& lanes = scroll.editVertical->positionHolder->position;
    auto& column = scroll.sidebarVertical->positionHolder->position;

    struct Step
    {
        bool fromColumn;
        double y;
        // An empty optional means that nothing has been pushed to that side so far. The column
        // keeps it until the lanes scroll for the first time.
        std::optional<double> lanesThen, columnThen;
    };
    // The threshold is measured from the last pushed value, not from the last reported one. After
    // a push of 120.0, 120.3 is 0.3 away and is dropped; 120.6 is only 0.3 from the dropped value
    // but 0.6 from the pushed one, so it goes through.
    const Step steps[] = {
        { true, 120.0, 120.0, std::nullopt }, // the column scrolled: the lanes follow
        { true, 120.3, 120.0, std::nullopt }, // under half a point: not pushed
        { true, 120.6, 120.6, std::nullopt },
        { true, -30.0, 0.0, std::nullopt }, // overscroll pushes 0
        { false, 50.0, 0.0, 50.0 },         // the lanes scrolled: the column follows
        { false, 50.4, 0.0, 50.0 },
    };
    for (const auto& step : steps)
    {
        if (step.fromColumn)
            m.syncScrollFromSidebar (step.y);
        else
            m.syncScrollFromEdit (step.y);
        EXPECT_EQ (lanes.get(), step.lanesThen) << step.y;
        EXPECT_EQ (column.get(), step.columnThen) << step.y;
    }

    // While the lanes lead, the column's own moves (caused by the lanes) are not pushed back.
    m.layout().setEditScrolledByUser (true);
    m.syncScrollFromSidebar (300.0);
    EXPECT_EQ (lanes.get(), 0.0);
    // The lead changes sides: the lanes' flag is cleared before the column's is set, so the next
    // call is held back by the column's flag alone.
    m.layout().setEditScrolledByUser (false);
    m.layout().setSidebarScrolledByUser (true);
    m.syncScrollFromEdit (300.0);
    EXPECT_EQ (column.get(), 50.0);
}

// Sorting by index has to be stable. The input 3 audio, 1 midi, 3 midi becomes 1 midi, 3 audio, 3
// midi, and dropping the repeated index then keeps audio, the type given first for 3.
TEST_F (ViewState, SelectTracksSortsStablyKeepsTheFirstOfAnIndexAndNotifiesOnlyOnChange)
{
    SelectionContextManager context;
    int notes = 0;
    auto c = context.selectionTarget.onChange ([&] (const Target&) { ++notes; });

    context.selectTracks ({ { 3, TrackType::audio }, { 1, TrackType::midi }, { 3, TrackType::midi } });
    const Target expected = SelectionContextManager::Tracks { { { 1, TrackType::midi }, { 3, TrackType::audio } } };
    EXPECT_EQ (context.selectionTarget.get(), expected);
    EXPECT_EQ (notes, 1);

    context.selectTracks ({ { 3, TrackType::audio }, { 1, TrackType::midi } });
    EXPECT_EQ (notes, 1) << "the same tracks in another order";
    context.selectTracks ({ { 1, TrackType::midi }, { 3, TrackType::midi } });
    EXPECT_EQ (notes, 2) << "another type for one index is another target";

    context.selectTracks ({});
    EXPECT_TRUE (std::holds_alternative<SelectionContextManager::None> (context.selectionTarget.get()));
    EXPECT_EQ (notes, 3);
    context.selectTracks ({});
    context.clearSelectionTarget();
    EXPECT_EQ (notes, 3) << "none stays none silently";
    // Sets the target directly to something that is neither a track list nor none, to show that an
    // empty selection clears this kind as well.
    context.selectionTarget = SelectionContextManager::EmptyTrack { TrackType::audio };
    context.selectTracks ({});
    EXPECT_TRUE (std::holds_alternative<SelectionContextManager::None> (context.selectionTarget.get()));
}

// The slice turns selected indices into engine ids by looking them up in its track list, and
// raises a trigger for deliveries of selection and tracks even when the value is equal.
TEST_F (ViewState, SelectionSliceDerivesEngineIdsAndCountsEveryDelivery)
{
    auto& m = makeViewModel();
    m.tracks = lanes ({ "audio", "midi", "audio" });
    // The lanes have the ids 10, 11 and 12, so the indices 0 and 2 give 10 and 12. Both 5 and -1
    // lie outside the list and must be skipped before any lookup.
    m.selectedTrackIndices = std::set<std::int64_t> { 0, 2, 5, -1 };
    SelectionStateViewModel selection;
    selection.observe (m);
    EXPECT_EQ (selection.selectionUpdateTrigger.get(), 7) << "each of the seven handlers ran once";
    EXPECT_EQ (selection.selectedEngineTrackIds.get(), (std::set<std::int64_t> { 10, 12 })) << "out-of-range indices give no id";

    m.selectedTrackIndices = m.selectedTrackIndices.get();
    EXPECT_EQ (selection.selectionUpdateTrigger.get(), 8) << "an equal value counts too";
    m.cursorTime = 2.0f;
    m.cursorTrackIndex = 1;
    EXPECT_EQ (selection.selectionUpdateTrigger.get(), 8) << "the cursor does not touch the trigger";
    EXPECT_FLOAT_EQ (selection.cursorTime, 2.0f);

    // A track deleted with the indices kept: the ids follow the new list in the same run.
    auto shorter = m.tracks.get();
    // The list is now 11 and 12. Index 0 gives 11, and index 2, which was valid before, falls
    // outside, so one id is left.
    shorter.erase (shorter.begin());
    m.tracks = shorter;
    EXPECT_EQ (selection.selectedEngineTrackIds.get(), (std::set<std::int64_t> { 11 }));
    EXPECT_EQ (selection.selectionUpdateTrigger.get(), 9);
    m.clipSelectionUpdateTrigger = 4;
    // The trigger goes up by one from 9; the 4 assigned to the source is not taken over.
    EXPECT_EQ (selection.selectionUpdateTrigger.get(), 10);

    vm.reset();
    selection.selectedTrackIndices = std::set<std::int64_t> { 0 };
    EXPECT_EQ (selection.selectedEngineTrackIds.get(), (std::set<std::int64_t> { 11 })) << "no recomputation without a source";
}

// Effective height is looked up in a fixed order: a live override, then the stored height, then
// 100. The trigger counts direct updates made through the edit view model or on the layout.
TEST_F (ViewState, TrackLayoutAnswersOverrideThenStoredThenHundredAndCountsDirectUpdates)
{
    auto& m = makeViewModel();
    m.trackHeights = std::map<std::int64_t, double> { { 7, 140.0 } };
    // Shared ownership is needed because the edit view model keeps only a weak pointer to the
    // layout and reaches it through that for the height calls below.
    auto layout = std::make_shared<TrackLayoutViewModel>();
    layout->observe (m);
    EXPECT_EQ (m.layout().trackLayoutViewModel().lock(), layout);
    EXPECT_EQ (layout->trackHeights.get(), m.trackHeights.get());
    EXPECT_DOUBLE_EQ (layout->getEffectiveHeight (7), 140.0);
    EXPECT_DOUBLE_EQ (layout->getEffectiveHeight (99), 100.0);
    m.trackHeight = 160.0;
    EXPECT_DOUBLE_EQ (layout->getEffectiveHeight (99), 100.0) << "the default is 100, not the general height";
    EXPECT_EQ (layout->heightUpdateTrigger.get(), 0) << "copies of the maps do not count";

    m.setLiveTrackHeightOverride (7, 180.0);
    EXPECT_DOUBLE_EQ (layout->getEffectiveHeight (7), 180.0);
    // The stored height changes to 150 while the override of 180 is in place. The new value shows
    // only once the override is cleared.
    m.setTrackHeight (7, 150.0);
    EXPECT_DOUBLE_EQ (layout->getEffectiveHeight (7), 180.0) << "a drag in progress wins";
    m.clearLiveTrackHeightOverride (7);
    EXPECT_DOUBLE_EQ (layout->getEffectiveHeight (7), 150.0);
    EXPECT_EQ (layout->heightUpdateTrigger.get(), 3) << "one per operation";
    // An empty optional removes the override. Track 42 has none, and the trigger still goes from 3
    // to 4.
    layout->updateLiveOverride (42, std::nullopt);
    EXPECT_EQ (layout->heightUpdateTrigger.get(), 4) << "also when nothing was removed";
    EXPECT_EQ (layout->liveTrackHeightOverrides->count (42), 0u);
}
