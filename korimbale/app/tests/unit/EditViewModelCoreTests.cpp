/*
 * Exercises the view model's life from its starting values through binding to an engine facade,
 * reading the timeline, and outliving or being outlived by that facade. Documents reach it from
 * the facade and are turned into tracks, clips and a tempo; a single lane can also be spliced into
 * the document it already has. Panel switches and session metadata arrive as notifications. Much
 * of this is deferred, so the tests run the queue by hand and often check the state both before
 * and after that turn.
 */
#include "support/EditViewModelFixture.h"

#include "Services/SessionMetadataSidecar.h"
#include "Utils/FaderLaw.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
// One track id is text and the other a number, so both forms are read throughout these tests.
const std::string twoTracks = R"({"tracks":[{"track_name":"Drums","track_id":"11","track_color":"FF3636","clips":[)"
                              R"({"clip_id":"a","start_time":0,"end_time":2},{"clip_id":"b","start_time":4,"end_time":5}]},)"
                              R"({"track_name":"Keys","track_id":12,"tags":["midi"],"track_color":"3366FF","clips":[{"clip_id":"m","start_time":1,"end_time":3}]}]})";

struct EditViewModelCore : ::testing::Test, test::EditViewModelFixture
{
};

// The returned var holds a counted reference to the object, so nobody deletes it by hand. The path
// is itself a var so that a test can send something other than text.
juce::var sessionPathInfo (juce::var path)
{
    auto* info = new juce::DynamicObject();
    info->setProperty ("sessionPath", path);
    return juce::var (info);
}
} // namespace

TEST_F (EditViewModelCore, StartsWithItsInitialState)
{
    auto& m = makeViewModel();
    EXPECT_FLOAT_EQ (m.bpm, 120.0f);
    EXPECT_FLOAT_EQ (m.loopStartTime, 10.0f);
    EXPECT_FLOAT_EQ (m.loopEndTime, 20.0f);
    EXPECT_FALSE (m.isLoopEnabled.get());
    EXPECT_FLOAT_EQ (m.zoomLevel, 2.0f);
    EXPECT_FLOAT_EQ (m.pixelsPerSecond, 100.0f);
    EXPECT_DOUBLE_EQ (m.trackHeight, 100.0);
    EXPECT_TRUE (m.isGridMode.get());
    EXPECT_EQ (m.gridSubdivision.get(), GridSubdivision::quarter);
    EXPECT_DOUBLE_EQ (m.timelineViewportWidth, 1000.0);
    EXPECT_DOUBLE_EQ (m.midiDetailViewHeight, 400.0);
    EXPECT_DOUBLE_EQ (m.velocityViewHeight, 60.0);
    EXPECT_EQ (m.transport().currentBars(), 1);
    EXPECT_EQ (m.transport().currentBeats(), 1);
    EXPECT_EQ (m.transport().currentSixteenths(), 0);
    EXPECT_TRUE (m.tracks->empty() && m.clips->empty() && m.timeline->empty());
    // Building the view model must neither queue work nor call the engine; both wait for the
    // binding.
    EXPECT_EQ (queue.pendingCount(), 0u);
    EXPECT_TRUE (fake->calls().empty());
}

TEST_F (EditViewModelCore, PanelSettingsAreReadAndEveryToggleIsStored)
{
    struct Row
    {
        std::optional<SettingValue> stored;
        bool expected;
    };
    // A missing setting and one of the wrong kind (the text "no") both count as shown; a stored
    // false is what hides the panel.
    const Row rows[] = { { std::nullopt, true }, { SettingValue (false), false }, { SettingValue (true), true }, { SettingValue (std::string ("no")), true } };
    for (const auto& row : rows)
    {
        settings.set ("showPluginSlots", row.stored);
        settings.set ("showTrackIO", row.stored);
        auto& m = makeViewModel();
        EXPECT_EQ (m.showPluginSlots.get(), row.expected);
        EXPECT_EQ (m.showTrackIO.get(), row.expected);
        EXPECT_EQ (settings.value ("showPluginSlots"), row.stored) << "the initial value is not written back";

        centre.post (notifications::togglePluginSlots);
        EXPECT_EQ (m.showPluginSlots.get(), row.expected) << "delivered on the main queue";
        queue.runPending();
        EXPECT_EQ (m.showPluginSlots.get(), ! row.expected);
        EXPECT_EQ (settings.flag ("showPluginSlots"), ! row.expected);
        centre.post (notifications::toggleTrackIO);
        queue.runPending();
        EXPECT_EQ (settings.flag ("showTrackIO"), ! row.expected);
    }

    settings.set ("showTrackIO", SettingValue (false));
    // With this launch argument the stored false is overruled, and unlike in a normal start the
    // value is written back to the settings.
    launchArguments = { "korimbale", "--uitesting" };
    EXPECT_TRUE (makeViewModel().showTrackIO.get());
    EXPECT_EQ (settings.flag ("showTrackIO"), true);
}

TEST_F (EditViewModelCore, BindingAppliesThePublishedTimelineAtOnce)
{
    fake->on.getTimeline = returns (std::optional<std::string> (twoTracks));
    fake->on.getBpm = returns (96.0f);
    start();
    // The facade gets its document before the view model exists, so the binding has to take the
    // current value and can't wait for a change.
    manager->refreshTimeline();
    queue.runPending();
    ASSERT_EQ (manager->timeline.get(), twoTracks);

    auto& m = makeViewModel();
    int bpmPublications = 0;
    // The returned subscription is kept in a variable so that the counting goes on for the whole
    // test.
    auto c = m.bpm.onChange ([&] (float) { ++bpmPublications; });
    m.setEngineManager (*manager);
    ASSERT_EQ (m.tracks->size(), 2u) << "applied during the binding";
    EXPECT_EQ (m.timeline.get(), twoTracks);
    EXPECT_TRUE (m.timeline.get().sharesWith (manager->timeline.get())) << "the facade's document is held once, not copied";
    EXPECT_EQ (m.tracks.get()[1].type, TrackType::midi);
    EXPECT_EQ (m.tracks.get()[1].engineTrackId, 12);
    ASSERT_EQ (m.clips->size(), 3u);
    // Clips form one flat list in lane order: "a" and "b" of lane 0, then "m", whose trackId is
    // the lane index 1 and not the engine id 12.
    EXPECT_EQ (m.clips.get()[2].trackId, 1);
    EXPECT_FLOAT_EQ (m.bpm, 96.0f);
    EXPECT_EQ (bpmPublications, 1);

    // The engine being ready already, the binding refreshed the timeline; it lands one turn later.
    queue.runPending();
    EXPECT_EQ (bpmPublications, 1) << "an equal tempo is not published again";

    // A refresh is read at once but published on the next turn.
    fake->on.getTimeline = returns (std::optional<std::string> (R"({"tracks":[]})"));
    m.refreshTimeline();
    EXPECT_EQ (m.tracks->size(), 2u);
    queue.runPending();
    EXPECT_TRUE (m.tracks->empty());
    EXPECT_TRUE (m.clips->empty());
    EXPECT_TRUE (m.timeline.get().sharesWith (manager->timeline.get()));

    for (const std::string text : { "", "not json" })
    {
        // Published anew in each round so that there are tracks and clips for the bad text to
        // empty.
        publish (twoTracks);
        ASSERT_EQ (m.tracks->size(), 2u);
        publish (text);
        // The unusable text is still kept as the document; it is the lists read from it that
        // become empty.
        EXPECT_EQ (m.timeline.get(), text);
        EXPECT_TRUE (m.tracks->empty());
        EXPECT_TRUE (m.clips->empty());
    }
}

TEST_F (EditViewModelCore, WithoutAnEngineRefreshDoesNothingAndTheTempoStays)
{
    auto& m = makeViewModel();
    m.refreshTimeline();
    EXPECT_EQ (queue.pendingCount(), 0u);

    start (entryPoints (false));
    queue.runPending();
    m.setEngineManager (*manager);
    // A document set on the facade directly is still taken in, though no engine call is made and
    // the tempo stays at its start.
    manager->timeline = twoTracks;
    queue.runPending();
    EXPECT_EQ (m.tracks->size(), 2u);
    EXPECT_FLOAT_EQ (m.bpm, 120.0f);
    EXPECT_TRUE (fake->calls().empty());

    // An engine without a session answers the tempo 0, which is not taken.
    auto& withEngine = bound (twoTracks);
    EXPECT_FLOAT_EQ (withEngine.bpm, 120.0f);
}

TEST_F (EditViewModelCore, AFacadeGoneFirstIsLetGoOf)
{
    auto& m = bound (twoTracks);
    ASSERT_EQ (m.engineFacade(), manager.get());
    // This refresh and the toggle after it are left pending on purpose, so that they run after the
    // facade is destroyed.
    m.refreshTimeline();
    centre.post (notifications::togglePluginSlots);

    // The facade goes while the view model and its deferred work stay.
    manager.reset();
    EXPECT_EQ (m.engineFacade(), nullptr) << "no reference to a facade that is gone";
    // Counted before the queue runs, so a call made by the leftover work would show up as well as
    // one made by the methods below.
    const auto callsBefore = fake->calls().size();
    EXPECT_NO_THROW (queue.runPending());
    m.refreshTimeline();
    m.refreshSectionMarkers();
    m.setBpm (90.0f);
    m.play();
    m.undo();
    // Without a facade the question has no engine to go to and is answered with false.
    EXPECT_FALSE (m.isLoopingEnabled());
    queue.advance (1.0);
    EXPECT_EQ (fake->calls().size(), callsBefore) << "nothing reaches an engine through a gone facade";
    EXPECT_EQ (m.tracks->size(), 2u) << "what was read stays";

    // A new facade can be bound, and the view model goes after it without harm.
    start();
    m.setEngineManager (*manager);
    queue.runPending();
    EXPECT_EQ (m.engineFacade(), manager.get());
    // The facade goes first and the view model second; letting go of the old binding must not
    // touch the destroyed facade.
    manager.reset();
    vm.reset();
    EXPECT_NO_THROW (queue.advance (1.0));
}

TEST_F (EditViewModelCore, DeferredWorkOfAGoneViewModelDoesNothing)
{
    auto& m = bound (twoTracks);
    // Both pieces of work are still queued when the view model is destroyed, so each must notice
    // that it is gone.
    m.refreshTimeline();
    centre.post (notifications::togglePluginSlots);
    vm.reset();
    EXPECT_NO_THROW (queue.runPending());
    // Changes and notifications sent after the destruction must not reach the view model either,
    // which they would if a subscription outlived it.
    manager->timeline = "{}";
    centre.post (notifications::loadGenerationMetadata, sessionPathInfo ("/nowhere.dravoedit"));
    queue.advance (1.0);
}

TEST_F (EditViewModelCore, OneTrackIsReReadAndSplicedIntoTheDocumentAndTheClips)
{
    auto& m = bound (twoTracks);
    fake->clearCalls();
    // The answer lists its clips out of order, with the one at 3 s before the one at 0.5 s.
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (
        R"({"track_id":"11","clips":[{"clip_id":"c","start_time":3,"end_time":4},{"clip_id":"d","start_time":0.5,"end_time":1}],"clip_count":2})"));
    m.updateTimelineForTrack (0);
    EXPECT_EQ (fake->lastCall ("getTimelineForTrack")->args, (std::vector<std::string> { "11" }));
    std::vector<std::string> ids;
    for (const auto& clip : m.clips.get())
        ids.push_back (clip.id + "@" + std::to_string (clip.trackId));
    // The new clips replace "a" and "b" and are sorted by start, and lane 1's "m" keeps its place
    // after them.
    EXPECT_EQ (ids, (std::vector<std::string> { "d@0", "c@0", "m@1" }));
    const auto doc = json::Json::parse (m.timeline.get().str());
    EXPECT_EQ (doc["tracks"][0]["clip_count"], 2);
    // Neither the session nor the engine's answer has a channel_count, so the 1 was filled in on
    // the way.
    EXPECT_EQ (doc["tracks"][0]["channel_count"], 1);
    EXPECT_EQ (doc["tracks"][0]["clips"].size(), 2u);
    EXPECT_EQ (doc["tracks"][1]["clips"].size(), 1u);
    EXPECT_EQ (m.tracks->size(), 2u);

    // Out of range: nothing; an empty answer: the whole timeline instead.
    fake->clearCalls();
    // With two tracks, 2 is the first index past the end.
    m.updateTimelineForTrack (2);
    m.updateTimelineForTrack (-1);
    EXPECT_FALSE (fake->called ("getTimelineForTrack"));
    for (const std::string empty : { "", "{}" })
    {
        fake->on.getTimelineForTrack = returns (std::optional<std::string> (empty));
        fake->clearCalls();
        m.updateTimelineForTrack (1);
        EXPECT_TRUE (fake->called ("getTimeline")) << empty;
    }

    // A track the cached document does not hold: logged, nothing published.
    queue.runPending();
    // Taken once the queued refreshes have landed, so that a later difference could come only from
    // the failed splice.
    const auto before = m.timeline.get();
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (R"({"clips":[]})"));
    // Changes the id in the track list alone; the cached document still has 12, so 99 finds no
    // match there.
    m.tracks.modify ([] (std::vector<Track>& t) { t[1].engineTrackId = 99; });
    test::LogCapture log;
    m.updateTimelineForTrack (1);
    EXPECT_TRUE (log.contains ("updateTimelineWithTrackData: Track 1 (engine ID: 99) not found in timeline"));
    // The text id is logged in quotes and the number without, which shows how each was stored in
    // the document.
    EXPECT_TRUE (log.contains ("updateTimelineWithTrackData: Available tracks: track_id: \"11\", track_id: 12"));
    EXPECT_EQ (m.timeline.get(), before);
}

TEST_F (EditViewModelCore, GenerationMetadataNotificationsSaveLoadAndClear)
{
    auto& m = bound (twoTracks);
    const auto session = folder.child ("Song.dravoedit");
    const GeneratedClipMetadata record ("a beat", std::nullopt, "p", std::nullopt, Date { 0.0 }, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt);
    m.generatedClipMetadata = { { "Clip 1", record }, { "gone.wav", record } };
    m.zoomLevel = 3.0f;
    m.layout().setScrollPosition (40.0f);

    // The number 7 stands in for a path that is not text. Saving happens during the post, so the
    // files can be checked without a queue turn.
    centre.post (notifications::saveGenerationMetadata, sessionPathInfo (7));
    EXPECT_FALSE (SessionMetadataSidecar::fileFor (session).exists()) << "a path that is no text is ignored";
    centre.post (notifications::saveGenerationMetadata, sessionPathInfo (session.getFullPathName()));
    const auto saved = SessionMetadataSidecar::read (session);
    ASSERT_TRUE (saved);
    ASSERT_TRUE (saved->metadata.generatedClipMetadata);
    EXPECT_EQ (saved->metadata.generatedClipMetadata->size(), 1u) << "entries naming no clip are left out of the file";
    // Leaving out the unmatched entry affects the file alone; the view model keeps both.
    EXPECT_EQ (m.generatedClipMetadata->size(), 2u);

    centre.post (notifications::clearGenerationMetadata);
    EXPECT_TRUE (m.generatedClipMetadata->empty());
    // Clearing also resets the view: zoom 2.0 goes with 2 x 50 = 100 pixels per second, as at the
    // start.
    EXPECT_FLOAT_EQ (m.zoomLevel, 2.0f);
    EXPECT_FLOAT_EQ (m.pixelsPerSecond, 100.0f);
    EXPECT_DOUBLE_EQ (m.layout().timelineHorizontalOffset(), 0.0);

    // Attached after the clearing, so that the position it receives comes from the load.
    auto scroll = std::make_shared<HorizontalScrollState>();
    std::optional<double> scrolledTo;
    auto scrolled = scroll->positionHolder->position.onChange ([&] (const std::optional<double>& x) { scrolledTo = x; });
    m.layout().attachScrollStates ({}, {}, scroll);
    centre.post (notifications::loadGenerationMetadata, sessionPathInfo (session.getFullPathName()));
    queue.runPending();
    EXPECT_EQ (m.generatedClipMetadata->size(), 1u);
    EXPECT_FLOAT_EQ (m.zoomLevel, 3.0f);
    // The restored zoom carries the scale with it: 3 x 50 = 150 pixels per second.
    EXPECT_FLOAT_EQ (m.pixelsPerSecond, 150.0f);
    EXPECT_FLOAT_EQ (m.layout().scrollPosition(), 40.0f);
    // The saved scroll of 40 has to arrive in the layout, in the published offset and in the
    // attached scroll state, or the views would disagree.
    EXPECT_DOUBLE_EQ (m.timelineHorizontalOffsetSubject, 40.0);
    EXPECT_EQ (scrolledTo, 40.0);

    test::LogCapture log;
    m.loadGenerationMetadata (folder.child ("Other.dravoedit").getFullPathName().toStdString());
    queue.runPending();
    EXPECT_TRUE (log.contains ("EditViewModel: No session metadata file found at "));
    // A file that exists but can't be parsed is logged differently from one that isn't there.
    ASSERT_TRUE (SessionMetadataSidecar::fileFor (session).replaceWithText ("{ not json"));
    m.loadGenerationMetadata (session.getFullPathName().toStdString());
    queue.runPending();
    EXPECT_TRUE (log.contains ("EditViewModel: Failed to load session metadata: "));
    // Neither failed load touches the metadata already held.
    EXPECT_EQ (m.generatedClipMetadata->size(), 1u);
}

TEST_F (EditViewModelCore, TheSidecarIsReadOffTheMessageThreadBoundedAndOnlyAsARegularFile)
{
    // Collects the worker's tasks instead of running them, so the test decides when each read
    // happens relative to the message thread. Tasks are never removed, so a load's index is its
    // order of starting.
    std::vector<std::function<void()>> offThread;
    background = [&] (std::function<void()> task) { offThread.push_back (std::move (task)); };
    auto& m = bound (twoTracks);
    const auto session = folder.child ("Song.dravoedit");
    ASSERT_TRUE (SessionMetadataSidecar::fileFor (session).replaceWithText (R"({"zoomLevel": 4})"));

    // Nothing is read on the message thread: the load waits for its worker.
    m.loadGenerationMetadata (session.getFullPathName().toStdString());
    queue.runPending();
    EXPECT_FLOAT_EQ (m.zoomLevel, 2.0f);
    ASSERT_EQ (offThread.size(), 1u);
    // Running the task does the worker's part, the read; the result then waits on the queue for
    // the message thread.
    offThread[0]();
    EXPECT_FLOAT_EQ (m.zoomLevel, 2.0f) << "applied on the message thread, not on the worker";
    queue.runPending();
    EXPECT_FLOAT_EQ (m.zoomLevel, 4.0f);

    // A read that ends after a later clear is dropped.
    m.loadGenerationMetadata (session.getFullPathName().toStdString());
    // The clear comes after the load was asked for but before its read, so the 4.0 in the file is
    // out of date and must not replace the reset 2.0.
    m.clearGenerationMetadata();
    offThread[1]();
    queue.runPending();
    EXPECT_FLOAT_EQ (m.zoomLevel, 2.0f);

    // Larger than the bound (a sparse file, so the test writes nothing much): refused without being read.
    ASSERT_TRUE (SessionMetadataSidecar::fileFor (session).replaceWithText (R"({"zoomLevel": 5})"));
    // Stretches the file to one byte above the bound.
    ASSERT_EQ (::truncate (SessionMetadataSidecar::fileFor (session).getFullPathName().toRawUTF8(), (off_t) SessionMetadataSidecar::maximumBytes + 1), 0);
    EXPECT_FALSE (SessionMetadataSidecar::read (session).has_value());

    // A named pipe in its place is refused at once instead of waiting for a writer.
    ASSERT_TRUE (SessionMetadataSidecar::fileFor (session).deleteFile());
    // The regular file had to be deleted first, since mkfifo fails on a path that exists. Opening
    // a pipe for reading normally blocks until a writer opens it, so a plain read here would hang
    // the test.
    ASSERT_EQ (::mkfifo (SessionMetadataSidecar::fileFor (session).getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (SessionMetadataSidecar::read (session).has_value());
    test::LogCapture log;
    m.loadGenerationMetadata (session.getFullPathName().toStdString());
    // The newest task belongs to the load just started. The refusal must come back as an ordinary
    // failed load, logged on the message thread.
    offThread.back()();
    queue.runPending();
    EXPECT_TRUE (log.contains ("EditViewModel: Failed to load session metadata: "));
    EXPECT_FLOAT_EQ (m.zoomLevel, 2.0f);
}

TEST_F (EditViewModelCore, VolumeReadsOutAsTheGainTheFaderLawApplies)
{
    auto& m = bound (R"({"tracks":[{"track_name":"A","track_id":4}]})");
    // The values follow 20 x ln(position) + 6: at 0.5 that is 20 x -0.6931 + 6 = -7.863 dB, and 0
    // dB falls at e^-0.3, about 0.7408. The logarithm has no value at 0 or below, and 1e-9 would
    // give about -408 dB, so these all read as the floor of -100 dB.
    const std::pair<float, float> rows[] = { { 1.0f, 6.0f }, { 0.740818220681718f, 0.0f }, { 0.5f, -7.8629436f }, { 0.37f, -13.8850126f }, { 0.1f, -40.0517f }, { 0.0f, -100.0f }, { -1.0f, -100.0f }, { 1e-9f, -100.0f } };
    for (const auto& [position, db] : rows)
    {
        m.tracks.modify ([position] (std::vector<Track>& t) { t[0].volume = position; });
        ASSERT_TRUE (m.trackVolumeDb (0));
        EXPECT_NEAR (*m.trackVolumeDb (0), db, 1e-3) << position;
    }
    // The session has one track, so index 1 gives no value instead of the floor.
    EXPECT_FALSE (m.trackVolumeDb (1));
}
