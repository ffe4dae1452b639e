#pragma once
// Threads that help one real-time thread with the work of a block. The
// threads are made when the pool is (on the message thread, before playback)
// and sleep on a word of their own (a futex); run() asks the ones it wants
// all at once and wakes them (no allocation, no lock), and works on the job
// too, so a job also gets done when no worker wakes in time. A playback
// pool's caller wakes only the first few workers, each of them the next few
// before it enters (a tree): a wake is a system call that can cost ten
// microseconds and more in a virtual machine, spent before the caller's own
// share when it woke them all. The only wait is at the
// end of run(), for workers still inside the job: they finish what they took
// and leave. A playback caller spins (then yields) for them; an offline one
// sleeps after a short spin, and the last worker out wakes it.
//
// Waking a sleeping thread costs the caller a system call and the thread the
// scheduler's wake-up latency. A pool at normal priority (an offline render,
// whose jobs follow each other closely) looks for the next job for a short
// while after each job, so it is seldom asleep when one comes. A pool that
// follows its caller (playback: one job per device block, milliseconds
// apart) sleeps at once, never keeping a core from others for nothing: being awake around the
// time the next block was due (from the spacing of the recent jobs) was
// tried, and on a busy machine it made the callback no faster while it kept
// a core partly busy.
//
// A playback caller that is not real-time, in a pool that follows it
// (belowCaller, or realtimeBelowCaller where the system refuses its workers
// real-time scheduling), has workers at normal priority,
// which other programs preempt in the middle of a job; the caller cannot do
// a part a worker holds, so it waits, often for a whole time slice. After
// such a wait the caller goes on alone for a while (kRunsAloneAfterStall).
// Such a worker is also the caller's equal: the scheduler tends to wake it
// on the processor of the thread that woke it, where it took the caller's
// place until it slept again (the caller's wake-ups then took a good part
// of its block on a loaded machine). A worker that finds itself on the
// caller's processor hands it back before it enters the job; it comes in
// when the scheduler moves it, or not at all, and the others take its share.
//
// With real-time workers (realtimeBelowCaller) such a caller loses no part
// to other programs; what it can still lose is its own processor, and on a
// machine busy with its equals, once lost, it waits for their time slices
// (milliseconds) before it runs again. So it does as little as it can: it
// wakes the first workers, waits (spinning, never yielding) and takes parts
// only when the workers it asked are late. A real-time worker woken where
// the caller runs would take that processor from it (the scheduler wakes a
// real-time thread where it last ran, above anything of normal priority
// there), so a worker that went to sleep on the caller's processor is left
// out of the run, its share taken by the others.
//
// A job's work() may be entered by any number of threads at once, each
// taking what is left to do until nothing is; it must never wait for
// another thread. Each thread has a number, 0 for the caller and the same
// number for the same worker in every job, so a job can give each thread the
// same share from job to job (its caches stay warm) and let the threads take
// from the others' shares once their own is done. One thread calls run() at
// a time.
//
// A worker in the job counts allocations for the AllocationCounter when the
// thread that called run() does, so a test armed around the audio callback
// sees the workers' allocations too, and so are the times a worker inside a
// job slept waiting for something (ThreadWaitCounter).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace daw
{

class WorkerPool
{
public:
    struct Job
    {
        virtual ~Job() = default;
        // The caller, before any thread enters: numThreads threads (numbered
        // 0 .. numThreads - 1) are asked to take part in this run.
        virtual void prepare (int numThreads) noexcept { (void) numThreads; }
        // A run the caller hands to its workers (see realtimeBelowCaller) is
        // prepared for the workers alone (numThreads of them, numbered 1 ..
        // numThreads; the last takes what would be thread 0's share): the
        // caller comes in only to take what late workers left.
        // Any thread of the run; `thread` may be numThreads or more (a worker
        // of an earlier run that woke late), such a thread has no share.
        virtual void work (int thread, int numThreads) noexcept = 0;
    };

    enum class Priority
    {
        normal,
        // For playback, where a worker preempted in the middle of a job holds
        // up the device: the workers take the scheduling of the thread that
        // calls run(), one step below it when it is real-time (and the
        // system grants it), normal when it is not. A worker above a caller
        // at normal priority would preempt the very thread that waits for
        // it. The caller's scheduling is read on its first run, whenever
        // another thread calls, and again every so often; each worker
        // applies it to itself when next woken, before it enters a job.
        belowCaller,
        // As belowCaller for a real-time caller. For a caller at normal
        // priority (a device thread the system did not raise) the workers
        // ask for the lowest real-time priority all the same, and the caller
        // hands the job to them: other programs at normal priority no longer
        // take a worker's processor in the middle of a part, and what the
        // caller itself can lose to them is only the waking, the wait and
        // what comes after the job. It takes parts itself only when the
        // workers it asked are late to come in (kHandOffWait). A job for a
        // single worker is shared with it as belowCaller does: handed over,
        // it would only move to another processor, the wake on top. Where the
        // system grants a worker no real-time scheduling, as belowCaller.
        realtimeBelowCaller
    };

    // Message thread. 0 workers: run() does the whole job on its caller.
    // With a least share of work per thread, run() wakes only as many
    // workers as the recent jobs had work for (each wake has its cost):
    // a job smaller than that share is done by the caller alone. A job's
    // work is the time the threads spent inside it, together (at normal
    // priority their processor time: not the time they waited for it).
    explicit WorkerPool (int numWorkers, Priority = Priority::normal,
                         std::chrono::microseconds leastWorkPerThread = std::chrono::microseconds (0));
    ~WorkerPool();

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    int getNumWorkers() const noexcept { return numWorkers; }

    // Caller, before its first run, with a least share of work per thread:
    // its first job is taken for worth every worker (unmeasured work counts
    // as none, which leaves the first job to the caller alone). The first
    // job's measured work then replaces that. For a caller whose first job is
    // like the ones after it (an offline render's first span).
    void expectFirstJobForEveryWorker() noexcept;

    // Real-time thread: runs the job on the caller and on up to `helpers`
    // workers (workers 1 .. helpers); returns when no thread is inside it
    // any more.
    void run (Job&, int helpers) noexcept;

    // The default number of workers: one fewer than the processors this
    // process may run on.
    static int defaultNumWorkers() noexcept;

    // A playback pool whose caller is not real-time: after a run in which
    // the caller waited on a worker that lost the processor mid-job (longer
    // than the job took the caller itself), this many runs go on the caller
    // alone (about 0.17 s of 128-frame blocks), then the workers are tried
    // again. Normal-priority workers on a busy machine are preempted by
    // other programs mid-job, and a block waits for the slowest of them.
    static constexpr std::uint32_t kRunsAloneAfterStall = 64;

    // A caller handing its job to real-time workers waits this long for the
    // ones it asked to come in before it takes parts itself: a worker on a
    // busy processor comes in within tens of microseconds (it preempts what
    // runs there); one on an idle processor of a virtual machine can take
    // hundreds, while the caller, on a machine with idle processors, has no
    // one to lose its own to.
    static constexpr std::chrono::microseconds kHandOffWait { 60 };

    // A worker left out of this many runs in a row for sleeping on the
    // caller's processor is asked once more (about 0.7 s of 128-frame
    // blocks), and moves off that processor as it comes in. Else a worker
    // that went to sleep where the caller runs, as each may on a machine of
    // two or four cores, would never be woken again while the caller stays
    // there. It costs that one block the wake on the caller's processor.
    static constexpr std::uint32_t kLeftOutRunsBeforeAskedAgain = 256;

    // Whether the workers hold the real-time scheduling they last asked for
    // (false before they are first asked, or where the system refused it).
    bool workersAreRealtime() const noexcept;

private:
    struct alignas (64) Worker
    {
        std::atomic<std::uint32_t> wakeWord { 0 }; // the last run it was asked to; futex word
        std::atomic<bool> sleeping { false };      // in the futex wait: a wake needs the system call
        std::uint32_t scheduling = ~0u;            // what the worker last applied to itself (its own thread only)
        bool realtime = false;                     // and whether that is real-time scheduling it holds
        std::atomic<int> lastCpu { -1 };           // the processor it last went to sleep on
        std::uint32_t leftOutRuns = 0;             // the caller's: runs in a row this worker was left out of
        std::thread thread;
    };

    void workerLoop (int index) noexcept;
    void waitForRun (Worker&, std::uint32_t seen) noexcept;
    void remember (double work) noexcept;
    // Wakes the workers `thread` (0: the caller) is to wake of the run with
    // this number and this many helpers.
    void wakeChildren (int thread, int helpers, std::uint32_t run) noexcept;
    static constexpr int kWakeFanOut = 4;
    void followCaller() noexcept;
    void applyScheduling (Worker&) noexcept;
    std::int64_t busyClock() const noexcept; // nanoseconds, for the work of a job

    const int numWorkers;
    std::unique_ptr<Worker[]> workers;
    const bool followsCaller;
    const bool realtimeWorkers;   // realtimeBelowCaller
    const bool severalProcessors; // the pool's threads may run on more than one
    // A worker was refused the real-time scheduling asked for a normal
    // caller's workers: they stay at normal priority from then on.
    std::atomic<bool> realtimeRefused { false };
    std::atomic<int> entered { 0 }; // workers that came into this run's job
    bool callerRealtime = false;    // the caller's own, as it last found itself
    // The workers' scheduling, policy << 8 | priority, as the caller last
    // found it; a worker woken for a run sees the value of that run.
    std::atomic<std::uint32_t> workerScheduling { 0 };
    std::uint64_t caller = 0; // the serial number of its thread (0: none yet); the caller's own, as is the count below
    std::uint32_t runsSinceLook = 0;
    std::atomic<Job*> job { nullptr };
    std::atomic<int> jobThreads { 1 };
    std::atomic<bool> open { false };
    std::atomic<bool> callerArmed { false };
    std::atomic<int> callerCpu { -1 };           // where a caller at normal priority runs this run's job, for its workers
    std::atomic<std::uint32_t> inside { 0 };     // threads in the job; futex word of a sleeping caller
    std::atomic<bool> callerSleeping { false };  // an offline caller in the futex wait on `inside`
    std::atomic<std::int64_t> workersBusy { 0 }; // nanoseconds the workers spent in this run's job
    std::uint32_t runs = 0;                      // the caller's count of runs: a worker asked for a run holds its number
    std::uint32_t runsAlone = 0;                 // the caller's: the next runs without workers
    // The caller's estimate of a job's work (all threads' time together).
    const double leastWork;
    double recentWork = 0.0;
    bool workExpected = false; // recentWork is expectFirstJobForEveryWorker's, no job's yet
    std::atomic<bool> quit { false };
};

namespace testing
{
// Counts the times a worker inside a job of an armed caller slept waiting for
// something (voluntary context switches: a lock, a file, a sleep), for tests
// that prove the audio callback never waits. A page fault may sleep too (the
// system paging code or memory back in, or reclaiming memory for the page,
// on a busy machine): not a wait of the code's own making, so a job in which
// the thread faulted is left out.
struct ThreadWaitCounter
{
    static inline std::atomic<long> waits { 0 };
    static inline std::atomic<long> jobsWithFaults { 0 };
    static long count() noexcept { return waits.load(); }
    static void reset() noexcept
    {
        waits.store (0);
        jobsWithFaults.store (0);
    }

    // The calling thread's voluntary context switches and page faults so far.
    struct Usage
    {
        long switches = 0, faults = 0;
    };
    static Usage usageSoFar() noexcept;
    // Counts what the thread did between the two.
    static void note (Usage before, Usage after) noexcept
    {
        if (after.faults != before.faults)
            jobsWithFaults.fetch_add (1);
        else
            waits.fetch_add (after.switches - before.switches);
    }
};
} // namespace testing

} // namespace daw
