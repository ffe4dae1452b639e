// The assistant's arrangement actions on the real edit view model over the
// fake bridge, whose engine here keeps lanes of clips and a marker track
// (split, copy, paste, move, delete, switch and markers as the engine does
// them), all in virtual time: every answer is checked against what the
// engine holds afterwards.
#include "Utils/Reactive/ManualScheduler.h"
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/ArrangementRules.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

using namespace korimbale;
using zorvi::bridge::testing::returns;
namespace rules = korimbale::arrangement;

namespace
{
/** The engine's side: lanes of clips by engine track id, and markers. */
struct Song
{
    // Times are in seconds, and end is kept as a time and not as a length, so a move has to change
    // both start and end.
    struct Clip
    {
        std::string id, name;
        double start, end;
        bool disabled = false;
    };
    // engineId is the id the bridge calls use; the lane's index in the vector is what the timeline
    // document gives as track_index. The two differ on purpose: "11" is at index 0.
    struct Lane
    {
        std::string engineId, name;
        std::vector<Clip> clips;
    };
    struct Marker
    {
        std::string id, name;
        double position, length;
    };
    std::vector<Lane> lanes;
    std::vector<Marker> markers;
    // Copies by clip id, held by value, so a clip can be pasted after it has been deleted from its
    // lane.
    std::map<std::string, Clip> clipboard;
    double bpm = 120.0;
    int beatsPerBar = 4;
    /** Pastes counted from 1; the one with this number is refused. */
    int refusePaste = 0;
    int pastes = 0;
    // Clip ids whose move or deletion is answered with false while the lanes stay as they are.
    std::set<std::string> refuseMoving, refuseDeleting;
    bool refuseSplitting = false;
    // One counter feeds the ids of split pieces (n), pastes (p) and markers (m). It is not set
    // back by the fixture's reset, so an id made in one case does not come back in the next.
    int next = 100;

    // %g drops trailing zeros and keeps six significant digits, so 16.0 prints as "16" and 15.5 as
    // "15.5" in the expected layouts.
    static std::string number (double v)
    {
        char buf[32];
        std::snprintf (buf, sizeof (buf), "%g", v);
        return buf;
    }

    static json::Json laneJson (const Lane& l, std::size_t index)
    {
        auto clips = json::Json::array();
        for (const auto& c : l.clips)
            clips.push_back ({ { "clip_id", c.id }, { "file_name", c.name }, { "start_time", c.start }, { "end_time", c.end }, { "is_disabled", c.disabled } });
        return { { "track_name", l.name }, { "track_id", l.engineId }, { "track_type", "midi" }, { "track_index", index }, { "clips", clips } };
    }

    std::string timeline() const
    {
        auto tracks = json::Json::array();
        for (std::size_t i = 0; i < lanes.size(); ++i)
            tracks.push_back (laneJson (lanes[i], i));
        return json::Json { { "tracks", tracks } }.dump();
    }

    std::string markersJson() const
    {
        auto list = json::Json::array();
        for (const auto& m : markers)
        {
            // At 120 BPM a marker at 16 s is at beat 32, which in 4/4 gives bars 8 and beats 0:
            // both count from zero here, while the actions count bars from 1. The 1e-9 keeps a
            // quotient that rounding left a hair under a whole number from falling into the bar
            // before.
            const auto beat = m.position * bpm / 60.0;
            const auto bars = (std::int64_t) std::floor (beat / beatsPerBar + 1e-9);
            list.push_back ({ { "clipId", m.id },
                              { "name", m.name },
                              { "position", m.position },
                              { "length", m.length },
                              { "end", m.position + m.length },
                              { "bars", bars },
                              { "beats", beat - (double) bars * beatsPerBar } });
        }
        return list.dump();
    }

    // The pointers lead into the lanes' vectors, so they hold only until a clip is added to or
    // erased from that lane. Callers finish with them, or copy the clip, before they do either.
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

    // The handlers hold this Song's address and read its fields at the time of the call, so a
    // refusal set later takes effect at once, and the Song must stay in place while the fake can
    // still be called.
    void install (zorvi::bridge::testing::FakeZorviEngineBindings& fake)
    {
        using Text = ZorviEngineBindings::Text;
        fake.on.getBpm = [this] { return (float) bpm; };
        fake.on.getTimeSignature = [this] {
            return std::optional<std::string> (json::Json { { "numerator", beatsPerBar }, { "denominator", 4 } }.dump());
        };
        fake.on.getTimeline = [this] { return std::optional<std::string> (timeline()); };
        fake.on.getTimelineForTrack = [this] (Text id) {
            for (std::size_t i = 0; i < lanes.size(); ++i)
                if (id && lanes[i].engineId == *id)
                    return std::optional<std::string> (laneJson (lanes[i], i).dump());
            return std::optional<std::string> ("{}");
        };
        // The offset counts from the clip's own start and must fall strictly inside it. For b1
        // (16-36) an offset of 16 leaves 16-32 and adds 32-36 under a new id; an offset of 0 or 20
        // is refused, and so is NaN, which the negated comparison catches.
        fake.on.splitClip = [this] (Text id, double offset) {
            Lane* owner = nullptr;
            auto* c = id ? find (std::string (*id), &owner) : nullptr;
            if (refuseSplitting || c == nullptr || ! (offset > 0.0) || c->start + offset >= c->end)
                return false;
            // The right piece is built while c->end is still the old end, and it is added last,
            // because push_back may move the storage c points into.
            const Clip right { "n" + std::to_string (next++), c->name, c->start + offset, c->end, c->disabled };
            c->end = c->start + offset;
            owner->clips.push_back (right);
            return true;
        };
        fake.on.deleteClip = [this] (Text id) {
            if (id && refuseDeleting.count (std::string (*id)) != 0)
                return false;
            for (auto& l : lanes)
                for (auto it = l.clips.begin(); it != l.clips.end(); ++it)
                    if (id && it->id == *id)
                    {
                        // The erase ends the search at once, since the iterator is no longer valid
                        // after it.
                        l.clips.erase (it);
                        return true;
                    }
            return false;
        };
        fake.on.copyClip = [this] (Text id) {
            auto* c = id ? find (std::string (*id)) : nullptr;
            if (c == nullptr)
                return false;
            clipboard[c->id] = *c;
            return true;
        };
        fake.on.pasteClip = [this] (Text id, Text track, double at) {
            // The count goes up before the arguments are checked, so a paste refused for another
            // reason uses a number as well. The first paste is 1, so a refusePaste of 0 matches
            // none.
            if (++pastes == refusePaste)
                return false;
            const auto key = id ? std::string (*id) : std::string();
            // The source is copied out: the paste may add to the very lane that holds it, which
            // could move the clip under a pointer. A clip still in a lane is preferred to the
            // clipboard's copy, so edits made since the copy are pasted too.
            std::optional<Clip> source;
            if (auto* c = find (key))
                source = *c;
            else if (clipboard.count (key) != 0)
                source = clipboard[key];
            if (! source || ! track || at < 0.0)
                return false;
            for (auto& l : lanes)
                if (l.engineId == *track)
                {
                    // The copy keeps the source's length and its on or off state. Clips already at
                    // that place are neither cut nor replaced, which is why some expected layouts
                    // hold overlapping clips.
                    l.clips.push_back ({ "p" + std::to_string (next++), source->name, at, at + (source->end - source->start), source->disabled });
                    return true;
                }
            return false;
        };
        fake.on.moveClip = [this] (Text id, double start) {
            auto* c = id ? find (std::string (*id)) : nullptr;
            if (c == nullptr || start < 0.0 || refuseMoving.count (c->id) != 0)
                return false;
            // The end has to be worked out before the start is overwritten. Moving d3 (32-48) to
            // 40 gives an end of 40 + 16 = 56; in the other order the length would be taken from
            // the new start and come out as 8.
            c->end = start + (c->end - c->start);
            c->start = start;
            return true;
        };
        fake.on.setClipDisabled = [this] (Text id, bool disabled) {
            auto* c = id ? find (std::string (*id)) : nullptr;
            if (c == nullptr)
                return false;
            c->disabled = disabled;
            return true;
        };
        fake.on.getMarkers = [this] { return std::optional<std::string> (markersJson()); };
        fake.on.addMarker = [this] (Text name, double position, double length) {
            // Names are not compared, so two markers may share one; only the id tells them apart.
            const auto id = "m" + std::to_string (next++);
            markers.push_back ({ id, name ? std::string (*name) : std::string(), position, length });
            return std::optional<std::string> (id);
        };
        fake.on.editMarker = [this] (Text id, Text name, double position, double length) {
            for (auto& m : markers)
                if (id && m.id == *id)
                {
                    // An empty name, a negative position or a length that is not above zero means
                    // "leave as it is". Zero is a real position, the start of the song, but not a
                    // real length, hence the two different comparisons.
                    if (name && ! name->empty())
                        m.name = std::string (*name);
                    if (position >= 0.0)
                        m.position = position;
                    if (length > 0.0)
                        m.length = length;
                    return true;
                }
            return false;
        };
        fake.on.removeMarker = [this] (Text id) {
            for (auto it = markers.begin(); it != markers.end(); ++it)
                if (id && it->id == *id)
                {
                    markers.erase (it);
                    return true;
                }
            return false;
        };
    }

    /** "0-16,16-32(off)|..": each lane's clips by start, lanes in order. */
    std::string layout() const
    {
        std::string out;
        for (std::size_t i = 0; i < lanes.size(); ++i)
        {
            auto clips = lanes[i].clips;
            // Sorted on a copy, by start and then by end, so the text does not depend on the order
            // in which the engine's clips were split and pasted. A cut tail of 32-36 therefore
            // always comes before a copy of 32-48.
            std::sort (clips.begin(), clips.end(), [] (const Clip& a, const Clip& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
            std::string lane;
            for (const auto& c : clips)
                lane += (lane.empty() ? "" : ",") + number (c.start) + "-" + number (c.end) + (c.disabled ? "(off)" : "");
            // The separator comes from the lane's index, so a lane without clips still has its
            // place: the song's empty Keys lane shows as the bar at the end of the text.
            out += (i > 0 ? "|" : "") + lane;
        }
        return out;
    }

    /** "Intro@0+16,Chorus@16+16": markers by position, then name. */
    std::string markerLayout() const
    {
        auto list = markers;
        // Markers at the same position are ordered by name, as in "Intro@0+16,Verse@0+16" after
        // the Verse is moved to bar 1.
        std::sort (list.begin(), list.end(), [] (const Marker& a, const Marker& b) { return a.position != b.position ? a.position < b.position : a.name < b.name; });
        std::string out;
        for (const auto& m : list)
            out += (out.empty() ? "" : ",") + m.name + "@" + number (m.position) + "+" + number (m.length);
        return out;
    }
};

/** 120 BPM in 4/4 (a bar is 2 s). Intro 0-16, Chorus 16-32, Verse 32-48.
    Drums d1 0-16, d2 16-32, d3 32-48; Bass b1 16-36; Vocals v1 20-28, v2 40-44; Keys empty. */
Song song()
{
    Song s;
    // b1 is the one clip that crosses a section's edge: it runs 4 s past the Chorus's end at 32,
    // so it shows whether an operation cuts there. The others lie inside a single section.
    s.lanes = { { "11", "Drums", { { "d1", "kick", 0, 16 }, { "d2", "kick", 16, 32 }, { "d3", "kick", 32, 48 } } },
                { "12", "Bass", { { "b1", "bass", 16, 36 } } },
                { "13", "Vocals", { { "v1", "vox", 20, 28 }, { "v2", "vox", 40, 44 } } },
                { "14", "Keys", {} } };
    s.markers = { { "mi", "Intro", 0, 16 }, { "mc", "Chorus", 16, 16 }, { "mv", "Verse", 32, 16 } };
    return s;
}

/** Four tracks with a 4-bar loop (0-8 s) on each, and no markers. */
Song loop()
{
    Song s;
    s.lanes = { { "11", "Drums", { { "d", "kick", 0, 8 } } },
                { "12", "Bass", { { "b", "bass", 0, 8 } } },
                { "13", "Vocals", { { "v", "vox", 0, 8 } } },
                { "14", "Keys", { { "k", "keys", 0, 8 } } } };
    return s;
}

// What layout() and markerLayout() give for song() before any action. They must follow any change
// made to song().
const std::string untouchedLayout = "0-16,16-32,32-48|16-36|20-28,40-44|";
const std::string untouchedMarkers = "Intro@0+16,Chorus@16+16,Verse@32+16";

// Runs the executor over the edit view model, with engine standing behind the fake bridge. Time
// passes only when a test advances queue, so pauses in an operation cost no real time. Tests
// compare engine.layout() with shownLayout() to catch a view that has drifted from the engine.
struct Arrangement : test::EditViewModelFixture, ::testing::Test
{
    Song engine = song();
    std::unique_ptr<ActionExecutor> executor;

    void SetUp() override
    {
        // The handlers go in before the view model is bound, so anything read from the bridge
        // during binding is already answered by the Song.
        engine.install (*fake);
        // The Song keeps no undo history; both calls just succeed, so the operations go ahead.
        fake->on.beginUndoStep = returns (true);
        fake->on.endUndoStep = returns (true);
        bound (engine.timeline());
        executor = std::make_unique<ActionExecutor> (manager.get(), nullptr, vm.get(), ActionExecutor::Services { queue, analytics });
        reset (song());
    }

    // Puts the engine and the view model back to one starting point, so a test can run many cases.
    // It clears the refusals and the paste count, so a test sets those after calling it. The
    // engine's fields are replaced first, because the timeline handed to the manager and the
    // markers refreshed afterwards are both taken from them.
    void reset (Song s)
    {
        engine.lanes = s.lanes;
        engine.markers = s.markers;
        engine.bpm = s.bpm;
        engine.beatsPerBar = s.beatsPerBar;
        engine.clipboard.clear();
        engine.refusePaste = 0;
        engine.pastes = 0;
        engine.refuseMoving.clear();
        engine.refuseDeleting.clear();
        engine.refuseSplitting = false;
        engine.install (*fake);
        manager->timeline = engine.timeline();
        // The queue is run here so the new timeline has been worked through before the markers are
        // refreshed and the selection is cleared, and once more below for what those steps posted.
        queue.runPending();
        vm->loopAndMarkers().forgetMarkersDocument();
        vm->refreshSectionMarkers();
        vm->deselectAllClips();
        vm->clipboard().clearGroup();
        queue.runPending();
        // Last, so that the recorded calls hold nothing of the reset itself.
        fake->clearCalls();
    }

    // A snapshot of the tracks and clips as shown at the time of the call. For a batch it is taken
    // once, before the first action, and is not renewed between actions.
    SessionContext context() const
    {
        SessionContext c;
        c.tracks = vm->tracks.get();
        c.allClips = vm->clips.get();
        return c;
    }

    // Runs the actions as one request and drives the virtual clock until they are done, for at
    // most 6000 steps of 0.01 s, which is 60 s. With a token and a cancelAfter of 0 or more, the
    // token is cancelled before the first step at or past that time; the default of -1 never
    // cancels. If no answer comes the test fails and the result is empty, so callers check the
    // size before they index.
    std::vector<ActionResult> runAll (std::vector<json::Json> parameters, std::shared_ptr<CancellationToken> token = nullptr, double cancelAfter = -1.0)
    {
        std::vector<AIAction> actions;
        for (auto& p : parameters)
            actions.push_back ({ AIAction::ActionType::arrangementOperation, std::move (p), 0.8 });
        std::optional<std::vector<ActionResult>> out;
        executor->executeActions (std::move (actions), context(), token)
            .start ([&out] (std::vector<ActionResult> r) { out = std::move (r); }, [] (std::exception_ptr) { FAIL() << "executeActions never throws"; });
        double waited = 0.0;
        for (int i = 0; i < 6000 && ! out; ++i, waited += 0.01)
        {
            if (token != nullptr && cancelAfter >= 0.0 && waited >= cancelAfter)
                token->cancel();
            queue.advance (0.01);
        }
        EXPECT_TRUE (out.has_value());
        return out.value_or (std::vector<ActionResult>());
    }

    ActionResult run (json::Json parameters)
    {
        auto results = runAll ({ std::move (parameters) });
        // An empty result has already failed in runAll; a default one is returned so that the
        // caller's checks can go on without indexing into nothing.
        return results.empty() ? ActionResult {} : results[0];
    }

    /** The lanes as the edit view model shows them: they must match the engine's. */
    std::string shownLayout() const
    {
        std::string out;
        // Lanes are taken by track position and written in the same form as Song::layout(), with
        // the end worked out from start and duration, so the two texts can be compared directly.
        for (std::size_t i = 0; i < vm->tracks->size(); ++i)
        {
            auto clips = vm->clipsForTrack ((std::int64_t) i);
            std::sort (clips.begin(), clips.end(), [] (const AudioClip& a, const AudioClip& b) {
                return a.startTime != b.startTime ? a.startTime < b.startTime : a.duration < b.duration;
            });
            std::string lane;
            for (const auto& c : clips)
                lane += (lane.empty() ? "" : ",") + Song::number (c.startTime) + "-" + Song::number (c.startTime + c.duration) + (c.isDisabled ? "(off)" : "");
            out += (i > 0 ? "|" : "") + lane;
        }
        return out;
    }
};

json::Json op (const char* name, json::Json more = json::Json::object())
{
    // The name is passed on exactly as spelled, which lets a case check that operations are
    // matched without regard to case while messages repeat the caller's spelling.
    more["operation"] = name;
    return more;
}
} // namespace

//==============================================================================
TEST_F (Arrangement, RefusalsComeBeforeAnyChangeAndSayWhy)
{
    struct Case
    {
        json::Json parameters;
        const char* message;
    };
    // The Chorus is 16 s long, 8 bars of 2 s, so a barsDelta of -8 would leave nothing and is
    // refused. DUPLICATE_SECTION gets as far as the section lookup, which shows the operation name
    // was recognised in capitals. An unknown track is named in the message whether it was given as
    // text or as a number.
    const Case cases[] = {
        { json::Json::object(), "Missing operation parameter" },
        { op ("Shuffle_Sections"), "Unknown arrangement operation: Shuffle_Sections" },
        { op ("duplicate_section"), "Missing sectionName parameter" },
        { op ("DUPLICATE_SECTION", { { "sectionName", "Bridge" } }), "No section named 'Bridge' found" },
        { op ("repeat_section", { { "sectionName", "Chorus" }, { "repeatCount", 0 } }), "Refused: repeatCount must be from 1 to 64 (it was 0); nothing was changed" },
        { op ("move_section", { { "sectionName", "Chorus" } }), "Missing barValue parameter" },
        { op ("move_section", { { "sectionName", "Chorus" }, { "barValue", 0 } }),
          "Refused: bar 0 beat 1 is not a place in the session (bars and beats count from 1); nothing was changed" },
        { op ("insert_empty_section", { { "sectionName", "Gap" } }), "Missing barValue parameter" },
        { op ("insert_section", { { "sectionName", "Breakdown" } }), "Missing beforeSection parameter" },
        { op ("insert_section", { { "sectionName", "Breakdown" }, { "beforeSection", "Hook" } }), "No section named 'Hook' found" },
        { op ("extend_section", { { "sectionName", "Chorus" } }), "Missing barsDelta parameter" },
        { op ("extend_section", { { "sectionName", "Chorus" }, { "barsDelta", -8 } }), "Cannot shrink section to zero or negative length" },
        // The target is read first: a missing one leaves the section unsplit.
        { op ("copy_section_to", { { "sectionName", "Chorus" } }), "Missing barValue or toSection parameter" },
        { op ("copy_section_to", { { "sectionName", "Chorus" }, { "toSection", "Bridge" } }), "No target sections matching 'Bridge' found" },
        { op ("disable_clips_in_section", { { "sectionName", "Chorus" }, { "trackIdentifier", "Strings" } }), "Track 'Strings' not found; no clip was switched" },
        { op ("disable_clips_in_section", { { "sectionName", "Chorus" }, { "trackIdentifier", 9 } }), "Track '9' not found; no clip was switched" },
        { op ("build_arrangement_from_loop", { { "structure", "intro" } }), "No valid sections in structure" },
        { op ("build_arrangement_from_loop", { { "structure", "intro:0, verse:-2" } }), "No valid sections in structure" },
    };
    // There is no reset between the cases: each must leave the song untouched, so the next one
    // starts from the same place, and a change that slipped through would show in the case that
    // made it.
    for (const auto& c : cases)
    {
        const auto r = run (c.parameters);
        SCOPED_TRACE (c.parameters.dump());
        EXPECT_FALSE (r.success);
        EXPECT_EQ (r.message, c.message);
        // The result carries the caller's parameters back unchanged.
        EXPECT_EQ (r.action.parameters, c.parameters);
        EXPECT_EQ (engine.layout(), untouchedLayout);
        EXPECT_EQ (engine.markerLayout(), untouchedMarkers);
    }
    std::string many;
    // One section more than the 64 that are accepted. The repeated name is no reason for refusal,
    // so only the count can be.
    for (int i = 0; i < 65; ++i)
        many += (i > 0 ? "," : "") + std::string ("part:1");
    const auto tooMany = run (op ("build_arrangement_from_loop", { { "structure", many } }));
    EXPECT_EQ (tooMany.message, "Refused: the structure has 65 sections, at most 64 are laid out; nothing was changed");
    // Done last because it spoils the view model for counting bars. The Song still answers 120, so
    // the refusal shows that the tempo comes from the view model.
    vm->bpm = 0.0f;
    const auto noTempo = run (op ("build_arrangement_from_loop", { { "genre", "pop" } }));
    EXPECT_EQ (noTempo.message, "Refused: the session has no usable tempo to count bars with; nothing was changed");
    EXPECT_EQ (engine.markerLayout(), untouchedMarkers);
}

TEST_F (Arrangement, SectionEditsLeaveTheEngineAsTheyReport)
{
    // The lanes are those of song() in each case and only the markers vary. The layouts also tell
    // in which order an operation works, through what happens to the bass clip that crosses 32 s.
    struct Case
    {
        const char* what;
        std::vector<Song::Marker> markers;
        json::Json parameters;
        const char* message;
        const char* layout;
        const char* markerLayout;
    };
    const std::vector<Song::Marker> three = song().markers;
    // A second Chorus at 48 s, past the last clip, to show that an insertion before "Chorus" is
    // made at each section of that name.
    const std::vector<Song::Marker> twoChoruses = { { "mi", "Intro", 0, 16 }, { "mc", "Chorus", 16, 16 }, { "mv", "Verse", 32, 16 }, { "mc2", "Chorus", 48, 16 } };
    // The Verse is 32 s long, twice the Chorus, so a copy of the Chorus has room for two pastes,
    // at 32 and 48 s.
    const std::vector<Song::Marker> longVerse = { { "mi", "Intro", 0, 16 }, { "mc", "Chorus", 16, 16 }, { "mv", "Verse", 32, 32 } };
    // In the duplicate, later clips move by 16 s before the bass is cut, so its tail stays at
    // 32-36 beside the copy at 32-48. A ripple delete cuts first: the tail moves back to 16-20.
    // The two insertions go from the later Chorus to the earlier: Breakdown is made at 48, then
    // Breakdown 2 at 16 pushes it on to 64. Shrinking by 2 bars moves what starts from 32 s on
    // back by 4 s and trims no clip, so d2 still ends at 32 while the Verse starts at 28.
    const Case cases[] = {
        { "duplicate: the Verse moves to 48 s, the copy fills 32-48 s", three, op ("duplicate_section", { { "sectionName", "Chorus" } }),
          "Duplicated 'Chorus' section (placed 'Chorus 2' at 32.0s)", "0-16,16-32,32-48,48-64|16-32,32-36,32-48|20-28,36-44,56-60|",
          "Intro@0+16,Chorus@16+16,Chorus 2@32+16,Verse@48+16" },
        { "duplicate names the copy from the requested spelling", three, op ("duplicate_section", { { "sectionName", "chorus" } }),
          "Duplicated 'chorus' section (placed 'chorus 2' at 32.0s)", "0-16,16-32,32-48,48-64|16-32,32-36,32-48|20-28,36-44,56-60|",
          "Intro@0+16,Chorus@16+16,chorus 2@32+16,Verse@48+16" },
        { "repeat twice", three, op ("repeat_section", { { "sectionName", "Chorus" } }), "Repeated 'Chorus' 2 times",
          "0-16,16-32,32-48,48-64,64-80|16-32,32-36,32-48,48-64|20-28,36-44,52-60,72-76|",
          "Intro@0+16,Chorus@16+16,Chorus 2@32+16,Chorus 3@48+16,Verse@64+16" },
        { "delete leaves a gap", three, op ("delete_section", { { "sectionName", "Chorus" } }), "Deleted 'Chorus' section", "0-16,32-48|32-36|40-44|",
          "Intro@0+16,Verse@32+16" },
        { "delete with ripple closes it", three, op ("delete_section", { { "sectionName", "Chorus" }, { "ripple", true } }), "Deleted 'Chorus' section with ripple",
          "0-16,16-32|16-20|24-28|", "Intro@0+16,Verse@16+16" },
        // The bass that ran into the Verse is cut at its start, and its tail moves with it.
        { "move to bar 1", three, op ("move_section", { { "sectionName", "Verse" }, { "barValue", 1 } }), "Moved 'Verse' to bar 1", "0-16,0-16,16-32|0-4,16-32|8-12,20-28|",
          "Intro@0+16,Verse@0+16,Chorus@16+16" },
        { "insert before both choruses, the later first", twoChoruses,
          op ("insert_section", { { "sectionName", "Breakdown" }, { "beforeSection", "Chorus" } }), "Inserted 8-bar Breakdown sections before each Chorus (2 insertions)",
          "0-16,32-48,48-64|32-52|36-44,56-60|", "Intro@0+16,Breakdown 2@16+16,Chorus@32+16,Verse@48+16,Breakdown@64+16,Chorus@80+16" },
        { "insert an empty section", three, op ("insert_empty_section", { { "sectionName", "Gap" }, { "barValue", 9 }, { "lengthBars", 2 } }),
          "Inserted 2-bar empty 'Gap' section at bar 9", "0-16,20-36,36-52|20-40|24-32,44-48|", "Intro@0+16,Gap@16+4,Chorus@20+16,Verse@36+16" },
        { "extend by -2 bars", three, op ("extend_section", { { "sectionName", "Chorus" }, { "barsDelta", -2 } }), "Extended 'Chorus' by -2 bars (now 6 bars)",
          "0-16,16-32,28-44|16-36|20-28,36-40|", "Intro@0+16,Chorus@16+12,Verse@28+16" },
        { "copy into a 16-bar target pastes twice", longVerse, op ("copy_section_to", { { "sectionName", "Chorus" }, { "toSection", "Verse" } }),
          "Copied 'Chorus' into 1 Verse section(s)", "0-16,16-32,32-48,32-48,48-64|16-32,32-36,32-48,48-64|20-28,36-44,40-44,52-60|",
          "Intro@0+16,Chorus@16+16,Verse@32+32" },
        { "copy to a bar ripples and names the copy", three, op ("copy_section_to", { { "sectionName", "Intro" }, { "barValue", 17 } }),
          "Copied 'Intro' to bar 17 as 'Intro 2'", "0-16,16-32,32-48,48-64|16-36|20-28,56-60|", "Intro@0+16,Chorus@16+16,Intro 2@32+16,Verse@48+16" },
        { "fill from the first marker", three, op ("fill_arrangement"), "Filled 2 sections with audio from 'Intro'", "0-16,16-32,16-32,32-48,32-48|16-36|20-28,40-44|",
          untouchedMarkers.c_str() },
    };
    for (const auto& c : cases)
    {
        auto s = song();
        s.markers = c.markers;
        reset (s);
        SCOPED_TRACE (c.what);
        const auto r = run (c.parameters);
        EXPECT_TRUE (r.success) << r.message;
        EXPECT_EQ (r.message, c.message);
        // A full success carries an empty object as its details, not null.
        EXPECT_TRUE (r.details.is_object() && r.details.empty());
        EXPECT_EQ (engine.layout(), c.layout);
        EXPECT_EQ (shownLayout(), c.layout) << "the lanes show the engine's clips";
        EXPECT_EQ (engine.markerLayout(), c.markerLayout);
        // The view model's markers are counted against the engine's, which catches a marker that
        // was made or removed on one side only.
        EXPECT_EQ (vm->sectionMarkers->size(), engine.markers.size());
    }
}

TEST_F (Arrangement, SwitchingCountsTheClipsUnderASectionAndTracksCountFromOne)
{
    auto s = song();
    // Hook covers 8-16 s. Clip a (6-9) reaches into it and b (15.5-20) starts just before its end,
    // so both count although neither lies wholly inside; c starts exactly at 16 and does not. With
    // e on the Bass that makes 3 clips on all tracks and 2 on the Drums.
    s.lanes = { { "11", "Drums", { { "a", "kick", 6, 9 }, { "b", "kick", 15.5, 20 }, { "c", "kick", 16, 20 } } }, { "12", "Bass", { { "e", "bass", 8, 12 } } } };
    s.markers = { { "mx", "Hook", 8, 8 }, { "my", "Empty", 40, 8 } };
    struct Case
    {
        json::Json parameters;
        const char* message;
        const char* layout;
    };
    // Track numbers count from 1, as text or as a number, so "1" is the Drums and 2 is the Bass.
    // Names match in any case, and the message gives the identifier as asked, with the real name
    // in brackets. A section without clips is a success that says nothing was found.
    const Case cases[] = {
        { op ("disable_clips_in_section", { { "sectionName", "hook" } }), "Disabled 3 clip(s) in 'hook' on all tracks", "6-9(off),15.5-20(off),16-20|8-12(off)" },
        { op ("disable_clips_in_section", { { "sectionName", "Hook" }, { "trackIdentifier", "1" } }), "Disabled 2 clip(s) in 'Hook' on track 1 (Drums)",
          "6-9(off),15.5-20(off),16-20|8-12" },
        { op ("disable_clips_in_section", { { "sectionName", "Hook" }, { "trackIdentifier", 2 } }), "Disabled 1 clip(s) in 'Hook' on track 2 (Bass)",
          "6-9,15.5-20,16-20|8-12(off)" },
        { op ("disable_clips_in_section", { { "sectionName", "Hook" }, { "trackIdentifier", "BASS" } }), "Disabled 1 clip(s) in 'Hook' on track BASS (Bass)",
          "6-9,15.5-20,16-20|8-12(off)" },
        { op ("enable_clips_in_section", { { "sectionName", "Empty" } }), "No clips found in 'Empty' to enable", "6-9,15.5-20,16-20|8-12" },
    };
    for (const auto& c : cases)
    {
        reset (s);
        SCOPED_TRACE (c.parameters.dump());
        const auto r = run (c.parameters);
        EXPECT_TRUE (r.success) << r.message;
        EXPECT_EQ (r.message, c.message);
        EXPECT_EQ (engine.layout(), c.layout);
        EXPECT_EQ (shownLayout(), c.layout);
    }
    // A source without clips fills nothing and says so.
    const auto fill = run (op ("fill_arrangement", { { "sectionName", "Empty" } }));
    // Unlike switching, filling from a section without clips counts as a failure.
    EXPECT_FALSE (fill.success);
    EXPECT_EQ (fill.message, "Filled 0 sections: 'Empty' holds no clips to copy");
    EXPECT_EQ (engine.layout(), "6-9,15.5-20,16-20|8-12");

    // And back on.
    const auto on = run (op ("enable_clips_in_section", { { "sectionName", "Hook" }, { "trackIdentifier", "Bass" } }));
    // The clip is already on, since the last case began with a reset and switched nothing. It is
    // counted all the same: the number is of clips found under the section, not of clips whose
    // state changed.
    EXPECT_EQ (on.message, "Enabled 1 clip(s) in 'Hook' on track Bass (Bass)");
    EXPECT_EQ (engine.layout(), "6-9,15.5-20,16-20|8-12");
}

TEST_F (Arrangement, ASongFromALoopLaysOutTheGenresSectionsAndSilencesEverySectionOfAName)
{
    // The loop is 4 bars, 8 s. The ten sections add up to 60 bars, 120 s, so each lane ends up
    // with 15 loops.
    reset (loop());
    const auto r = run (op ("build_arrangement_from_loop"));
    EXPECT_TRUE (r.success) << r.message;
    // Intro, both verses, the bridge and the outro: drums and vocals in the
    // intro and outro, vocals in each verse (two loops each), drums in the bridge.
    EXPECT_EQ (r.message, "Built pop arrangement: 10 sections, filled 9 sections with loop audio, disabled 9 clips for pop section contrast");
    // The first section already holds the loop, hence 9 filled sections out of 10. The 9 silenced
    // clips are 3 on the Drums (0, 88 and 112 s) and 6 on the Vocals (0, 8, 16, 48, 56 and 112 s).
    // Section names are not numbered here, unlike those of duplicated sections, so a rule for
    // "verse" reaches both verses.
    EXPECT_EQ (engine.markerLayout(), "intro@0+8,verse@8+16,pre-chorus@24+8,chorus@32+16,verse@48+16,pre-chorus@64+8,chorus@72+16,bridge@88+8,chorus@96+16,outro@112+8");
    // Writes the lane expected after the build: a loop every 8 s from 0 to 112, with those
    // starting at a time in off marked as switched off.
    const auto loops = [] (std::set<double> off) {
        std::string lane;
        for (double t : { 0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112 })
            lane += (lane.empty() ? "" : ",") + Song::number (t) + "-" + Song::number (t + 8) + (off.count (t) != 0 ? "(off)" : "");
        return lane;
    };
    EXPECT_EQ (engine.layout(), loops ({ 0, 88, 112 }) + "|" + loops ({}) + "|" + loops ({ 0, 8, 16, 48, 56, 112 }) + "|" + loops ({}));
    EXPECT_EQ (shownLayout(), engine.layout());
    // Updates are held back while the loops are pasted; if the flag stayed set, later pastes would
    // not show in the lanes.
    EXPECT_FALSE (vm->clipboard().suppressTimelineUpdatesOnPaste());

    // Words name genres; an explicit map silences the tracks it lists (ids from 0).
    reset (loop());
    // "verse:x" has no bar count and is dropped, which leaves Intro (2 bars, 4 s) and hook (3
    // bars, 6 s). The map's "intro" matches "Intro", its 2 is the third track, Vocals, and the "x"
    // is passed over.
    const auto hipHop = run (op ("build_arrangement_from_loop", { { "genre", "Hip-Hop" }, { "structure", "Intro:2, verse:x ,hook:3" }, { "mute_map", { { "intro", { 2, "x" } } } } }));
    EXPECT_EQ (hipHop.message, "Built hipHop arrangement: 2 sections, filled 1 sections with loop audio, disabled 1 clips for hipHop section contrast");
    EXPECT_EQ (engine.markerLayout(), "Intro@0+4,hook@4+6");
    // The loop's tail (4-8 s) stays where the cut left it, under the first copy.
    EXPECT_EQ (engine.layout(), "0-4,4-8,4-8,8-12|0-4,4-8,4-8,8-12|0-4(off),4-8,4-8,8-12|0-4,4-8,4-8,8-12");

    // An empty timeline: markers, nothing filled, and no tracks to silence.
    auto empty = loop();
    empty.lanes.clear();
    reset (empty);
    // Section B gives no length and gets 4 bars, 8 s. The message leaves out the part about
    // silenced clips when there were none.
    const auto none = runAll ({ op ("build_arrangement_from_loop", { { "sections", { { { "name", "A" }, { "bars", 2 } }, { { "name", "B" } } } } }) });
    ASSERT_EQ (none.size(), 1u);
    EXPECT_EQ (none[0].message, "Built pop arrangement: 2 sections, filled 0 sections with loop audio");
    EXPECT_EQ (engine.markerLayout(), "A@0+4,B@4+8");
}

TEST_F (Arrangement, SectionsFallOnTheRulersBarsInThreeFour)
{
    auto s = loop();
    s.beatsPerBar = 3;
    reset (s);
    // A bar of 3/4 at 120 BPM is 1.5 s.
    const auto r = run (op ("build_arrangement_from_loop", { { "structure", "intro:2,verse:4,outro:2" } }));
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (engine.markerLayout(), "intro@0+3,verse@3+6,outro@9+3");
    const auto moved = run (op ("move_section", { { "sectionName", "outro" }, { "barValue", 3 } }));
    EXPECT_EQ (moved.message, "Moved 'outro' to bar 3");
    // Bar 3 begins after two bars of 1.5 s, at 3 s. Moving does not push the verse away, so both
    // markers stand at 3 and the name decides their order in the text. Bars counted as 4/4 would
    // have put the outro at 4 s.
    EXPECT_EQ (engine.markerLayout(), "intro@0+3,outro@3+3,verse@3+6");
}

TEST_F (Arrangement, WhatTheEngineRefusesIsNamedWithWhatWasDone)
{
    // The Chorus gives three clips to paste: the Drums', the Bass's piece up to 32 s and the
    // Vocals'. Refusing the second shows that the third is still tried.
    engine.refusePaste = 2;
    engine.install (*fake);
    const auto r = run (op ("duplicate_section", { { "sectionName", "Chorus" } }));
    EXPECT_FALSE (r.success);
    EXPECT_NE (r.message.find ("Duplicating 'Chorus' did not fully take: pasted 2 of 3 clips at 32.0 s"), std::string::npos) << r.message;
    EXPECT_NE (r.message.find ("made marker 'Chorus 2' at 32.0 s"), std::string::npos) << r.message;
    EXPECT_NE (r.message.find ("Nothing was rolled back"), std::string::npos) << r.message;
    // The marker and the shift of the Verse stay although a paste failed: the operation reports a
    // partial result and does not undo it.
    EXPECT_EQ (engine.markerLayout(), "Intro@0+16,Chorus@16+16,Chorus 2@32+16,Verse@48+16");

    reset (song());
    engine.refuseMoving = { "v2" };
    // No lengthBars is given, so the gap is 4 bars, 8 s. Bar 17 is 32 s, where the bass is cut
    // first, so three clips are due to move: d3, the bass's tail and v2, the one refused.
    const auto ripple = run (op ("insert_empty_section", { { "sectionName", "Gap" }, { "barValue", 17 } }));
    EXPECT_FALSE (ripple.success);
    EXPECT_NE (ripple.message.find ("moved 2 of 3 clips later by 8.0 s after 32.0 s"), std::string::npos) << ripple.message;
    EXPECT_NE (ripple.message.find ("made marker 'Gap' at 32.0 s"), std::string::npos) << ripple.message;
    EXPECT_EQ (engine.layout(), "0-16,16-32,40-56|16-32,40-44|20-28,40-44|");
    EXPECT_EQ (shownLayout(), engine.layout());

    // A deletion the engine refuses comes back in the lanes and is counted.
    reset (song());
    engine.refuseDeleting = { "v1" };
    // Three clips fall to the Chorus once the bass is cut at 32 s: d2, the bass's 16-32 and v1.
    // The marker goes even though v1 stays.
    const auto kept = run (op ("delete_section", { { "sectionName", "Chorus" } }));
    EXPECT_FALSE (kept.success);
    EXPECT_NE (kept.message.find ("deleted 2 of 3 clips (the engine kept 1)"), std::string::npos) << kept.message;
    EXPECT_NE (kept.message.find ("removed marker 'Chorus'"), std::string::npos) << kept.message;
    EXPECT_EQ (engine.layout(), "0-16,32-48|32-36|20-28,40-44|");
    EXPECT_EQ (shownLayout(), engine.layout());

    // A split the engine refuses: the cuts not made are named with their tracks.
    reset (song());
    engine.refuseSplitting = true;
    const auto whole = run (op ("duplicate_section", { { "sectionName", "Chorus" } }));
    EXPECT_FALSE (whole.success);
    // Only b1 crosses either edge, which is why the count is out of 1: clips that start or end
    // exactly on an edge need no cut.
    EXPECT_NE (whole.message.find ("split 0 of 1 clips at 16.0 and 32.0 s (not split on Bass)"), std::string::npos) << whole.message;
}

TEST_F (Arrangement, ACancelledRequestStopsAtAPauseSaysWhereAndLetsPastesUpdateAgain)
{
    reset (loop());
    auto token = std::make_shared<CancellationToken>();
    // The markers are made at once; the cancellation lands during the pastes.
    const auto results = runAll ({ op ("build_arrangement_from_loop"), op ("fill_arrangement") }, token, 0.45);
    // There is one result for each action asked for, in order, even for an action that was not
    // run.
    ASSERT_EQ (results.size(), 2u);
    EXPECT_FALSE (results[0].success) << results[0].message;
    EXPECT_NE (results[0].message.find ("was stopped (the request was cancelled) before"), std::string::npos) << results[0].message;
    EXPECT_NE (results[0].message.find ("made marker 'outro' at 112.0 s"), std::string::npos) << results[0].message;
    EXPECT_EQ (results[1].message, "Not run: the request was stopped before it");
    // The hold on timeline updates has to be let go on the way out of a stopped build too, not
    // only at its normal end.
    EXPECT_FALSE (vm->clipboard().suppressTimelineUpdatesOnPaste());
    // All ten markers remain, because a stopped build is not rolled back.
    EXPECT_EQ (engine.markers.size(), 10u);
}

//==============================================================================
// The plain rules

TEST (ArrangementRules, SectionsAreFoundAndNamedWithoutRegardToCase)
{
    // The list is out of time order and holds near misses: "chorus outro" stands before the exact
    // "Chorus", and "Choruses" begins with the same letters but is another word.
    const std::vector<SectionMarker> markers = { { "1", 0, "Intro", 0, 8, 8, 0, 0 },
                                                 { "2", 0, "chorus outro", 40, 48, 8, 20, 0 },
                                                 { "3", 0, "Chorus", 8, 16, 8, 4, 0 },
                                                 { "4", 0, "Chorus 2", 24, 32, 8, 12, 0 },
                                                 { "5", 0, "Choruses", 32, 40, 8, 16, 0 },
                                                 { "6", 0, "VERSE", 16, 24, 8, 8, 0 } };
    // A lookup for one section needs the whole name: "CHORUS" skips the earlier "chorus outro",
    // and "chor" finds nothing.
    EXPECT_EQ (rules::findSectionByName ("CHORUS", markers)->id, "3");
    EXPECT_FALSE (rules::findSectionByName ("chor", markers));
    std::vector<std::string> ids;
    for (const auto& m : rules::findAllSectionsByName ("chorus", markers))
        ids.push_back (m.id);
    // The search for all takes the name itself and names that go on after a space, so "Chorus 2"
    // and "chorus outro" count and "Choruses" does not. The result is in time order (8, 24, 40),
    // not in the list's order.
    EXPECT_EQ (ids, (std::vector<std::string> { "3", "4", "2" }));
    // A free name is returned as it is. A taken one gets the first free number from 2 up, so
    // "Chorus", with "Chorus 2" taken, becomes "Chorus 3". The comparison ignores case but the
    // result keeps the requested spelling.
    const std::pair<const char*, const char*> names[] = { { "Verse", "Verse 2" }, { "Bridge", "Bridge" }, { "Chorus", "Chorus 3" }, { "chorus", "chorus 3" } };
    for (const auto& [wanted, given] : names)
        EXPECT_EQ (rules::uniqueSectionName (wanted, markers), given) << wanted;
    // With X and X 2 to X 99 all taken, the search gives up and returns the name unnumbered, so a
    // caller cannot count on the result being unique.
    std::vector<SectionMarker> full;
    for (int n = 1; n <= 99; ++n)
        full.push_back ({ std::to_string (n), 0, n == 1 ? "X" : "X " + std::to_string (n), 0, 1, 1, 0, 0 });
    EXPECT_EQ (rules::uniqueSectionName ("X", full), "X");
}

TEST (ArrangementRules, TheRippleTakesWhatStartsWithinAMillisecondOfItsTime)
{
    // 15.9995 is half a millisecond early and counts as 16, while 15.99 is 10 ms early and does
    // not. The tolerance absorbs the rounding of clip times held as float.
    const std::pair<float, bool> cases[] = { { 16.0f, true }, { 15.9995f, true }, { 15.99f, false }, { 40.0f, true }, { 0.0f, false } };
    for (const auto& [start, moves] : cases)
        EXPECT_EQ (rules::startsAtOrAfter (start, 16.0), moves) << start;
    EXPECT_TRUE (rules::startsInside (15.9995f, 16.0, 32.0));
    // The same tolerance applies at the end: 31.9995 counts as 32, which is already outside. A
    // clip on the edge between two sections thus belongs to the later one and not to both.
    EXPECT_FALSE (rules::startsInside (31.9995f, 16.0, 32.0));
    AudioClip c ("c", 0, "c", 6.0f, 3.0f, 9.0f, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0.0,
                 0.0, 1, 1, std::nullopt, std::nullopt, false);
    EXPECT_TRUE (rules::overlaps (c, 8.0, 16.0));
    // The clip runs from 6 to 9, so it only touches a range that starts at 9, and touching is not
    // overlapping.
    EXPECT_FALSE (rules::overlaps (c, 9.0, 16.0));
}

TEST (ArrangementRules, StructuresGenresAndMuteRules)
{
    // Spaces and tabs around names and numbers are trimmed, and "+2" is read as 2. Dropped are a
    // part without a colon, one with two colons, one whose count is not a number and one of 0
    // bars. An empty name is kept, as ":2" shows.
    const auto parts = rules::parseStructure (" intro:4,verse:x , chorus : 8 ,bad,a:b:c,:2,tiny:0,\tbridge:+2\t");
    std::vector<std::string> seen;
    for (const auto& p : parts)
        seen.push_back (p.name + "=" + std::to_string (p.bars));
    EXPECT_EQ (seen, (std::vector<std::string> { "intro=4", "chorus=8", "=2", "bridge=2" }));
    EXPECT_TRUE (rules::parseStructure ("").empty());
    // A section without a usable bar count gets 4 bars; one without a name is left out. A list
    // that holds no sections gives no structure at all, rather than an empty text.
    EXPECT_EQ (rules::structureFromSections (json::parse (R"([{"name":"A","bars":2},{"name":"B"},{"bars":3},{"name":"C","bars":"x"}])").value()),
               "A:2,B:4,C:4");
    EXPECT_FALSE (rules::structureFromSections (json::parse (R"([1,2])").value()));

    using G = rules::ArrangementGenre;
    // Words inside a longer phrase are enough ("Indie Rock", "chill vibes"). What is not
    // recognised falls back to pop, and that includes "drum & bass", although the spelling with
    // "and" gives edm.
    const std::pair<const char*, G> genres[] = { { "Hip-Hop", G::hipHop }, { "hip hop", G::hipHop }, { "R&B", G::rnb }, { "R and B", G::rnb }, { "lo-fi", G::lofi }, { "Drum and Bass", G::edm }, { "Trap", G::hipHop }, { "drum & bass", G::pop }, { "metal", G::pop }, { "Techno", G::edm }, { "chill vibes", G::lofi }, { "Indie Rock", G::rock } };
    for (const auto& [words, genre] : genres)
        EXPECT_EQ (rules::rawValue (rules::genreFrom (words)), rules::rawValue (genre)) << words;

    using C = rules::TrackCategory;
    // A section without a rule gives a null pointer, as "chorus" does below, so the result must be
    // tested before it is read.
    ASSERT_NE (rules::muteRuleFor (G::pop, "Pre-Chorus 2"), nullptr);
    // The numbered name still finds the rule for its kind of section, here fxAtmosphere alone, and
    // not the absence of a rule that "chorus" has.
    EXPECT_EQ (rules::muteRuleFor (G::pop, "Pre-Chorus 2")->categories, (std::vector<C> { C::fxAtmosphere }));
    // A name with more after "intro" gets the same categories that the pop build silences in its
    // intro.
    EXPECT_EQ (rules::muteRuleFor (G::pop, "intro break")->categories, (std::vector<C> { C::drums, C::vocals }));
    EXPECT_EQ (rules::muteRuleFor (G::pop, "chorus"), nullptr);
    EXPECT_EQ (rules::muteRuleFor (G::edm, "breakdown")->categories, (std::vector<C> { C::drums, C::vocals }));
    EXPECT_EQ (rules::parseStructure (std::string (rules::defaultStructure (G::pop))).size(), 10u);
    EXPECT_EQ (rules::parseStructure (std::string (rules::defaultStructure (G::edm))).size(), 7u);
    EXPECT_EQ (rules::trackCategoryFrom ("fxAtmosphere"), C::fxAtmosphere);
    // Category names are matched with their exact case, unlike section and track names.
    EXPECT_FALSE (rules::trackCategoryFrom ("Drums"));
}

TEST (ArrangementRules, TracksAreSortedByNameThenNotesThenWaveform)
{
    using C = rules::TrackCategory;
    // The order of the tests matters where a name fits two categories: "Bass Drum" is drums, while
    // "Synth Bass" is bass. Parts of words count as well, so "Chat" is taken for drums through
    // "hat" and "Rising" for vocals through "sing". These cases pin that behaviour down.
    const std::pair<const char*, C> names[] = { { "Bass Drum", C::drums }, { "Synth Bass", C::bass }, { "Lead Vocal", C::vocals }, { "String Pad", C::strings }, { "Harp", C::keys }, { "Chat", C::drums }, { "Rising", C::vocals }, { "Gtr 2", C::guitar }, { "Riser FX", C::fxAtmosphere }, { "Audio 1", C::other } };
    for (const auto& [name, category] : names)
        EXPECT_EQ (rules::categorizeTrackByName (name), category) << name;

    // Eight notes spread evenly from low to high, both included. The division is in whole numbers,
    // so line (24, 34) gives 24, 25, 26, 28, 29, 31, 32 and 34.
    const auto line = [] (int low, int high) {
        std::vector<MidiNote> notes;
        for (int i = 0; i < 8; ++i)
            notes.emplace_back (low + (i * (high - low)) / 7, 0.5 * i, 0.25, 100);
        return notes;
    };
    EXPECT_EQ (rules::categorizeMidiTrackByNotes (line (24, 34)), C::bass);
    EXPECT_EQ (rules::categorizeMidiTrackByNotes (line (36, 51)), C::drums);
    std::vector<MidiNote> mostlyLow;
    // Twelve of the sixteen notes climb from 36 to 58 and the last four are at 72, so a quarter of
    // the notes lying far above the rest does not change the answer.
    for (int i = 0; i < 16; ++i)
        mostlyLow.emplace_back (i < 12 ? 36 + i * 2 : 72, 0.25 * i, 0.1, 100);
    EXPECT_EQ (rules::categorizeMidiTrackByNotes (mostlyLow), C::drums);
    std::vector<MidiNote> chords;
    // Four notes start together each time, between 64 and 74: chords in the middle range, where
    // the lines above have one note at a time.
    for (int beat = 0; beat < 4; ++beat)
        for (int p : { 64, 67, 71, 74 })
            chords.emplace_back (p, 0.5 * beat, 0.5, 90);
    EXPECT_EQ (rules::categorizeMidiTrackByNotes (chords), C::keys);
    EXPECT_EQ (rules::categorizeMidiTrackByNotes ({}), C::other);

    std::vector<float> loud (10, 0.9f);
    EXPECT_EQ (rules::categorizeAudioTrackByWaveform (loud), C::other);
    std::vector<float> hits (40, 0.0f);
    // Two full peaks in forty values, with a floor of 0.02 that changes sign between them: short
    // hits with near silence in between. The even level of 0.3 below is told apart from it as
    // bass, and a level of 0.0005 is too faint to sort.
    for (std::size_t i = 0; i < hits.size(); ++i)
        hits[i] = i % 20 == 0 ? 1.0f : (i % 2 == 0 ? 0.02f : -0.02f);
    EXPECT_EQ (rules::categorizeAudioTrackByWaveform (hits), C::drums);
    EXPECT_EQ (rules::categorizeAudioTrackByWaveform (std::vector<float> (40, 0.3f)), C::bass);
    EXPECT_EQ (rules::categorizeAudioTrackByWaveform (std::vector<float> (40, 0.0005f)), C::other);

    const auto track = [] (std::int64_t id, const char* name, TrackType type) {
        return Track (id, name, type, 0.8f, 0.0f, 0.0f, 0.0f, false, false, false, std::nullopt, 2, id + 10);
    };
    EXPECT_TRUE (rules::buildTrackCategoryMap ({}, {}).empty());
    // Each track reaches its category by another way. "Kick" is decided by its name, although its
    // clip holds the same low notes as the next track's. "Track 3" says nothing by name, so its
    // notes make it bass. "Audio 1" and "Track 4" have no clips to go by and end as other.
    const std::vector<Track> tracks = { track (0, "Kick", TrackType::midi), track (1, "Track 3", TrackType::midi), track (2, "Audio 1", TrackType::audio),
                                        track (3, "Track 4", TrackType::midi) };
    AudioClip bassLine ("c1", 0, "c1", 0, 4, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, line (24, 34), std::nullopt, false, 0, 0, 1, 1,
                        std::nullopt, std::nullopt, false);
    // The same clip on track 1, so that only the track's name can make the difference between the
    // two results.
    auto second = bassLine;
    second.trackId = 1;
    const auto map = rules::buildTrackCategoryMap (tracks, { bassLine, second });
    EXPECT_EQ (map.at (C::drums), (std::vector<std::int64_t> { 0 }));
    EXPECT_EQ (map.at (C::bass), (std::vector<std::int64_t> { 1 }));
    EXPECT_EQ (map.at (C::other), (std::vector<std::int64_t> { 2, 3 }));
    // A category without tracks has no entry, so a caller must look it up before reading it; at()
    // would throw for vocals here.
    EXPECT_EQ (map.size(), 3u);
}
