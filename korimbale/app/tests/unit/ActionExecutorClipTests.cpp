// The assistant's clip actions on the real edit view model over the fake
// bridge, whose engine here keeps lanes of clips (split, delete, copy, cut and
// paste as the engine does them, cut clips kept on its clipboard), all in
// virtual time: every answer is checked against the lanes afterwards.
#include "Utils/Reactive/ManualScheduler.h"
#include "ViewModels/ActionExecutor.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** The engine's side: lanes of clips by engine track id. */
struct Lanes
{
    // Times are seconds on the session's time line. The end is stored as a moment, while the view
    // model's AudioClip stores a duration, so the two layouts are computed differently and
    // compared as text.
    struct Clip
    {
        std::string id, name;
        double start, end;
    };
    struct Lane
    {
        // The engine id ("11") is deliberately a different string from the track's position ("1").
        // Actions name a track by name or by position, bridge calls by engine id, and mixing the
        // two up finds no lane.
        std::string engineId, name;
        std::vector<Clip> clips;
    };
    std::vector<Lane> lanes;
    // Filled by copyClip, keyed by the id the clip had when it was copied. deleteClip leaves it
    // alone, which is what lets a cut clip be pasted after it has gone from its lane.
    std::map<std::string, Clip> clipboard;
    // Clip ids for which deleteClip answers false and leaves the lanes as they are.
    std::set<std::string> refuseDeleting;
    bool refuseSplitting = false;
    // One counter serves both splits and pastes, so new ids such as n100 and p101 do not repeat.
    // reset() leaves it running, so the ids stay distinct across the cases of a test too.
    int next = 100;

    // %g drops trailing zeros and keeps six significant digits: 4.0 becomes "4" and 0.5 stays
    // "0.5". That keeps the expected layouts short and hides tiny rounding differences in the view
    // model's times.
    static std::string number (double v)
    {
        char buf[32];
        std::snprintf (buf, sizeof (buf), "%g", v);
        return buf;
    }

    // Shared by the whole timeline and the single track answer, so both reads describe a lane in
    // the same form.
    static json::Json laneJson (const Lane& l)
    {
        // Built as an explicit array so that a lane without clips is still written as an empty
        // list.
        auto clips = json::Json::array();
        for (const auto& c : l.clips)
            clips.push_back ({ { "clip_id", c.id }, { "file_name", c.name }, { "start_time", c.start }, { "end_time", c.end } });
        return { { "track_name", l.name }, { "track_id", l.engineId }, { "clips", clips } };
    }

    std::string timeline() const
    {
        auto tracks = json::Json::array();
        for (const auto& l : lanes)
            tracks.push_back (laneJson (l));
        return json::Json { { "tracks", tracks } }.dump();
    }

    // Returns a pointer into the lane's vector, so it is good only until that lane gains or loses
    // a clip. The owner is written on a hit and left as it was on a miss.
    Clip* find (const std::string& id, Lane** owner = nullptr)
    {
        for (auto& l : lanes)
            for (auto& c : l.clips)
                if (c.id == id)
                {
                    if (owner != nullptr)
                        *owner = &l;
                    return &c;
                }
        return nullptr;
    }

    // The handlers capture this object's address, not a copy of the lanes. Later changes to the
    // lanes are therefore seen by the next bridge call, and the object has to stay at the same
    // place for as long as the handlers may be called.
    void install (zorvi::bridge::testing::FakeZorviEngineBindings& fake)
    {
        fake.on.getTimeline = [this] { return std::optional<std::string> (timeline()); };
        // An absent or unknown track id is answered with an empty object rather than with no
        // answer.
        fake.on.getTimelineForTrack = [this] (ZorviEngineBindings::Text id) {
            for (const auto& l : lanes)
                if (id && l.engineId == *id)
                    return std::optional<std::string> (laneJson (l).dump());
            return std::optional<std::string> ("{}");
        };
        // The offset is measured from the clip's own start, not from the start of the session.
        // Splitting c (2-10) at 3 s takes an offset of 1 and gives 2-3 and 3-10.
        fake.on.splitClip = [this] (ZorviEngineBindings::Text id, double offset) {
            Lane* owner = nullptr;
            auto* c = id ? find (std::string (*id), &owner) : nullptr;
            // Both edges are refused, since a cut there would leave a piece of no length: for a
            // (0-4), offsets 0 and 4 fail. Writing the first test as a negated comparison also
            // refuses a NaN offset.
            if (refuseSplitting || c == nullptr || ! (offset > 0.0) || c->start + offset >= c->end)
                return false;
            // The order matters here. The right piece takes the old end before the left piece is
            // shortened, and the append comes last because growing the vector can invalidate c.
            const Clip right { "n" + std::to_string (next++), c->name, c->start + offset, c->end };
            c->end = c->start + offset;
            // Appended at the back, so a lane's vector is not in time order after a split. The
            // layout functions sort before they print.
            owner->clips.push_back (right);
            return true;
        };
        fake.on.deleteClip = [this] (ZorviEngineBindings::Text id) {
            const auto key = id ? std::string (*id) : std::string();
            if (refuseDeleting.count (key) != 0)
                return false;
            for (auto& l : lanes)
                for (auto it = l.clips.begin(); it != l.clips.end(); ++it)
                    if (it->id == key)
                    {
                        // Erasing invalidates the iterator and the loop's end, so the handler
                        // returns at once instead of looping on.
                        l.clips.erase (it);
                        return true;
                    }
            return false;
        };
        // Stores a copy of the clip as it is now under its id. Copying the same clip again
        // replaces the earlier entry.
        fake.on.copyClip = [this] (ZorviEngineBindings::Text id) {
            auto* c = id ? find (std::string (*id)) : nullptr;
            if (c == nullptr)
                return false;
            clipboard[c->id] = *c;
            return true;
        };
        fake.on.pasteClip = [this] (ZorviEngineBindings::Text id, ZorviEngineBindings::Text track, double at) {
            const auto key = id ? std::string (*id) : std::string();
            // Held by value, because the append further down may reallocate the very lane that the
            // source was found in.
            std::optional<Clip> source;
            // The session is searched before the clipboard. A clip that is still in a lane is
            // pasted with its current bounds, while a cut clip is pasted with the bounds it had
            // when it was copied.
            if (auto* c = find (key))
                source = *c;
            else if (clipboard.count (key) != 0)
                source = clipboard[key];
            if (! source || ! track || at < 0.0)
                return false;
            for (auto& l : lanes)
                if (l.engineId == *track)
                {
                    // The copy keeps the source's length: bass (2-10) pasted at 12 becomes 12-20.
                    // Overlaps are accepted, so the same lane may hold 2-10 and 9-13 together.
                    l.clips.push_back ({ "p" + std::to_string (next++), source->name, at, at + (source->end - source->start) });
                    return true;
                }
            return false;
        };
    }

    /** "0-4,4-8|2-10|": each lane's clips by start, lanes in order. */
    std::string layout() const
    {
        // Lanes are joined by a bar and an empty lane still takes its place, so three empty lanes
        // read "||" and a clip that lands on the wrong track changes the text.
        std::string out;
        for (std::size_t i = 0; i < lanes.size(); ++i)
        {
            // A copy is sorted, which leaves the engine's own order alone and allows the method to
            // be const.
            auto clips = lanes[i].clips;
            std::sort (clips.begin(), clips.end(), [] (const Clip& a, const Clip& b) { return a.start < b.start; });
            std::string lane;
            for (const auto& c : clips)
                lane += (lane.empty() ? "" : ",") + number (c.start) + "-" + number (c.end);
            out += (i > 0 ? "|" : "") + lane;
        }
        return out;
    }
};

/** Drums: a (0-4), b (4-8); Bass: c (2-10); Drum Loop: empty. */
Lanes session()
{
    // The clips are laid out so that one moment separates several rules. At 3 s both kick and bass
    // are hit, while 4 s is an edge on Drums but inside bass. Drum Loop supplies an empty track
    // whose name nearly matches Drums.
    Lanes s;
    s.lanes = { { "11", "Drums", { { "a", "kick", 0, 4 }, { "b", "snare", 4, 8 } } }, { "12", "Bass", { { "c", "bass", 2, 10 } } }, { "13", "Drum Loop", {} } };
    return s;
}

// Joins the shared edit view model fixture with the lanes above. A test runs actions through run()
// or runAll(), then compares engine.layout(), the engine's side, with shownLayout(), the view
// model's side.
struct ClipActions : test::EditViewModelFixture, ::testing::Test
{
    // The installed handlers point at this member, so tests change its fields in place to alter
    // what the engine answers.
    Lanes engine = session();
    std::unique_ptr<ActionExecutor> executor;

    // The handlers go in before bound(), so that engine reads made while binding are answered from
    // the lanes. The executor comes last because it takes the view model and shares the fixture's
    // queue, which is what runAll() advances.
    void SetUp() override
    {
        engine.install (*fake);
        fake->on.beginUndoStep = returns (true);
        fake->on.endUndoStep = returns (true);
        bound (engine.timeline());
        executor = std::make_unique<ActionExecutor> (manager.get(), nullptr, vm.get(), ActionExecutor::Services { queue, analytics });
    }

    // Puts the session back between the cases of one test while keeping the same view model and
    // executor. It does not set the cursor or the tempo, so a test that changes the tempo has to
    // restore it itself.
    void reset (Lanes s = session())
    {
        // Only the lanes are taken from the argument. The clipboard and the refusals are cleared
        // separately below, so a refusal has to be set after reset(), not before it.
        engine.lanes = s.lanes;
        engine.clipboard.clear();
        engine.refuseDeleting.clear();
        engine.refuseSplitting = false;
        // Published as a refresh would, the engine's lanes answering every later read.
        engine.install (*fake);
        // Publishing comes first and the queue is run straight after, so that work set off by the
        // new timeline is done before the selection and the clipboard are cleared.
        manager->timeline = engine.timeline();
        queue.runPending();
        vm->deselectAllClips();
        vm->clipboard().clearGroup();
        vm->lastCopiedClipId = std::nullopt;
        vm->selectedTrackIndices = std::set<std::int64_t>();
        // Last, so that the bridge calls made while resetting are not counted against the action
        // under test.
        fake->clearCalls();
    }

    // A snapshot of the tracks and clips at the moment of the call. runAll() takes one for the
    // whole batch, so it does not follow what the batch's earlier actions change.
    SessionContext context() const
    {
        SessionContext c;
        c.tracks = vm->tracks.get();
        c.allClips = vm->clips.get();
        return c;
    }

    // Runs the parameters as one batch in a single executeActions call. Tests of a copy or cut
    // followed by a paste depend on this, since the later action has to work on what the earlier
    // one left behind.
    std::vector<ActionResult> runAll (std::vector<json::Json> parameters)
    {
        std::vector<AIAction> actions;
        for (auto& p : parameters)
            actions.push_back ({ AIAction::ActionType::clipOperation, std::move (p), 0.9 });
        // Optional, so that a batch that has not answered yet can be told from one that answered
        // with no results.
        std::optional<std::vector<ActionResult>> out;
        executor->executeActions (std::move (actions), context())
            .start ([&out] (std::vector<ActionResult> r) { out = std::move (r); }, [] (std::exception_ptr) { FAIL() << "executeActions never throws"; });
        // Advances virtual time in steps of 0.01, at most 2000 of them, which makes 20 in all. It
        // stops at the first step with an answer, so work scheduled after the answer has not run
        // when the tests look at the lanes.
        for (int i = 0; i < 2000 && ! out; ++i)
            queue.advance (0.01);
        EXPECT_TRUE (out.has_value());
        // A batch that did not finish gives an empty list, so the test fails on its expectations
        // instead of reading an empty optional.
        return out.value_or (std::vector<ActionResult>());
    }

    ActionResult run (json::Json parameters)
    {
        auto results = runAll ({ std::move (parameters) });
        return results.empty() ? ActionResult {} : results[0];
    }

    // Sorted by name, so the expected lists are alphabetical (bass, kick, snare) whatever the
    // order of tracks or selection.
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> out;
        for (const auto& c : vm->clips.get())
            if (c.isSelected)
                out.push_back (c.name);
        std::sort (out.begin(), out.end());
        return out;
    }

    // Joins the view model's clipboard entries with the engine's clipboard by clip id. An entry
    // that the engine does not hold gives no name, so the expected names appear only if both sides
    // agree. A piece made by a split keeps its clip's name, so the middle of kick still reads
    // "kick".
    std::vector<std::string> clipboardNames() const
    {
        std::vector<std::string> out;
        for (const auto& e : vm->clipboard().multiClipClipboard())
            for (const auto& c : engine.clipboard)
                if (c.first == e.clipId)
                    out.push_back (c.second.name);
        std::sort (out.begin(), out.end());
        return out;
    }

    /** The arrangement as the edit view model shows it: it must match the engine's. */
    std::string shownLayout() const
    {
        // Uses the same format as Lanes::layout(), so that one expected string serves for both.
        // Tracks are walked by index, which is also how clipsForTrack() is asked.
        std::string out;
        for (std::size_t i = 0; i < vm->tracks->size(); ++i)
        {
            auto clips = vm->clipsForTrack ((std::int64_t) i);
            std::sort (clips.begin(), clips.end(), [] (const AudioClip& a, const AudioClip& b) { return a.startTime < b.startTime; });
            std::string lane;
            for (const auto& c : clips)
                lane += (lane.empty() ? "" : ",") + Lanes::number (c.startTime) + "-" + Lanes::number (c.startTime + c.duration);
            out += (i > 0 ? "|" : "") + lane;
        }
        return out;
    }
};

using Names = std::vector<std::string>;
// The layout of session() as it starts. The bar at the end stands for the empty Drum Loop lane.
const std::string untouched = "0-4,4-8|2-10|";
} // namespace

//==============================================================================
TEST_F (ClipActions, EveryOperationIsRoutedAndUnknownOnesSaySo)
{
    struct Case
    {
        json::Json parameters;
        const char* message;
    };
    // Operation names are matched exactly, so a capital letter or a leading blank makes them
    // unknown. A number given as a track identifier counts as missing, and count_clips reads
    // "target", so a "trackIdentifier" does not help it.
    const Case cases[] = {
        { json::Json::object(), "Missing operation parameter" },
        { { { "operation", 3 } }, "Missing operation parameter" },
        { { { "operation", "Split_clip_at_time" } }, "Unknown clip operation: Split_clip_at_time" },
        { { { "operation", " split_clip_at_time" } }, "Unknown clip operation:  split_clip_at_time" },
        { { { "operation", "split_clip_at_time" } }, "Missing time value or bar/beat values" },
        { { { "operation", "copy_clip_range" }, { "startTimeValue", 1.0 } }, "Missing time values or bar/beat values" },
        { { { "operation", "paste_clip_at_bars_beats" }, { "timeValue", 2.0 } }, "Missing bar or beat values" },
        { { { "operation", "paste_clip_at_cursor_on_track" } }, "Missing track identifier" },
        { { { "operation", "select_clip_by_position" } }, "Missing position parameter" },
        { { { "operation", "cut_clips_by_position_range" }, { "startPosition", 1 } }, "Missing end position parameter" },
        { { { "operation", "copy_second_clip_on_track" }, { "trackIdentifier", 2 } }, "Missing track identifier" },
        { { { "operation", "count_clips" }, { "trackIdentifier", "Drums" } }, "Missing track identifier" },
        { { { "operation", "list_clips" }, { "target", "Strings" } }, "Track 'Strings' not found (the tracks are 1. Drums, 2. Bass, 3. Drum Loop)" },
        { { { "operation", "select_clip_at_time" }, { "timeValue", 3.0 }, { "trackIdentifier", "Strings" } }, "Track 'Strings' not found (the tracks are 1. Drums, 2. Bass, 3. Drum Loop)" },
        { { { "operation", "delete_selected_clip" } }, "No clip is currently selected to delete" },
    };
    // The cases run without a reset between them, since none of them may change anything. The
    // layout check at the end of the test covers them all.
    for (const auto& c : cases)
    {
        const auto r = run (c.parameters);
        EXPECT_FALSE (r.success) << c.parameters.dump();
        EXPECT_EQ (r.message, c.message) << c.parameters.dump();
        // The result has to carry the parameters just as they were given.
        EXPECT_EQ (r.action.parameters, c.parameters);
    }
    // A clip whose audio is nowhere: refused before anything is uploaded.
    const auto stems = run ({ { "operation", "separate_stems" }, { "clipId", "a" } });
    // The message is compared by its beginning: rfind with position 0 matches at the very start or
    // not at all, so the rest of the text is free.
    EXPECT_FALSE (stems.success);
    EXPECT_EQ (stems.message.rfind ("Could not find audio file for clip '", 0), 0u) << stems.message;
    EXPECT_EQ (engine.layout(), untouched);
}

TEST_F (ClipActions, SelectionsByEveryAimChooseTheClipsTheyNameOrSayNoneWas)
{
    struct Case
    {
        json::Json parameters;
        // An empty list also means that the action has to report failure.
        Names selected;
    };
    // Bar and beat win over a time given beside them: bar 3 beat 1 is 4 s at 120 bpm in 4/4, where
    // only bass lies across, although timeValue says 1.0. Ranges take the clips they touch, so 1
    // to 5 picks both kick and snare. Positions given backwards (2 to 1) name the same clips as 1
    // to 2.
    const Case cases[] = {
        { { { "operation", "select_clip_at_time" }, { "timeValue", 3.0 } }, { "bass", "kick" } },
        { { { "operation", "select_clip_at_time" }, { "timeValue", 4 }, { "trackIdentifier", "Drums" } }, {} }, // an edge is inside no clip
        { { { "operation", "select_clip_at_time" }, { "timeValue", 3.9 }, { "trackIdentifier", "drums" } }, { "kick" } },
        { { { "operation", "select_all_clips_at_time" }, { "barValue", 3 }, { "beatValue", 1 }, { "timeValue", 1.0 } }, { "bass" } },
        { { { "operation", "select_clip_range" }, { "startTimeValue", 1 }, { "endTimeValue", 5 }, { "trackIdentifier", "1" } }, { "kick", "snare" } },
        { { { "operation", "select_all_clips_range" }, { "startBarValue", 1 }, { "startBeatValue", 1 }, { "endBarValue", 1 }, { "endBeatValue", 4 } },
          { "kick" } }, // 0 to 2 s: the bass clip starts where it ends
        { { { "operation", "select_all_clips" } }, { "bass", "kick", "snare" } },
        { { { "operation", "select_clips_on_track" }, { "trackIdentifier", "Bass" } }, { "bass" } },
        { { { "operation", "select_clip_by_position" }, { "position", 2 }, { "trackIdentifier", "Drums" } }, { "snare" } },
        { { { "operation", "select_clips_by_position_range" }, { "startPosition", 2 }, { "endPosition", 1 }, { "trackIdentifier", "Drums" } },
          { "kick", "snare" } },
        { { { "operation", "select_first_clip_on_track" }, { "trackIdentifier", "Drums" } }, { "kick" } },
        { { { "operation", "select_last_clip_on_track" }, { "trackIdentifier", "Drums" } }, { "snare" } },
    };
    for (const auto& c : cases)
    {
        reset();
        const auto r = run (c.parameters);
        SCOPED_TRACE (c.parameters.dump() + " -> " + r.message);
        EXPECT_EQ (r.success, ! c.selected.empty());
        EXPECT_EQ (selectedNames(), c.selected);
        // The fallback is -1 and not 0, so a missing count fails even in the cases that expect no
        // clips.
        EXPECT_EQ (r.details.value ("count", -1), (int) c.selected.size());
        EXPECT_EQ (engine.layout(), untouched);
    }

    // The cursor: on the selected track a clip that starts there is under it.
    reset();
    // Unlike timeValue 4 on Drums, which picks nothing, the cursor at 4.0 picks snare (4-8) and
    // not kick (0-4): here the start belongs to the clip and the end does not.
    vm->setCursor (4.0f, std::nullopt, 0, false);
    auto r = run ({ { "operation", "select_clip_at_cursor" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (selectedNames(), (Names { "snare" }));
    EXPECT_EQ (r.message, "Selected 1 clip at cursor (4.0 s)");

    // A position past the track's clips is refused and the selection stays.
    vm->selectClip ("c");
    r = run ({ { "operation", "select_clip_by_position" }, { "position", 3 }, { "trackIdentifier", "Drums" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Refused: track Drums has 2 clips, so position 3 names none; nothing was selected");
    EXPECT_EQ (selectedNames(), (Names { "bass" }));
    // An empty track has its own wording, without the "Refused" prefix, but it too leaves the
    // earlier selection in place.
    r = run ({ { "operation", "select_last_clip_on_track" }, { "trackIdentifier", "Drum Loop" } });
    EXPECT_EQ (r.message, "Track Drum Loop has no clips; nothing was selected");
    EXPECT_EQ (selectedNames(), (Names { "bass" }));
}

TEST_F (ClipActions, CopiesCutsSplitsAndDeletesReportWhatTheEngineHoldsAfterwards)
{
    struct Case
    {
        json::Json parameters;
        bool ok;
        Names clipboard; // by clip name
        std::string layout;
        // Compared with a different detail for each family: "count" for copies and cuts,
        // "splitCount" for splits and "deleted_count" for deletes. For splits it is the number of
        // cuts made, not the number of pieces.
        int count;
    };
    // A range copy cuts at its ends, but a range cut takes whole clips: 3 to 5 on Drums removes
    // all of kick and snare. Copying 3 to 6 everywhere cuts kick at 3, snare at 6 and bass at
    // both, then holds 3-4, 4-6 and 3-6, so the count is 3. Splitting from bar 1 beat 2 to bar 2
    // beat 1 cuts kick at 0.5 and 2 and leaves bass alone, because 2 is its edge.
    const Case cases[] = {
        // Copies: the clipboard holds the clips, the lanes stay.
        { { { "operation", "copy_clip_at_time" }, { "timeValue", 3.0 } }, true, { "bass", "kick" }, untouched, 2 },
        { { { "operation", "copy_all_clips_at_time" }, { "timeValue", 12.0 } }, false, {}, untouched, 0 },
        { { { "operation", "copy_all_clips" } }, true, { "bass", "kick", "snare" }, untouched, 3 },
        { { { "operation", "copy_clips_on_track" }, { "trackIdentifier", "2" } }, true, { "bass" }, untouched, 1 },
        { { { "operation", "copy_clip_by_position" }, { "position", 1 }, { "trackIdentifier", "Drums" } }, true, { "kick" }, untouched, 1 },
        { { { "operation", "copy_clips_by_position_range" }, { "startPosition", 1 }, { "endPosition", 2 }, { "trackIdentifier", "Drums" } }, true, { "kick", "snare" }, untouched, 2 },
        { { { "operation", "copy_first_clip_on_track" }, { "trackIdentifier", "Drums" } }, true, { "kick" }, untouched, 1 },
        { { { "operation", "copy_second_clip_on_track" }, { "trackIdentifier", "Drums" } }, true, { "snare" }, untouched, 1 },
        { { { "operation", "copy_second_clip_on_track" }, { "trackIdentifier", "Bass" } }, false, {}, untouched, 0 },
        { { { "operation", "copy_last_clip_on_track" }, { "trackIdentifier", "Drums" } }, true, { "snare" }, untouched, 1 },
        // A range copy cuts the clips across its ends first, and copies the inside.
        { { { "operation", "copy_clip_range" }, { "startTimeValue", 1.0 }, { "endTimeValue", 3.0 }, { "trackIdentifier", "Drums" } }, true, { "kick" }, "0-1,1-3,3-4,4-8|2-10|", 1 },
        { { { "operation", "copy_all_clips_range" }, { "startTimeValue", 3.0 }, { "endTimeValue", 6.0 } }, true, { "bass", "kick", "snare" }, "0-3,3-4,4-6,6-8|2-3,3-6,6-10|", 3 },
        // Cuts: whole clips, gone from the lanes, in the clipboard.
        { { { "operation", "cut_clip_at_time" }, { "timeValue", 3.0 }, { "trackIdentifier", "Bass" } }, true, { "bass" }, "0-4,4-8||", 1 },
        { { { "operation", "cut_all_clips_at_time" }, { "barValue", 2 }, { "beatValue", 2 } }, true, { "bass", "kick" }, "4-8||", 2 },
        { { { "operation", "cut_clip_range" }, { "startTimeValue", 3.0 }, { "endTimeValue", 5.0 }, { "trackIdentifier", "Drums" } }, true, { "kick", "snare" }, "|2-10|", 2 },
        { { { "operation", "cut_all_clips_range" }, { "startTimeValue", 8.0 }, { "endTimeValue", 9.0 } }, true, { "bass" }, "0-4,4-8||", 1 },
        { { { "operation", "cut_all_clips" } }, true, { "bass", "kick", "snare" }, "||", 3 },
        { { { "operation", "cut_clips_on_track" }, { "trackIdentifier", "Drums" } }, true, { "kick", "snare" }, "|2-10|", 2 },
        { { { "operation", "cut_clip_by_position" }, { "position", 2 }, { "trackIdentifier", "1" } }, true, { "snare" }, "0-4|2-10|", 1 },
        { { { "operation", "cut_clips_by_position_range" }, { "startPosition", 2 }, { "endPosition", 1 }, { "trackIdentifier", "Drums" } }, true, { "kick", "snare" }, "|2-10|", 2 },
        { { { "operation", "cut_first_clip_on_track" }, { "trackIdentifier", "Drums" } }, true, { "kick" }, "4-8|2-10|", 1 },
        { { { "operation", "cut_last_clip_on_track" }, { "trackIdentifier", "Bass" } }, true, { "bass" }, "0-4,4-8||", 1 },
        { { { "operation", "cut_clip_at_time" }, { "timeValue", 4.0 }, { "trackIdentifier", "Drums" } }, false, {}, untouched, 0 },
        // Splits: the cuts the engine made.
        { { { "operation", "split_clip_at_time" }, { "timeValue", 3 } }, true, {}, "0-3,3-4,4-8|2-3,3-10|", 2 },
        { { { "operation", "split_clip_at_time" }, { "timeValue", 3.0 }, { "trackIdentifier", "Bass" } }, true, {}, "0-4,4-8|2-3,3-10|", 1 },
        { { { "operation", "split_all_clips_at_time" }, { "barValue", 5 }, { "beatValue", 1 }, { "trackIdentifier", "Bass" } }, true, {}, "0-4,4-8|2-8,8-10|", 1 },
        { { { "operation", "split_clip_range" }, { "startTimeValue", 3.0 }, { "endTimeValue", 6.0 }, { "trackIdentifier", "Bass" } }, true, {}, "0-4,4-8|2-3,3-6,6-10|", 2 },
        { { { "operation", "split_all_clips_range" }, { "startBarValue", 1 }, { "startBeatValue", 2 }, { "endBarValue", 2 }, { "endBeatValue", 1 } }, true, {}, "0-0.5,0.5-2,2-4,4-8|2-10|", 2 },
        { { { "operation", "split_clip_at_time" }, { "timeValue", 4.0 }, { "trackIdentifier", "Drums" } }, false, {}, untouched, 0 },
        // Deletes: what the engine removed.
        { { { "operation", "delete_all_clips" }, { "target", "Drums" } }, true, {}, "|2-10|", 2 },
    };
    for (const auto& c : cases)
    {
        reset();
        const auto r = run (c.parameters);
        SCOPED_TRACE (c.parameters.dump() + " -> " + r.message);
        EXPECT_EQ (r.success, c.ok);
        // The clipboard is checked for copies and cuts alone. The clipboard column of the split
        // and delete rows is left empty and is not compared.
        if (c.parameters["operation"].get<std::string>().rfind ("split", 0) != 0 && c.parameters["operation"] != "delete_all_clips")
        {
            EXPECT_EQ (clipboardNames(), c.clipboard);
            EXPECT_EQ (r.details.value ("count", -1), c.count);
        }
        else if (c.parameters["operation"] == "delete_all_clips")
            EXPECT_EQ (r.details.value ("deleted_count", -1), c.count);
        else
            EXPECT_EQ (r.details.value ("splitCount", -1), c.count);
        // Both sides are compared: the first check proves what the engine did, the second that the
        // view model caught up before the answer was given.
        EXPECT_EQ (engine.layout(), c.layout);
        EXPECT_EQ (shownLayout(), c.layout) << "the lanes show the engine's clips";
    }

    // Splitting at the cursor, on the selected tracks only.
    reset();
    // Snare (4-8) lies across 5 s as well, but it is on a track that is not selected, so bass is
    // the one clip cut.
    vm->setCursor (5.0f, std::nullopt, 1, false);
    auto r = run ({ { "operation", "split_clip_at_cursor" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Split clips on 1 selected tracks at cursor (1 cut)");
    EXPECT_EQ (engine.layout(), "0-4,4-8|2-5,5-10|");
}

TEST_F (ClipActions, DeletionsTheEngineRefusesAreCountedAsFailed)
{
    reset();
    engine.refuseDeleting = { "b" };
    auto r = run ({ { "operation", "delete_all_clips" }, { "target", "drums" } });
    // A partial deletion counts as a failure even though kick really is gone. The two counts in
    // the details tell how far it got.
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Deleted 1 of 2 clips from track Drums; the engine kept snare");
    EXPECT_EQ (r.details.value ("deleted_count", -1), 1);
    EXPECT_EQ (r.details.value ("failed_count", -1), 1);
    EXPECT_EQ (engine.layout(), "4-8|2-10|");
    EXPECT_EQ (shownLayout(), "4-8|2-10|") << "the refused clip is shown again";

    reset();
    vm->selectClip ("a");
    // The second argument adds to the selection instead of replacing it, so the delete reaches
    // clips on two tracks.
    vm->selectClip ("c", true);
    r = run ({ { "operation", "delete_selected_clip" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Deleted 2 selected clips");
    EXPECT_EQ (r.details["clips"].size(), 2u);
    EXPECT_EQ (engine.layout(), "4-8||");

    reset();
    engine.refuseDeleting = { "c" };
    // A cut copies first and deletes afterwards. With the delete refused, the clip is both in the
    // clipboard and still in its lane, and the message has to say so.
    r = run ({ { "operation", "cut_clips_on_track" }, { "trackIdentifier", "Bass" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Cut 0 of 1 clip on track Bass; the engine kept 1 in the session (all 1 are in the clipboard)");
    EXPECT_EQ (r.details.value ("failedCount", -1), 1);
    EXPECT_EQ (engine.layout(), untouched);

    reset();
    // Deleting from an empty track succeeds because nothing is left to do, whereas cutting from
    // one is reported as a failure.
    r = run ({ { "operation", "delete_all_clips" }, { "target", "Drum Loop" } });
    EXPECT_TRUE (r.success);
    EXPECT_EQ (r.message, "Track Drum Loop has no clips to delete");
}

TEST_F (ClipActions, ARangeCopyWhoseCutDidNotTakeCopiesNothingAndSaysWhy)
{
    reset();
    engine.refuseSplitting = true;
    // Kick (0-4) lies across 1.0, so the range needs a cut there before there is a clip to copy.
    // When that cut fails the copy stops, as it would otherwise take audio from outside the range.
    auto r = run ({ { "operation", "copy_clip_range" }, { "startTimeValue", 1.0 }, { "endTimeValue", 3.0 }, { "trackIdentifier", "Drums" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Failed to copy 1.0 to 3.0 seconds: the split at 1.0 s did not take, so nothing was copied");
    EXPECT_TRUE (vm->clipboard().multiClipClipboard().empty());
    EXPECT_EQ (shownLayout(), untouched);

    r = run ({ { "operation", "split_clip_range" }, { "startTimeValue", 1.0 }, { "endTimeValue", 3.0 } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "The engine did not split: the clips across 1.0 to 3.0 seconds on all tracks are whole");
    // Three cuts were due: kick at 1.0 and at 3.0, and bass (2-10) at 3.0. Snare starts at 4 and
    // needs none.
    EXPECT_EQ (r.details.value ("failedCount", -1), 3);
    EXPECT_EQ (shownLayout(), untouched);
}

TEST_F (ClipActions, ValuesAreReadByKindNeverParsedFromText)
{
    struct Case
    {
        json::Json parameters;
        // Empty for the rows that expect a message. Those rows leave the loop before this is read.
        std::optional<double> time; // the moment acted at, or a failure
        std::optional<std::string> message;
    };
    const json::Json none;
    // A number written as text is not a number. A bar that is text, is not whole (2.5) or has no
    // beat beside it is passed over and timeValue is used, while 2.0 counts as a whole bar. Bar 2
    // beat 3 comes to 2 + 2 * 0.5 = 3 s.
    const Case cases[] = {
        { { { "operation", "select_all_clips_at_time" }, { "timeValue", 3 } }, 3.0, std::nullopt },
        { { { "operation", "select_all_clips_at_time" }, { "timeValue", 3.0 } }, 3.0, std::nullopt },
        { { { "operation", "select_all_clips_at_time" }, { "timeValue", 2.5 } }, 2.5, std::nullopt },
        { { { "operation", "select_all_clips_at_time" }, { "timeValue", "3" } }, std::nullopt, "Missing time value or bar/beat values" },
        { { { "operation", "select_all_clips_at_time" } }, std::nullopt, "Missing time value or bar/beat values" },
        { { { "operation", "select_all_clips_at_time" }, { "barValue", 2 }, { "beatValue", 3 } }, 3.0, std::nullopt },
        { { { "operation", "select_all_clips_at_time" }, { "barValue", 2.0 }, { "beatValue", 3.0 } }, 3.0, std::nullopt },
        { { { "operation", "select_all_clips_at_time" }, { "barValue", 2.5 }, { "beatValue", 3 }, { "timeValue", 1.0 } }, 1.0, std::nullopt },
        { { { "operation", "select_all_clips_at_time" }, { "barValue", "2" }, { "beatValue", 3 }, { "timeValue", 1.5 } }, 1.5, std::nullopt },
        { { { "operation", "select_all_clips_at_time" }, { "barValue", 2 }, { "timeValue", 3.5 } }, 3.5, std::nullopt },
    };
    for (const auto& c : cases)
    {
        reset();
        const auto r = run (c.parameters);
        SCOPED_TRACE (c.parameters.dump() + " -> " + r.message);
        if (c.message)
        {
            EXPECT_FALSE (r.success);
            EXPECT_EQ (r.message, *c.message);
            continue;
        }
        // An assertion that ends the test, because the next line reads the value without a
        // fallback.
        ASSERT_TRUE (r.details.contains ("time"));
        EXPECT_NEAR (r.details["time"].get<double>(), *c.time, 1e-6);
    }

    // Positions: integral numbers only; a track named by a number is no name.
    struct Position
    {
        json::Json position;
        const char* message;
    };
    const Position positions[] = {
        { 2, "Selected 1 clip at position 2 on track Drums" },
        { 2.0, "Selected 1 clip at position 2 on track Drums" },
        { 1.5, "Missing position parameter" },
        { "2", "Missing position parameter" },
    };
    for (const auto& p : positions)
    {
        reset();
        EXPECT_EQ (run ({ { "operation", "select_clip_by_position" }, { "position", p.position }, { "trackIdentifier", "Drums" } }).message, p.message)
            << p.position.dump();
    }
    reset();
    EXPECT_EQ (run ({ { "operation", "select_clips_on_track" }, { "trackIdentifier", 1 } }).message, "Missing track identifier");
    // The same numeric identifier has a different effect where the track is optional. It is taken
    // as not given, so the range covers all tracks and selects 3 clips instead of being refused.
    const auto all = run ({ { "operation", "select_clip_range" }, { "startTimeValue", 0 }, { "endTimeValue", 20 }, { "trackIdentifier", 1 } });
    EXPECT_EQ (all.message, "Selected 3 clips in range on all tracks from 0.0 to 20.0 seconds");
}

TEST_F (ClipActions, BarsAndBeatsAreTheRulersThroughTempoAndSignatureChanges)
{
    struct Case
    {
        // The curve is a list of points whose first two numbers are a position in beats and a
        // tempo in bpm. The point at 8.0 is therefore the start of bar 3 in 4/4, which is 4 s at
        // 120 bpm.
        const char* curve;
        const char* signature;
        std::int64_t bar, beat, endBar, endBeat;
        double start, end;
    };
    // A range that ends on the last beat of a bar runs to the end of that bar, and one that ends
    // on another beat stops where that beat starts. In 4/4, bar 2 beat 4 gives 4.0 and not 3.5,
    // while bar 3 beat 2 gives 4.5. In 3/4, bar 2 beat 3 gives 3.0.
    const Case cases[] = {
        // 120 bpm in 4/4: a beat is 0.5 s, the fourth beat of a bar ends at the next bar.
        { "[[0.0,120.0,0.0]]", R"({"numerator":4,"denominator":4})", 1, 1, 2, 4, 0.0, 4.0 },
        { "[[0.0,120.0,0.0]]", R"({"numerator":4,"denominator":4})", 2, 3, 3, 2, 3.0, 4.5 },
        { "[[0.0,120.0,0.0]]", R"({"numerator":4,"denominator":4})", 1, 1, 4, 3, 0.0, 7.0 },
        // 120 bpm for two bars, then 60: bar 3 starts at 4 s and its beats are 1 s.
        { "[[0.0,120.0,0.0],[8.0,60.0,0.0]]", R"({"numerator":4,"denominator":4})", 3, 2, 3, 4, 5.0, 8.0 },
        // 3/4: bars of 1.5 s, and beat 3 is the last of its bar.
        { "[[0.0,120.0,0.0]]", R"({"numerator":3,"denominator":4})", 2, 1, 2, 3, 1.5, 3.0 },
        { "[[0.0,120.0,0.0]]", R"({"numerator":3,"denominator":4})", 3, 2, 4, 2, 3.5, 5.0 },
    };
    for (const auto& c : cases)
    {
        // The new answers have to be in place before refreshMusicalTime() is called below, since
        // that call is what brings them into the view model.
        fake->on.getBpmCurve = returns (std::optional<std::string> (c.curve));
        fake->on.getTimeSignature = returns (std::optional<std::string> (c.signature));
        reset();
        vm->refreshMusicalTime();
        // Only the reported times are checked, not success, because the point is where the bars
        // fall and not which clips lie there.
        const auto r = run ({ { "operation", "select_all_clips_range" },
                              { "startBarValue", c.bar },
                              { "startBeatValue", c.beat },
                              { "endBarValue", c.endBar },
                              { "endBeatValue", c.endBeat } });
        SCOPED_TRACE (std::string (c.curve) + " " + c.signature + " -> " + r.message);
        EXPECT_NEAR (r.details.value ("startTime", -1.0), c.start, 1e-6);
        EXPECT_NEAR (r.details.value ("endTime", -1.0), c.end, 1e-6);
        const auto at = run ({ { "operation", "select_all_clips_at_time" }, { "barValue", c.bar }, { "beatValue", c.beat } });
        EXPECT_NEAR (at.details.value ("time", -1.0), c.start, 1e-6);
    }
}

TEST_F (ClipActions, BadInputIsRefusedAndLeavesTheSessionAsItWas)
{
    // Placed in the JSON value directly. The message says "that time" because an infinite number
    // has no useful printed form.
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        json::Json parameters;
        const char* message;
        // Set for the rows that need a session without a tempo. The other rows leave it out and
        // keep false.
        bool zeroTempo = false;
    };
    // The rows cover backwards ranges, times before 0, bars that do not count from 1, positions
    // and tracks that do not exist, a missing tempo and nothing to work on. A range that is only
    // partly outside, such as -2 to 3, is refused whole and not trimmed to 0 to 3.
    const Case cases[] = {
        { { { "operation", "cut_clip_range" }, { "startTimeValue", 5.0 }, { "endTimeValue", 2.0 } },
          "Refused: the range 5.0 to 2.0 seconds ends before it starts (5.0 to 2.0 s); nothing was cut" },
        { { { "operation", "copy_all_clips_range" }, { "startBarValue", 3 }, { "startBeatValue", 1 }, { "endBarValue", 2 }, { "endBeatValue", 1 } },
          "Refused: the range bar 3 beat 1 to bar 2 beat 1 (inclusive) ends before it starts (4.0 to 2.0 s); nothing was copied" },
        { { { "operation", "split_clip_at_time" }, { "timeValue", -1.0 } }, "Refused: -1.0 seconds is not a time in the session; nothing was split" },
        { { { "operation", "cut_all_clips_range" }, { "startTimeValue", -2.0 }, { "endTimeValue", 3.0 } },
          "Refused: -2.0 to 3.0 seconds is not a range in the session; nothing was cut" },
        { { { "operation", "cut_clip_at_time" }, { "timeValue", inf } }, "Refused: that time is not a time in the session; nothing was cut" },
        { { { "operation", "split_all_clips_at_time" }, { "barValue", 0 }, { "beatValue", 1 } },
          "Refused: bar 0 beat 1 is not a place in the session (bars and beats count from 1); nothing was split" },
        { { { "operation", "cut_clip_by_position" }, { "position", 3 }, { "trackIdentifier", "Drums" } },
          "Refused: track Drums has 2 clips, so position 3 names none; nothing was cut" },
        { { { "operation", "copy_clips_by_position_range" }, { "startPosition", 0 }, { "endPosition", 1 }, { "trackIdentifier", "Drums" } },
          "Refused: track Drums has 2 clips, so position 0 names none; nothing was copied" },
        { { { "operation", "cut_clips_on_track" }, { "trackIdentifier", "Strings" } }, "Track 'Strings' not found (the tracks are 1. Drums, 2. Bass, 3. Drum Loop); nothing was cut" },
        // "drum" is a whole word of Drum Loop alone ("Drums" is another word), so it names that empty track.
        { { { "operation", "cut_clips_on_track" }, { "trackIdentifier", "drum" } }, "Track Drum Loop has no clips; nothing was cut" },
        { { { "operation", "cut_clips_on_track" }, { "trackIdentifier", "4" } }, "Track '4' not found: the session has 3 tracks (1. Drums, 2. Bass, 3. Drum Loop); nothing was cut" },
        { { { "operation", "split_all_clips_at_time" }, { "barValue", 2 }, { "beatValue", 1 } },
          "Refused: the session has no usable tempo to place bars at; nothing was split",
          true },
        { { { "operation", "paste_clip_at_bars_beats" }, { "barValue", 2 }, { "beatValue", 1 } },
          "Refused: the session has no usable tempo to place bars at; nothing was pasted",
          true },
        { { { "operation", "paste_clip_at_time" }, { "timeValue", 2.0 } }, "Nothing to paste: the clipboard is empty; nothing was pasted" },
        { { { "operation", "copy_selected_clips" } }, "No clip is selected to copy; nothing was copied" },
    };
    for (const auto& c : cases)
    {
        reset();
        // Gives the test a selection that a wrongly accepted action would change.
        vm->selectClip ("b");
        if (c.zeroTempo)
        {
            // Puts one clip on the clipboard, so that the paste row is stopped by the tempo and
            // not by an empty clipboard.
            vm->clipboard().hold ({ { "c", 1, 2.0f, 8.0f } }, 2.0f, 1);
            vm->bpm = 0.0f;
        }
        // This row is about having no selection, so the one made above is taken away again before
        // the state is recorded.
        if (c.parameters["operation"].get<std::string>() == "copy_selected_clips")
            vm->deselectAllClips();
        // Recorded after the preparations and before the run, so the comparisons below see the
        // action's own effect and nothing else.
        const auto selected = selectedNames();
        const auto clipboard = vm->clipboard().multiClipClipboard();
        const auto r = run (c.parameters);
        SCOPED_TRACE (c.parameters.dump());
        EXPECT_FALSE (r.success);
        EXPECT_EQ (r.message, c.message);
        EXPECT_EQ (engine.layout(), untouched);
        EXPECT_EQ (shownLayout(), untouched);
        EXPECT_EQ (selectedNames(), selected);
        EXPECT_EQ (vm->clipboard().multiClipClipboard(), clipboard);
        // The layouts alone would miss a copy, which changes no lane, and a call that the engine
        // turned down. Counting the calls proves that the refusal came before the engine was
        // asked.
        for (const char* m : { "splitClip", "deleteClip", "copyClip", "pasteClip" })
            EXPECT_EQ (fake->count (m), 0) << m;
        // reset() does not restore the tempo, so without this the rows after a zero tempo row
        // would run without one.
        vm->bpm = 120.0f;
    }
}

TEST_F (ClipActions, ACutThenAPasteAtBarsAndBeatsPutsTheCutClipsBack)
{
    reset();
    // By the time of the paste the clips exist only on the engine's clipboard. Bar 5 beat 1 is
    // four bars of 2 s, so 8 s. Kick lands there and snare keeps its distance of 4 s, at 12.
    const auto results = runAll ({ { { "operation", "cut_clips_on_track" }, { "trackIdentifier", "Drums" } },
                                   { { "operation", "paste_clip_at_bars_beats" }, { "barValue", 5 }, { "beatValue", 1 }, { "trackIdentifier", "Drum Loop" } } });
    ASSERT_EQ (results.size(), 2u);
    EXPECT_TRUE (results[0].success) << results[0].message;
    EXPECT_EQ (results[0].message, "Cut 2 clips on track Drums");
    EXPECT_TRUE (results[1].success) << results[1].message;
    EXPECT_EQ (results[1].message, "Pasted 2 clips on track Drum Loop at bar 5 beat 1 (Drum Loop at 8.0 s, Drum Loop at 12.0 s)");
    EXPECT_EQ (results[1].details.value ("count", -1), 2);
    EXPECT_EQ (engine.layout(), "|2-10|8-12,12-16");
    EXPECT_EQ (shownLayout(), "|2-10|8-12,12-16") << "the answer came once the pasted clips were shown";
}

TEST_F (ClipActions, PastesWaitForTheirClipsAndARangeCopyIsContinued)
{
    // The answer waits for the scheduled paste and names where the clips landed.
    reset();
    vm->selectClip ("c");
    // No track is named, so the copy goes to the track it came from: bass, 8 s long, lands on Bass
    // at 12-20.
    auto results = runAll ({ { { "operation", "copy_selected_clips" } }, { { "operation", "paste_clip_at_time" }, { "timeValue", 12.0 } } });
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[0].message, "Copied 1 clip currently selected");
    EXPECT_EQ (results[1].message, "Pasted 1 clip on all tracks at 12.0 seconds (Bass at 12.0 s)");
    EXPECT_EQ (engine.layout(), "0-4,4-8|2-10,12-20|");

    // At the cursor on another track: the cursor's time, that track.
    reset();
    // The cursor stands on Drums while the paste names Bass, so the time has to come from the
    // cursor and the track from the parameters.
    vm->setCursor (9.0f, std::nullopt, 0, false);
    results = runAll ({ { { "operation", "copy_first_clip_on_track" }, { "trackIdentifier", "Drums" } },
                        { { "operation", "paste_clip_at_cursor_on_track" }, { "trackIdentifier", "Bass" } } });
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1].message, "Pasted 1 clip at cursor on track Bass (Bass at 9.0 s)");
    // The paste has to leave the cursor where it was.
    EXPECT_FLOAT_EQ (vm->cursorTime.get(), 9.0f);
    EXPECT_EQ (engine.layout(), "0-4,4-8|2-10,9-13|");

    // A paste where a range copy ended lays the copy right after the copied clips.
    reset();
    // The range 0 to 8 falls on clip edges, so nothing is cut. The paste at 8.03 is close enough
    // to the range's end to land at 8 exactly and fills 8-16. The next one continues from there
    // and fills 16-24, although 30.0 was asked for.
    results = runAll ({ { { "operation", "copy_clip_range" }, { "startTimeValue", 0.0 }, { "endTimeValue", 8.0 }, { "trackIdentifier", "Drums" } },
                        { { "operation", "paste_clip_at_time" }, { "timeValue", 8.03 }, { "trackIdentifier", "Drums" } },
                        { { "operation", "paste_clip_at_time" }, { "timeValue", 30.0 }, { "trackIdentifier", "Drums" } } });
    ASSERT_EQ (results.size(), 3u);
    for (const auto& r : results)
        EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (engine.layout(), "0-4,4-8,8-12,12-16,16-20,20-24|2-10|");

    // A paste whose clips are gone from the session and from the clipboard lands nothing.
    reset();
    // No lane and no clipboard entry has this id, and reset() has emptied the group clipboard, so
    // the engine turns the paste down. The action has to report failure with a count of 0.
    vm->lastCopiedClipId = std::string ("gone");
    const auto r = run ({ { "operation", "paste_clip_at_cursor" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.details.value ("count", -1), 0);
    EXPECT_EQ (engine.layout(), untouched);
}

TEST_F (ClipActions, CountAndListReadTheTracksClips)
{
    reset();
    auto r = run ({ { "operation", "count_clips" }, { "target", "Drums" } });
    EXPECT_EQ (r.message, "Track Drums has 2 audio clips");
    EXPECT_EQ (r.details.value ("clip_count", -1), 2);
    // "2" is the track's place in the list, counted from 1, and not its engine id, which is "12".
    r = run ({ { "operation", "list_clips" }, { "target", "2" } });
    EXPECT_EQ (r.message, "Track Bass has 1 audio clip:\n1. bass (starts at 2.00s, duration: 8.00s)");
    r = run ({ { "operation", "list_clips" }, { "target", "Drum Loop" } });
    EXPECT_EQ (r.message, "Track Drum Loop has no audio clips");
    // Listing an empty track leaves the count out of the details, while counting the same track
    // below answers in words with 0.
    EXPECT_FALSE (r.details.contains ("clip_count"));
    r = run ({ { "operation", "count_clips" }, { "target", "Drum Loop" } });
    EXPECT_EQ (r.message, "Track Drum Loop has 0 audio clips");
}
