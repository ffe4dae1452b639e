// The worker pool: every part of a job done once, by the caller and the
// workers together, and the workers' allocations seen by the counter of an
// armed caller, and the sleeps of workers inside a job seen by its wait counter,
// and the playback workers' scheduling following their caller's, and the
// caller's wait at the end of a run (asleep offline, never in playback).
#include "daw/rt/AllocationCounter.h"
#include "daw/rt/WorkerPool.h"
#include "OneProcessor.h"
#include "UnderThreadSanitizer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace
{

using daw::WorkerPool;
using daw::testing::AllocationCounter;

// Parts taken by index; each remembers who did it and how often.
struct CountingJob final : WorkerPool::Job
{
    static constexpr int numParts = 256;
    std::atomic<int> next { 0 };
    std::array<std::atomic<int>, numParts> times {};
    std::array<std::thread::id, numParts> doneBy {};
    std::array<int, numParts> numberOfThread {};
    std::atomic<int> prepared { 0 };
    int threadsAsked = 0; // by the last prepare

    void reset()
    {
        next.store (0);
        prepared.store (0);
        for (auto& t : times)
            t.store (0);
    }

    void prepare (int numThreads) noexcept override
    {
        prepared.fetch_add (1);
        threadsAsked = numThreads;
    }

    void work (int thread, int) noexcept override
    {
        for (int i = next.fetch_add (1); i < numParts; i = next.fetch_add (1))
        {
            // Enough work per part that the workers get some.
            volatile double x = 0.0;
            for (int k = 0; k < 2000; ++k)
                x = x + k * 0.5;
            times[(size_t) i].fetch_add (1);
            doneBy[(size_t) i] = std::this_thread::get_id();
            numberOfThread[(size_t) i] = thread;
        }
    }
};

class WorkerPoolCounts : public ::testing::TestWithParam<int>
{
};

TEST_P (WorkerPoolCounts, EveryPartIsDoneOnceInEveryRun)
{
    WorkerPool pool (GetParam());
    EXPECT_EQ (pool.getNumWorkers(), GetParam());
    CountingJob job;
    // Each thread keeps its number from run to run: 0 for the caller.
    std::map<std::thread::id, std::set<int>> numbers;
    for (int run = 0; run < 300; ++run)
    {
        job.reset();
        pool.run (job, GetParam());
        ASSERT_EQ (job.prepared.load(), 1) << "prepared once, before the threads took parts";
        for (int i = 0; i < CountingJob::numParts; ++i)
        {
            ASSERT_EQ (job.times[(size_t) i].load(), 1) << "part " << i << " of run " << run;
            numbers[job.doneBy[(size_t) i]].insert (job.numberOfThread[(size_t) i]);
        }
    }
    ASSERT_TRUE (numbers.count (std::this_thread::get_id())) << "the caller works too";
    EXPECT_EQ (numbers[std::this_thread::get_id()], std::set<int> { 0 });
    std::set<int> workerNumbers;
    for (auto& [thread, seen] : numbers)
    {
        EXPECT_EQ (seen.size(), 1u) << "a thread's number stays";
        if (thread != std::this_thread::get_id())
            workerNumbers.insert (*seen.begin());
    }
    EXPECT_EQ (workerNumbers.size(), numbers.size() - 1) << "no two workers share a number";
    for (int n : workerNumbers)
        EXPECT_TRUE (n >= 1 && n <= GetParam()) << n;
    if (GetParam() == 0)
        EXPECT_EQ (numbers.size(), 1u);
    else
        EXPECT_GT (numbers.size(), 1u) << "workers took parts in some run";
}

TEST_P (WorkerPoolCounts, FewerHelpersThanWorkersStillDoEverything)
{
    WorkerPool pool (GetParam());
    CountingJob job;
    for (int helpers : { 0, 1, 100 })
    {
        job.reset();
        pool.run (job, helpers);
        for (int i = 0; i < CountingJob::numParts; ++i)
            ASSERT_EQ (job.times[(size_t) i].load(), 1) << "helpers " << helpers << ", part " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Workers, WorkerPoolCounts, ::testing::Values (0, 1, 3, WorkerPool::defaultNumWorkers()));

// The caller waits (up to five seconds) until every thread asked has come
// in; each thread notes its number once per run.
struct GatheringJob final : WorkerPool::Job
{
    static constexpr int maxThreads = 64;
    std::array<std::atomic<int>, maxThreads> arrived {};
    std::atomic<int> count { 0 };
    int threads = 0;

    void prepare (int numThreads) noexcept override
    {
        threads = numThreads;
        count.store (0);
        for (auto& a : arrived)
            a.store (0);
    }

    void work (int thread, int numThreads) noexcept override
    {
        if (thread < maxThreads && arrived[(size_t) thread].fetch_add (1) == 0)
            count.fetch_add (1);
        if (thread != 0)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (count.load() < numThreads && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
};

TEST (WorkerPool, EveryPlaybackWorkerAskedComesInThoughWorkersWakeEachOther)
{
    // Sizes around the steps of the waking: the caller's own, one more
    // thread waking, the next level of the tree, and past it.
    struct Case
    {
        int workers, helpers;
    };
    for (auto c : { Case { 1, 1 }, Case { 4, 4 }, Case { 5, 5 }, Case { 14, 14 }, Case { 14, 6 }, Case { 21, 21 },
                    Case { 30, 30 }, Case { 30, 23 } })
    {
        SCOPED_TRACE (::testing::Message() << c.workers << " workers, " << c.helpers << " asked");
        WorkerPool pool (c.workers, WorkerPool::Priority::belowCaller);
        GatheringJob job;
        // Enough runs that every worker is asleep when asked in some of them.
        // The caller here is not real-time, so a run in which it waited on a
        // worker that lost the processor (a loaded machine) is followed by
        // runs on the caller alone, as it should be: those show nothing of
        // the waking and are not counted.
        int checked = 0;
        for (int run = 0; checked < 40 && run < 40 * (int) WorkerPool::kRunsAloneAfterStall; ++run)
        {
            pool.run (job, c.helpers);
            if (job.threads == 1)
            {
                ASSERT_EQ (job.arrived[1].load(), 0) << "a worker in a run of the caller alone, run " << run;
                continue;
            }
            ASSERT_EQ (job.threads, c.helpers + 1) << "run " << run;
            for (int t = 0; t <= c.helpers; ++t)
                ASSERT_EQ (job.arrived[(size_t) t].load(), 1) << "thread " << t << " in run " << run;
            for (int t = c.helpers + 1; t < GatheringJob::maxThreads; ++t)
                ASSERT_EQ (job.arrived[(size_t) t].load(), 0) << "thread " << t << ", not asked, in run " << run;
            if (++checked % 8 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2)); // all asleep for the next
        }
        EXPECT_EQ (checked, 40) << "runs with the workers asked";
    }
}

TEST (WorkerPool, PlaybackWorkersOnTheProcessorOfANormalPriorityCallerStillLeaveNoPartUndone)
{
    // Caller and workers on one processor: every worker wakes where the
    // caller runs and hands the processor back before it enters, so the
    // caller may do the whole job itself; no part is lost or done twice, and
    // no run waits for a worker that never comes.
    daw::testing::OneProcessor pinned;
    ASSERT_TRUE (pinned.set);
    {
        WorkerPool pool (3, WorkerPool::Priority::belowCaller); // its workers keep this thread's processor
        CountingJob job;
        for (int run = 0; run < 200; ++run)
        {
            job.reset();
            pool.run (job, 3);
            for (int i = 0; i < CountingJob::numParts; ++i)
                ASSERT_EQ (job.times[(size_t) i].load(), 1) << "part " << i << " of run " << run;
        }
    }
}

TEST (WorkerPool, JobsTooSmallForTheLeastWorkPerThreadStayOnTheCaller)
{
    WorkerPool pool (3, WorkerPool::Priority::normal, std::chrono::seconds (10));
    CountingJob job;
    for (int run = 0; run < 20; ++run)
    {
        job.reset();
        pool.run (job, 3);
        for (int i = 0; i < CountingJob::numParts; ++i)
        {
            ASSERT_EQ (job.times[(size_t) i].load(), 1);
            ASSERT_EQ (job.doneBy[(size_t) i], std::this_thread::get_id()) << "no worker was worth waking";
        }
    }
}

// A first job said to be worth every worker gets them; the jobs after it
// have what their measured work is worth (here none: far under the least
// share), as every job has without that word.
TEST (WorkerPool, AnExpectedFirstJobIsSharedThenTheMeasuredWorkDecides)
{
    for (bool expected : { false, true })
    {
        SCOPED_TRACE (expected ? "first job expected" : "nothing expected");
        WorkerPool pool (3, WorkerPool::Priority::normal, std::chrono::seconds (10));
        if (expected)
            pool.expectFirstJobForEveryWorker();
        CountingJob job;
        for (int run = 0; run < 4; ++run)
        {
            job.reset();
            pool.run (job, 3);
            EXPECT_EQ (job.threadsAsked, expected && run == 0 ? 4 : 1) << "run " << run;
            for (int i = 0; i < CountingJob::numParts; ++i)
                ASSERT_EQ (job.times[(size_t) i].load(), 1) << "part " << i << " of run " << run;
        }
    }
}

// Allocates once per part, on whichever thread takes it.
struct AllocatingJob final : WorkerPool::Job
{
    std::atomic<int> next { 0 };
    std::atomic<int> onOtherThreads { 0 };
    std::thread::id caller;
    static constexpr int numParts = 64;

    void work (int, int) noexcept override
    {
        for (int i = next.fetch_add (1); i < numParts; i = next.fetch_add (1))
        {
            static thread_local int* volatile escaped = nullptr;
            escaped = new int (i);
            delete escaped;
            if (std::this_thread::get_id() != caller)
                onOtherThreads.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200)); // lets the workers in
        }
    }
};

TEST (WorkerPool, TheAllocationCounterOfAnArmedCallerCoversItsWorkers)
{
    WorkerPool pool (3);
    AllocatingJob job;
    job.caller = std::this_thread::get_id();

    AllocationCounter::reset();
    pool.run (job, 3);
    EXPECT_EQ (AllocationCounter::count(), 0) << "nothing is counted while the caller is not armed";

    job.next.store (0);
    job.onOtherThreads.store (0);
    {
        AllocationCounter::ScopedArm arm;
        pool.run (job, 3);
    }
    ASSERT_GT (job.onOtherThreads.load(), 0) << "the workers took parts";
    EXPECT_EQ (AllocationCounter::count(), AllocatingJob::numParts) << "every allocation, the workers' too";

    // The workers are disarmed again once the job is over.
    job.next.store (0);
    AllocationCounter::reset();
    pool.run (job, 3);
    EXPECT_EQ (AllocationCounter::count(), 0);
}

// Sleeps inside each part (a wait of the kind the audio thread must never
// make), or only computes.
struct SleepingJob final : WorkerPool::Job
{
    bool sleeps = true;
    std::atomic<int> next { 0 };
    std::atomic<int> onWorkers { 0 };
    static constexpr int numParts = 32;

    void work (int thread, int numThreads) noexcept override
    {
        // The caller leaves the parts to the workers until one has come in
        // (or a second went by): on a loaded machine it could do them all
        // before a worker is given the processor.
        if (thread == 0 && numThreads > 1)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
            while (onWorkers.load() == 0 && next.load() < numParts && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        for (int i = next.fetch_add (1); i < numParts; i = next.fetch_add (1))
        {
            if (sleeps)
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            else
                for (volatile int k = 0; k < 200000; k = k + 1)
                {
                }
            if (thread != 0)
                onWorkers.fetch_add (1);
        }
    }
};

TEST (WorkerPool, TheWaitCounterOfAnArmedCallerSeesItsWorkersSleepInsideAJob)
{
    WorkerPool pool (3);
    struct Case
    {
        bool sleeps, armed;
        bool counted;
    };
    for (auto c : { Case { true, false, false }, Case { false, true, false }, Case { true, true, true } })
    {
        SCOPED_TRACE (::testing::Message() << "sleeps " << c.sleeps << ", armed " << c.armed);
        SleepingJob job;
        job.sleeps = c.sleeps;
        pool.run (job, 3); // the workers' stacks and code paged in: a page fault leaves a job out
        job.next.store (0);
        job.onWorkers.store (0);
        daw::testing::ThreadWaitCounter::reset();
        AllocationCounter::armed = c.armed;
        pool.run (job, 3);
        AllocationCounter::armed = false;
        ASSERT_GT (job.onWorkers.load(), 0) << "the workers took parts";
        if (c.counted)
            EXPECT_GT (daw::testing::ThreadWaitCounter::count(), 0) << "the workers' sleeps";
#ifndef KORIMBALE_UNDER_TSAN
        // Under ThreadSanitizer the threads' atomic operations on one word
        // go through the runtime's own locks, which wait when contended: a
        // wait of the sanitizer's, not of the job's.
        else
            EXPECT_EQ (daw::testing::ThreadWaitCounter::count(), 0);
#endif
    }
}

// The scheduling each worker had inside the job. The caller stays in (a
// test's job only) until every worker has come in or a second went by, so
// each run sees every worker.
struct SchedulingJob final : WorkerPool::Job
{
    struct Scheduling
    {
        int policy = -1, priority = -1;
        bool operator== (const Scheduling&) const = default;
    };
    static constexpr int maxThreads = 16;
    std::array<Scheduling, maxThreads> seen {};
    std::atomic<int> entered { 0 };

    void prepare (int) noexcept override
    {
        seen.fill ({});
        entered.store (0);
    }

    void work (int thread, int numThreads) noexcept override
    {
        if (thread >= maxThreads || thread >= numThreads)
            return;
        if (thread != 0)
        {
            sched_param p {};
            sched_getparam (0, &p);
            seen[(size_t) thread] = { sched_getscheduler (0) & ~SCHED_RESET_ON_FORK, p.sched_priority };
            entered.fetch_add (1);
            return;
        }
        // Asleep, not yielding: a real-time caller that only yields keeps
        // its processor from workers below it, and on a machine of two
        // cores with another such test running they would never come in.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        while (entered.load() < numThreads - 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
};

// Runs the pool `runs` times from the calling thread, at the given scheduling;
// the workers' scheduling in the last run, or nothing if the system refused
// the caller's.
std::optional<std::vector<SchedulingJob::Scheduling>> workersWhenCalledAt (WorkerPool& pool, int policy, int priority,
                                                                           int runs = 3)
{
    sched_param p {};
    p.sched_priority = priority;
    if (pthread_setschedparam (pthread_self(), policy, &p) != 0)
        return std::nullopt;
    SchedulingJob job;
    // A caller that is not real-time goes on alone for a while after a run
    // in which it waited on a worker that lost the processor (a loaded
    // machine): the runs go on until the last one had every worker in.
    const int most = runs + 2 * (int) WorkerPool::kRunsAloneAfterStall;
    for (int i = 0; i < runs || (job.entered.load() < pool.getNumWorkers() && i < most); ++i)
        pool.run (job, pool.getNumWorkers());
    return std::vector<SchedulingJob::Scheduling> (job.seen.begin() + 1, job.seen.begin() + 1 + pool.getNumWorkers());
}

TEST (WorkerPool, PlaybackWorkersTakeTheCallersSchedulingOneStepBelowIt)
{
    WorkerPool playback (3, WorkerPool::Priority::belowCaller), offline (3, WorkerPool::Priority::normal);
    struct Case
    {
        WorkerPool* pool;
        int policy, priority;
        SchedulingJob::Scheduling workers;
    };
    // One playback pool in this order, so each case follows another
    // scheduling: a normal caller after a real-time one brings the workers
    // down again.
    const Case cases[] = {
        { &playback, SCHED_OTHER, 0, { SCHED_OTHER, 0 } },
        { &playback, SCHED_FIFO, 10, { SCHED_FIFO, 9 } },
        { &playback, SCHED_RR, 20, { SCHED_RR, 19 } },
        { &playback, SCHED_FIFO, 1, { SCHED_FIFO, 1 } }, // the lowest real-time priority: not above the caller
        { &playback, SCHED_OTHER, 0, { SCHED_OTHER, 0 } },
        { &offline, SCHED_FIFO, 10, { SCHED_OTHER, 0 } }, // an offline render's workers keep to normal priority
    };
    bool refused = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "policy " << c.policy << " priority " << c.priority << ", playback pool "
                                           << (c.pool == &playback));
        // Each case from a thread of its own, as a device that restarts calls from a new one.
        std::optional<std::vector<SchedulingJob::Scheduling>> workers;
        std::thread ([&] { workers = workersWhenCalledAt (*c.pool, c.policy, c.priority); }).join();
        if (! workers)
        {
            refused = true;
            continue;
        }
        for (size_t w = 0; w < workers->size(); ++w)
        {
            EXPECT_EQ ((*workers)[w].policy, c.workers.policy) << "worker " << w + 1;
            EXPECT_EQ ((*workers)[w].priority, c.workers.priority) << "worker " << w + 1;
        }
    }
    if (refused)
        GTEST_SKIP() << "the system grants no real-time scheduling: only the normal-priority caller was checked";
}

TEST (WorkerPool, PlaybackWorkersFollowTheSameCallerWhenItsSchedulingChanges)
{
    WorkerPool pool (3, WorkerPool::Priority::belowCaller);
    std::optional<std::vector<SchedulingJob::Scheduling>> raised, lowered;
    std::thread ([&] {
        if (! workersWhenCalledAt (pool, SCHED_OTHER, 0))
            return;
        // Enough runs that the caller is looked at again.
        raised = workersWhenCalledAt (pool, SCHED_FIFO, 10, 1000);
        if (raised)
            lowered = workersWhenCalledAt (pool, SCHED_OTHER, 0, 1000);
    }).join();
    if (! raised)
        GTEST_SKIP() << "the system grants no real-time scheduling";
    ASSERT_TRUE (lowered);
    for (size_t w = 0; w < 3; ++w)
    {
        EXPECT_EQ ((*raised)[w], (SchedulingJob::Scheduling { SCHED_FIFO, 9 })) << "worker " << w + 1;
        EXPECT_EQ ((*lowered)[w], (SchedulingJob::Scheduling { SCHED_OTHER, 0 })) << "worker " << w + 1;
    }
}

} // namespace

// The caller waits until a worker has come in (or a second went by) before
// it takes parts itself, so each run with workers has one inside; the first
// part a worker takes after `stall` is raised sleeps, as a worker preempted by
// another program would.
struct StallingJob final : WorkerPool::Job
{
    static constexpr int numParts = 64;
    std::atomic<int> next { 0 };
    std::atomic<bool> stall { false };
    std::atomic<int> onWorkers { 0 };
    int threads = 0;

    void prepare (int numThreads) noexcept override
    {
        threads = numThreads;
        next.store (0);
        onWorkers.store (0);
    }

    void work (int thread, int numThreads) noexcept override
    {
        if (thread == 0 && numThreads > 1)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
            while (onWorkers.load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        for (int i = next.fetch_add (1); i < numParts; i = next.fetch_add (1))
        {
            if (thread == 0)
                continue;
            onWorkers.fetch_add (1);
            if (stall.exchange (false))
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
};

TEST (WorkerPool, ANormalPriorityPlaybackCallerHeldUpByAWorkerGoesOnAloneForAWhile)
{
    struct Case
    {
        WorkerPool::Priority priority;
        bool alone; // after the stall
    };
    // This test's thread is not real-time: the playback pool's caller is a
    // normal one. An offline render has no deadline: its workers stay.
    for (auto c : { Case { WorkerPool::Priority::belowCaller, true }, Case { WorkerPool::Priority::normal, false } })
    {
        SCOPED_TRACE (::testing::Message() << "playback pool " << (c.priority == WorkerPool::Priority::belowCaller));
        WorkerPool pool (2, c.priority);
        StallingJob job;
        pool.run (job, 2);
        ASSERT_GT (job.onWorkers.load(), 0) << "the workers took parts before the stall";
        // Runs on the caller alone, after a stall the loaded machine made
        // itself, leave the stall to the next run with workers.
        job.stall.store (true);
        for (std::uint32_t run = 0; job.stall.load() && run < 2 * WorkerPool::kRunsAloneAfterStall; ++run)
            pool.run (job, 2);
        ASSERT_FALSE (job.stall.load()) << "a worker stalled";
        const std::uint32_t runsAlone = c.alone ? WorkerPool::kRunsAloneAfterStall : 0;
        for (std::uint32_t run = 0; run < runsAlone; ++run)
        {
            pool.run (job, 2);
            ASSERT_EQ (job.threads, 1) << "run " << run << " after the stall";
            ASSERT_EQ (job.onWorkers.load(), 0) << "run " << run << " after the stall";
            ASSERT_EQ (job.next.load(), StallingJob::numParts + 1) << "every part done, by the caller";
        }
        pool.run (job, 2);
        EXPECT_EQ (job.threads, 3) << "the workers are tried again";
        EXPECT_GT (job.onWorkers.load(), 0);
    }
}

// The caller's own part ends at once; a worker's holds it for a while (a
// worker that lost its processor), so the run ends with the caller waiting
// for that worker.
struct HeldWorkerJob final : WorkerPool::Job
{
    std::atomic<bool> workerIn { false }, workerOut { false };

    void prepare (int) noexcept override
    {
        workerIn.store (false);
        workerOut.store (false);
    }

    void work (int thread, int) noexcept override
    {
        if (thread != 0)
        {
            if (workerIn.exchange (true))
                return; // one worker holds it; any other has nothing to do
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            workerOut.store (true);
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        while (! workerIn.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
};

struct SwitchesOfThisThread
{
    long voluntary = 0, involuntary = 0;
};

static SwitchesOfThisThread switchesOfThisThread()
{
    rusage u {};
    getrusage (RUSAGE_THREAD, &u);
    return { u.ru_nvcsw, u.ru_nivcsw };
}

TEST (WorkerPool, ACallerWaitingForAWorkerStillInTheJobReturnsOnlyOnceItLeft)
{
    struct Case
    {
        WorkerPool::Priority priority;
        bool sleeps; // the caller gives its processor up while it waits
    };
    // An offline render's caller sleeps until the last worker out wakes it;
    // a playback caller never sleeps on the pool (it spins, then yields).
    for (auto c : { Case { WorkerPool::Priority::normal, true }, Case { WorkerPool::Priority::belowCaller, false } })
    {
        SCOPED_TRACE (::testing::Message() << "playback pool " << ! c.sleeps);
        HeldWorkerJob job;
        for (int run = 0; run < 5; ++run)
        {
            // A pool each run: after such a wait a playback pool's caller goes
            // on alone for a while (see the test above).
            WorkerPool pool (2, c.priority);
            const auto before = switchesOfThisThread();
            pool.run (job, 2);
            const auto after = switchesOfThisThread();
            const long switches = after.voluntary - before.voluntary;
            ASSERT_TRUE (job.workerIn.load()) << "run " << run << ": a worker came in";
            ASSERT_TRUE (job.workerOut.load()) << "run " << run << ": run() returned with a worker inside";
            // On a busy machine the caller may be taken off its processor for
            // the worker's whole stay, and find it gone without a wait.
            if (c.sleeps)
                EXPECT_TRUE (switches > 0 || after.involuntary > before.involuntary) << "run " << run;
#ifndef KORIMBALE_UNDER_TSAN
            // Under ThreadSanitizer the atomic operations go through the
            // runtime's own locks, which may wait: not the pool's sleep.
            else
                EXPECT_EQ (switches, 0) << "run " << run;
#endif
        }
    }
}
