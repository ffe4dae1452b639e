// The strip models over the fake bridge: one per track, owned by the mixer,
// observed by the header rows, the channel strips and the assistant's
// snapshot; a fader drag republishes one strip and never the list; the
// engine's changes behind the views (an undo, a reopened session) reach
// every observer with the next timeline; a track's colour and its input
// read the same wherever they are shown.
#include "Utils/FaderLaw.h"
#include "ViewModels/ArrangementState.h"
#include "ViewModels/TrackHeaderViewModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace korimbale;

namespace
{
// Builds the timeline JSON the tests feed in. Each track gets two numbers: "id" counts up from 0
// in list order, while "track_id" is the engine id given by the caller. So { "Drums", 4 }, {
// "Bass", 7 } gives id 0 with track_id 4, then id 1 with track_id 7. Names go in unescaped and
// must hold no quote or backslash. Without coloured the "color" key is left out altogether; with
// it the tracks share one colour.
std::string timelineOf (std::initializer_list<std::pair<const char*, int>> tracks, bool coloured = false)
{
    std::string doc = R"({"tracks":[)";
    bool first = true;
    int position = 0;
    for (const auto& [name, id] : tracks)
    {
        doc += (first ? "" : ",") + std::string (R"({"track_name":")") + name + R"(","type":"audio","id":)" + std::to_string (position++)
               + R"(,"track_id":)" + std::to_string (id) + (coloured ? R"(,"color":"#3366CC")" : "") + R"(,"clips":[]})";
        first = false;
    }
    return doc + "]}";
}

// The fake engine's state lives in maps keyed by the engine id as text ("7"), so a test can change
// it either through the models or directly, behind their backs. Members are destroyed in reverse
// order: the header goes before the arrangement it is attached to, and the arrangement before the
// mixer it observes.
struct Strips : ::testing::Test, test::EditViewModelFixture
{
    std::unique_ptr<MixerViewModel> mixer;
    std::unique_ptr<ArrangementState> arrangement;
    std::unique_ptr<TrackHeaderViewModel> header;
    /** What the fake engine holds. */
    std::map<std::string, float> volume, pan;
    std::map<std::string, bool> muted, soloed;
    std::map<std::string, int> colours;

    // Must run before a view model first reads the engine, so that the first load already sees
    // these maps. It sets no input or arm handlers; tests that need those install them on the fake
    // themselves, before open().
    void engineHolds()
    {
        auto& on = fake->on;
        // The stored volume is a fader position from 0 to 1, not decibels.
        on.setVolume = [this] (auto id, float v) { volume[std::string (*id)] = std::clamp (v, 0.0f, 1.0f); };
        on.getVolume = [this] (auto id) {
            // A lookup that does not insert: operator[] would create a 0 entry, and a track nobody
            // has touched would read as pulled fully down instead of standing at the default
            // position.
            const auto it = volume.find (std::string (*id));
            return it == volume.end() ? defaultFaderPosition : it->second;
        };
        on.setPan = [this] (auto id, float p) { pan[std::string (*id)] = p; };
        // Here inserting is harmless: a new entry is 0, the centre, and for the mute and solo maps
        // false.
        on.getPan = [this] (auto id) { return pan[std::string (*id)]; };
        on.muteTrack = [this] (auto id, bool b) { muted[std::string (*id)] = b; };
        on.isMuted = [this] (auto id) { return muted[std::string (*id)]; };
        on.soloTrack = [this] (auto id, bool b) { soloed[std::string (*id)] = b; };
        on.isSoloed = [this] (auto id) { return soloed[std::string (*id)]; };
        on.setTrackColor = [this] (auto id, int argb) { colours[std::string (*id)] = argb; };
        // Reading leaves the map as it was, so an entry in colours proves that setTrackColor was
        // called. The colour test rests on that.
        on.getTrackColor = [this] (auto id) {
            const auto it = colours.find (std::string (*id));
            return it == colours.end() ? 0 : it->second;
        };
    }

    // The order matters: engine handlers first, then the bound timeline, then a mixer on that view
    // model with its queued work run, and only then the arrangement and the header that watch it.
    // Events logged on the way are dropped, so a test counts its own from zero.
    void open (const std::string& doc)
    {
        engineHolds();
        bound (doc);
        mixer = makeMixer();
        mixer->setEditViewModel (*vm);
        queue.runPending();
        arrangement = std::make_unique<ArrangementState> (*vm);
        arrangement->observe (*mixer);
        header = std::make_unique<TrackHeaderViewModel> (*vm, queue);
        header->attach (*arrangement);
        analytics.events.clear();
    }
};
} // namespace

TEST_F (Strips, ADragOfAHundredStepsRepublishesOneStripAHundredTimesAndNeverTheList)
{
    // The engine ids differ from the positions 0, 1, 2, so code that mixes up the two finds no
    // strip or the wrong one.
    open (timelineOf ({ { "Drums", 4 }, { "Bass", 7 }, { "Keys", 9 } }));
    std::map<std::int64_t, int> published;
    // Declared after the counters its callbacks write to, so it is destroyed before them.
    ConnectionBag observers;
    for (const auto id : { 4, 7, 9 })
        observers += mixer->strip (id)->state.onChange ([&published, id] (const StripState&) { ++published[id]; });
    // Taken once, before any drag, and compared after each one: a single publication of a list or
    // of the master in between would show as a new version.
    const auto mixerList = mixer->tracks.version(), editList = vm->tracks.version(), master = mixer->masterTrack.version();

    struct Drag
    {
        const char* from;
        std::function<void (float)> step;
        std::function<void()> begin, end;
    };
    // Both rows move track 7, one through its strip and one through the header. The header row
    // runs the other way, from about 0.991 down to 0.109. The strip's drag ends at 100/101, about
    // 0.990, so the header's first step is a new value too and all hundred steps are real changes.
    const Drag drags[] = {
        { "channel strip",
          [this] (float p) { mixer->strip (7)->setVolume (StripLevel::position (p)); },
          [this] { mixer->strip (7)->beginVolumeGesture(); },
          [this] { mixer->strip (7)->endVolumeGesture(); } },
        { "header", [this] (float p) { header->setVolume (7, 1.0f - 0.9f * p); }, [this] { header->beginVolumeDrag (7); }, [this] { header->endVolumeDrag (7); } },
    };
    for (const auto& drag : drags)
    {
        // Both counts restart for each drag, so the second row's 100 publications and one event
        // are its own.
        published.clear();
        analytics.events.clear();
        drag.begin();
        // Dividing by 101 keeps p strictly between 0 and 1, from about 0.0099 to 0.9901, so no
        // step repeats another by hitting an end of the range.
        for (int i = 1; i <= 100; ++i)
            drag.step ((float) i / 101.0f);
        drag.end();
        EXPECT_EQ (published[7], 100) << drag.from << ": one publication of the dragged strip a step";
        EXPECT_EQ (published[4] + published[9], 0) << drag.from << ": the other strips are not told";
        EXPECT_EQ (mixer->tracks.version(), mixerList) << drag.from << ": the mixer's list is never published";
        EXPECT_EQ (vm->tracks.version(), editList) << drag.from << ": nor the arrangement's";
        EXPECT_EQ (mixer->masterTrack.version(), master) << drag.from;
        // An assertion rather than an expectation, because the next lines index the first event.
        ASSERT_EQ (analytics.events.size(), 1u) << drag.from << ": one event for the whole drag";
        // The event carries decibels and the fake holds a position, so the position is converted
        // first. It is read after the drag has ended, which makes the expected level the final one
        // and not that of the first step.
        EXPECT_NEAR (analytics.events[0].properties["new_volume_db"].get<float>(), levelDbForFaderPosition (volume["7"]), 1e-3f);
        EXPECT_EQ (analytics.events[0].name, "volume_adjusted");
    }

    // Linked faders are a group of strips: the selected ones move with the dragged one.
    mixer->setSelectedTrackIndices ({ 0, 1 });
    published.clear();
    // The selection was given as positions 0 and 1, which are engine ids 4 and 7; the group is
    // asked for by engine id.
    auto group = mixer->faderGroup (7);
    ASSERT_EQ (group.size(), 2u);
    group.beginVolumeGesture();
    // Ten positions from 0.50 down to 0.41. Each call sets the whole group once, hence ten
    // publications for each of its two strips.
    for (int i = 0; i < 10; ++i)
        group.setVolume (StripLevel::position (0.5f - 0.01f * (float) i));
    group.endVolumeGesture();
    EXPECT_EQ (published[7], 10);
    EXPECT_EQ (published[4], 10) << "the selected strip moves with it";
    EXPECT_EQ (published[9], 0) << "an unselected one does not";
    EXPECT_EQ (mixer->tracks.version(), mixerList);
    EXPECT_EQ (mixer->faderGroup (9).size(), 1u) << "a strip outside the selection moves alone";
}

// The cases write straight into the fake's maps, past the setters, so no model can have heard of
// the change. The timeline published afterwards has the same text as the one opened, so the new
// value can only come from reading the engine again.
TEST_F (Strips, ChangesTheEngineMadeBehindTheViewsReachEveryObserverWithTheNextTimeline)
{
    open (timelineOf ({ { "Drums", 4 }, { "Bass", 7 } }));
    // Empty until the observer is first called, which tells "not told yet" apart from a strip with
    // default values.
    std::optional<StripState> headerRow, channelStrip;
    auto row = header->observeStrip (7, [&] (const StripState& s) { headerRow = s; });
    auto strip = mixer->strip (7)->state.subscribe ([&] (const StripState& s) { channelStrip = s; });

    struct Case
    {
        const char* what;
        std::function<void()> engineChanges;
        std::function<bool (const StripState&)> shows;
    };
    // The cases add up, since nothing is put back between them: after the last one track 7 is both
    // muted and soloed, and the checks below the loop rely on it. The fader is compared with a
    // tolerance because -12 dB goes to a position and back; a pan of 0.25 is exact in a float and
    // is compared as it is.
    const Case cases[] = {
        { "an undo of the fader", [this] { volume["7"] = faderPositionForLevelDb (-12.0f); },
          [] (const StripState& s) { return std::abs (s.volumeDb() + 12.0f) < 1e-3f; } },
        { "an undo of the pan", [this] { pan["7"] = 0.25f; }, [] (const StripState& s) { return s.pan == 0.25f; } },
        { "the assistant's mute", [this] { muted["7"] = true; }, [] (const StripState& s) { return s.muted; } },
        { "a solo of the reopened session", [this] { soloed["7"] = true; }, [] (const StripState& s) { return s.soloed; } },
    };
    for (const auto& c : cases)
    {
        c.engineChanges();
        publish (timelineOf ({ { "Drums", 4 }, { "Bass", 7 } }));
        ASSERT_TRUE (headerRow && channelStrip);
        EXPECT_TRUE (c.shows (*headerRow)) << c.what << ": the header row";
        EXPECT_TRUE (c.shows (*channelStrip)) << c.what << ": the channel strip";
        const auto snapshot = mixer->tracksWithStripState();
        ASSERT_EQ (snapshot.size(), 2u);
        // The snapshot has its own track type, so the four fields the cases look at are copied
        // into a StripState and the same predicate can judge it. Index 1 is Bass, engine id 7.
        StripState seen;
        seen.volume = snapshot[1].volume;
        seen.pan = snapshot[1].pan;
        seen.muted = snapshot[1].isMuted;
        seen.soloed = snapshot[1].isSoloed;
        EXPECT_TRUE (c.shows (seen)) << c.what << ": the assistant's snapshot";
        EXPECT_TRUE (c.shows (header->strip (7)->get())) << c.what;
    }
    // A header's flags are the strip's.
    EXPECT_EQ (header->flags (7), (TrackHeaderViewModel::Flags { true, true, false }));
    // A mute from the header toggles what the engine holds, never a stale copy.
    header->toggleMute (7);
    // The mute was set in the engine's map and not by the header, so a toggle working from an
    // older "not muted" would have written true again.
    EXPECT_FALSE (muted["7"]);
    EXPECT_FALSE (channelStrip->muted);
    EXPECT_FALSE (headerRow->muted);
}

TEST_F (Strips, ATrackThatStoresNoColourShowsOneColourInItsHeaderAndItsStripOnEveryLoad)
{
    const auto doc = timelineOf ({ { "Drums", 4 }, { "Bass", 7 }, { "Keys", 9 } });
    // The steps of open() are taken apart here, because this test builds a new view model and
    // mixer on every round.
    engineHolds();
    // The engine answers with tracks 21 and 22, which carry a colour, while the session being
    // opened has 4, 7 and 9 without one. A colour taken over from the session before would be
    // caught by the comparisons.
    fake->on.getTimeline = [] { return std::optional<std::string> (timelineOf ({ { "Other", 21 }, { "Another", 22 } }, true)); };
    start();
    std::vector<std::vector<std::string>> loads;
    for (int load = 0; load < 3; ++load)
    {
        // A new session window comes while the engine still holds the
        // session before, with other tracks, as when one session follows another.
        manager->timeline = timelineOf ({ { "Other", 21 }, { "Another", 22 } }, true);
        queue.runPending();
        makeViewModel().setEngineManager (*manager);
        mixer = makeMixer();
        mixer->setEditViewModel (*vm);
        queue.runPending();
        publish (doc);
        settle (0.5);
        std::vector<std::string> shown;
        // Checks every track in three places: the arrangement's list, the strip found by engine
        // id, and the snapshot at the same index.
        for (std::size_t i = 0; i < vm->tracks->size(); ++i)
        {
            const auto& t = vm->tracks.get()[i];
            ASSERT_TRUE (t.color.has_value()) << t.name << ": the header shows a colour";
            const auto s = mixer->strip (t.engineTrackId);
            ASSERT_NE (s, nullptr);
            EXPECT_EQ (s->get().colour, *t.color) << t.name << ": the strip shows the header's colour";
            EXPECT_EQ (mixer->tracksWithStripState()[i].color, t.color) << t.name << ": and so does the assistant's snapshot";
            shown.push_back (*t.color);
        }
        // Checked after the colours were shown and compared, so a colour worked out for display
        // must not have been stored in the engine on the way.
        EXPECT_TRUE (colours.empty()) << "opening a session writes no colour into it: " << (colours.empty() ? std::string() : colours.begin()->first);
        loads.push_back (shown);
        // This mixer was set on the current view model, so it is let go before the next round
        // makes another.
        mixer.reset();
    }
    // Each entry lists the colours in track order, so the same colours handed to different tracks
    // would fail as well.
    EXPECT_EQ (loads[1], loads[0]) << "the same colours on every load";
    EXPECT_EQ (loads[2], loads[0]);
}

TEST_F (Strips, AnInputShowsOneLabelInTheHeaderAndTheStrip)
{
    // The device is named "capture_1 + capture_2" while its channels are labelled "Input 1" and
    // "Input 2". The expected "Input 1 + 2" can therefore only come from the channel labels, and a
    // place that shows the raw device name fails.
    fake->on.getAvailableInputs = zorvi::bridge::testing::returns (std::optional<std::string> (
        R"([{"name":"capture_1 + capture_2","deviceID":"in12","deviceType":"wave","isStereoPair":true,"channels":[{"indexInDevice":0,"label":"Input 1","selector":"in12#0"},{"indexInDevice":1,"label":"Input 2","selector":"in12#1"}]},)"
        R"({"name":"Keys","deviceID":"k","deviceType":"midi"}])"));
    std::string input = R"({"waveInput":null,"midiInput":null,"busInput":null})";
    fake->on.getInputForTrack = [&input] (auto) { return std::optional<std::string> (input); };
    // Only the selector "in12#0" connects the input; anything else, such as a label passed by
    // mistake, leaves it unset and the checks below fail.
    fake->on.setInputForTrack = [&input] (auto, auto selector) {
        if (selector && *selector == "in12#0")
            input = R"({"waveInput":{"name":"capture_1 + capture_2","enabled":true,"deviceType":"wave","channels":2},"midiInput":null,"busInput":null})";
    };
    open (timelineOf ({ { "Vocals", 4 } }));
    const auto options = mixer->getAvailableInputOptionsForTrack (0, false);
    ASSERT_FALSE (options.empty());
    EXPECT_EQ (options[0].label, "Input 1 + 2");

    // Each round starts with no input, so the second cannot pass on what the first one set.
    for (const auto* from : { "strip", "header" })
    {
        input = R"({"waveInput":null,"midiInput":null,"busInput":null})";
        // The input was just reset inside the fake, unseen by the mixer, so what it has cached
        // must go too.
        mixer->invalidateIODeviceCache();
        if (std::string (from) == "strip")
            mixer->setInputForTrack (0, false, options[0].selector);
        else
            header->setInput (4, options[0].selector);
        // The mixer is asked by position 0 and the header by engine id 4; both mean Vocals.
        EXPECT_EQ (mixer->getInputForTrack (0, false), "Input 1 + 2") << from << ": the strip's menu";
        EXPECT_EQ (header->currentInput (4), "Input 1 + 2") << from << ": the header's menu";
        EXPECT_EQ (mixer->strip (4)->get().input, "Input 1 + 2") << from << ": the strip model";
    }
}

TEST_F (Strips, AnInputRoutedToATrackMovesTheArmInEveryObserver)
{
    // The engine records one input into one track at a time: routing it arms
    // that track and disarms the one it leaves, with no timeline between.
    std::string armedTrack;
    // One string holds the armed track, so at most one track is armed, and arming another disarms
    // the first without a separate call.
    fake->on.isArmed = [&armedTrack] (auto id) { return std::string (*id) == armedTrack; };
    fake->on.setupVirtualMidiRecording = [&armedTrack] (auto id) {
        armedTrack = std::string (*id);
        return true;
    };
    fake->on.getAvailableInputs = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"name":"Keys","deviceID":"k","deviceType":"midi"}])"));
    // Any choice of input arms the track here, whatever the selector.
    fake->on.setInputForTrack = [&armedTrack] (auto id, auto) { armedTrack = std::string (*id); };
    open (timelineOf ({ { "Drums", 4 }, { "Bass", 7 }, { "Keys", 9 } }));
    std::map<std::int64_t, std::optional<StripState>> headerRows;
    ConnectionBag rows;
    for (const auto id : { 4, 7, 9 })
        rows += header->observeStrip (id, [&headerRows, id] (const StripState& s) { headerRows[id] = s; });

    struct Case
    {
        const char* what;
        std::int64_t routedTo;
        std::function<void()> route;
    };
    // The arm travels 7, 9, 4, 7, so every case goes to a track that was not armed, and from the
    // second on another track must lose it. An ASSERT inside these lambdas ends only the lambda;
    // the loop's checks still run.
    const Case cases[] = {
        { "the live keyboard's routing", 7, [this] { ASSERT_TRUE (vm->routeLiveMidiInput (7)); } },
        { "the keyboard moved on", 9, [this] { ASSERT_TRUE (vm->routeLiveMidiInput (9)); } },
        { "a strip's input choice", 4, [this] { mixer->setInputForTrack (0, false, "Keys"); } },
        { "a header's input choice", 7, [this] { header->setInput (7, "Keys"); } },
    };
    for (const auto& c : cases)
    {
        c.route();
        for (const auto id : { 4, 7, 9 })
        {
            // All three tracks are checked after each route, so a track left armed fails just as
            // one not armed does.
            const bool armed = id == c.routedTo;
            EXPECT_EQ (mixer->strip (id)->get().armed, armed) << c.what << ": the strip of " << id;
            ASSERT_TRUE (headerRows[id].has_value());
            EXPECT_EQ (headerRows[id]->armed, armed) << c.what << ": the header row of " << id;
            // The snapshot is a list in track order, so the engine id is turned into an index
            // first: 9 becomes 2.
            EXPECT_EQ (mixer->tracksWithStripState()[(std::size_t) mixer->strips().positionOf (id)].isArmed, armed)
                << c.what << ": the assistant's snapshot of " << id;
        }
    }
}

// The engine gives an input to one track at a time: a choice of an input
// that another track has takes it from there. The track it left shows at
// once that it has none, in its strip and its header row, and the person is
// told where the input went; a choice that took nothing from anyone says
// nothing.
TEST_F (Strips, AnInputTakenFromAnotherTrackShowsThereAtOnceAndThePersonIsTold)
{
    fake->on.getAvailableInputs = zorvi::bridge::testing::returns (std::optional<std::string> (
        R"([{"name":"capture_1 + capture_2","deviceID":"in12","deviceType":"wave","isStereoPair":true,"channels":[{"indexInDevice":0,"label":"Input 1","selector":"in12#0"},{"indexInDevice":1,"label":"Input 2","selector":"in12#1"}]}])"));
    std::string fedTrack; // the one track the input feeds
    // Answers from the one name held, so as soon as another track takes the input, the track
    // before reads as having none.
    fake->on.getInputForTrack = [&fedTrack] (auto id) {
        return std::optional<std::string> (std::string (*id) == fedTrack
                                               ? R"({"waveInput":{"name":"capture_1 + capture_2","enabled":true,"deviceType":"wave"},"midiInput":null,"busInput":null})"
                                               : R"({"waveInput":null,"midiInput":null,"busInput":null})");
    };
    // Choosing "in12#0" overwrites the holder: with 4 fed, a choice for 7 leaves only 7. Any other
    // choice, or none, clears the input if it comes from the holder and does nothing from another
    // track.
    fake->on.setInputForTrack = [&fedTrack] (auto id, auto selector) {
        if (selector && *selector == "in12#0")
            fedTrack = std::string (*id);
        else if (std::string (*id) == fedTrack)
            fedTrack.clear();
    };
    open (timelineOf ({ { "Vocals", 4 }, { "Guitar", 7 }, { "Keys", 9 } }));
    std::map<std::int64_t, std::string> headerRows;
    ConnectionBag rows;
    for (const auto id : { 4, 7, 9 })
        rows += header->observeStrip (id, [&headerRows, id] (const StripState& s) { headerRows[id] = s.input; });
    std::vector<TrackStrips::InputMove> told;
    // The published value may be empty; only real moves are collected.
    rows += mixer->strips().inputMoved.onChange ([&told] (const auto& move) {
        if (move)
            told.push_back (*move);
    });
    const auto selector = mixer->getAvailableInputOptionsForTrack (0, false).at (0).selector;

    // Vocals takes the input no one had: nothing to tell.
    mixer->setInputForTrack (0, false, selector);
    EXPECT_EQ (header->currentInput (4), "Input 1 + 2");
    EXPECT_EQ (headerRows[4], "Input 1 + 2");
    EXPECT_TRUE (told.empty());

    struct Case
    {
        const char* what;
        std::int64_t takes, leaves;
        std::function<void()> choose;
    };
    // The cases form a chain and depend on their order: Vocals holds the input at first, the
    // header moves it to 7, then the strip at position 2 takes it from 7 to 9.
    const Case cases[] = {
        { "a header's choice", 7, 4, [&] { header->setInput (7, selector); } },
        { "a strip's choice", 9, 7, [&] { mixer->setInputForTrack (2, false, selector); } },
    };
    // A move names tracks as the person sees them and not by id, so the expected ids are
    // translated.
    const std::map<std::int64_t, std::string> names { { 4, "Vocals" }, { 7, "Guitar" }, { 9, "Keys" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        told.clear();
        c.choose();
        EXPECT_EQ (mixer->strip (c.takes)->get().input, "Input 1 + 2");
        EXPECT_EQ (mixer->strip (c.leaves)->get().input, "") << "the track the input left, at once";
        EXPECT_EQ (headerRows[c.leaves], "") << "its header row";
        EXPECT_EQ (header->currentInput (c.leaves), "");
        // The tracks left are 4 and then 7, at positions 0 and 1.
        EXPECT_EQ (mixer->getInputForTrack (c.leaves == 4 ? 0 : 1, false), "") << "its strip's menu";
        ASSERT_EQ (told.size(), 1u);
        EXPECT_EQ (told[0].input, "Input 1 + 2");
        EXPECT_EQ (told[0].to, names.at (c.takes));
        // The source is a list; here it holds exactly the one track that lost the input.
        EXPECT_EQ (told[0].from, std::vector<std::string> { names.at (c.leaves) });
        EXPECT_EQ (told[0].message(), "\"Input 1 + 2\" moved from \"" + names.at (c.leaves) + "\" to \"" + names.at (c.takes)
                                          + "\": an input feeds one track at a time.");
    }

    // Cleared, or chosen again where it is, the input moves from no one.
    told.clear();
    // Keys, at position 2, already has the input from the last case, so choosing it again takes it
    // from nobody. "None" then clears it, and the one check at the end covers both steps.
    mixer->setInputForTrack (2, false, selector);
    mixer->setInputForTrack (2, false, "None");
    EXPECT_EQ (mixer->strip (9)->get().input, "");
    EXPECT_TRUE (told.empty());
}
