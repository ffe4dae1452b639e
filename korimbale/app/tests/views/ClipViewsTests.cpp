// The clip views of the arrangement built without a display, over an edit
// view model bound to the fake engine: what each gesture sends when it ends
// (and not before), the fade handles of a selected clip, the context menu's
// items and its clipboard commands. Pointer events are made by hand and
// handed to the views. (The gui test drives the same with a real pointer.)
#include "ViewModels/ArrangementState.h"
#include "Views/Editor/Clip/AudioClipContextMenu.h"
#include "Views/Editor/Clip/AudioClipView.h"
#include "Views/Editor/Clip/ClipPropertiesView.h"
#include "Views/Editor/EditView.h"
#include "Utils/Reactive/NotificationPayload.h"
#include "Views/UITesting/ComponentTree.h"
#include "support/EditViewModelFixture.h"
#include "support/ComponentSearch.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** Lane 0 audio (engine 10): a 0-4 s; lane 1 audio (engine 11): b 6-8 s; lane 2 MIDI (engine 12): m 0-4 s. */
const std::string session = R"({"tracks":[)"
                            R"({"track_name":"Drums","track_id":10,"clips":[{"clip_id":"a","file_name":"Loop","start_time":0,"end_time":4}]},)"
                            R"({"track_name":"Perc","track_id":11,"clips":[{"clip_id":"b","file_name":"Hits","start_time":6,"end_time":8}]},)"
                            R"({"track_name":"Keys","track_id":12,"tags":["midi"],"clips":[{"clip_id":"m","file_name":"Chords","start_time":0,"end_time":4}]}]})";

// Tests drive the views by calling their mouse handlers directly, so coordinates are local to the
// component that gets the event. The session comes out at 100 pixels per second with lanes 100
// high, and the expected pixel values below rest on that scale. Lanes are counted from 0 in the
// model, while the fake engine is addressed by the track ids 10, 11 and 12.
struct ClipViews : ::testing::Test, test::EditViewModelFixture
{
    // Declared before the view, which is built on it: members are destroyed in reverse order, so
    // the view goes first.
    std::unique_ptr<ArrangementState> state;
    std::unique_ptr<EditView> view;

    // Binds the model, then starts the arrangement state observing, then builds the view over
    // both. A test that needs its own session repeats these steps instead of calling this. The
    // returned model is the one the view shows.
    EditViewModel& open()
    {
        auto& m = bound (session);
        state = std::make_unique<ArrangementState> (m);
        state->observe();
        view = std::make_unique<EditView> (m, *state, true);
        view->setSize (1400, 700);
        view->setVisible (true);
        return m;
    }

    // Takes the view down before the state it was built on, and both while the model in the
    // fixture base is still there.
    void TearDown() override
    {
        view.reset();
        state.reset();
    }

    // Gives null both when the id is missing and when the component is not a T, so a test asserts
    // the pointer before using it. With the default T it finds a component of whatever kind.
    template <typename T = juce::Component>
    T* find (const juce::String& id) const
    {
        return dynamic_cast<T*> (findIn (*view, id));
    }
    static juce::Component* findIn (juce::Component& c, const juce::String& id) { return test::findComponentById (c, id); }

    // Both points are in c's own coordinates. The last argument tells JUCE the pointer was
    // dragged, which here means it is no longer where it went down. The click count is fixed at 1,
    // so two clicks in a row never arrive marked as a double-click.
    static juce::MouseEvent event (juce::Component& c, juce::Point<float> down, juce::Point<float> now, juce::ModifierKeys mods = {})
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, 1,
                                 now != down);
    }

    /** A press at `down`, moves in eight steps to `to`, a release there. */
    static void drag (juce::Component& c, juce::Point<float> down, juce::Point<float> to, juce::ModifierKeys mods = {}, std::function<void()> whileHeld = {})
    {
        c.mouseDown (event (c, down, down, mods));
        // The eighth step lands exactly on `to`. From (30, 9) to (230, 111) each step adds 25
        // pixels across and 12.75 down, so the view sees the gesture grow as it would under a real
        // pointer.
        for (int i = 1; i <= 8; ++i)
            c.mouseDrag (event (c, down, down + (to - down) * ((float) i / 8.0f), mods));
        // Runs after the last move and before the release, the one moment when a preview can be
        // read and the absence of engine calls checked.
        if (whileHeld)
            whileHeld();
        c.mouseUp (event (c, down, to, mods));
    }

    // Looks the clip up in the model anew at each call, so a check after a gesture sees the
    // current record. An unknown id throws, which GoogleTest reports as a failure of that test.
    const AudioClip& clip (const std::string& id) const
    {
        for (const auto& c : vm->clips.get())
            if (c.id == id)
                return c;
        throw std::runtime_error (id);
    }
};
} // namespace

TEST_F (ClipViews, EveryClipStandsOnItsLaneAtItsTimeWithItsIdAndValue)
{
    auto& m = open();
    auto* a = find<AudioClipView> ("clip.a");
    auto* b = find<AudioClipView> ("clip.b");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Bounds are relative to the lane, hence y is 0 on both lanes. Clip a lasts 4 s and is 400
    // wide; b starts at 6 s, so x is 600, and its 2 s make 200.
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 0, 400, 100));
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (600, 0, 200, 100));
    // The lane's component id carries the engine's track id, 11, and not the lane index, 1.
    EXPECT_EQ (b->getParentComponent()->getComponentID(), "track-11");
    EXPECT_EQ (uitesting::componentTree (*a)["value"], "unselected,enabled");
    EXPECT_EQ (find ("clip.fadeInHandle.a"), nullptr) << "handles only on a selected clip";

    // Selection keeps the view (same clip, start and length) and shows the handles.
    m.selectClip ("a");
    // Compares addresses: a view rebuilt on selection would fail here, and the checks on `a` that
    // follow rely on it being the same object.
    EXPECT_EQ (find<AudioClipView> ("clip.a"), a);
    EXPECT_EQ (uitesting::componentTree (*a)["value"], "selected,enabled");
    ASSERT_NE (find ("clip.fadeInHandle.a"), nullptr);
    // With no fade set, the handles are centred 5 pixels inside the clip's edges: 5 on the left
    // and 400 - 5 = 395 on the right.
    EXPECT_EQ (find ("clip.fadeInHandle.a")->getBounds().getCentreX(), 5);
    EXPECT_EQ (find ("clip.fadeOutHandle.a")->getBounds().getCentreX(), 395);
    EXPECT_EQ (uitesting::componentTree (*find ("clip.fadeInHandle.a"))["value"], "0.000000");
}

TEST_F (ClipViews, AHeaderDragShowsAGhostAndMovesTheClipToTheLaneUnderThePointerOnce)
{
    auto& m = open();
    fake->on.moveClipToTrack = returns (true);
    // Forgets the calls made while the session was opened, so the counts below belong to the
    // gesture alone.
    fake->clearCalls();
    auto* a = find<AudioClipView> ("clip.a");
    auto& context = view->arrangementContext();
    // Filled while the button is held, because the context's own preview is empty again after the
    // release.
    std::optional<DragPreviewData> ghost;
    // Two seconds right and one lane down (lanes 100 high, 2 apart).
    drag (*a, { 30, 9 }, { 230, 111 }, {}, [&] {
        ghost = context.dragPreview.get();
        EXPECT_FALSE (fake->called ("moveClipToTrack")) << "nothing is sent while the drag runs";
        EXPECT_NEAR (a->getAlpha(), 0.3f, 0.01f) << "the clip stays in place, faded";
    });
    ASSERT_TRUE (ghost);
    EXPECT_EQ (ghost->clipId, "a");
    // The preview names its target by lane index, 1, whereas the engine call below names the same
    // lane by its track id, "11".
    EXPECT_EQ (ghost->targetTrackId, std::optional<std::int64_t> (1));
    // The clip starts at x 0 and the pointer went from 30 to 230, so the ghost stands at 200. The
    // grab point inside the clip does not shift it.
    EXPECT_DOUBLE_EQ (ghost->previewX, 200.0);
    EXPECT_FALSE (context.dragPreview.get()) << "the ghost goes with the drop";
    // Eight moves and one release give a single call. Sending on each move would show up here as a
    // higher count.
    EXPECT_EQ (fake->count ("moveClipToTrack"), 1);
    const auto call = fake->lastCall ("moveClipToTrack");
    EXPECT_EQ (call->args[0], "a");
    EXPECT_EQ (call->args[1], "11");
    // 200 pixels at 100 per second, added to a start of 0 s.
    EXPECT_DOUBLE_EQ (std::stod (call->args[2]), 2.0);

    // Over the MIDI lane no target: the drop moves the clip in time on its own lane.
    fake->on.moveClip = returns (true);
    // Clip b sits on lane 1, whose top is at 102. The drop at local y 120 is therefore at 222,
    // inside lane 2, which begins at 204. The 100 pixels to the right turn its start from 6 s into
    // 7 s.
    auto* b = find<AudioClipView> ("clip.b");
    ASSERT_NE (b, nullptr);
    drag (*b, { 30, 9 }, { 130, 120 }, {}, [&] { EXPECT_FALSE (context.dragPreview.get()->targetTrackId); });
    ASSERT_TRUE (fake->called ("moveClip"));
    EXPECT_EQ (fake->lastCall ("moveClip")->args[0], "b");
    EXPECT_DOUBLE_EQ (std::stod (fake->lastCall ("moveClip")->args[1]), 7.0);
    (void) m;
}

TEST_F (ClipViews, AnEdgeDragTrimsWithinTheSourceAndAFadeHandleSetsTheFadeWhenReleased)
{
    auto& m = open();
    fake->on.resizeClip = returns (true);
    fake->clearCalls();
    auto* a = find<AudioClipView> ("clip.a");
    // The right edge's lower half, one second left.
    drag (*a, { 397, 90 }, { 297, 90 });
    // The press is 3 pixels inside the right edge of a 400 wide clip, at y 90 of 100. Moving it
    // 100 pixels left takes the end from 4 s to 3 s, and the start is sent unchanged.
    ASSERT_EQ (fake->count ("resizeClip"), 1);
    EXPECT_EQ (fake->lastCall ("resizeClip")->args[0], "a");
    EXPECT_DOUBLE_EQ (std::stod (fake->lastCall ("resizeClip")->args[1]), 0.0);
    EXPECT_DOUBLE_EQ (std::stod (fake->lastCall ("resizeClip")->args[2]), 3.0);

    // The upper half of an edge is the body's: no trim.
    auto* b = find<AudioClipView> ("clip.b");
    // Again 3 pixels inside the right edge, 197 of 200, but at y 30. The count must stay at the
    // one call made for clip a.
    drag (*b, { 197, 30 }, { 150, 30 });
    EXPECT_EQ (fake->count ("resizeClip"), 1);

    // A selected clip's fade-in handle dragged a quarter of the clip: 0.5 s of a 2 s clip.
    m.selectClip ("b");
    auto* handle = find ("clip.fadeInHandle.b");
    ASSERT_NE (handle, nullptr);
    // The points are in the handle's own coordinates. The clip is 200 wide for 2 s, so 50 pixels
    // make 0.5 s. During the drag the running value lives in the view's tempFadeIn, and the model
    // still has the old fade.
    drag (*handle, { 5, 5 }, { 55, 5 }, {}, [&] {
        EXPECT_DOUBLE_EQ (clip ("b").fadeIn, 0.0) << "the stored fade waits for the release";
        EXPECT_TRUE (b->tempFadeIn);
    });
    // The model has the new fade as soon as the button is up. The queue is run before the engine
    // call is looked for, since that call may still be waiting in it.
    EXPECT_DOUBLE_EQ (clip ("b").fadeIn, 0.5);
    queue.runPending();
    EXPECT_TRUE (fake->called ("setClipFadeIn"));
}

TEST_F (ClipViews, ClicksSelectAndPlaceTheCursorAndADoubleClickOpensAMidiClip)
{
    auto& m = open();
    auto* a = find<AudioClipView> ("clip.a");
    // x 150 is 1.5 s into a clip that starts at 0, and y 70 is on the body, below the header used
    // for moving.
    a->mouseDown (event (*a, { 150, 70 }, { 150, 70 }));
    a->mouseUp (event (*a, { 150, 70 }, { 150, 70 }));
    EXPECT_TRUE (clip ("a").isSelected);
    EXPECT_FLOAT_EQ (m.cursorTime.get(), 1.5f);
    EXPECT_EQ (m.cursorTrackIndex.get(), std::optional<std::int64_t> (0));
    // The same click again completes a double-click on an audio clip, which must leave the MIDI
    // detail closed.
    a->mouseDown (event (*a, { 150, 70 }, { 150, 70 }));
    a->mouseUp (event (*a, { 150, 70 }, { 150, 70 }));
    EXPECT_FALSE (m.showMidiClipDetail.get()) << "an audio clip opens nothing";

    auto* midi = find<AudioClipView> ("clip.m");
    ASSERT_NE (midi, nullptr);
    // Both presses carry a click count of 1, so the view has to recognise the pair itself and
    // cannot lean on the count in the event.
    for (int i = 0; i < 2; ++i)
    {
        midi->mouseDown (event (*midi, { 150, 70 }, { 150, 70 }));
        midi->mouseUp (event (*midi, { 150, 70 }, { 150, 70 }));
    }
    EXPECT_TRUE (m.showMidiClipDetail.get());
    EXPECT_EQ (m.focusedMidiClipId.get(), std::optional<std::string> ("m"));

    // A range drag on the body selects across the lanes it crosses.
    drag (*a, { 100, 60 }, { 300, 160 });
    // x 100 to 300 is 1 s to 3 s. The y of 160 is measured from the top of lane 0 and falls in
    // lane 1, which runs from 102 to 202, so lanes 0 and 1 are selected and the MIDI lane is not.
    EXPECT_TRUE (m.hasActiveSelection.get());
    EXPECT_FLOAT_EQ (m.selectionStartTime.get(), 1.0f);
    EXPECT_FLOAT_EQ (m.selectionEndTime.get(), 3.0f);
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 0, 1 }));
}

TEST_F (ClipViews, TheContextMenuCopiesAndPastesThroughTheClipboardAndOpensEachClipSheet)
{
    auto& m = open();
    MainWindowViewModel layout;
    auto& context = view->arrangementContext();
    // The commands reach the main window's model through the context. It is set here because Paste
    // depends on whether the prompt has the keyboard.
    context.mainWindow = &layout;

    // The second argument tells the menu whether the prompt has the keyboard. It is false here and
    // true in the Paste check below.
    const auto items = AudioClipContextMenu::items (clip ("a"), false);
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back (item.title);
    EXPECT_EQ (titles, (std::vector<std::string> { "Split", "Copy", "Paste", "Duplicate", "Delete", "Disable", "Select All", "Clear Selection",
                                                   "Properties...", "Separate stems to new audio tracks", "Analyze song structure" }));
    // Items are addressed by their place in the list just compared: 4 is Delete, 9 and 10 are the
    // two analysis entries, and further down 2 is Paste and 5 is Disable. An item added in between
    // shifts these numbers.
    EXPECT_TRUE (items[4].red);
    EXPECT_TRUE (items[9].enabled);
    EXPECT_TRUE (items[10].enabled);
    EXPECT_FALSE (AudioClipContextMenu::items (clip ("a"), true)[2].enabled) << "no Paste while the prompt has the keyboard";
    // Disabling b changes the wording of its own entry, which is built from the clip's current
    // record.
    m.toggleClipDisabled ("b");
    EXPECT_EQ (AudioClipContextMenu::items (clip ("b"), false)[5].title, "Enable");

    fake->on.copyClip = returns (true);
    fake->on.pasteClip = returns (true);
    // Copy does two things: it tells the engine, and it puts the clip into the model's own
    // clipboard, from which the paste below is made.
    AudioClipContextMenu::perform (AudioClipContextMenu::Action::copy, context, clip ("a"));
    EXPECT_EQ (fake->lastCall ("copyClip")->args, (std::vector<std::string> { "a" }));
    ASSERT_EQ (m.clipboard().multiClipClipboard().size(), 1u);
    EXPECT_EQ (m.clipboard().multiClipClipboard()[0].clipId, "a");

    fake->clearCalls();
    layout.isPromptTextEditorFocused = true;
    AudioClipContextMenu::perform (AudioClipContextMenu::Action::paste, context, clip ("a"));
    // Runs whatever was queued before looking for a call. Without this the check would pass even
    // if a paste were merely waiting.
    queue.runPending();
    EXPECT_FALSE (fake->called ("pasteClip")) << "Paste does nothing while the prompt has the keyboard";
    layout.isPromptTextEditorFocused = false;
    // The cursor is on lane 1 at 10 s. The paste goes there, to engine track "11", although the
    // menu was opened on clip a of lane 0.
    m.setCursor (10.0f, "1", 1);
    AudioClipContextMenu::perform (AudioClipContextMenu::Action::paste, context, clip ("a"));
    queue.runPending();
    ASSERT_TRUE (fake->called ("pasteClip")) << "the clipboard is pasted at the cursor";
    EXPECT_EQ (fake->lastCall ("pasteClip")->args[0], "a");
    EXPECT_EQ (fake->lastCall ("pasteClip")->args[1], "11");
    EXPECT_DOUBLE_EQ (std::stod (fake->lastCall ("pasteClip")->args[2]), 10.0);

    // These three commands work alike: a flag opens the sheet and a separate field holds the clip
    // it is for. Both are checked, since a sheet opened for the wrong clip would pass on the flag
    // alone.
    AudioClipContextMenu::perform (AudioClipContextMenu::Action::properties, context, clip ("b"));
    EXPECT_TRUE (m.showingClipProperties.get());
    EXPECT_EQ (m.propertiesClip.get()->id, "b");
    AudioClipContextMenu::perform (AudioClipContextMenu::Action::separateStems, context, clip ("a"));
    EXPECT_TRUE (m.showingSeparateStems.get());
    EXPECT_EQ (m.separateStemsClip.get()->id, "a");
    AudioClipContextMenu::perform (AudioClipContextMenu::Action::analyzeStructure, context, clip ("b"));
    EXPECT_TRUE (m.showingAllInOneAnalysis.get());
    EXPECT_EQ (m.allInOneAnalysisClip.get()->id, "b");

    // 1.5 s lies inside clip a, which runs from 0 to 4 s. The earlier paste went to lane 1, so
    // lane 0 still had one clip and has two after the split.
    m.setCursor (1.5f, "0", 0);
    AudioClipContextMenu::perform (AudioClipContextMenu::Action::split, context, clip ("a"));
    EXPECT_EQ (m.clipsForTrack (0).size(), 2u) << "split at the cursor";
}

TEST_F (ClipViews, ThePropertiesSheetShowsTheRecordsPromptOrSaysTheClipWasNotGenerated)
{
    auto& m = open();
    const auto shown = [] (juce::Component& sheet, const char* id) {
        // A control that does not exist and one that is hidden both count as not shown, so these
        // checks do not depend on which way the sheet leaves it out.
        auto* c = ClipViews::findIn (sheet, id);
        return c != nullptr && c->isVisible();
    };
    // Built while the model has no record for the clip, so just the part for a clip that was not
    // generated can appear.
    ClipPropertiesView plain (m, clip ("a"));
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 600, 500));
    EXPECT_FALSE (shown (plain, "clipProperties.prompt"));
    EXPECT_FALSE (shown (plain, "clipProperties.regenerate"));
    EXPECT_FALSE (shown (plain, "clipProperties.save"));
    EXPECT_TRUE (shown (plain, "clipProperties.cancel"));

    // The record is found by the clip's file name, "Loop", and not by its id, "a". It has to be in
    // place before the second sheet is built, whose checks begin right after construction.
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "Loop", GeneratedClipMetadata ("a drum loop", "120 BPM", "elevenlabs", 4.0, Date::fromUnixSeconds (1.7e9),
                                                                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                                                          std::nullopt) } };
    ClipPropertiesView sheet (m, clip ("a"));
    bool closed = false;
    sheet.onClose = [&closed] { closed = true; };
    ASSERT_TRUE (shown (sheet, "clipProperties.prompt"));
    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (ClipViews::findIn (sheet, "clipProperties.prompt"))->getText(), "a drum loop");
    EXPECT_TRUE (shown (sheet, "clipProperties.context"));
    EXPECT_TRUE (shown (sheet, "clipProperties.regenerate"));
    EXPECT_FALSE (shown (sheet, "clipProperties.save")) << "Save shows only once the prompt changed";
    // The return value says the key was used up, and the sheet asks to be closed through onClose.
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (closed);
}

TEST_F (ClipViews, AMidiClipBeingRecordedTakesTheLiveNotesPostedForItAndNoOthers)
{
    auto& m = open();
    auto* midi = find<AudioClipView> ("clip.m");
    auto* audio = find<AudioClipView> ("clip.a");
    ASSERT_NE (midi, nullptr);
    // The juce::var takes a counted reference to the object and frees it, so the plain `new` needs
    // no delete. The checks right after a post also need the notification to be delivered before
    // post() returns.
    const auto post = [] (const char* id, std::vector<MidiNote> notes) {
        auto* info = new juce::DynamicObject();
        info->setProperty ("clipId", juce::String (id));
        info->setProperty ("notes", payload (std::move (notes)));
        NotificationCenter::shared().post (notifications::updateMidiNotesForClip, juce::var (info));
    };
    const std::vector<MidiNote> two { MidiNote (60, 0.0, 0.5, 100), MidiNote (64, 0.5, 0.5, 100) };

    post ("m", two);
    EXPECT_TRUE (midi->notes().empty()) << "not recording: the live notes are not this view's";

    // The view takes live notes when the model is recording and the recording's clip id is its
    // own. The posts below break one condition at a time.
    m.recording().setRecordingClipId ("m");
    m.isRecording = true;
    post ("a", two);
    EXPECT_TRUE (midi->notes().empty()) << "another clip's notes";
    post ("m", two);
    EXPECT_EQ (midi->notes().size(), 2u);
    // Notes were posted for clip a too, but it is an audio clip and not the one being recorded.
    EXPECT_TRUE (audio->notes().empty());

    m.isRecording = false;
    // This post carries a single note, so taking it would change the count from 2 to 1 and be
    // noticed.
    post ("m", { MidiNote (67, 0.0, 1.0, 90) });
    EXPECT_EQ (midi->notes().size(), 2u) << "the refresh stops with the recording";
}

TEST_F (ClipViews, AGeneratedClipsRegenerateControlAsksOnceAndTheCurveMenuSetsTheType)
{
    auto& m = open();
    auto* a = find<AudioClipView> ("clip.a");
    EXPECT_EQ (find ("clip.regenerate.a"), nullptr);
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "Loop", GeneratedClipMetadata ("a drum loop", std::nullopt, "elevenlabs", 4.0, Date::fromUnixSeconds (1.7e9),
                                                                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                                                          std::nullopt) } };
    auto* regenerate = find ("clip.regenerate.a");
    ASSERT_NE (regenerate, nullptr) << "a record that arrives later brings the control";
    // A square of 20 with a margin of 4 to the clip's right and bottom edges, so it spans 376 to
    // 396 across and 76 to 96 down.
    EXPECT_EQ (regenerate->getBounds(), juce::Rectangle<int> (400 - 24, 100 - 24, 20, 20));
    int asked = 0;
    const auto observer = NotificationCenter::shared().addObserver (notifications::regenerateAudioClip, [&asked] (const Notification&) { ++asked; });
    // The first click puts the clip's id into regeneratingClipIds, and the second finds it there
    // and posts nothing.
    for (int i = 0; i < 2; ++i)
    {
        regenerate->mouseDown (event (*regenerate, { 10, 10 }, { 10, 10 }));
        regenerate->mouseUp (event (*regenerate, { 10, 10 }, { 10, 10 }));
    }
    EXPECT_EQ (asked, 1) << "a clip already being made again is asked for once";
    EXPECT_EQ (m.regeneratingClipIds.get(), (std::set<std::string> { "a" }));
    // The body's own gestures stand aside in the control's corner.
    a->mouseDown (event (*a, { 390, 90 }, { 390, 90 }));
    // (390, 90) is inside the control's square, but the event is handed straight to the clip view.
    // The view must therefore check the corner itself rather than rely on the control taking the
    // click.
    a->mouseUp (event (*a, { 390, 90 }, { 390, 90 }));
    EXPECT_FALSE (clip ("a").isSelected);

    FadeTypeMenu menu (m, "a", true);
    EXPECT_EQ (menu.getWidth(), 200);
    // The x is 8 + 88 + 20 = 116, in the third 44 wide column after a margin of 8, and the third
    // entry is type 3. The menu was built with true, which makes it act on the fade-out, so the
    // fade-in keeps type 1.
    menu.mouseUp (event (menu, { 8 + 2 * 44 + 20, 62 }, { 8 + 2 * 44 + 20, 62 }));
    EXPECT_EQ (clip ("a").fadeOutType, 3);
    EXPECT_EQ (clip ("a").fadeInType, 1);
}

namespace
{
// A clip of the timeline document with a wavy list of peaks, to be drawn
// from the image its view keeps.
std::string clipWithPeaks (const char* id, int start, int end)
{
    std::string peaks;
    // 200 peaks between 0.05 and 0.95, about nine and a half waves long, so neighbouring columns
    // differ and a shifted or stale picture shows up in the pixel comparisons.
    for (int i = 0; i < 200; ++i)
        peaks += (i > 0 ? "," : "") + std::to_string (0.5 + 0.45 * std::sin (i * 0.3));
    return std::string (R"({"clip_id":")") + id + R"(","name":"Loop","start_time":)" + std::to_string (start) + R"(,"end_time":)" + std::to_string (end)
           + R"(,"waveform":[)" + peaks + "]}";
}

// One frame of the whole editor, as the window draws it.
juce::Image drawnFrame (juce::Component& view)
{
    // The image is cleared first and the view painted with its children, which needs no window.
    // Painting is also what makes the clips build or use their kept images, so the number of
    // frames drawn matters to the tests.
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (image);
    view.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST_F (ClipViews, AClipDrawnFromItsKeptImageLooksAsDrawnDirectly)
{
    // Clips with peaks over the grid: the first frame is drawn directly, the
    // next ones from the image each keeps. A clip alone on its lane keeps
    // what lies under it (the background, the grid, the lane's tint) in the
    // image and covers the lane opaquely; clips over one another blend as
    // before, each showing through the other.
    struct Case
    {
        const char* what;
        std::string clips;
        bool laneSelected, opaque;
    };
    // Clip w is the one measured in each case. In the last, v runs from 3 to 7 s and w from 1 to 5
    // s, so they share the two seconds from 3 to 5.
    const Case cases[] = {
        { "alone on its lane", clipWithPeaks ("w", 1, 5), false, true },
        { "on the selected lane", clipWithPeaks ("w", 1, 5), true, true },
        { "over another clip", clipWithPeaks ("v", 3, 7) + "," + clipWithPeaks ("w", 1, 5), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The view and state of the previous case go before the model is bound again. In the first
        // round both are empty and the resets do nothing.
        view.reset();
        state.reset();
        auto& m = bound (R"({"tracks":[{"track_name":"Drums","track_id":10,"color":"#3A86E0","clips":[)" + c.clips + "]}]}");
        if (c.laneSelected)
            m.selectedTrackIndices = std::set<std::int64_t> { 0 };
        state = std::make_unique<ArrangementState> (m);
        state->observe();
        view = std::make_unique<EditView> (m, *state, true);
        view->setSize (1400, 700);
        view->setVisible (true);
        auto* w = find<AudioClipView> ("clip.w");
        ASSERT_NE (w, nullptr);
        // The frames show the whole editor, so the clip's bounds are turned into the editor's
        // coordinates before pixels are read.
        const auto area = view->getLocalArea (w, w->getLocalBounds());
        ASSERT_GT (area.getHeight(), 30);

        const auto frame = [this] { return drawnFrame (*view); };
        // The order counts: the first frame is drawn directly, and the second and third come from
        // the kept image. Declarators in one statement are evaluated from left to right, so one
        // line is enough.
        const auto direct = frame(), kept = frame(), again = frame();
        int largest = 0, differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = direct.getPixelAt (x, y), q = kept.getPixelAt (x, y);
                // The largest difference among red, green and blue at this pixel. The direct frame
                // gets a small tolerance, while the two frames from the image are compared
                // exactly.
                const auto d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
                largest = std::max (largest, d);
                differing += kept.getPixelAt (x, y) != again.getPixelAt (x, y) ? 1 : 0;
            }
        // Blending the body over the lane in one step or in two rounds apart by a
        // level or two, no more.
        EXPECT_LE (largest, 3);
        EXPECT_EQ (differing, 0) << "every frame from the image draws the same";
        EXPECT_EQ (w->isOpaque(), c.opaque);
        if (! c.opaque)
            continue;

        // Scrolled sideways, the clip and the grid it keeps move together.
        constexpr int shift = 37;
        auto& lanes = view->lanesScrollView();
        lanes.setViewPosition (lanes.getViewPositionX() + shift, lanes.getViewPositionY());
        const auto scrolled = frame();
        const auto moved = view->getLocalArea (w, w->getLocalBounds());
        ASSERT_EQ (moved, area - juce::Point<int> (shift, 0));
        // The view area is in the coordinates of the scrolled content. Taking off the view
        // position gives the visible part in the scroll view's own coordinates, which can then be
        // mapped to the editor.
        const auto lanesArea = view->getLocalArea (&lanes, lanes.getViewArea() - lanes.getViewPosition());
        int movedApart = 0;
        // Column x after scrolling must equal column x + 37 before it, without tolerance. The loop
        // starts no further left than the visible lanes, since a part of the clip scrolled past
        // that edge is not drawn.
        for (int y = moved.getY(); y < moved.getBottom(); ++y)
            for (int x = std::max (moved.getX(), lanesArea.getX()); x < moved.getRight(); ++x)
                movedApart += scrolled.getPixelAt (x, y) != kept.getPixelAt (x + shift, y) ? 1 : 0;
        EXPECT_EQ (movedApart, 0);
    }
}

TEST_F (ClipViews, AnOpaqueClipMovedOntoAnotherShowsItInTheVeryNextFrame)
{
    // Two clips apart, each drawn from an image that holds the lane under
    // it (opaque); then one is laid over the other, as a move or a trim
    // does. The frame right after must already show the clip underneath.
    auto& m = bound (R"({"tracks":[{"track_name":"Drums","track_id":10,"color":"#3A86E0","clips":[)" + clipWithPeaks ("v", 8, 11) + ","
                     + clipWithPeaks ("w", 1, 5) + "]}]}");
    state = std::make_unique<ArrangementState> (m);
    state->observe();
    view = std::make_unique<EditView> (m, *state, true);
    view->setSize (1400, 700);
    view->setVisible (true);
    auto* v = find<AudioClipView> ("clip.v");
    auto* w = find<AudioClipView> ("clip.w");
    ASSERT_NE (v, nullptr);
    ASSERT_NE (w, nullptr);
    const auto frame = [this] { return drawnFrame (*view); };
    // One frame drawn directly and one from the kept image. The assertion below makes sure both
    // clips really are opaque before one is moved, as otherwise the test would prove nothing.
    frame();
    frame();
    ASSERT_TRUE (v->isOpaque() && w->isOpaque());

    // Moves the view alone, not the clip in the model. Clip w spans 100 to 500, so v now starts at
    // 300 and the two overlap for 200 pixels.
    v->setTopLeftPosition (w->getX() + w->getWidth() / 2, v->getY());
    // Opacity must drop with the move itself, before a paint: JUCE leaves out what lies behind an
    // opaque component, so the clip underneath would be missing from the next frame.
    EXPECT_FALSE (v->isOpaque());
    EXPECT_FALSE (w->isOpaque());
    const auto next = frame(), settled = frame();
    // Both bounds are relative to the lane the clips share, so the overlap is converted from that
    // parent.
    const auto overlap = view->getLocalArea (w->getParentComponent(), v->getBounds().getIntersection (w->getBounds()));
    ASSERT_FALSE (overlap.isEmpty());
    int differing = 0;
    for (int y = overlap.getY(); y < overlap.getBottom(); ++y)
        for (int x = overlap.getX(); x < overlap.getRight(); ++x)
            differing += next.getPixelAt (x, y) != settled.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the overlap drew the clip underneath only a frame later";
}
