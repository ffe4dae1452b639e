// The engine's life through the four free functions: created, initialised,
// reached and destroyed from the message thread and from another thread,
// made again after it was destroyed, kept by a holder past its handle, and
// destroyed without waiting for a message thread that is blocked.
#include "BridgeTestSupport.h"

#include "../unit/EditingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zorvi::bridge::test
{
namespace
{
struct Lifetime : ::testing::Test
{
    zorvi::test::TempFolder tmp;
    zorvi::test::PrivateDataHome home { tmp.dir };

    /** A handle whose engine is on the null device. */
    ZorviEngineWrapper* createNullEngine()
    {
        auto dir = tmp.dir;
        return new ZorviEngineWrapper ([dir] { return makeEngineBindings (zorvi::test::nullDeviceOptions (dir)); });
    }

    ~Lifetime() override { pumpFor (5); }
};

TEST_F (Lifetime, TheFourFunctionsOnTheMessageThread)
{
    auto* handle = createNullEngine();
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (getZorviEngineInstance (handle), nullptr);
    ASSERT_EQ (initializeZorviEngine (handle), 1);
    auto bridge = getZorviEngineInstance (handle);
    ASSERT_NE (bridge, nullptr);
    EXPECT_EQ (initializeZorviEngine (handle), 1);
    EXPECT_EQ (getZorviEngineInstance (handle), bridge);
    EXPECT_TRUE (bridge->newSession());
    EXPECT_EQ (bridge->buildVersion()->size(), 14u);

    // A holder keeps the object after the handle has gone.
    std::weak_ptr<ZorviEngineBindings> watch = bridge;
    destroyZorviEngine (handle);
    EXPECT_FALSE (watch.expired());
    EXPECT_TRUE (bridge->newAudioTrack());
    bridge.reset(); // the last reference, on the message thread: the engine ends here
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (bindingsAwaitingDeletion(), 0);
}

TEST_F (Lifetime, AProcessMakesAnEngineAgainAfterDestroyingOne)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto* handle = createNullEngine();
        ASSERT_EQ (initializeZorviEngine (handle), 1);
        auto bridge = getZorviEngineInstance (handle);
        EXPECT_TRUE (bridge->newSession());
        EXPECT_TRUE (bridge->newMidiTrack());
        bridge.reset();
        destroyZorviEngine (handle);
    }
}

TEST_F (Lifetime, CreatedUsedAndDestroyedFromAnotherThread)
{
    std::atomic<bool> done { false };
    std::atomic<int> initialised { -1 };
    std::atomic<bool> answered { false };
    std::weak_ptr<ZorviEngineBindings> watch;
    std::thread worker ([&] {
        auto* handle = createNullEngine();
        initialised = initializeZorviEngine (handle);
        if (auto bridge = getZorviEngineInstance (handle))
        {
            watch = bridge;
            answered = bridge->buildVersion().value_or ("").size() == 14u;
        }
        destroyZorviEngine (handle);
        done = true;
    });
    // The engine is built and ended on this thread, the message thread.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_EQ (initialised.load(), 1);
    EXPECT_TRUE (answered.load());
    EXPECT_TRUE (watch.expired());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bindingsAwaitingDeletion() == 0; }));
}

TEST_F (Lifetime, DestroyingFromAnotherThreadNeverWaitsForABlockedMessageThread)
{
    auto* handle = createNullEngine();
    ASSERT_EQ (initializeZorviEngine (handle), 1);
    std::weak_ptr<ZorviEngineBindings> watch = getZorviEngineInstance (handle);

    std::atomic<bool> returned { false };
    std::thread worker ([&] {
        destroyZorviEngine (handle);
        returned = true;
    });
    // This thread, the message thread, does not dispatch while it waits.
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (! returned.load() && juce::Time::getMillisecondCounter() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (returned.load()) << "destroyZorviEngine waited for the message thread";
    if (! returned.load())
        pumpMessagesUntil ([&] { return returned.load(); }, 60000);
    worker.join();

    EXPECT_EQ (bindingsAwaitingDeletion(), 1);                                         // handed to the message thread ...
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bindingsAwaitingDeletion() == 0; })); // ... which ends it
    EXPECT_TRUE (watch.expired());
}

TEST_F (Lifetime, TheLastReferenceGoingElsewhereEndsTheEngineOnTheMessageThread)
{
    auto* handle = createNullEngine();
    ASSERT_EQ (initializeZorviEngine (handle), 1);
    auto bridge = getZorviEngineInstance (handle);
    destroyZorviEngine (handle);
    std::weak_ptr<ZorviEngineBindings> watch = bridge;
    std::thread holder ([b = std::move (bridge)]() mutable { b.reset(); });
    holder.join();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (bindingsAwaitingDeletion(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bindingsAwaitingDeletion() == 0; }));

    // A new engine on the message thread after that works as the first did.
    auto* again = createNullEngine();
    ASSERT_EQ (initializeZorviEngine (again), 1);
    EXPECT_TRUE (getZorviEngineInstance (again)->newSession());
    destroyZorviEngine (again);
}
} // namespace
} // namespace zorvi::bridge::test
