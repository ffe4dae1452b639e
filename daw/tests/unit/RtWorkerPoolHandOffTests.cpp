// The playback pool that gives its workers real-time scheduling whatever its
// caller's: a caller at normal priority hands the job to them (to two or
// more: with a single worker it shares the job), takes parts
// itself only when they are late or left out, and leaves out a worker asleep
// on its own processor; every part is still done once, and the workers hold
// the lowest real-time priority (one step below a real-time caller).
#include "daw/rt/WorkerPool.h"
#include "OneProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace
{

using daw::WorkerPool;

// Parts taken by index; each notes how often it was done and by which thread
// number, and each thread the scheduling it ran the job with.
struct HandOffJob final : WorkerPool::Job
{
    static constexpr int numParts = 128;
    static constexpr int maxThreads = 32;
    struct Scheduling
    {
        int policy = -1, priority = -1;
        bool operator== (const Scheduling&) const = default;
    };
    std::atomic<int> next { 0 };
    std::array<std::atomic<int>, numParts> times {};
    std::array<int, numParts> byThread {};
    std::array<Scheduling, maxThreads> scheduling {};
    int prepared = 0, preparedFor = 0;
    // Set where a test looks at the workers themselves: a caller that came to
    // its share first (workers late, as under a sanitizer or on a busy
    // machine) waits a while for this many to come in, so they have parts
    // to take.
    int callerAwaits = 0;
    std::atomic<int> workersIn { 0 };

    void prepare (int numThreads) noexcept override
    {
        ++prepared;
        preparedFor = numThreads;
        next.store (0);
        workersIn.store (0);
        for (auto& t : times)
            t.store (0);
        scheduling.fill ({});
    }

    void work (int thread, int) noexcept override
    {
        if (thread < maxThreads)
        {
            sched_param p {};
            sched_getparam (0, &p);
            scheduling[(size_t) thread] = { sched_getscheduler (0) & ~SCHED_RESET_ON_FORK, p.sched_priority };
        }
        if (thread > 0)
            workersIn.fetch_add (1);
        else if (callerAwaits > 0)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (2);
            while (workersIn.load() < callerAwaits && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        for (int i = next.fetch_add (1); i < numParts; i = next.fetch_add (1))
        {
            volatile double x = 0.0;
            for (int k = 0; k < 500; ++k)
                x = x + k * 0.5;
            times[(size_t) i].fetch_add (1);
            byThread[(size_t) i] = thread;
        }
    }

    int partsOn (int thread) const
    {
        int n = 0;
        for (int t : byThread)
            n += t == thread ? 1 : 0;
        return n;
    }
};

// Runs `body` on a thread of its own at the given scheduling; false if the
// system refused it.
template <typename Body>
bool onThreadAt (int policy, int priority, Body&& body)
{
    bool granted = false;
    std::thread ([&] {
        sched_param p {};
        p.sched_priority = priority;
        granted = pthread_setschedparam (pthread_self(), policy, &p) == 0;
        if (granted)
            body();
    }).join();
    return granted;
}

TEST (WorkerPoolHandOff, EveryPartIsDoneOnceWhateverTheCallersScheduling)
{
    struct Case
    {
        int workers, helpers, policy, priority;
    };
    const Case cases[] = {
        { 1, 1, SCHED_OTHER, 0 },
        { 3, 3, SCHED_OTHER, 0 },
        { 14, 14, SCHED_OTHER, 0 },
        { 14, 6, SCHED_OTHER, 0 },
        { 3, 3, SCHED_FIFO, 10 },
        { 14, 14, SCHED_FIFO, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.workers << " workers, " << c.helpers << " asked, policy " << c.policy);
        WorkerPool pool (c.workers, WorkerPool::Priority::realtimeBelowCaller);
        HandOffJob job;
        bool handedOff = false, shared = false;
        const bool ran = onThreadAt (c.policy, c.priority, [&] {
            for (int run = 0; run < 300; ++run)
            {
                job.prepared = 0;
                pool.run (job, c.helpers);
                ASSERT_EQ (job.prepared, 1) << "run " << run;
                for (int i = 0; i < HandOffJob::numParts; ++i)
                    ASSERT_EQ (job.times[(size_t) i].load(), 1) << "part " << i << " of run " << run;
                // Prepared for the workers alone when handed off, else with
                // the caller's share too.
                handedOff = handedOff || job.preparedFor == c.helpers;
                shared = shared || job.preparedFor == c.helpers + 1;
            }
        });
        if (! ran)
            continue; // a real-time caller the system refused
        if (c.policy != SCHED_OTHER)
        {
            EXPECT_FALSE (handedOff) << "a real-time caller takes its own share";
        }
        else if (pool.workersAreRealtime() && c.helpers >= 2)
        {
            EXPECT_TRUE (handedOff) << "a normal caller with real-time workers hands the job to them";
        }
        else if (pool.workersAreRealtime())
        {
            // Handed to one worker, the job would only move to another processor.
            EXPECT_FALSE (handedOff) << "a normal caller shares the job with a single worker";
            EXPECT_TRUE (shared);
        }
    }
}

TEST (WorkerPoolHandOff, TheWorkersOfANormalCallerHoldTheLowestRealtimePriorityAndOneStepBelowARealtimeOne)
{
    WorkerPool pool (3, WorkerPool::Priority::realtimeBelowCaller);
    struct Case
    {
        int policy, priority;
        HandOffJob::Scheduling workers;
    };
    // One pool, each case from a thread of its own (as a device that
    // restarts calls from a new one), each after another scheduling.
    const int lowest = sched_get_priority_min (SCHED_FIFO);
    const Case cases[] = {
        { SCHED_OTHER, 0, { SCHED_FIFO, lowest } },
        { SCHED_FIFO, 10, { SCHED_FIFO, 9 } },
        { SCHED_RR, 20, { SCHED_RR, 19 } },
        { SCHED_OTHER, 0, { SCHED_FIFO, lowest } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "caller policy " << c.policy << " priority " << c.priority);
        HandOffJob job;
        job.callerAwaits = 1;
        int came = 0;
        const bool ran = onThreadAt (c.policy, c.priority, [&] {
            // The first runs take the new scheduling on; in the later ones
            // each worker that came in ran the job with it. Until some came
            // in, within a bound: how soon they do is the machine's.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            for (int run = 0; run < 60 || (came == 0 && std::chrono::steady_clock::now() < until); ++run)
            {
                pool.run (job, 3);
                if (run < 10)
                    continue;
                for (int w = 1; w <= 3; ++w)
                    if (job.scheduling[(size_t) w].policy != -1)
                    {
                        ++came;
                        ASSERT_EQ (job.scheduling[(size_t) w], c.workers) << "worker " << w << ", run " << run;
                    }
            }
        });
        if (! ran)
            GTEST_SKIP() << "the system grants no real-time scheduling to the caller";
        if (! pool.workersAreRealtime())
            GTEST_SKIP() << "the system grants the workers no real-time scheduling";
        EXPECT_GT (came, 0) << "workers came into the runs";
    }
}

TEST (WorkerPoolHandOff, WorkersAsleepOnTheNormalCallersProcessorComeBackWhenAnotherIsFree)
{
    // Two processors for the caller and its workers, as on a small machine:
    // workers that went to sleep where the caller runs are left out for a
    // while, then moved off its processor, and every worker comes into runs.
    std::thread ([] {
        daw::testing::KeptProcessors two (2);
        if (! two.set)
            GTEST_SKIP() << "fewer than two processors to keep to";
        WorkerPool pool (3, WorkerPool::Priority::realtimeBelowCaller);
        HandOffJob job;
        job.callerAwaits = 3;
        std::array<bool, 4> came {};
        const auto allCame = [&] { return came[1] && came[2] && came[3]; };
        // From a thread other than the one that made the pool, as a device's.
        std::thread ([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            for (int run = 0; ! allCame() && std::chrono::steady_clock::now() < until; ++run)
            {
                pool.run (job, 3);
                for (int i = 0; i < HandOffJob::numParts; ++i)
                    ASSERT_EQ (job.times[(size_t) i].load(), 1) << "part " << i << " of run " << run;
                for (int w = 1; w <= 3; ++w)
                    came[(size_t) w] = came[(size_t) w] || job.scheduling[(size_t) w].policy != -1;
            }
        }).join();
        if (! pool.workersAreRealtime())
            GTEST_SKIP() << "the system grants the workers no real-time scheduling";
        EXPECT_TRUE (allCame()) << "workers 1, 2, 3 came: " << came[1] << came[2] << came[3];
    }).join();
}

TEST (WorkerPoolHandOff, WorkersAsleepOnTheNormalCallersProcessorAreLeftOutAndItDoesTheJobItself)
{
    // The caller and (so) the workers it makes kept to one processor: each
    // worker sleeps where the caller runs and would take that processor from
    // it, so none is woken and the caller does every part itself.
    std::thread ([] {
        daw::testing::OneProcessor pinned;
        ASSERT_TRUE (pinned.set);
        WorkerPool pool (3, WorkerPool::Priority::realtimeBelowCaller);
        // Until every worker has gone to sleep once (where it went is noted then).
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        HandOffJob job;
        for (int run = 0; run < 200; ++run)
        {
            pool.run (job, 3);
            for (int i = 0; i < HandOffJob::numParts; ++i)
                ASSERT_EQ (job.times[(size_t) i].load(), 1) << "part " << i << " of run " << run;
            ASSERT_EQ (job.partsOn (0), HandOffJob::numParts) << "run " << run;
        }
    }).join();
}

} // namespace
