// The headless parts behind the lanes and their headers: the automation
// lane's point edits and re-reads, the header's commands reaching the
// engine, the lane-mode lists and the transport controls the row drives.
#include "Utils/FaderLaw.h"
#include "ViewModels/ArrangementState.h"
#include "ViewModels/AutomationLaneController.h"
#include "ViewModels/LaneModeLists.h"
#include "ViewModels/TrackHeaderViewModel.h"
#include "ViewModels/TransportControls.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
// Joins the test framework's fixture with the shared one, which supplies the fake engine, the
// hand-driven queue, the notification centre and the recorded analytics used below.
struct LaneControllers : ::testing::Test, test::EditViewModelFixture
{
    // Binds a session of two tracks: row 0 is Drums with engine id 7, row 1 is Keys with id 12 and
    // the midi tag. Ids and row numbers differ on purpose, so mixing them up shows. The tempo
    // answer is set before binding.
    EditViewModel& session()
    {
        fake->on.getBpm = returns (120.0f);
        auto& m = bound (R"({"tracks":[{"track_name":"Drums","track_id":7},{"track_name":"Keys","track_id":12,"tags":["midi"]}]})");
        // Binding itself may talk to the engine; dropping those calls lets the tests compare
        // complete call lists.
        fake->clearCalls();
        return m;
    }

    // Returns the recorded calls of one method as text, arguments included, in the order they were
    // made. Calls of other methods are left out, so order between methods is not checked by it.
    std::vector<std::string> calls (const std::string& method) const
    {
        std::vector<std::string> texts;
        for (const auto& c : fake->calls())
            if (c.method == method)
                texts.push_back (c.text());
        return texts;
    }
};
} // namespace

TEST_F (LaneControllers, TheLaneShowsThePluginTargetOverItsVolumeOrPanMode)
{
    auto& m = session();
    AutomationLaneController lane (m, 7, queue);
    // Without a chosen mode there is no curve, and the waveform mode has none either.
    EXPECT_FALSE (lane.curve().has_value());
    m.trackViewModes.modify ([] (auto& modes) { modes[7] = TrackViewMode::waveform; });
    EXPECT_FALSE (lane.curve().has_value());

    m.trackViewModes.modify ([] (auto& modes) { modes[7] = TrackViewMode::volume; });
    m.tracks.modify ([] (auto& list) { list[0].volume = 0.5f; });
    // The level the engine holds now (a header may have moved it since the timeline).
    fake->on.getVolume = [] (auto id) { return id == "7" ? 0.5f : 0.0f; };
    auto volume = lane.curve();
    ASSERT_TRUE (volume.has_value());
    EXPECT_EQ (volume->key, "7:Volume");
    EXPECT_EQ (volume->currentValue, 0.5); // the track's volume, while the curve is empty

    // Only entries with a numeric time and value become points: [1,"x"] and [2] are dropped
    // without spoiling the good one. Once a point exists the curve decides the value, so the
    // track's own volume is no longer offered.
    m.trackAutomationData.modify ([] (auto& d) { d["7:Volume"] = "[[0.5,0.25,0],[1,\"x\"],[2]]"; });
    EXPECT_EQ (lane.curve()->points, (std::vector<AutomationPoint> { { 0.5, 0.25 } }));
    EXPECT_FALSE (lane.curve()->currentValue.has_value());

    m.trackViewModes.modify ([] (auto& modes) { modes[7] = TrackViewMode::pan; });
    EXPECT_EQ (lane.curve()->minValue, -1.0);

    // The plug-in target wins although the mode is still pan. With no points stored, the value
    // shown is the middle of the range: (20 + 20000) / 2 = 10010.
    m.trackPluginAutomation.modify ([] (auto& t) { t[7] = TrackPluginAutomation { "Filter", "3", "Cutoff", "cut", 20.0, 20000.0 }; });
    const auto plugin = lane.curve();
    EXPECT_TRUE (plugin->isPluginParameter);
    EXPECT_EQ (plugin->key, "7:Filter:Cutoff");
    EXPECT_EQ (plugin->currentValue, 10010.0);
}

TEST_F (LaneControllers, PointEditsReachTheEngineAndTheCurveIsReadAgain)
{
    auto& m = session();
    m.trackViewModes.modify ([] (auto& modes) { modes[7] = TrackViewMode::volume; });
    AutomationLaneController lane (m, 7, queue);
    // The fake accepts the edits here; the curve it returns later is what must end up in the
    // model, not a copy of what was sent.
    fake->on.addAutomatablePoint = returns (true);
    fake->on.setAutomatablePointValue = returns (true);
    fake->on.getAutomationCurveData = returns (std::optional<std::string> ("[[1.5,0.75,0]]"));

    // Compared relatively from here on, since binding or the mode change may already have raised
    // the counter.
    const auto trigger = m.automationChangeTrigger.get();
    EXPECT_TRUE (lane.addPoint (1.5, 0.75));
    EXPECT_EQ (calls ("addAutomatablePoint"), (std::vector<std::string> { "addAutomatablePoint(1.5, 0.75, 7, Volume, VolPan)" }));
    EXPECT_EQ (m.automationChangeTrigger.get(), trigger + 1);
    EXPECT_TRUE (calls ("getAutomationCurveData").empty()); // read 0.1 s later
    // The re-read is a delayed job on the queue, so nothing is stored until the test moves the
    // clock.
    queue.advance (0.1);
    EXPECT_EQ (m.trackAutomationData->at ("7:Volume"), "[[1.5,0.75,0]]");

    EXPECT_TRUE (lane.movePoint (0, 2.0, 0.5));
    EXPECT_EQ (m.automationChangeTrigger.get(), trigger + 1); // a move does not count as a change of the points
    EXPECT_TRUE (lane.deletePoints ({ 2, 5, 3 }));
    // Indices are sent from high to low. Removing point 2 first would shift the later points down,
    // and 3 and 5 would then hit the wrong ones.
    EXPECT_EQ (calls ("removeAutomatablePoint"), (std::vector<std::string> { "removeAutomatablePoint(5, 7, Volume, VolPan)",
                                                                             "removeAutomatablePoint(3, 7, Volume, VolPan)",
                                                                             "removeAutomatablePoint(2, 7, Volume, VolPan)" }));
    // Three removals count as one change: one step for the added point, one for the whole
    // deletion.
    EXPECT_EQ (m.automationChangeTrigger.get(), trigger + 2);
}

TEST_F (LaneControllers, ARefusedVolumePointIsNotReReadAndAnEmptyAnswerIsAskedOnceMore)
{
    auto& m = session();
    m.trackViewModes.modify ([] (auto& modes) { modes[7] = TrackViewMode::volume; });
    m.trackAutomationData.modify ([] (auto& d) { d["7:Volume"] = "[[1,0.5,0]]"; });
    AutomationLaneController lane (m, 7, queue);
    // No answer is set for the add, so the engine refuses it. Moving the clock by a full second
    // then shows that no re-read was even scheduled.
    EXPECT_FALSE (lane.addPoint (1.0, 0.5));
    queue.advance (1.0);
    EXPECT_TRUE (calls ("getAutomationCurveData").empty());

    fake->on.addAutomatablePoint = returns (true);
    // The engine's first answer is empty although a point was just added. It is stored for the
    // moment, and a second question 0.1 s later brings the real curve; exactly two questions are
    // allowed.
    int asked = 0;
    fake->on.getAutomationCurveData = [&asked] (auto&&...) {
        ++asked;
        return std::optional<std::string> (asked == 1 ? "[]" : "[[1,0.5,0],[2,0.6,0]]");
    };
    lane.addPoint (2.0, 0.6);
    queue.advance (0.1);
    EXPECT_EQ (m.trackAutomationData->at ("7:Volume"), "[]");
    queue.advance (0.1);
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (m.trackAutomationData->at ("7:Volume"), "[[1,0.5,0],[2,0.6,0]]");
    // No engine: nothing is sent.
    EXPECT_FALSE (AutomationLaneController (m, 99, queue).addPoint (1.0, 1.0));
}

TEST_F (LaneControllers, AGroupMoveThatCrossesANeighbourIsRemovedAndAddedAgain)
{
    auto& m = session();
    m.trackViewModes.modify ([] (auto& modes) { modes[7] = TrackViewMode::volume; });
    // Three points at times 1, 2 and 3, so that a move can either pass a neighbour or stay between
    // two.
    m.trackAutomationData.modify ([] (auto& d) { d["7:Volume"] = "[[1,0.1,0],[2,0.2,0],[3,0.3,0]]"; });
    fake->on.addAutomatablePoint = returns (true);
    fake->on.setAutomatablePointValue = returns (true);
    AutomationLaneController lane (m, 7, queue);
    // Moving index 0 from time 1 to 2.5 passes the point at 2, so its index would change. A plain
    // set by index cannot express that, hence the removal followed by an add.
    EXPECT_TRUE (lane.moveGroup ({ { 0, { 2.5, 0.1 } } }));
    EXPECT_TRUE (calls ("setAutomatablePointValue").empty());
    EXPECT_EQ (calls ("removeAutomatablePoint"), (std::vector<std::string> { "removeAutomatablePoint(0, 7, Volume, VolPan)" }));
    EXPECT_EQ (calls ("addAutomatablePoint"), (std::vector<std::string> { "addAutomatablePoint(2.5, 0.1, 7, Volume, VolPan)" }));
    fake->clearCalls();
    // At 2.2 the point at index 1 still lies between its neighbours and keeps its index, so a
    // single set is enough.
    EXPECT_TRUE (lane.moveGroup ({ { 1, { 2.2, 0.4 } } }));
    EXPECT_EQ (calls ("setAutomatablePointValue"), (std::vector<std::string> { "setAutomatablePointValue(1, 2.2, 0.4, 7, Volume, VolPan)" }));
}

TEST_F (LaneControllers, TheHeaderListsTheTracksPluginsAsTheEngineHasThem)
{
    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    // The entry without a name and the bare 7 are left out, and the names around them survive.
    fake->on.pluginsForTrack = returns (std::optional<std::string> (R"([{"id":"1010","name":"Compressor"},{"id":"1011"},7,{"id":"1012","name":"Reverb"}])"));
    fake->on.pluginsForMaster = returns (std::optional<std::string> (R"([{"id":"9","name":"Limiter"}])"));
    EXPECT_EQ (header.pluginNames (7), (std::vector<std::string> { "Compressor", "Reverb" }));
    EXPECT_EQ (calls ("pluginsForTrack"), (std::vector<std::string> { "pluginsForTrack(7)" }));
    // The master has no track id for the engine, so its list comes from a different call.
    EXPECT_EQ (header.pluginNames (TrackHeaderViewModel::masterId), (std::vector<std::string> { "Limiter" }));
    fake->on.pluginsForTrack = returns (std::optional<std::string> ("{}"));
    EXPECT_TRUE (header.pluginNames (7).empty()) << "a refusal lists nothing";
}

TEST_F (LaneControllers, AfterEveryUndoAndRedoTheHeaderListsTheChainTheEngineHolds)
{
    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    // The engine's chain of track 7 and its history: every change one step.
    using Chain = std::vector<std::pair<std::string, std::string>>;
    // A small undo model: a list of whole chains and the position of the current one. The fake's
    // answers all read from it, so the engine side stays consistent through the steps.
    std::vector<Chain> history { { { "1010", "Compressor" } } };
    std::size_t at = 0;
    int nextId = 1011;
    // A new change cuts off everything that could be redone. After the undone removal the position
    // is 1; adding Reverb drops the chain that held only Delay, appends its own and moves to 2.
    const auto change = [&] (Chain next) {
        history.resize (at + 1);
        history.push_back (std::move (next));
        ++at;
    };
    fake->on.pluginsForTrack = [&] (auto) {
        std::string doc = "[";
        // The comma is written only when the text is longer than the opening bracket, which is
        // before the second and later entries.
        for (const auto& [id, name] : history[at])
            doc += (doc.size() > 1 ? "," : "") + std::string (R"({"id":")") + id + R"(","name":")" + name + "\"}";
        return std::optional<std::string> (doc + "]");
    };
    fake->on.addPluginToTrack = [&] (auto, auto name) {
        auto next = history[at];
        next.emplace_back (std::to_string (nextId++), std::string (*name));
        change (std::move (next));
        return true;
    };
    fake->on.removePluginFromTrack = [&] (auto, auto id) {
        auto next = history[at];
        std::erase_if (next, [&] (const auto& p) { return p.first == std::string (*id); });
        change (std::move (next));
        return true;
    };
    // The comma expression moves the position and yields true. At the start of the history the
    // first test fails, so nothing moves and the undo is refused.
    fake->on.undo = [&] { return at > 0 && (--at, true); };
    fake->on.redo = [&] { return at + 1 < history.size() && (++at, true); };
    const auto enginesChain = [&] {
        std::vector<std::string> names;
        for (const auto& p : history[at])
            names.push_back (p.second);
        return names;
    };

    // The header's box keeps the chain it read and reads it again when told.
    std::vector<std::string> shown;
    const auto read = [&] {
        shown.clear();
        for (const auto& slot : header.pluginChain (7))
            shown.push_back (slot.name);
    };
    // The first read fills the list before the subscription exists; from then on only a change
    // notice can update it.
    read();
    auto told = header.onPluginsChanged (read);

    // The steps build on each other and must stay in this order. They reach undo by two ways,
    // directly on the session and through the notifications, and both have to refresh the header.
    const struct
    {
        const char* what;
        // Returns nothing because ASSERT macros can be used only in functions returning void. A
        // failed ASSERT inside a step leaves that step only, and the loop goes on.
        std::function<void()> step;
        std::vector<std::string> chain;
    } steps[] = {
        { "a plug-in dropped on the header", [&] { ASSERT_TRUE (header.addPlugin (7, { "", "Delay" })); }, { "Compressor", "Delay" } },
        { "undo of the drop", [&] { EXPECT_TRUE (m.undo()); }, { "Compressor" } },
        { "redo of the drop (Ctrl+Shift+Z)", [&] { centre.post (notifications::performRedo); }, { "Compressor", "Delay" } },
        { "a plug-in removed from the header", [&] { ASSERT_TRUE (header.removePlugin (7, header.pluginChain (7)[0])); }, { "Delay" } },
        { "undo of the removal (Ctrl+Z)", [&] { centre.post (notifications::performUndo); }, { "Compressor", "Delay" } },
        { "a request's plug-in, its chain told", [&] {
             // Goes past the header and straight to the engine, so nothing knows of the new
             // plug-in until the refresh on the next line is triggered.
             ASSERT_TRUE (fake->addPluginToTrack (std::string ("7"), std::string ("Reverb")));
             m.engineFacade()->triggerPluginRefresh();
         },
          { "Compressor", "Delay", "Reverb" } },
        { "undo of the request (the assistant's undo)", [&] { EXPECT_TRUE (m.undo()); }, { "Compressor", "Delay" } },
        { "redo of the request", [&] { EXPECT_TRUE (m.redo()); }, { "Compressor", "Delay", "Reverb" } },
    };
    for (const auto& s : steps)
    {
        s.step();
        // Refreshes arrive through queued work; checking at once would compare the old list.
        settle (0.5);
        // Two checks per step: first that the model engine really moved, then that the header
        // followed. Without the first, a step that did nothing could go unnoticed.
        EXPECT_EQ (enginesChain(), s.chain) << s.what;
        EXPECT_EQ (shown, s.chain) << "after " << s.what << " the header lists what the engine holds";
    }

    // Nothing undone, nothing to read again.
    at = 0;
    read();
    // Replaces the modelled undo by a plain refusal. The change counter must not move then, as
    // each increase makes the headers read their chains again.
    fake->on.undo = returns (false);
    const auto before = manager->pluginChangeTrigger.get();
    EXPECT_FALSE (m.undo());
    settle (0.5);
    EXPECT_EQ (manager->pluginChangeTrigger.get(), before) << "an undo the engine refused changed no chain";
}

TEST_F (LaneControllers, HeaderCommandsReachTheEngineByEngineIdAndAreReadBack)
{
    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    // The fake remembers what it was told and answers with it, so a strip that shows the new state
    // has read it back from the engine.
    bool muted = false;
    fake->on.muteTrack = [&muted] (auto, bool now) { muted = now; };
    fake->on.isMuted = [&muted] (auto) { return muted; };
    // Kept by engine id as text. A track whose volume was not sent answers with the default fader
    // position, and a missing pan reads as 0.
    std::map<std::string, float> volume, pan;
    fake->on.setVolume = [&volume] (auto id, float v) { volume[std::string (*id)] = v; };
    fake->on.getVolume = [&volume] (auto id) { return volume.count (std::string (*id)) ? volume[std::string (*id)] : defaultFaderPosition; };
    fake->on.setPan = [&pan] (auto id, float p) { pan[std::string (*id)] = p; };
    fake->on.getPan = [&pan] (auto id) { return pan[std::string (*id)]; };
    // Taken before the commands, to show at the end that they update a track's strip without
    // publishing the whole list.
    const auto tracksBefore = m.tracks.version();
    EXPECT_TRUE (header.toggleMute (7));
    EXPECT_EQ (calls ("muteTrack"), (std::vector<std::string> { "muteTrack(7, true)" }));
    EXPECT_TRUE (header.strip (7)->get().muted) << "the track's strip shows what the engine holds";
    EXPECT_TRUE (header.flags (7)->muted);
    // The master has no mute here, and the call log checked above has just the one entry for track
    // 7.
    EXPECT_FALSE (header.toggleMute (TrackHeaderViewModel::masterId));

    // Volume and pan by the same engine id, read back into the track's strip.
    header.setVolume (12, 1.4f);
    header.setPan (12, -0.5f);
    // The requested 1.4 is clamped to the top of the fader, 1, before it is sent; the pan of -0.5
    // is in range and passes unchanged.
    EXPECT_EQ (calls ("setVolume"), (std::vector<std::string> { "setVolume(12, 1)" }));
    EXPECT_EQ (calls ("setPan"), (std::vector<std::string> { "setPan(12, -0.5)" }));
    EXPECT_EQ (header.strip (12)->get().volume, 1.0f);
    EXPECT_EQ (header.strip (12)->get().pan, -0.5f);
    // The resets go the same way.
    header.resetVolume (12);
    header.resetPan (12);
    // The reset is the engine's own default, 0 dB, and reaches the engine.
    EXPECT_FLOAT_EQ (header.strip (12)->get().volume, defaultFaderPosition);
    EXPECT_EQ (header.strip (12)->get().pan, 0.0f);
    EXPECT_NEAR (header.strip (12)->get().volumeDb(), 0.0f, 1e-4f);
    // The sent 0.7408182 is the default fader position written as the shortest float text, the
    // position at which the strip's level is 0 dB.
    EXPECT_EQ (calls ("setVolume").back(), "setVolume(12, 0.7408182)");
    EXPECT_EQ (m.tracks.version(), tracksBefore) << "no command republishes the track list";

    // The name is trimmed before it is compared: "  Drums \n" is the present name, so it is no
    // change and sends nothing. The call list checked below therefore holds the second rename
    // alone.
    EXPECT_FALSE (header.rename (7, "  Drums \n"));
    EXPECT_TRUE (header.rename (7, "  Beat \n"));
    EXPECT_EQ (calls ("setTrackName"), (std::vector<std::string> { "setTrackName(7, Beat)" }));
}

TEST_F (LaneControllers, TheMasterRowsLevelReachesTheEngineInDecibels)
{
    auto& m = session();
    // Collects the decibel values as sent. The master call takes no track id, unlike the volume
    // call of the other tracks.
    std::vector<float> sentDb;
    fake->on.setMasterVolume = [&sentDb] (float db) { sentDb.push_back (db); };
    // The engine holds the last level it was sent (within its fader's range).
    fake->on.getMasterVolume = [&sentDb] { return sentDb.empty() ? 0.0f : std::clamp (sentDb.back(), -100.0f, 6.0f); };

    // Without a mixer: straight to the engine, through the fader law (the
    // engine's master speaks dB; a fader position of 0.9 is not 0.9 dB).
    TrackHeaderViewModel plain (m, queue);
    EXPECT_EQ (plain.trackAt (-1), nullptr) << "no master track without a mixer";
    plain.setVolume (TrackHeaderViewModel::masterId, 0.9f);
    // The size is asserted before the element is read, since an index into an empty vector would
    // be undefined behaviour.
    ASSERT_EQ (sentDb.size(), 1u);
    EXPECT_NEAR (sentDb[0], levelDbForFaderPosition (0.9f), 1e-5f);

    // With the window's mixer: the master row's track is the mixer's master,
    // and its level goes through the mixer (which reports it).
    MixerViewModel::Services services { queue, centre, analytics, queue };
    services.meterTimer = nullptr;
    MixerViewModel mixer (manager.get(), services);
    ArrangementState state (m);
    // The wiring order matters to the checks: the state observes the mixer, then the header is
    // attached to the state. Only after that does the header find a master row.
    state.observe (mixer);
    TrackHeaderViewModel header (m, queue);
    header.attach (state);
    ASSERT_NE (header.trackAt (-1), nullptr);
    EXPECT_EQ (header.trackAt (-1)->type, TrackType::master);
    // The argument is a row number, with -1 for the master: row 1 is the Keys track with engine id
    // 12.
    EXPECT_EQ (header.trackAt (1)->engineTrackId, 12);
    int masterChanges = 0;
    auto watch = header.onTrackChanged (-1, [&masterChanges] { ++masterChanges; });
    // Emptied so that the count below covers only the volume change, not events from setting up
    // the mixer.
    analytics.events.clear();
    header.setVolume (TrackHeaderViewModel::masterId, 1.0f);
    ASSERT_EQ (sentDb.size(), 2u);
    // The fader's top position 1.0 stands for +6 dB, the upper end of the fake engine's range. The
    // same call must update the row, notify its watcher once and record one event.
    EXPECT_NEAR (sentDb[1], 6.0f, 1e-5f);
    EXPECT_FLOAT_EQ (header.trackAt (-1)->volume, 1.0f);
    EXPECT_EQ (masterChanges, 1);
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "master_volume_adjusted");

    // The master row offers no routing, pan or rename of its own.
    fake->clearCalls();
    header.setPan (TrackHeaderViewModel::masterId, 0.5f);
    EXPECT_TRUE (header.availableInputs (TrackHeaderViewModel::masterId).empty());
    EXPECT_TRUE (header.availableOutputs (TrackHeaderViewModel::masterId).empty());
    EXPECT_EQ (header.currentInput (TrackHeaderViewModel::masterId), "");
    header.setOutput (TrackHeaderViewModel::masterId, "None");
    EXPECT_FALSE (header.rename (TrackHeaderViewModel::masterId, "Main"));
    // Covers the queries as well: the lists for the master come back empty without the engine
    // being asked.
    EXPECT_TRUE (fake->calls().empty());
}

TEST_F (LaneControllers, ADroppedPluginIsAddedByItsIdentifier)
{
    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    // The refresh is queued, so pending work is run before the counter is read; otherwise the
    // value would be one step late.
    const auto refreshes = [&] {
        queue.runPending();
        return m.engineFacade()->pluginChangeTrigger.get();
    };
    const auto before = refreshes();
    // Accepts only text containing the separator, which means a full identifier succeeds and a
    // bare name is refused.
    fake->on.addPluginToTrack = [] (auto, auto request) { return std::string (*request).find ('|') != std::string::npos; };
    // The identifier is put together from these fields as format, category, maker and name, giving
    // "VST3|Fx|Other Maker|Reverb".
    const AvailablePluginInfo reverb { "Reverb", "VST3", "Other Maker", "", "Fx", false, std::nullopt, std::nullopt };
    EXPECT_TRUE (header.addPlugin (7, PluginDragItem::of (reverb)));
    EXPECT_TRUE (header.addPlugin (TrackHeaderViewModel::masterId, PluginDragItem::of (reverb)));
    EXPECT_EQ (refreshes(), before + 2) << "each added plug-in refreshes the chains once";
    // An item of a sender that knows only names is added by its name.
    EXPECT_FALSE (header.addPlugin (12, PluginDragItem { "", "Reverb" }));
    // With neither identifier nor name there is nothing to ask for, so the call list below holds
    // three entries for four attempts.
    EXPECT_FALSE (header.addPlugin (12, PluginDragItem { "", "" }));
    EXPECT_EQ (calls ("addPluginToTrack"), (std::vector<std::string> { "addPluginToTrack(7, VST3|Fx|Other Maker|Reverb)",
                                                                       "addPluginToTrack(master, VST3|Fx|Other Maker|Reverb)",
                                                                       "addPluginToTrack(12, Reverb)" }));
    EXPECT_EQ (refreshes(), before + 2) << "a refused add refreshes nothing";
}

TEST_F (LaneControllers, RoutingListsComeFromTheEnginesDevices)
{
    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    // The track's kind picks the devices: Drums gets the wave inputs, Keys with its midi tag the
    // keyboard. "None" is filtered out, and "In 1" is shown as "Input 1" while the name the engine
    // knows is kept beside it.
    fake->on.getAvailableInputs = returns (std::optional<std::string> (
        R"([{"name":"In 1","deviceType":"wave"},{"name":"None","deviceType":"wave"},{"name":"1+2","deviceType":"wave"},{"name":"Keyboard","deviceType":"midi"}])"));
    fake->on.getBusList = returns (std::optional<std::string> (R"(["Bus1"])"));
    // Bus1 is also in the bus list, so it does not appear among the hardware outputs. "None" moves
    // to the front, and "Out" is written as "Output".
    fake->on.getAvailableOutputsForTrack = returns (std::optional<std::string> (R"([{"name":"Out 1 + 2"},{"name":"Bus1"},{"name":"None"}])"));
    EXPECT_EQ (header.availableInputs (7), (std::vector<TrackHeaderViewModel::Option> { { "Input 1", "In 1" }, { "Input 1+2", "1+2" } }));
    EXPECT_EQ (header.availableInputs (12), (std::vector<TrackHeaderViewModel::Option> { { "Keyboard", "Keyboard" } }));
    EXPECT_EQ (header.availableOutputs (7), (std::vector<std::string> { "None", "Output 1 + 2" }));

    // A name found in the bus list goes to the bus call, any other to the device call. "None" is
    // sent as an empty name.
    header.setInput (7, "Bus1");
    header.setInput (7, "None");
    header.setOutput (7, "Bus1");
    header.setOutput (7, TrackHeaderViewModel::noOutput);
    EXPECT_EQ (calls ("setTrackInputFromBus"), (std::vector<std::string> { "setTrackInputFromBus(7, Bus1)" }));
    EXPECT_EQ (calls ("setInputForTrack"), (std::vector<std::string> { "setInputForTrack(7, )" }));
    EXPECT_EQ (calls ("setTrackOutputToBus"), (std::vector<std::string> { "setTrackOutputToBus(7, Bus1)" }));
    // "No Output" is a choice of its own and is sent as text, unlike "None", which becomes empty.
    // Merging the two would lose the difference between them.
    EXPECT_EQ (calls ("setOutputForTrack"), (std::vector<std::string> { "setOutputForTrack(7, No Output)" }));
    header.setOutput (7, "None");
    EXPECT_EQ (calls ("setOutputForTrack").back(), "setOutputForTrack(7, )");

    fake->on.getInputForTrack = returns (std::optional<std::string> (R"({"waveInput":{"name":"In 3"}})"));
    // Both a device and a bus are reported here, and the bus is what the header shows.
    fake->on.getOutputForTrack = returns (std::optional<std::string> (R"({"outputDevice":{"alias":"Out 1 + 2"},"busOutput":{"busName":"Bus1"}})"));
    EXPECT_EQ (header.currentInput (7), "Input 3");
    EXPECT_EQ (header.currentOutput (7), "Bus1");
    // Two null entries with the disconnected mark read as the explicit no-output choice.
    fake->on.getOutputForTrack = returns (std::optional<std::string> (R"({"outputDevice":null,"busOutput":null,"disconnected":true})"));
    EXPECT_EQ (header.currentOutput (7), TrackHeaderViewModel::noOutput);
}

TEST_F (LaneControllers, TheLanesCurveIsKeptWhileTheEngineBrieflyAnswersEmpty)
{
    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    fake->on.getAutomationCurveData = returns (std::optional<std::string> ("[]"));
    // Nothing is held yet, so the empty answer is stored as it is.
    header.loadAutomationData (7, TrackViewMode::volume);
    EXPECT_EQ (m.trackAutomationData->at ("7:Volume"), "[]");
    m.trackAutomationData.modify ([] (auto& d) { d["7:Volume"] = "[[1,0.5,0],[2,0.5,0]]"; });
    // The engine still answers "[]", but two points are held now. Taking over the answer would
    // make the lane lose its curve for a moment, so the stored text stays.
    header.loadAutomationData (7, TrackViewMode::volume);
    EXPECT_EQ (m.trackAutomationData->at ("7:Volume"), "[[1,0.5,0],[2,0.5,0]]");
    m.trackAutomationData.modify ([] (auto& d) { d["7:Pan"] = "[[1,0,0]]"; });
    // Loading for the waveform mode is what clears: both the volume and the pan curve of the track
    // are dropped.
    header.loadAutomationData (7, TrackViewMode::waveform);
    EXPECT_EQ (m.trackAutomationData->count ("7:Volume") + m.trackAutomationData->count ("7:Pan"), 0u);
}

TEST_F (LaneControllers, ADuplicateIsSelectedOnceTheTrackListShowsIt)
{
    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    fake->on.duplicateTrack = returns (std::optional<std::string> ("13"));
    ASSERT_EQ (header.duplicate (7), "13");
    // The engine has already returned the new id, but the published list lacks the track, so there
    // is no row to select and the selection stays empty.
    queue.advance (0.15);
    EXPECT_FALSE (m.cursorTrackIndex->has_value());
    publish (R"({"tracks":[{"track_name":"Drums","track_id":7},{"track_name":"Drums 2","track_id":13},{"track_name":"Keys","track_id":12,"tags":["midi"]}]})");
    queue.advance (0.05);
    // The selection is a row number: id 13 was published between Drums and Keys and stands at row
    // 1.
    EXPECT_EQ (m.cursorTrackIndex.get(), 1);
}

TEST_F (LaneControllers, LaneModeListsReadPluginsParametersAndAutomatedOnes)
{
    auto& m = session();
    LaneModeLists lists (m, 7);
    // A numeric id is turned into text, an entry without an id uses its name instead, and one
    // without a name is dropped.
    fake->on.pluginsForTrack = returns (std::optional<std::string> (R"([{"id":3,"name":"Filter"},{"name":"Delay"},{"id":"x"}])"));
    // Only Filter has parameters. "Bad" is left out because its id is not text, and "Mode" because
    // its values are words, which leaves Cutoff and Q.
    fake->on.getPluginParameters = [] (auto name) {
        if (name && *name == "Filter")
            return std::optional<std::string> (R"({"parameters":[{"name":"Cutoff","paramId":"cut","minValue":20,"maxValue":20000},{"name":"Q","paramId":"q"},{"name":"Bad","paramId":4},)"
                                               R"({"name":"Mode","paramId":"mode","values":["lowpass","highpass"],"defaultValue":"lowpass"}]})");
        return std::optional<std::string> (R"({"parameters":[]})");
    };
    // Only Cutoff has points, so the scan must ask for each parameter's curve and leave out Q,
    // whose curve is empty.
    fake->on.getAutomationCurveData = [] (auto, auto parameter, auto) {
        return std::optional<std::string> (parameter && *parameter == "Cutoff" ? "[[1,500,0]]" : "[]");
    };
    // Loading depends on this flag; the end of the test clears it and expects earlier results to
    // be emptied, not kept.
    m.engineFacade()->isInitialized = true;
    lists.loadPlugins();
    EXPECT_EQ (lists.plugins, (std::vector<PluginInfo> { { "3", "Filter" }, { "Delay", "Delay" } }));
    ASSERT_EQ (lists.pluginParameters.at ("Filter").size(), 2u) << "a setting of words (the mode) is no lane: nothing automates it";
    // Q states no range, so it gets 0 to 1 and the middle, 0.5, as its default.
    EXPECT_EQ (lists.pluginParameters.at ("Filter")[1], (PluginParameter { "q", "Q", "q", 0.0, 1.0, 0.5 }));
    EXPECT_TRUE (lists.pluginParameters.at ("Delay").empty());
    lists.scanForParametersWithAutomation();
    EXPECT_EQ (lists.parametersWithAutomation, (std::vector<AutomatedParameter> { { "Filter", "3", "Cutoff", "cut" } }));

    // A plug-in parameter choice, then a track-level choice that drops the track's plug-in curves only.
    m.trackAutomationData.modify ([] (auto& d) { d["12:Filter:Cutoff"] = "[[1,1,0]]"; });
    // Choosing a parameter sets the track's mode to volume, so the lane is open, and loads the
    // parameter's curve under its own key.
    EXPECT_TRUE (lists.selectPluginParameter (lists.plugins[0], lists.pluginParameters.at ("Filter")[0]));
    EXPECT_EQ (m.trackViewModes->at (7), TrackViewMode::volume);
    EXPECT_EQ (m.trackAutomationData->at ("7:Filter:Cutoff"), "[[1,500,0]]");
    lists.selectTrackMode (TrackViewMode::pan);
    // Only keys of track 7 are removed. Track 12 has a curve for the same plug-in and parameter
    // names, which would be lost if the track id were not compared.
    EXPECT_EQ (m.trackAutomationData->count ("7:Filter:Cutoff"), 0u);
    EXPECT_EQ (m.trackAutomationData->count ("12:Filter:Cutoff"), 1u);
    EXPECT_FALSE (m.trackPluginAutomation->count (7));

    m.engineFacade()->isInitialized = false;
    lists.loadPlugins();
    EXPECT_TRUE (lists.plugins.empty());
    EXPECT_TRUE (lists.pluginParameters.empty());
}

TEST_F (LaneControllers, TransportControlsReadTheEnginesSignatureAndCountIn)
{
    auto& m = session();
    fake->on.getTimeSignature = returns (std::optional<std::string> (R"({"numerator":6,"denominator":8})"));
    fake->on.setTimeSignature = returns (true);
    EditTransportControls transport (m, queue);
    EXPECT_EQ (transport.timeSignature(), "6/8");
    // The fake goes on answering 6/8, so the 3/4 read next comes from what the control kept after
    // the engine accepted it.
    transport.setTimeSignature (3, 4);
    EXPECT_EQ (transport.timeSignature(), "3/4");
    fake->on.setTimeSignature = returns (false);
    // A refused signature must not be kept: the last accepted one stays.
    transport.setTimeSignature (5, 4);
    EXPECT_EQ (transport.timeSignature(), "3/4");

    // Each field has two accepted spellings: mode or id, name or label, numBeats or beats. An
    // entry without a number is dropped, a missing name becomes "Mode", and the result is sorted
    // by number, so mode 0 comes first though it was listed last.
    EXPECT_EQ (EditTransportControls::parseCountInModes (R"([{"mode":2,"name":"Two bars","numBeats":8},{"id":1,"label":"One","beats":4},{"name":"x"},{"mode":0,"numBeats":0}])"),
               (std::vector<CountInModeInfo> { { 0, "Mode", 0 }, { 1, "One", 4 }, { 2, "Two bars", 8 } }));
}

TEST_F (LaneControllers, TheHeadersPluginBoxReadsTheEnginesChainAndSendsBypassAndRemove)
{
    // The chain as the engine lists it: placeholders and entries without a
    // name are no slots; an id is taken as a text or a number, else the name.
    const auto chain = TrackHeaderViewModel::parseChain (
        std::string (R"([{"id":"1005","name":"Reverb"},{"name":"__EMPTY_SLOT__"},{"id":7,"name":"Delay"},{"name":"Gate"},{"id":"9"},3])"));
    // Of six entries three remain: Reverb, Delay with its number 7 as text, and Gate, whose name
    // stands in for the missing id. A document that is no list, broken text and no answer at all
    // give an empty chain.
    ASSERT_EQ (chain.size(), 3u);
    EXPECT_EQ (chain[0].id, "1005");
    EXPECT_EQ (chain[0].name, "Reverb");
    EXPECT_EQ (chain[1].id, "7");
    EXPECT_EQ (chain[2].id, "Gate");
    EXPECT_TRUE (TrackHeaderViewModel::parseChain (std::string ("{}")).empty());
    EXPECT_TRUE (TrackHeaderViewModel::parseChain (std::string ("not json")).empty());
    EXPECT_TRUE (TrackHeaderViewModel::parseChain (std::nullopt).empty());

    auto& m = session();
    TrackHeaderViewModel header (m, queue);
    fake->on.pluginsForTrack = [] (auto) { return std::string (R"([{"id":"1005","name":"Reverb"},{"id":"1006","name":"Delay"}])"); };
    // Only 1006 is reported as bypassed, so the two slots start in opposite states and one toggle
    // on each tests both directions.
    fake->on.isBypassed = [] (auto, auto plugin) { return std::string (*plugin) == "1006"; };
    fake->on.bypassPlugin = [] (auto, auto) { return true; };
    fake->on.enablePlugin = [] (auto, auto) { return true; };
    fake->on.removePluginFromTrack = [] (auto, auto) { return true; };
    const auto slots = header.pluginChain (7);
    ASSERT_EQ (slots.size(), 2u);
    EXPECT_FALSE (slots[0].bypassed);
    EXPECT_TRUE (slots[1].bypassed);
    // Reading the chain has already asked the engine for names and bypass states; the log is
    // emptied to hold only the commands.
    fake->clearCalls();
    // The slot's own flag decides the call: the active one is sent to bypassPlugin, the bypassed
    // one to enablePlugin. The slots are a copy from the earlier read and do not change with the
    // toggles.
    EXPECT_TRUE (header.togglePluginBypass (7, slots[0]));
    EXPECT_TRUE (header.togglePluginBypass (7, slots[1]));
    EXPECT_TRUE (header.removePlugin (7, slots[0]));
    EXPECT_EQ (calls ("bypassPlugin"), (std::vector<std::string> { "bypassPlugin(7, 1005)" }));
    EXPECT_EQ (calls ("enablePlugin"), (std::vector<std::string> { "enablePlugin(7, 1006)" }));
    EXPECT_EQ (calls ("removePluginFromTrack"), (std::vector<std::string> { "removePluginFromTrack(7, 1005)" }));
    fake->on.removePluginFromTrack = [] (auto, auto) { return false; };
    EXPECT_FALSE (header.removePlugin (7, slots[1])) << "a refused removal is told as one";
}
