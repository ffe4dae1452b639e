/*
 * Runs ZorviEngineManager against a fake engine and checks how it starts, refreshes and gives its
 * engine up. Answers are set on fake->on, start() builds the manager, and the tests then read its
 * observable values, the calls the fake recorded, the captured log and the destroyed counter. What
 * the manager posts for a later turn happens only when a test drives the queue with runPending or
 * advance, so a value read before that is still the old one. The messageLoopRuns flag decides
 * whether a teardown may destroy the engine. The last test needs no manager and checks the static
 * timeline sanitiser.
 */
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <thread>

using namespace korimbale;
using korimbale::test::EngineManagerFixture;
using korimbale::test::FakeBindings;

namespace
{
// GoogleTest builds a new fixture object for each test, so the destroyed counter, the queue's
// clock and the recorded calls start afresh and no test depends on another.
struct EngineManagerStartup : ::testing::Test, EngineManagerFixture
{
};
} // namespace

TEST_F (EngineManagerStartup, CreatesInitialisesCachesThePluginsAndPublishesTheStatusInOrder)
{
    // The answer must be in place before start(), because the plugin list is fetched during that
    // call and the cache is read straight after it.
    fake->on.getAvailablePlugins = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"name":"Dravo"}])"));
    test::LogCapture log;
    auto& m = start();

    EXPECT_TRUE (m.isInitialized.get()) << "set in place";
    EXPECT_EQ (m.cachedAvailablePluginsJSON(), R"([{"name":"Dravo"}])");
    EXPECT_EQ (methodsCalled(), (std::vector<std::string> { "getAvailablePlugins" }));

    std::vector<std::string> statuses;
    // The observer is attached after start() and still sees both texts, because they wait in the
    // queue until runPending. Attached after runPending, it would have missed them.
    auto c = m.errorMessage.onChange ([&] (const std::optional<std::string>& s) { statuses.push_back (s.value_or ("none")); });
    EXPECT_FALSE (m.errorMessage->has_value()) << "status texts arrive on later turns";
    queue.runPending();
    EXPECT_EQ (statuses, (std::vector<std::string> { "Engine initialization started", "Engine initialized successfully" }));

    const std::vector<std::string> expectedOrder = {
        "ZorviEngineManager: Microphone permission already granted",
        "ZorviEngineManager: Starting engine initialization...",
        "ZorviEngineManager: Creating zorviEngine instance...",
        "ZorviEngineManager: ZorviEngine instance created successfully",
        "ZorviEngineManager: Initializing zorviEngine...",
        "ZorviEngineManager: ZorviEngine initialized successfully",
        "ZorviEngineManager: Cached available plugins",
    };
    // Matches a subsequence: other lines may stand between the expected ones, but the order must
    // hold. If "Initializing" came before "Creating", it would be passed over while at is 2, and
    // at would end at 4 instead of 7.
    std::size_t at = 0;
    for (const auto& line : log.lines())
        if (at < expectedOrder.size() && line == expectedOrder[at])
            ++at;
    EXPECT_EQ (at, expectedOrder.size()) << "start-up lines in order";
}

TEST_F (EngineManagerStartup, AFailedStartLeavesTheEngineUnreadyForEveryOperation)
{
    struct Row
    {
        bool handle;
        const char* status;
    };
    // The two ways a start can fail: the first row gets no handle at all, the second gets a handle
    // whose initialisation fails. Both must leave the manager in the same unready state, with only
    // the status text telling them apart.
    for (const auto& row : { Row { false, "Failed to create zorviEngine instance" }, Row { true, "Failed to initialize zorviEngine" } })
    {
        auto entry = entryPoints (false);
        // The cast gives the lambda the return type ZorviEngineWrapper* instead of std::nullptr_t.
        if (! row.handle)
            entry.create = [] { return (ZorviEngineWrapper*) nullptr; };
        auto& m = start (entry);
        queue.runPending();
        EXPECT_FALSE (m.isInitialized.get());
        EXPECT_EQ (m.errorMessage.get(), row.status);

        test::LogCapture log;
        EXPECT_FALSE (m.newSession());
        EXPECT_TRUE (log.contains ("ZorviEngineManager: Cannot create new session - engine not initialized"));
        EXPECT_EQ (m.logAllTracksWithIndexes(), "[]");
        bool completed = false;
        // completed turns true only if the callback runs and receives false. A callback that never
        // runs and one that receives true both leave it false, so one flag checks both points.
        m.renderMix ("mix", "wav", "/tmp", [&] (bool ok) { completed = ! ok; });
        EXPECT_TRUE (completed) << "the completion ran, with false, before renderMix returned";
        EXPECT_TRUE (fake->calls().empty());
        manager.reset();
    }
}

TEST_F (EngineManagerStartup, TeardownDestroysTheEngineOnceAndOnlyWhileTheMessageLoopRuns)
{
    start();
    // Once the fixture's own pointer is reset, the reference taken by the handle is the one
    // keeping the fake alive. The weak pointer watches it without prolonging its life, so
    // expired() shows that shutdown released it.
    std::weak_ptr<FakeBindings> weakFake = fake;
    fake.reset();
    manager->shutdown();
    EXPECT_EQ (destroyed, 1);
    EXPECT_FALSE (manager->isInitialized.get());
    EXPECT_TRUE (weakFake.expired()) << "the handle's reference went with it";
    manager.reset();
    EXPECT_EQ (destroyed, 1) << "a second teardown does nothing";

    // The second half needs a new fake, as the first was given up above. The counter is not reset:
    // it stays at 1 from the first teardown, and a further destroy would make it 2.
    fake = std::make_shared<FakeBindings>();
    start();
    messageLoopRuns = false;
    test::LogCapture log;
    manager.reset();
    EXPECT_EQ (destroyed, 1) << "no engine teardown without a message loop";
    EXPECT_TRUE (log.contains ("the engine is left to the end of the process"));
}

TEST_F (EngineManagerStartup, AtTheProgramsEndTheEngineEndsOnTheMessageThreadOnceTheWorkStillHoldingItLetsGo)
{
    // The engine remembers which thread ended it.
    auto endedOn = std::make_shared<std::promise<std::thread::id>>();
    auto ended = endedOn->get_future();
    // A shared_ptr runs its deleter on the thread that drops the last reference, so the recorded
    // id tells who ended the engine. The lambda holds the promise through a shared_ptr because a
    // std::promise cannot be copied.
    fake = std::shared_ptr<FakeBindings> (new FakeBindings(), [endedOn] (FakeBindings* b) {
        endedOn->set_value (std::this_thread::get_id());
        delete b;
    });
    // A worker still at work with the engine, which lets go only once the
    // manager has given up its handle (as a stopped transfer does).
    auto handleGone = std::make_shared<std::promise<void>>();
    auto entry = entryPoints();
    // The handle goes first and the signal follows. The other way round, the worker could let go
    // while the handle still held the engine, and shutdownAtExit would have no outside holder to
    // wait for.
    entry.destroy = [inner = entry.destroy, handleGone] (ZorviEngineWrapper* handle) {
        inner (handle);
        handleGone->set_value();
    };
    start (entry);
    // The worker resets its pointer inside the thread's body, so its reference is dropped at a
    // known point, right after the signal. The lambda is mutable because reset changes a captured
    // value.
    std::thread worker ([held = std::shared_ptr<ZorviEngineBindings> (fake), gone = handleGone->get_future()]() mutable {
        gone.wait();
        held.reset();
    });
    // The fixture's reference has to go as well, otherwise the engine could not end however long
    // the manager waited.
    fake.reset();

    // Thirty seconds is only an upper limit. The wait ends when the worker lets go, and the
    // zero-length wait below then shows that the engine had already ended when this call returned.
    manager->shutdownAtExit (std::chrono::seconds (30));
    ASSERT_EQ (ended.wait_for (std::chrono::seconds (0)), std::future_status::ready) << "the engine outlived the program's end";
    EXPECT_EQ (ended.get(), std::this_thread::get_id()) << "the engine ended on the worker, not on the message thread";
    EXPECT_EQ (destroyed, 1);
    worker.join();
}

TEST_F (EngineManagerStartup, AtTheProgramsEndWorkThatKeepsTheEngineIsWaitedForOnlySoLong)
{
    auto endedOn = std::make_shared<std::promise<std::thread::id>>();
    auto ended = endedOn->get_future();
    fake = std::shared_ptr<FakeBindings> (new FakeBindings(), [endedOn] (FakeBindings* b) {
        endedOn->set_value (std::this_thread::get_id());
        delete b;
    });
    start();
    std::promise<void> letGo;
    std::thread worker ([held = std::shared_ptr<ZorviEngineBindings> (fake), go = letGo.get_future()]() mutable {
        go.wait();
        held.reset();
    });
    // The id is taken before join, because a joined std::thread no longer has one and get_id would
    // give the empty id.
    const auto workerId = worker.get_id();
    fake.reset();

    test::LogCapture log;
    // The worker is blocked until letGo is set further down, so these 20 ms must run out whatever
    // the machine's speed.
    manager->shutdownAtExit (std::chrono::milliseconds (20));
    EXPECT_TRUE (log.contains ("The engine is still held elsewhere after 20 ms; it ends with its last holder"));
    EXPECT_EQ (destroyed, 1) << "the handle went all the same";
    EXPECT_EQ (ended.wait_for (std::chrono::seconds (0)), std::future_status::timeout) << "the engine is the worker's to end";
    // Setting the promise and then joining guarantees that the worker's reset has run, so the
    // check that follows needs no waiting time.
    letGo.set_value();
    worker.join();
    ASSERT_EQ (ended.wait_for (std::chrono::seconds (0)), std::future_status::ready);
    EXPECT_EQ (ended.get(), workerId);

    // Without a message loop the engine is left alone, and nothing is waited for.
    fake = std::make_shared<FakeBindings>();
    start();
    messageLoopRuns = false;
    // The fixture still holds the fake here, so a manager that waited for the last holder would
    // use up the full 30 seconds. The counter stays at 1 from the first half.
    manager->shutdownAtExit (std::chrono::seconds (30));
    EXPECT_EQ (destroyed, 1);
}

TEST_F (EngineManagerStartup, RefreshTimelinePublishesOnTheNextTurnAndSanitisesNothing)
{
    auto& m = start();
    fake->on.getTimeline = zorvi::bridge::testing::returns (std::optional<std::string> (R"({"tracks":[]})"));
    m.refreshTimeline();
    EXPECT_EQ (m.timeline.get(), "");
    queue.runPending();
    EXPECT_EQ (m.timeline.get(), R"({"tracks":[]})");

    fake->on.getTimeline = zorvi::bridge::testing::returns (std::optional<std::string>());
    m.refreshTimeline();
    queue.runPending();
    EXPECT_EQ (m.timeline.get(), "") << "no answer is an empty timeline";
}

TEST_F (EngineManagerStartup, PluginRefreshesOnePerCallWithoutAutoMix)
{
    auto& m = start();
    test::LogCapture log;
    // Both requests are made within one turn and neither is merged: the trigger stays at 0 until
    // the queue runs and then stands at 2.
    m.triggerPluginRefresh();
    m.triggerPluginRefresh();
    EXPECT_EQ (m.pluginChangeTrigger.get(), 0);
    queue.runPending();
    EXPECT_EQ (m.pluginChangeTrigger.get(), 2);
    EXPECT_EQ (log.countContaining ("ZorviEngineManager: Plugin refresh triggered"), 2u);
}

TEST_F (EngineManagerStartup, PluginRefreshesWhileAutoMixRunsAreCoalescedAtLeastSixTenthsApart)
{
    auto& m = start();
    m.isAutoMixActive = true;
    std::vector<double> increments;
    // Each increment is stamped with the queue's own clock, which the test moves with advance, so
    // the times compared below do not depend on real time.
    auto c = m.pluginChangeTrigger.onChange ([&] (const std::int64_t&) { increments.push_back (queue.monotonicSeconds()); });

    m.triggerPluginRefresh(); // a coalesced refresh at T = 0
    queue.runPending();
    ASSERT_EQ (increments, (std::vector<double> { 0.0 }));

    // Three requests 0.1 s apart, the first 0.1 s after it: one increment at T + 0.6.
    for (int i = 0; i < 3; ++i)
    {
        queue.advance (0.1);
        m.triggerPluginRefresh();
    }
    // The requests came at 0.1, 0.2 and 0.3. This step takes the clock to 1.3, yet the merged
    // increment is stamped 0.6, because advance runs due work at its own time.
    queue.advance (1.0);
    ASSERT_EQ (increments.size(), 2u);
    EXPECT_DOUBLE_EQ (increments[1], 0.6);

    // The last one 5 s back: two requests 0.2 s apart, the first served on
    // the next turn, the second 0.6 s after it.
    queue.advance (5.0);
    // The clock stands near 6.3 here, so the later times are checked relative to t0. The second
    // request comes at t0 + 0.2 and is held back until t0 + 0.6.
    const auto t0 = queue.monotonicSeconds();
    m.triggerPluginRefresh();
    queue.runPending();
    queue.advance (0.2);
    m.triggerPluginRefresh();
    queue.advance (2.0);
    ASSERT_EQ (increments.size(), 4u);
    EXPECT_DOUBLE_EQ (increments[2], t0);
    EXPECT_DOUBLE_EQ (increments[3], t0 + 0.6);
}

TEST_F (EngineManagerStartup, TheAudioDeviceRefreshRunsOnceWhenTheEngineIsReady)
{
    auto& m = start();
    fake->clearCalls();
    int deviceNotices = 0;
    auto c = centre.addObserver (notifications::audioDeviceChanged, [&] (const Notification&) { ++deviceNotices; });
    settings.set ("last_buffer_size", std::int64_t (256));

    // The flag is cleared by hand to play an unready engine. The skipped call must not use up the
    // single refresh, since the next one, with the flag set again, still has to reach the engine.
    m.isInitialized = false;
    test::LogCapture log;
    m.autoRefreshAudioDevicesIfNeeded ("app_onAppear");
    EXPECT_TRUE (log.contains ("ZorviEngineManager: Skipping audio device auto-refresh (app_onAppear) - engine not ready"));
    EXPECT_TRUE (fake->calls().empty());

    m.isInitialized = true;
    m.autoRefreshAudioDevicesIfNeeded ("engine_initialized");
    EXPECT_EQ (methodsCalled(), (std::vector<std::string> { "getAvailableAudioInputDevices", "getAvailableAudioOutputDevices", "getAvailableSampleRates",
                                                            "getAvailableBufferSizes", "getAvailableInputs", "getAvailableOutputs", "setBufferSize" }));
    EXPECT_EQ (fake->lastCall ("setBufferSize")->args, (std::vector<std::string> { "256" }));
    EXPECT_EQ (deviceNotices, 0);
    queue.runPending();
    EXPECT_EQ (deviceNotices, 1);

    m.autoRefreshAudioDevicesIfNeeded ("again");
    queue.runPending();
    EXPECT_EQ (fake->count ("getAvailableInputs"), 1);
    EXPECT_EQ (deviceNotices, 1);
}

TEST_F (EngineManagerStartup, TheSavedBufferSizeIsAppliedOnlyWhenPositiveAndInRange)
{
    // The last row is computed in 64 bits, since adding 1 to INT_MAX as an int would overflow. The
    // result, one above what an int can hold, has to be refused and not narrowed.
    const std::pair<std::optional<std::int64_t>, bool> rows[] = {
        { std::nullopt, false },
        { 0, false },
        { -5, false },
        { 512, true },
        { std::int64_t (INT_MAX) + 1, false },
    };
    for (const auto& [stored, applied] : rows)
    {
        settings.set ("last_buffer_size", stored.has_value() ? std::optional<SettingValue> (*stored) : std::nullopt);
        // The refresh runs once for a manager, so each row needs a new start, and a new fake keeps
        // an earlier row's setBufferSize from being counted.
        fake = std::make_shared<FakeBindings>();
        start().autoRefreshAudioDevicesIfNeeded ("test");
        EXPECT_EQ (fake->called ("setBufferSize"), applied) << stored.value_or (-999);
    }
}

TEST_F (EngineManagerStartup, RecordingFoldersAreMadeAndAWriteFailureIsOnlyLogged)
{
    auto& m = start();
    m.setupRecordingDirectories();
    const auto recordings = paths.musicDirectory().getChildFile ("Korimbale/Recordings");
    const auto temporary = paths.cacheDirectory().getChildFile ("Korimbale/Temporary");
    EXPECT_TRUE (recordings.isDirectory());
    EXPECT_FALSE (recordings.getChildFile (".write_test").exists());
    EXPECT_TRUE (temporary.isDirectory());

    temporary.deleteRecursively();
    // A folder with something in it where the probe file goes: it cannot be replaced.
    recordings.getChildFile (".write_test/kept").create();
    test::LogCapture log;
    m.setupRecordingDirectories();
    EXPECT_TRUE (log.contains ("ZorviEngineManager: Error setting up Recordings directory: "));
    EXPECT_TRUE (temporary.isDirectory()) << "the Temporary folder is made all the same";
}

TEST (TimelineSanitising, WaveformKeysGoAtEveryDepthAndTextThatIsNotJsonStays)
{
    // The keys to be removed differ in case and ending, sit in a clip as well as at the top, and
    // hold both arrays and a plain number. Both sides are compared as parsed JSON, so the layout
    // of the text does not matter.
    const std::string timeline = R"({"tracks":[{"track_id":1,"clips":[{"clip_id":"c","waveform":[1,2],"waveform_mono":[3],"Waveform_ch0":[4],"start_time":0}]}],"waveforms":5})";
    const auto sanitised = json::Json::parse (ZorviEngineManager::sanitizeTimelineForLogging (timeline));
    EXPECT_EQ (sanitised, json::Json::parse (R"({"tracks":[{"track_id":1,"clips":[{"clip_id":"c","start_time":0}]}]})"));
    EXPECT_EQ (ZorviEngineManager::sanitizeTimelineForLogging ("not { json"), "not { json");
    EXPECT_EQ (ZorviEngineManager::sanitizeTimelineForLogging (""), "");
}
