/*
 * Exercises the reactive helpers one at a time, from published values and signals to timers and
 * the thread check. Subscribing hands back a connection whose lifetime decides whether the
 * listener is still called, so the tests keep it in a local even when they never read it. Most
 * scheduling tests run on a ManualScheduler, where work waits in the queue until runPending or
 * advance is called, which lets them expect exact times without sleeping. The last ones need
 * JUCE's message thread and real worker threads instead.
 */
#include "Utils/Reactive/ManualScheduler.h"
#include "Utils/Reactive/NotificationCenter.h"
#include "Utils/Reactive/Published.h"
#include "Utils/Reactive/Throttle.h"
#include "Utils/Reactive/ThreadRule.h"
#include "Utils/Reactive/WeakSelf.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

using namespace korimbale;

TEST (Published, ListenersSeeEveryAssignmentAtOnceInOrderEqualValuesIncluded)
{
    Published<int> value (1);
    std::vector<std::string> calls;
    auto first = value.onChange ([&] (const int& v) { calls.push_back ("a" + std::to_string (v)); });
    // Reading value.get() inside the listener shows that the new value is stored before anyone is
    // told: after value = 2 the entry is "b2/2", where telling first would give "b2/1".
    auto second = value.onChange ([&] (const int& v) { calls.push_back ("b" + std::to_string (v) + "/" + std::to_string (value.get())); });

    value = 2;
    EXPECT_EQ (calls, (std::vector<std::string> { "a2", "b2/2" }));
    value = 2;
    EXPECT_EQ (calls.size(), 4u) << "an equal value is still an assignment";
}

TEST (Published, SubscribeReplaysTheCurrentValueAndOnChangeDoesNot)
{
    Published<std::string> value (std::string ("now"));
    std::vector<std::string> replayed, later;
    auto a = value.subscribe ([&] (const std::string& v) { replayed.push_back (v); });
    auto b = value.onChange ([&] (const std::string& v) { later.push_back (v); });
    value = std::string ("next");
    EXPECT_EQ (replayed, (std::vector<std::string> { "now", "next" }));
    EXPECT_EQ (later, (std::vector<std::string> { "next" }));
}

TEST (Published, AConnectionEndsItsSubscriptionWhenDestroyedOrDisconnected)
{
    Published<int> value (0);
    int calls = 0;
    {
        auto connection = value.onChange ([&] (const int&) { ++calls; });
        value = 1;
    }
    // The connection died with the block above, so this assignment finds no listener and calls
    // stays at 1.
    value = 2;
    EXPECT_EQ (calls, 1);

    auto connection = value.onChange ([&] (const int&) { ++calls; });
    connection.disconnect();
    value = 3;
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (connection.isConnected());
}

TEST (Published, AConnectionOutlivingItsValueIsHarmless)
{
    // Declared outside the block so that it is still connected when the value dies; the disconnect
    // below then has nothing left to act on and must cope with that.
    Connection connection;
    {
        Published<int> value (0);
        connection = value.onChange ([] (const int&) {});
    }
    connection.disconnect();
    SUCCEED();
}

TEST (Published, AListenerRemovedByAnEarlierOneDuringTheSameAssignmentIsNotCalled)
{
    Published<int> value (0);
    Connection second;
    int secondCalls = 0;
    // Captures second by reference while it is still empty; the next statement fills it. The order
    // of the two registrations matters, since listeners run in the order they were added and this
    // one has to come first.
    auto first = value.onChange ([&] (const int&) { second.disconnect(); });
    second = value.onChange ([&] (const int&) { ++secondCalls; });
    value = 1;
    EXPECT_EQ (secondCalls, 0);
}

TEST (Published, ModifyChangesInPlaceAndTellsListenersAndTheOwner)
{
    Signal<> ownerChanged;
    Published<std::vector<int>> list ({}, ownerChanged);
    int ownerCalls = 0;
    std::size_t seenSize = 0;
    auto o = ownerChanged.connect ([&] { ++ownerCalls; });
    auto l = list.onChange ([&] (const std::vector<int>& v) { seenSize = v.size(); });
    // One modify reaches both sides: the list's own listener sees the size after the push_back, 1,
    // and the owner's signal fires once.
    list.modify ([] (std::vector<int>& v) { v.push_back (7); });
    EXPECT_EQ (ownerCalls, 1);
    EXPECT_EQ (seenSize, 1u);
}

TEST (NotificationCenter, DeliversOnlyTheNamedNotificationToEachObserverInOrder)
{
    NotificationCenter centre;
    std::vector<std::string> seen;
    auto a = centre.addObserver (notifications::performUndo, [&] (const Notification& n) { seen.push_back ("a:" + n.name); });
    auto b = centre.addObserver (notifications::performUndo, [&] (const Notification& n) { seen.push_back ("b:" + n.name); });
    auto c = centre.addObserver (notifications::performRedo, [&] (const Notification& n) { seen.push_back ("c:" + n.name); });

    centre.post (notifications::performUndo);
    EXPECT_EQ (seen, (std::vector<std::string> { "a:performUndo", "b:performUndo" }));

    b.disconnect();
    seen.clear();
    centre.post (notifications::performUndo);
    EXPECT_EQ (seen, (std::vector<std::string> { "a:performUndo" }));
}

TEST (NotificationCenter, CarriesTheUserInfoForReceiversToCheck)
{
    NotificationCenter centre;
    juce::var received;
    auto token = centre.addObserver (notifications::loadGenerationMetadata, [&] (const Notification& n) { received = n.userInfo; });
    // No delete is needed: the object is reference counted, and the juce::var made from it below
    // shares its ownership.
    auto* info = new juce::DynamicObject();
    info->setProperty ("sessionPath", "/s/Song.dravoedit");
    centre.post (notifications::loadGenerationMetadata, juce::var (info));
    ASSERT_TRUE (received["sessionPath"].isString());
    EXPECT_EQ (received["sessionPath"].toString(), "/s/Song.dravoedit");
}

TEST (NotificationCenter, HasEveryNamedNotificationOnce)
{
    // A set drops duplicates, so its size matches the array's only if no name is repeated. A new
    // notification also has to raise the 19 below.
    std::set<std::string> names (std::begin (notifications::all), std::end (notifications::all));
    EXPECT_EQ (names.size(), 19u);
    EXPECT_EQ (names.size(), std::size (notifications::all)) << "no name twice";
    EXPECT_TRUE (names.count ("UpdateMidiNotesForClip"));
    EXPECT_TRUE (names.count ("pruneGenerationMetadata"));
    EXPECT_TRUE (names.count ("providerSettingsChanged"));
    EXPECT_TRUE (names.count ("openSessionFileFromFinder"));
}

TEST (ManualScheduler, PostedTasksWaitForTheNextTurnAndRunInOrder)
{
    ManualScheduler queue;
    std::vector<int> ran;
    queue.post ([&] {
        ran.push_back (1);
        // Posted from inside a running task, so it joins the queue behind task 2. The single
        // runPending call below still reaches it, hence the count of 3 and the order 1, 2, 3.
        queue.post ([&] { ran.push_back (3); });
    });
    queue.post ([&] { ran.push_back (2); });
    EXPECT_TRUE (ran.empty());
    EXPECT_EQ (queue.runPending(), 3);
    EXPECT_EQ (ran, (std::vector<int> { 1, 2, 3 }));
}

TEST (ManualScheduler, DelayedTasksRunWhenTheirTimeComesUnlessCancelled)
{
    ManualScheduler queue;
    std::vector<std::string> ran;
    // The returned handle is dropped and the task still runs: unlike a Connection, it has to be
    // cancelled explicitly.
    queue.postAfter (0.5, [&] { ran.push_back ("0.5@" + std::to_string (queue.monotonicSeconds())); });
    auto cancelled = queue.postAfter (0.2, [&] { ran.push_back ("cancelled"); });
    // In doubles 0.1 + 0.2 comes out slightly above 0.3, so a bare comparison with a clock at 0.3
    // could leave this task waiting. The advances of 0.29 and 0.01 below expect it to run.
    queue.postAfter (0.1 + 0.2, [&] { ran.push_back ("0.3"); });
    cancelled.cancel();

    queue.advance (0.29);
    EXPECT_TRUE (ran.empty());
    queue.advance (0.01);
    EXPECT_EQ (ran, (std::vector<std::string> { "0.3" })) << "0.1 + 0.2 lands on 0.3";
    queue.advance (1.0);
    ASSERT_EQ (ran.size(), 2u);
    EXPECT_EQ (ran[1].substr (0, 7), "0.5@0.5");
    EXPECT_EQ (queue.pendingCount(), 0u);
}

// The three timings of the plug-in refresh while auto-mix runs.
TEST (TrailingThrottle, FirstRequestAfterAQuietIntervalRunsOnTheNextTurnTheNextOneIntervalLater)
{
    ManualScheduler queue;
    TrailingThrottle throttle (queue, queue, 0.6);
    std::vector<double> runs;
    const auto record = [&] { runs.push_back (queue.monotonicSeconds()); };

    // Starts well past the 0.6 interval, so the first request counts as coming after a quiet spell
    // and runs at 5.0 without waiting.
    queue.advance (5.0);
    throttle.request (record);
    queue.runPending();
    queue.advance (0.2);
    // Asked for at 5.2, only 0.2 after the last run, so it is held until 5.0 + 0.6 = 5.6. The
    // interval counts from the run, not from this request, which would give 5.8.
    throttle.request (record);
    queue.advance (2.0);
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_DOUBLE_EQ (runs[0], 5.0);
    EXPECT_DOUBLE_EQ (runs[1], 5.6);
}

TEST (TrailingThrottle, ABurstIsServedByOneRunAtTheEndOfTheInterval)
{
    ManualScheduler queue;
    TrailingThrottle throttle (queue, queue, 0.6);
    std::vector<double> runs;
    const auto record = [&] { runs.push_back (queue.monotonicSeconds()); };

    throttle.request (record); // the refresh at T = 0
    queue.runPending();
    for (int i = 1; i <= 3; ++i)
    {
        // The requests fall at 0.1, 0.2 and 0.3. They share the one run due at 0.6, and later
        // requests do not push it back, which is where this differs from the Debouncer.
        queue.advance (0.1);
        throttle.request (record);
    }
    queue.advance (2.0);
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_DOUBLE_EQ (runs[1], 0.6);
}

TEST (TrailingThrottle, TheLastRequestOfABurstIsTheActionThatRuns)
{
    ManualScheduler queue;
    TrailingThrottle throttle (queue, queue, 0.6);
    // Uses up the immediate run, so the two requests below both have to wait and the second can
    // replace the first.
    throttle.request ([] {});
    queue.runPending();
    std::string ran;
    throttle.request ([&] { ran = "first"; });
    throttle.request ([&] { ran = "last"; });
    queue.advance (1.0);
    EXPECT_EQ (ran, "last");
}

TEST (TrailingThrottle, DestroyingItCancelsTheWaitingRun)
{
    ManualScheduler queue;
    int runs = 0;
    {
        TrailingThrottle throttle (queue, queue, 0.6);
        // Nothing has turned the queue yet, so the run is still waiting when the throttle goes.
        // The action captures runs by reference, and the count staying at 0 shows it was dropped.
        throttle.request ([&] { ++runs; });
    }
    queue.advance (1.0);
    EXPECT_EQ (runs, 0);
}

TEST (Debouncer, RunsOnceTheRequestsHaveStoppedForTheDelay)
{
    ManualScheduler queue;
    Debouncer debouncer (queue, 0.25);
    std::vector<double> runs;
    for (int i = 0; i < 4; ++i)
    {
        debouncer.request ([&] { runs.push_back (queue.monotonicSeconds()); });
        // Requests come at 0, 0.2, 0.4 and 0.6, each before the previous 0.25 delay is over, so
        // each restarts the wait. The last one is due at 0.6 + 0.25 = 0.85, and the loop ends at
        // 0.8.
        queue.advance (0.2);
    }
    EXPECT_TRUE (runs.empty());
    queue.advance (0.05);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_DOUBLE_EQ (runs[0], 0.85);
}

TEST (WeakSelf, WorkBoundToAnOwnerThatIsGoneDoesNothing)
{
    struct Owner
    {
        int calls = 0;
        WeakSelf<Owner> weakSelf { *this };
    };
    ManualScheduler queue;
    int* counter = nullptr;
    {
        auto owner = std::make_unique<Owner>();
        counter = &owner->calls;
        queue.post (owner->weakSelf.bind ([] (Owner& o) { ++o.calls; }));
        queue.runPending();
        EXPECT_EQ (owner->calls, 1);
        // Left in the queue on purpose: the owner is destroyed at the closing brace, before the
        // task gets its turn.
        queue.post (owner->weakSelf.bind ([] (Owner& o) { ++o.calls; }));
    }
    (void) counter;
    EXPECT_EQ (queue.runPending(), 1) << "the task ran, and did nothing";
}

TEST (MessageThreadScheduler, RunsPostedTasksOnTheMessageThreadAfterTheCallerAndDropsCancelledOnes)
{
    MessageThreadScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.post ([&] {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ran.push_back ("next turn");
    });
    auto cancelled = scheduler.postAfter (0.02, [&] { ran.push_back ("cancelled"); });
    scheduler.postAfter (0.03, [&] { ran.push_back ("delayed"); });
    cancelled.cancel();
    ran.push_back ("caller");

    korimbale::test::pumpMessagesUntil ([&] { return ran.size() >= 3; });
    // Keeps pumping after the third entry, so that a task that should not have run has time to
    // show up as a fourth.
    korimbale::test::pumpMessagesFor (40);
    EXPECT_EQ (ran, (std::vector<std::string> { "caller", "next turn", "delayed" }));
}

TEST (ThreadRule, TheMessageThreadPassesAndAnotherThreadDoesNotWhileAMessageManagerExists)
{
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (threadRule::onMessageThreadOrNone());
    // Starts as true, so only the worker's own answer can make the expectation below pass.
    bool onWorker = true;
    std::thread worker ([&] { onWorker = threadRule::onMessageThreadOrNone(); });
    worker.join();
    EXPECT_FALSE (onWorker);
}

TEST (ThreadRule, AnEmissionOffTheMessageThreadIsReportedInDebugBuildsAndOnItNever)
{
    std::vector<std::string> reports;
    // The reporter runs on whichever thread emits, so the worker may append to reports; the lock
    // covers that.
    std::mutex reportsLock;
    auto previous = threadRule::setReporter ([&] (const char* where) {
        const std::scoped_lock guard (reportsLock);
        reports.emplace_back (where);
    });
    Signal<int> signal;
    int received = 0;
    auto connection = signal.connect ([&] (const int& v) { received += v; });

    signal.emit (1);
    EXPECT_TRUE (reports.empty());
    std::thread worker ([&] { signal.emit (2); });
    worker.join();
    // The reporter captures locals of this test by reference, so the previous one goes back before
    // they are destroyed. Joining the worker first means no emission is still using it.
    threadRule::setReporter (std::move (previous));

    EXPECT_EQ (received, 3) << "the check reports; it does not drop the emission";
#if JUCE_DEBUG
    EXPECT_EQ (reports, (std::vector<std::string> { "Signal::emit" }));
#else
    EXPECT_TRUE (reports.empty()) << "release builds do not check";
#endif
}
