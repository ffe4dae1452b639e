// The arrangement editor built without a display and without an engine:
// its component ids, the lanes and header rows in the timeline's order, the
// cursor line, the ruler click, the reorder drag's indicator and preview,
// and the keys it takes and leaves. (The gui test drags a real header row.)
#include "Models/TimelineParser.h"
#include "ViewModels/ArrangementState.h"
#include "Views/Editor/EditView.h"
#include "Views/Editor/RecordingNotesView.h"
#include "Views/Editor/TrackHeaderViews.h"
#include "Views/Editor/TrackView.h"
#include "Views/Utils/DragOwner.h"
#include "Views/UITesting/ComponentTree.h"
#include "support/MessageLoop.h"
#include "support/ComponentSearch.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// A track carries two numbers that must not be mixed up: its position ("id", 0 to 2) and its
// track_id (10 to 12). The cursor, the reorder drag, the track selection and the recorded notes go
// by position; heights and component ids go by track_id. Clips a (0 to 4 s) and b (2 to 6 s)
// overlap in time on different tracks, and Keys stays empty.
const char* const threeTracks = R"({"tracks":[
  {"track_name":"Drums","tags":["midi"],"id":0,"track_id":10,"clips":[{"clip_id":"a","start_time":0,"end_time":4}]},
  {"track_name":"Bass","id":1,"track_id":11,"clips":[{"clip_id":"b","start_time":2,"end_time":6}]},
  {"track_name":"Keys","tags":["midi"],"id":2,"track_id":12,"clips":[]}]})";

// Member order matters: the state is built on the view model and the view on both, so destruction
// in reverse takes the view down first.
struct Editor
{
    EditViewModel vm;
    ArrangementState state { vm };
    // Held by pointer because the view is made in the constructor's body, after the timeline is
    // filled in and observed.
    std::unique_ptr<EditView> view;

    // The size is part of what the tests expect: 1200 gives the ruler strip its width of 1200 -
    // 344, and 700 is the bottom edge the master's row and lane are pinned to.
    explicit Editor (bool uiTesting = true)
    {
        vm.tracks = TimelineParser::parseTracks (threeTracks);
        vm.clips = TimelineParser::parseClips (threeTracks);
        state.observe();
        view = std::make_unique<EditView> (vm, state, uiTesting);
        view->setSize (1200, 700);
        view->setVisible (true);
    }

    juce::Component* find (const juce::String& id) const { return findIn (*view, id); }

    // Searches below one component. Some ids, such as "track.recordingNotes", do not name their
    // track, so asking a single lane is what tells whose view was found.
    static juce::Component* findIn (juce::Component& c, const juce::String& id) { return test::findComponentById (c, id); }
};
} // namespace

TEST (ArrangementView, LanesAndHeaderRowsFollowTheTimelineWithTheirIds)
{
    Editor editor;
    for (const auto* id : { "editor", "editor.trackHeaders", "editor.timelineScrollView", "editor.timelineRulerClickArea", "editor.rulerRows",
                            "editor.playhead", "editor.cursorMarker", "sidebar.addTrackMenu", "uitest.clipProbe", "uitest.engineProbe",
                            "editor.belowTracksArea", "track-10", "track-11", "track-12", "track.sidebar.10", "track.sidebar.11",
                            "track.sidebar.12" })
        EXPECT_NE (editor.find (id), nullptr) << id;

    // Lanes stack 2 points apart at their effective heights; a header row shares its lane's height.
    editor.vm.setTrackHeight (11, 60.0);
    // Lanes with no height set are 100 high, so the second starts at 100 + 2 = 102 and, now 60
    // high, puts the third at 102 + 60 + 2 = 164.
    auto* lane1 = editor.find ("track-11");
    auto* lane2 = editor.find ("track-12");
    EXPECT_EQ (lane1->getBounds(), juce::Rectangle<int> (0, 102, lane1->getWidth(), 60));
    EXPECT_EQ (lane2->getY(), 164);
    EXPECT_EQ (editor.find ("track.sidebar.11")->getHeight(), 60);
    EXPECT_EQ (editor.find ("track-10")->getWidth(), (int) std::ceil (editor.vm.timelineContentWidth()));
    // The sum comes to 264: two gaps for three lanes, and none after the last.
    auto* below = editor.find ("editor.belowTracksArea");
    EXPECT_EQ (below->getY(), 100 + 2 + 60 + 2 + 100) << "the area below starts at the last lane's bottom";

    // The ruler click strip is the top 32 points of the ruler, beside the
    // header column: controls 140, plug-in box and routing box 100 each, 2 apart.
    EXPECT_EQ (editor.find ("editor.timelineRulerClickArea")->getBounds(), juce::Rectangle<int> (344, 0, 1200 - 344, 32));
    EXPECT_EQ (editor.find ("editor.trackHeaders")->getWidth(), 344);

    // The probes publish their state as JSON text in the component title. The names are compared
    // as an ordered array, so a wrong track order fails as well as a wrong name.
    const auto probe = json::Json::parse (editor.find ("uitest.engineProbe")->getTitle().toStdString());
    EXPECT_EQ (probe["tracks"], json::Json::array ({ "Drums", "Bass", "Keys" }));
    EXPECT_EQ (json::Json::parse (editor.find ("uitest.clipProbe")->getTitle().toStdString())["clipCount"], 2);

    Editor plain (false);
    EXPECT_EQ (plain.find ("uitest.clipProbe"), nullptr) << "no probes without --uitesting";
    EXPECT_EQ (plain.find ("uitest.engineProbe"), nullptr);
}

TEST (ArrangementView, CursorLineSpansItsLanesAndRulerClicksSeekToTheGrid)
{
    Editor editor;
    editor.vm.setCursor (1.0f, std::nullopt, 1);
    // The lanes' parent also holds the cursor line, so the line's bounds are in the same
    // coordinates as the lanes'.
    auto* cursor = editor.find ("track-10")->getParentComponent();
    juce::Component* line = nullptr;
    for (auto* child : cursor->getChildren())
        if (dynamic_cast<CursorView*> (child) != nullptr)
            line = child;
    ASSERT_NE (line, nullptr);
    EXPECT_TRUE (line->isVisible());
    // At 100 points per second, 1 s is x = 100. The 1 given to setCursor is a track position, so
    // the line starts at the second lane's top, 102, and has that lane's height.
    EXPECT_EQ (line->getBounds(), juce::Rectangle<int> (100, 102, 1, 100));

    // Scrolled 190 points at 100 points per second, a click at 10 names 2 s; the quarter grid keeps it.
    editor.state.scrollState.timelineHorizontal->offset = 190.0;
    // The click is given in visible points, so the scroll offset is added first: (190 + 10) / 100
    // = 2 s. Both the playhead and the start marker move there.
    editor.view->handleRulerClick (10.0);
    EXPECT_FLOAT_EQ (editor.vm.transport().currentTime(), 2.0f);
    EXPECT_FLOAT_EQ (editor.vm.startMarker, 2.0f);
    // (190 + 30) / 100 = 2.2 s. A quarter at 120 BPM lasts 0.5 s, so 2.2 is 4.4 quarters, which
    // rounds to 4 and gives 2 s.
    editor.view->handleRulerClick (30.0);
    EXPECT_FLOAT_EQ (editor.vm.startMarker, 2.0f) << "2.2 s snaps to the nearest quarter at 120 BPM";
}

TEST (ArrangementView, ReorderDragShowsTheIndicatorAndAHalfOpaquePreview)
{
    Editor editor;
    // The drag state is shared through the view's context: calling its callbacks here takes the
    // place of a mouse drag on a header row.
    auto& drag = editor.view->arrangementContext().reorder;
    ASSERT_NE (editor.find ("track.sidebar.10"), nullptr);
    ASSERT_TRUE (drag.dragChanged);
    // The first argument is the dragged row's position, the second a height in the rows' own
    // coordinates. 110 falls in row 1, which covers 102 to 202, hence the drop index 1.
    drag.dragChanged (0, 110.0);
    EXPECT_EQ (drag.draggedTrackIndex, 0);
    EXPECT_EQ (drag.dropIndex, 1);
    auto* indicator = editor.find ("sidebar.dropIndicator");
    ASSERT_NE (indicator, nullptr);
    EXPECT_TRUE (indicator->isVisible());
    // 68 turns the rows' coordinates into those of the indicator and the preview. Row 1 ends at
    // 102 + 100 = 202, so the indicator's top is at 269.
    EXPECT_EQ (indicator->getY(), 68 + 202 - 1) << "at the bottom edge of row 1";
    auto* preview = editor.find ("sidebar.dragPreview");
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->getWidth(), 322);
    EXPECT_EQ (preview->getHeight(), 100);
    // JUCE keeps a component's alpha in 8 bits, where one half is not exact: 127 / 255 is 0.498
    // and 128 / 255 is 0.502. The tolerance covers either.
    EXPECT_NEAR (preview->getAlpha(), 0.5f, 0.01f) << "held as 8 bits";
    EXPECT_EQ (preview->getY(), 68 + 110);

    // 30 lies within row 0, the dragged row itself. The drop index is still set, to 0, so a hidden
    // indicator does not mean an empty drop index.
    drag.dragChanged (0, 30.0);
    EXPECT_EQ (drag.dropIndex, 0);
    EXPECT_FALSE (indicator->isVisible()) << "over itself: no indicator";
    drag.dragEnded (0, 30.0); // no engine: nothing moves, and the state rests
    EXPECT_FALSE (drag.draggedTrackIndex.has_value());
    EXPECT_FALSE (drag.dropIndex.has_value());
    // Unlike the indicator, which is hidden and kept while the drag goes on, the preview is gone
    // from the tree once the drag ends, so the pointer taken above must not be used from here on.
    EXPECT_EQ (editor.find ("sidebar.dragPreview"), nullptr);
}

TEST (ArrangementView, APressOnAHeadersLevelsIsTheirsAndNotTheRowsReorder)
{
    Editor editor;
    auto* row = editor.find ("track.sidebar.11");
    auto* io = editor.find ("track.io.11");
    ASSERT_NE (row, nullptr);
    ASSERT_NE (io, nullptr);
    // Builds a press without a mouse: the point is in the component's own coordinates, and the
    // press position equals the current one, so the event is a single click that has not moved.
    const auto pressAt = [] (juce::Component& c, juce::Point<int> p) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 p.toFloat(), now, 1, false);
    };
    // The routing box: the menus, then the volume row 50 points down, the pan row under it.
    struct Case
    {
        // Relative to the routing box, not to the row.
        juce::Point<int> at;
        // True when the control under the point keeps the drag, so that the row must not start a
        // reorder with it.
        bool own;
        const char* what;
    };
    const Case cases[] = {
        { { 80, 60 }, true, "the volume number" },
        { { 10, 60 }, true, "the volume row's caption" },
        { { 80, 82 }, true, "the pan row" },
        { { 80, 95 }, false, "below the level rows" },
    };
    // The box is 100 high here. With the volume row starting at 50, y = 60 falls in it and 82 in
    // the pan row, while 95 is still inside the box but under both, so the press there goes to the
    // reorder.
    for (const auto& c : cases)
        EXPECT_EQ (DragOwner::startsOwnDrag (pressAt (*io, c.at), *row), c.own) << c.what;
    // Elsewhere on the row (its name strip) the press is the reorder's.
    auto* controls = editor.find ("track.sidebarControls.11");
    ASSERT_NE (controls, nullptr);
    EXPECT_FALSE (DragOwner::startsOwnDrag (pressAt (*controls, { 60, 12 }), *row));

    // Collapsed, the box shows the volume row alone: no pan to drag.
    editor.vm.setTrackHeight (11, 28.0);
    // The same box component is asked again after the height change: the volume row that began at
    // 50 is now at the top, so y = 12 hits it.
    EXPECT_TRUE (DragOwner::startsOwnDrag (pressAt (*io, { 80, 12 }), *row)) << "the volume row, at the top";
    // 26 is still within the 28 points of the collapsed row but below the volume row, so the row
    // may be dragged from there.
    EXPECT_FALSE (DragOwner::startsOwnDrag (pressAt (*io, { 80, 26 }), *row));
}

TEST (ArrangementView, KeysActOnClipsUnlessARenameOrThePromptHasThem)
{
    Editor editor;
    editor.vm.setCursor (1.0f, std::nullopt, 0);
    // Counts the clips of the whole timeline: 2 at the start, 3 after one split.
    const auto clipCount = [&] { return editor.vm.clips->size(); };
    const juce::KeyPress s ('s', juce::ModifierKeys(), 's');

    // A false result means the key was not taken and may go on to other handlers, which is how a
    // menu shortcut still gets through.
    EXPECT_FALSE (editor.view->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 's'))) << "Ctrl+S is the menu's";
    EXPECT_FALSE (editor.view->keyPressed (juce::KeyPress (juce::KeyPress::leftKey))) << "no selected clip: the arrow goes on";

    editor.state.isRenamingTrackName = true;
    EXPECT_FALSE (editor.view->keyPressed (s));
    // Cleared before the next check, so that the refusal below can come from the prompt's focus
    // alone.
    editor.state.isRenamingTrackName = false;
    // The view lets this hook fill in what it cannot know itself, here that a text editor outside
    // the arrangement has the focus. It is optional: set to null again, the keys work as before.
    editor.view->describeKeyContext = [] (arrangement::KeyCommandContext& c) { c.isPromptTextEditorFocused = true; };
    EXPECT_FALSE (editor.view->keyPressed (s));
    editor.view->describeKeyContext = nullptr;

    // The cursor stands at 1 s on track position 0, inside clip a (0 to 4 s), so there is
    // something to split.
    EXPECT_TRUE (editor.view->keyPressed (s));
    EXPECT_EQ (clipCount(), 2u) << "the command runs on the next turn";
    // The command is posted and not run inside keyPressed, so messages must be pumped before its
    // effect can be seen. The check that follows is what fails if the split does not come.
    test::pumpMessagesUntil ([&] { return clipCount() == 3u; });
    EXPECT_EQ (clipCount(), 3u) << "the clip under the cursor was split";

    editor.vm.selectClip ("b");
    EXPECT_TRUE (editor.view->keyPressed (juce::KeyPress ('m', juce::ModifierKeys(), 'm')));
    // Waits on clip b itself, found by id, because the split above changed the number of clips in
    // the list.
    test::pumpMessagesUntil ([&] {
        for (const auto& c : editor.vm.clips.get())
            if (c.id == "b")
                return c.isDisabled;
        return false;
    });
    bool disabled = false;
    for (const auto& c : editor.vm.clips.get())
        disabled = disabled || (c.id == "b" && c.isDisabled);
    EXPECT_TRUE (disabled) << "m switches the selected clip off";
}

TEST (ArrangementView, NotesPlayedIntoARecordingAreDrawnOverTheClipBeingRecorded)
{
    Editor editor;
    auto& vm = editor.vm;
    vm.isRecording = true;
    vm.recordingStartTime = 1.0f;
    // A note takes its time from the playhead, so the playhead is moved before each one: 1.5 and
    // 1.75 s on the timeline are 0.5 and 0.75 s from the recording's start at 1 s.
    vm.transport().movePlayhead (1.5f);
    vm.addMidiNoteDuringRecording (2, 60, 0.8f);
    vm.transport().movePlayhead (1.75f);
    vm.addMidiNoteDuringRecording (2, 64, 0.8f);
    auto* lane = editor.find ("track-12");
    ASSERT_NE (lane, nullptr);
    // Position 2 is the track with id 12, so the notes are looked for in that lane alone.
    auto* notes = Editor::findIn (*lane, "track.recordingNotes");
    ASSERT_NE (notes, nullptr) << "the lane of the recorded track shows the notes";
    const auto pps = vm.pixelsPerSecond.get();
    EXPECT_EQ (notes->getX(), (int) std::round (1.0f * pps)) << "over the placeholder clip, from the recording's start";
    EXPECT_EQ (notes->getWidth(), (int) std::round (1.0f * pps));
    EXPECT_EQ (Editor::findIn (*editor.find ("track-10"), "track.recordingNotes"), nullptr) << "no other lane";

    // Each note at its time from the clip start; the highest pitch on top.
    const auto data = vm.midiDataManager().getMidiDataForClip (*vm.recording().recordingClipId());
    // Pitches 60 to 64 make five rows. The area's 42 less 2 at the top and bottom leaves 38, so a
    // row is 7.6 high and its bar 6.6, with 1 left between rows.
    const auto bars = RecordingNotesView::noteBars (data->notes.get(), 100.0f, { 0.0f, 0.0f, 200.0f, 42.0f });
    ASSERT_EQ (bars.size(), 2u);
    // Compares with a small tolerance, since heights such as 7.6 have no exact float value.
    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
        return std::abs (a.getX() - b.getX()) < 1e-3f && std::abs (a.getY() - b.getY()) < 1e-3f && std::abs (a.getWidth() - b.getWidth()) < 1e-3f
               && std::abs (a.getHeight() - b.getHeight()) < 1e-3f;
    };
    // Pitch 60 lies four rows below the top one: y = 2 + 4 * 7.6 = 32.4. At 100 points per second
    // its start of 0.5 s is x = 50, and a width of 50 is half a second.
    EXPECT_TRUE (near (bars[0], { 50.0f, 2.0f + 4.0f * 7.6f, 50.0f, 6.6f })) << bars[0].toString();
    EXPECT_TRUE (near (bars[1], { 75.0f, 2.0f, 50.0f, 6.6f })) << bars[1].toString();
    // Without notes there is no pitch range to divide the height by; the result is an empty list.
    EXPECT_TRUE (RecordingNotesView::noteBars ({}, 100.0f, { 0.0f, 0.0f, 200.0f, 42.0f }).empty());

    vm.isRecording = false;
    // The view is removed, not hidden, so the pointer to it above is not to be used after this.
    EXPECT_EQ (Editor::findIn (*lane, "track.recordingNotes"), nullptr) << "the notes go with the recording";
}

namespace
{
// Collects a lane's empty-space views in child order. The pointers are not owned; the tests
// compare them to tell whether a lane kept its views or made new ones.
std::vector<juce::Component*> stretchesOf (juce::Component& lane)
{
    std::vector<juce::Component*> found;
    for (auto* child : lane.getChildren())
        if (dynamic_cast<EmptySpaceClipView*> (child) != nullptr)
            found.push_back (child);
    return found;
}
} // namespace

TEST (ArrangementView, ASelectionChangeLeavesTheStretchesAndClipViewsOfEveryLaneInPlace)
{
    Editor editor;
    auto& vm = editor.vm;
    // Something is selected before the children are noted, so the next selection both takes the
    // mark from one lane and gives it to another.
    vm.selectClip ("a");
    std::map<juce::String, juce::Array<juce::Component*>> before;
    for (const auto* id : { "track-10", "track-11", "track-12" })
    {
        auto* lane = editor.find (id);
        ASSERT_NE (lane, nullptr) << id;
        // Holds for the Keys lane too: a lane without clips still has a stretch of empty space.
        EXPECT_FALSE (stretchesOf (*lane).empty()) << id;
        before[id] = lane->getChildren();
    }
    vm.selectClip ("b");
    // The arrays hold pointers, so equality means the same components in the same order, not
    // merely equal-looking ones.
    for (const auto& [id, children] : before)
        EXPECT_EQ (editor.find (id)->getChildren(), children) << id << ": the same views, none made again";
    // Reads the state as the UI tests see it, through the component tree's value. An absent view
    // gives a word that matches neither prefix, so the check fails with a readable text.
    const auto valueOf = [&] (const juce::String& lane, const juce::String& clip) {
        auto* view = Editor::findIn (*editor.find (lane), "clip." + clip);
        return view != nullptr ? uitesting::componentTree (*view)["value"].get<std::string>() : std::string ("missing");
    };
    // Searching backwards from position 0 makes rfind a "starts with" test. "unselected" does not
    // start with "selected", so the two states cannot be confused.
    EXPECT_EQ (valueOf ("track-10", "a").rfind ("unselected", 0), 0u) << valueOf ("track-10", "a");
    EXPECT_EQ (valueOf ("track-11", "b").rfind ("selected", 0), 0u) << valueOf ("track-11", "b");
}

TEST (ArrangementView, OnlyTheClipsWhoseSelectionChangedAreHandedAgainAndMovingAClipRebuildsItsLaneOnly)
{
    EditViewModel vm;
    vm.tracks = TimelineParser::parseTracks (threeTracks);
    vm.clips = TimelineParser::parseClips (threeTracks);
    std::vector<std::unique_ptr<TrackView>> lanes;
    // One list of clip ids per lane, filled whenever a lane hands a clip to its view; this shows
    // which views were refreshed.
    std::vector<std::vector<std::string>> handed (2);
    for (std::int64_t i = 0; i < 2; ++i)
    {
        auto lane = std::make_unique<TrackView> (vm, i);
        lane->setClipViews ([] (const AudioClip&) { return std::make_unique<juce::Component>(); },
                            [&handed, i] (juce::Component&, const AudioClip& clip) { handed[(std::size_t) i].push_back (clip.id); },
                            [] (const AudioClip& clip) { return clip.id + "@" + std::to_string (clip.startTime); });
        lane->setSize (1000, 60);
        lanes.push_back (std::move (lane));
    }
    const std::vector<std::vector<std::string>> none (2);
    vm.selectClip ("a");
    // The lists were not cleared before this, so the check also shows that making and sizing the
    // lanes handed nothing.
    EXPECT_EQ (handed, (std::vector<std::vector<std::string>> { { "a" }, {} }));
    handed = none;
    vm.selectClip ("b");
    EXPECT_EQ (handed, (std::vector<std::vector<std::string>> { { "a" }, { "b" } })) << "a loses the selection, b gains it";
    handed = none;
    const auto stretches1 = stretchesOf (*lanes[1]);
    const auto stretches0 = stretchesOf (*lanes[0]);
    // Both ends shift by a second, from 0..4 to 1..5, so the clip keeps its length. The whole list
    // is changed in one go, and each lane has to find out whether its own clips are affected.
    vm.clips.modify ([] (auto& list) {
        for (auto& c : list)
            if (c.id == "a")
            {
                c.startTime += 1.0f;
                c.endTime += 1.0f;
            }
    });
    EXPECT_EQ (stretchesOf (*lanes[1]), stretches1) << "the other lane keeps its stretches";
    // Collected afresh, because the moved clip's lane may have replaced its stretches. The first
    // one now covers 0 to 1 s, a gap that did not exist while the clip started at 0.
    const auto moved = stretchesOf (*lanes[0]);
    ASSERT_FALSE (moved.empty());
    EXPECT_EQ (static_cast<EmptySpaceClipView*> (moved.front())->getClip().duration, 1.0) << "the gap before the moved clip";
    EXPECT_TRUE (handed[1].empty()) << "b did not change";
}

TEST (ArrangementView, TheMastersRowAndLaneArePinnedAndShowTheMixersMaster)
{
    Editor editor;
    // The master goes by the id -1, which gives "track--1" when it follows the "track-" prefix of
    // a lane.
    for (const auto* id : { "track.sidebar.-1", "editor.masterLane", "track--1" })
        EXPECT_EQ (editor.find (id), nullptr) << "no master without a mixer: " << id;
    ASSERT_NE (editor.find ("sidebar.fileDropArea"), nullptr);
    EXPECT_FALSE (editor.find ("sidebar.fileDropArea")->isVisible()) << "the drop area comes with the master row";

    MixerViewModel::Services services;
    // With no meter timer, the levels come from the test, which stores and announces them itself.
    services.meterTimer = nullptr;
    MixerViewModel mixer (nullptr, services);
    // Observing the mixer is what brings in the master's row and lane; the view already exists and
    // takes them up.
    editor.state.observe (mixer);
    auto* row = editor.find ("track.sidebar.-1");
    auto* lane = editor.find ("editor.masterLane");
    auto* column = editor.find ("sidebar.scrollView");
    ASSERT_NE (row, nullptr);
    ASSERT_NE (lane, nullptr);
    ASSERT_NE (editor.find ("track--1"), nullptr);
    EXPECT_EQ (editor.vm.trackHeights->at (-1), 28.0) << "the master lane's first height";
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 700 - 28, 344, 28)) << "over the bottom of the column, its full width";
    EXPECT_EQ (column->getBounds().getBottom(), 700) << "the rows scroll under it";
    EXPECT_EQ (lane->getHeight(), 28);
    EXPECT_EQ (lane->getBottom(), 700);
    auto* drop = editor.find ("sidebar.fileDropArea");
    EXPECT_TRUE (drop->isVisible());
    // The drop area is 2 higher than the master row: 28 + 2 here, and 40 + 2 once the row is 40
    // high.
    EXPECT_EQ (drop->getHeight(), 30);

    // The master row shows the name, the meter and the level, never the
    // track buttons, the lane mode or a routing of its own.
    for (const auto* id : { "track.sidebarControls.-1", "track.meter.-1", "track.collapseToggle.-1" })
        EXPECT_NE (editor.find (id), nullptr) << id;
    // Walks up the parents, since a button may be visible itself inside a hidden group. JUCE's
    // isShowing() would be false throughout, as the view has no window. A null component counts as
    // not shown.
    const auto shown = [&editor] (juce::Component* c) {
        for (; c != nullptr && c != editor.view.get(); c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return c != nullptr;
    };
    EXPECT_TRUE (shown (editor.find ("track.meter.-1")));
    for (const auto* id : { "track.muteButton.-1", "track.armButton.-1", "track.laneMode.-1" })
        EXPECT_FALSE (shown (editor.find (id))) << id;
    EXPECT_TRUE (editor.view->arrangementContext().trackHeaders.availableInputs (-1).empty());

    // A taller master: the row, the lane and the drop area follow.
    editor.vm.setTrackHeight (-1, 40.0);
    EXPECT_EQ (row->getHeight(), 40);
    EXPECT_EQ (lane->getHeight(), 40);
    EXPECT_EQ (drop->getHeight(), 42);

    // The lanes scroll vertically; the master's row and lane stay.
    for (const auto id : { 10, 11, 12 })
        editor.vm.setTrackHeight (id, 400.0);
    // Screen positions are compared because scrolling moves a parent: a row's bounds within that
    // parent stay the same either way.
    const auto rowBounds = row->getScreenBounds(), laneBounds = lane->getScreenBounds();
    auto* topRow = editor.find ("track.sidebar.10");
    const auto topRowY = topRow->getScreenY(), firstLaneY = editor.find ("track-10")->getScreenY();
    // The lanes and the header column are scrolled separately here. Three lanes of 400 are taller
    // than the 700 of the view, so there is room to move by 300.
    editor.view->lanesScrollView().setViewPosition (0, 300);
    editor.state.scrollState.sidebarVertical->positionHolder->scrollTo (300.0);
    test::pumpMessagesFor (50);
    EXPECT_EQ (editor.find ("track-10")->getScreenY(), firstLaneY - 300) << "the lanes moved";
    EXPECT_EQ (row->getScreenBounds(), rowBounds);
    EXPECT_EQ (lane->getScreenBounds(), laneBounds);
    EXPECT_NE (topRow->getScreenY(), topRowY) << "the rows scroll under the master row";

    // The master's fader and colour go through the mixer; a fader step
    // keeps the very same row, and without an engine the level stays what
    // the engine last held (nothing changes that the engine did not take).
    const auto before = (*mixer.masterTrack.get()).volume;
    editor.view->arrangementContext().trackHeaders.setVolume (TrackHeaderViewModel::masterId, 0.9f);
    EXPECT_FLOAT_EQ ((*mixer.masterTrack.get()).volume, before);
    EXPECT_EQ (editor.find ("track.sidebar.-1"), row);
    // The colour goes in as ARGB and is kept as "#RRGGBB", so the alpha byte FF is dropped.
    editor.view->arrangementContext().trackHeaders.setColour (TrackHeaderViewModel::masterId, 0xFF3366CCu);
    EXPECT_EQ ((*editor.state.masterTrack.get()).color, std::optional<std::string> ("#3366CC"));

    // The master's meter shows the mixer's master levels when it announces them.
    MeterSnapshot levels;
    levels.masterLeft = 0.5f;
    levels.masterRight = 1.3f;
    // A decoy: the master's meter must take masterLeft and masterRight, not a track entry filed
    // under its id.
    levels.left["-1"] = 0.9f;
    // The store is filled before the announcement, because the emitted value carries no levels and
    // the meter has to find the new ones in the store.
    mixer.meterStore.updateSnapshot (levels);
    mixer.meterUpdateTriggerSubject.emit (1);
    auto* meter = dynamic_cast<TrackSidebarMeterView*> (editor.find ("track.meter.-1"));
    ASSERT_NE (meter, nullptr);
    // The four values are left, right, then the two peak holds. The right level of 1.3 is cut to
    // 1, and peaks that were not set read as 0.
    EXPECT_EQ (meter->levels(), (std::array<float, 4> { 0.5f, 1.0f, 0.0f, 0.0f })) << "the master's own levels, kept within 0..1";
}

TEST (ArrangementView, ATracksMeterShowsTheMixersLevelsOfItsTrackAsTheMastersDoes)
{
    Editor editor;
    MixerViewModel::Services services;
    services.meterTimer = nullptr;
    MixerViewModel mixer (nullptr, services);
    editor.state.observe (mixer);
    // As in the window, the header rows are made once the mixer is observed.
    editor.vm.tracks = std::vector<Track> {};
    editor.vm.tracks = TimelineParser::parseTracks (threeTracks);
    // Looked up after the tracks were emptied and set again, since that replaces the header rows.
    auto* meter = dynamic_cast<TrackSidebarMeterView*> (editor.find ("track.meter.11"));
    auto* master = dynamic_cast<TrackSidebarMeterView*> (editor.find ("track.meter.-1"));
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (master, nullptr);

    // One poller and one law: a level of -30 dB fills the same share of a
    // track's bar as of the master's.
    MeterSnapshot levels;
    levels.left["11"] = meterPolling::displayLevel (-30.0f);
    levels.right["11"] = 0.6f;
    levels.leftPeakHold["11"] = 0.7f;
    levels.masterLeft = meterPolling::displayLevel (-30.0f);
    // A level for another track, which must not show up in this row.
    levels.left["10"] = 0.9f;
    mixer.meterStore.updateSnapshot (levels);
    mixer.meterUpdateTriggerSubject.emit (1);
    // A mono track's one bar shows its left channel.
    const bool mono = editor.vm.tracks->at (1).channelCount == 1;
    const auto l = meterPolling::displayLevel (-30.0f);
    // A mono row repeats the left level and the left peak in both places, so the right channel's
    // 0.6 does not appear. A stereo row shows 0.6, and 0 for the right peak that was not set.
    EXPECT_EQ (meter->levels(), mono ? (std::array<float, 4> { l, l, 0.7f, 0.7f }) : (std::array<float, 4> { l, 0.6f, 0.7f, 0.0f }))
        << "its own track's entries";
    EXPECT_EQ (meter->levels()[0], master->levels()[0]);

    // Another announcement with the track silent: the bars show what the mixer holds.
    mixer.meterStore.updateSnapshot (MeterSnapshot {});
    mixer.meterUpdateTriggerSubject.emit (2);
    // An empty snapshot has no entry for the track, which reads as silence: levels and held peaks
    // both drop to 0.
    EXPECT_EQ (meter->levels(), (std::array<float, 4> {}));
}

TEST (ArrangementView, AHeaderRowKeepsWhatItDrewUntilItChanges)
{
    // A row draws from what it kept; a change of the row (here its selection)
    // draws it again, as a row made in that state draws it.
    const auto frame = [] (Editor& editor) {
        juce::Image image (juce::Image::ARGB, editor.view->getWidth(), editor.view->getHeight(), true);
        juce::Graphics g (image);
        editor.view->paintEntireComponent (g, true);
        return image;
    };
    // Copies out one row's pixels, so that changes elsewhere in the view do not affect the
    // comparison.
    const auto rowPixels = [] (const juce::Image& image, juce::Rectangle<int> row) {
        std::vector<juce::uint32> pixels;
        for (int y = row.getY(); y < row.getBottom(); ++y)
            for (int x = row.getX(); x < row.getRight(); ++x)
                pixels.push_back (image.getPixelAt (x, y).getARGB());
        return pixels;
    };
    // The second editor is the reference: its row is selected before its first frame, so it cannot
    // hold a picture of the unselected state.
    Editor editor, selected;
    auto* row = editor.find ("track.sidebar.11");
    ASSERT_NE (row, nullptr);
    const auto area = editor.view->getLocalArea (row, row->getLocalBounds());
    // Both rows must lie in the same place, or the pixel comparisons below would be between
    // different parts of the view.
    ASSERT_EQ (area, selected.view->getLocalArea (selected.find ("track.sidebar.11"), selected.find ("track.sidebar.11")->getLocalBounds()));

    selected.vm.selectedTrackIndices = std::set<std::int64_t> { 1 };
    const auto before = rowPixels (frame (editor), area);
    EXPECT_EQ (rowPixels (frame (editor), area), before) << "drawn again unchanged";
    editor.vm.selectedTrackIndices = std::set<std::int64_t> { 1 };
    const auto after = rowPixels (frame (editor), area);
    // Fails if the row goes on showing its kept picture after the selection changed; the next
    // check then compares the new picture with a freshly drawn one.
    EXPECT_NE (after, before);
    EXPECT_EQ (after, rowPixels (frame (selected), area));
    // Selecting position 0 takes the selection away from the row with id 11, which must return to
    // its first picture exactly.
    editor.vm.selectedTrackIndices = std::set<std::int64_t> { 0 };
    EXPECT_EQ (rowPixels (frame (editor), area), before) << "unselected again";
}
