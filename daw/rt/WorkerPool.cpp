#include "daw/rt/WorkerPool.h"

#include "daw/rt/AllocationCounter.h"
#include "daw/rt/PauseBriefly.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace daw
{

namespace
{
static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free,
               "a futex word is a plain 32-bit word");

// Sleeps while the word holds `expected` (returns at once when it does not).
void futexWait (std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept
{
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake (std::atomic<std::uint32_t>& word) noexcept
{
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// How many processors the calling thread may run on (the machine's where the system does not say).
int allowedProcessors() noexcept
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0 && CPU_COUNT (&allowed) > 0)
        return CPU_COUNT (&allowed);
    return std::max (1, (int) std::thread::hardware_concurrency());
}

// Moves the calling thread off `cpu` to another of those it may run on, and
// lets it run anywhere again (the move is done once the first call returns).
void moveOffProcessor (int cpu, const cpu_set_t& allowed) noexcept
{
    cpu_set_t others = allowed;
    CPU_CLR (cpu, &others);
    if (CPU_COUNT (&others) > 0 && sched_setaffinity (0, sizeof (others), &others) == 0)
        sched_setaffinity (0, sizeof (allowed), &allowed);
}

std::int64_t nowNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t threadCpuNanoseconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
}

constexpr std::uint32_t scheduling (int policy, int priority) noexcept
{
    return ((std::uint32_t) policy << 8) | (std::uint32_t) priority;
}

// A caller's scheduling may change without its thread changing (an audio
// server given real-time rights, a device thread raised after its first
// block): a look costs two system calls, every 256 blocks of 128 frames is
// about once in 0.7 s.
constexpr std::uint32_t kRunsBetweenLooks = 256;

// A number of the calling thread's own, never given to another thread (a
// pthread_t is not: a new thread may get the one of a thread that ended).
std::uint64_t threadSerial() noexcept
{
    static std::atomic<std::uint64_t> next { 1 };
    thread_local const std::uint64_t serial = next.fetch_add (1, std::memory_order_relaxed);
    return serial;
}

// A wait at the end of a run this long (and longer than the job took the
// caller) means a worker lost the processor inside it: a tenth of a block of
// 128 frames at 44.1 kHz.
constexpr std::int64_t kStallNanoseconds = 290000;

// Long enough to span what a render thread does between two blocks (writing
// one to the file), short against a device block.
constexpr std::int64_t kLookForNextJob = 100000;
} // namespace

int WorkerPool::defaultNumWorkers() noexcept
{
    // The processors this process may run on, not the machine's: kept to a
    // few (a container, a task set), more workers than those only take
    // turns with the caller.
    return std::max (0, allowedProcessors() - 1);
}

WorkerPool::WorkerPool (int n, Priority priority, std::chrono::microseconds leastWorkPerThread)
    : numWorkers (std::max (0, n)),
      workers (new Worker[(size_t) std::max (0, n)]),
      followsCaller (priority != Priority::normal),
      realtimeWorkers (priority == Priority::realtimeBelowCaller),
      severalProcessors (allowedProcessors() > 1),
      leastWork (std::chrono::duration<double> (leastWorkPerThread).count())
{
    for (int i = 0; i < numWorkers; ++i)
    {
        auto& w = workers[(size_t) i];
        w.thread = std::thread ([this, i] { workerLoop (i + 1); });
    }
}

WorkerPool::~WorkerPool()
{
    quit.store (true, std::memory_order_seq_cst);
    for (int i = 0; i < numWorkers; ++i)
    {
        workers[(size_t) i].wakeWord.fetch_add (1, std::memory_order_seq_cst);
        futexWake (workers[(size_t) i].wakeWord);
    }
    for (int i = 0; i < numWorkers; ++i)
        workers[(size_t) i].thread.join();
}

void WorkerPool::waitForRun (Worker& me, std::uint32_t seen) noexcept
{
    auto asked = [&] {
        return me.wakeWord.load (std::memory_order_seq_cst) != seen || quit.load (std::memory_order_relaxed);
    };
    // Sleeps until asked (or woken for nothing: the loop below asks again).
    auto sleep = [&] {
        // Either the caller sees this worker asleep and wakes it, or the
        // worker sees the new word and does not sleep (both seq_cst); a word
        // changed after this check makes the futex return at once.
        // Where it sleeps is where a real-time worker wakes (see run).
        if (followsCaller)
            me.lastCpu.store (sched_getcpu(), std::memory_order_relaxed);
        me.sleeping.store (true, std::memory_order_seq_cst);
        if (! asked())
            futexWait (me.wakeWord, seen);
        me.sleeping.store (false, std::memory_order_relaxed);
    };

    // A pool at normal priority looks for the next job for a while first; a
    // playback one sleeps at once (see the header).
    const std::int64_t lookUntil = followsCaller ? 0 : nowNanoseconds() + kLookForNextJob;
    for (int spins = 0; ! followsCaller && ! asked(); ++spins)
    {
        if ((spins & 63) == 63 && nowNanoseconds() > lookUntil)
            break;
        pauseBriefly();
    }
    while (! asked())
        sleep();
}

void WorkerPool::workerLoop (int index) noexcept
{
    auto& me = workers[(size_t) index - 1];
    std::uint32_t seen = 0;
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    const bool knowsAllowed = sched_getaffinity (0, sizeof (allowed), &allowed) == 0;
    for (;;)
    {
        waitForRun (me, seen);
        if (quit.load (std::memory_order_seq_cst))
            return;
        seen = me.wakeWord.load (std::memory_order_seq_cst);
        // The ones it wakes come in late if it waits: first thing, and not
        // for a job already done.
        if (followsCaller && open.load (std::memory_order_seq_cst))
            wakeChildren (index, jobThreads.load (std::memory_order_relaxed) - 1, seen);
        // Before entering, so the caller never waits for it.
        if (followsCaller)
        {
            applyScheduling (me);
            // Woken where the caller was, it would keep the caller from its
            // own share (see the header); the scheduler gives it another
            // processor when one is free. (A real-time worker's yield would
            // give nothing to a caller at normal priority.)
            // A real-time one there (asked again after it was left out for
            // sleeping there: see run) moves off, and sleeps elsewhere from
            // then on.
            if (const int callers = callerCpu.load (std::memory_order_relaxed); sched_getcpu() == callers)
            {
                if (! me.realtime)
                    sched_yield();
                else if (knowsAllowed)
                    moveOffProcessor (callers, allowed);
            }
        }
        // Entering and the caller closing the job are ordered (both seq_cst):
        // either the caller sees this worker inside and waits for it, or the
        // worker sees the job closed and leaves it alone.
        inside.fetch_add (1, std::memory_order_seq_cst);
        if (open.load (std::memory_order_seq_cst))
        {
            entered.fetch_add (1, std::memory_order_relaxed);
            const bool armed = callerArmed.load (std::memory_order_relaxed);
            testing::AllocationCounter::armed = armed;
            const auto usageBefore = armed ? testing::ThreadWaitCounter::usageSoFar() : testing::ThreadWaitCounter::Usage {};
            const auto entered = leastWork > 0.0 ? busyClock() : 0;
            job.load (std::memory_order_relaxed)->work (index, jobThreads.load (std::memory_order_relaxed));
            if (leastWork > 0.0)
                workersBusy.fetch_add (busyClock() - entered, std::memory_order_relaxed);
            if (armed)
                testing::ThreadWaitCounter::note (usageBefore, testing::ThreadWaitCounter::usageSoFar());
            testing::AllocationCounter::armed = false;
        }
        // The last one out wakes a caller that sleeps for it (never a
        // playback caller, which does not sleep).
        if (inside.fetch_sub (1, std::memory_order_seq_cst) == 1 && callerSleeping.load (std::memory_order_seq_cst))
            futexWake (inside);
    }
}

std::int64_t WorkerPool::busyClock() const noexcept
{
    // A real-time thread runs until it is done (and its block is too short
    // for a system call more); any other may lose the processor meanwhile,
    // which is no work of the job.
    return workersAreRealtime() ? nowNanoseconds() : threadCpuNanoseconds();
}

bool WorkerPool::workersAreRealtime() const noexcept
{
    return followsCaller && workerScheduling.load (std::memory_order_relaxed) != scheduling (SCHED_OTHER, 0)
           && ! realtimeRefused.load (std::memory_order_relaxed);
}

void WorkerPool::followCaller() noexcept
{
    const auto self = threadSerial();
    if (self == caller && ++runsSinceLook < kRunsBetweenLooks)
        return;
    caller = self;
    runsSinceLook = 0;
    // The system calls themselves, not pthread_getschedparam (which takes a
    // lock of the thread's own).
    const int policy = sched_getscheduler (0) & ~SCHED_RESET_ON_FORK;
    sched_param param {};
    auto wanted = scheduling (SCHED_OTHER, 0);
    callerRealtime = (policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam (0, &param) == 0;
    if (callerRealtime)
        wanted = scheduling (policy, std::max (sched_get_priority_min (policy), param.sched_priority - 1));
    else if (realtimeWorkers && ! realtimeRefused.load (std::memory_order_relaxed))
        wanted = scheduling (SCHED_FIFO, sched_get_priority_min (SCHED_FIFO));
    workerScheduling.store (wanted, std::memory_order_relaxed);
}

void WorkerPool::applyScheduling (Worker& me) noexcept
{
    const auto wanted = workerScheduling.load (std::memory_order_relaxed);
    if (wanted == me.scheduling)
        return;
    me.scheduling = wanted; // refused or not: asked again only when the caller's changes
    sched_param param {};
    param.sched_priority = (int) (wanted & 0xff);
    // Refused without the right to real-time scheduling: the worker stays at normal priority.
    const int policy = (int) (wanted >> 8);
    const bool granted = sched_setscheduler (0, policy, &param) == 0;
    me.realtime = policy != SCHED_OTHER && granted;
    if (policy != SCHED_OTHER && ! granted)
        realtimeRefused.store (true, std::memory_order_relaxed);
}

void WorkerPool::run (Job& j, int helpers) noexcept
{
    if (followsCaller)
        followCaller();
    const auto start = leastWork > 0.0 ? busyClock() : 0;
    ++runs;
    helpers = std::clamp (helpers, 0, numWorkers);
    if (leastWork > 0.0)
        helpers = std::min (helpers, (int) (recentWork / leastWork) - 1);
    // A caller at normal priority with real-time workers hands them the job
    // (a job for one worker it shares: see the header); with workers at
    // normal priority it may be held up by one preempted.
    const bool realtimeHelp = workersAreRealtime();
    const bool handOff = realtimeWorkers && ! callerRealtime && realtimeHelp && helpers >= 2;
    const bool mayStall = followsCaller && ! callerRealtime && ! realtimeHelp;
    if (mayStall && runsAlone > 0)
    {
        --runsAlone;
        helpers = 0;
    }
    if (helpers <= 0)
    {
        j.prepare (1);
        j.work (0, 1);
        if (leastWork > 0.0)
            remember (1.0e-9 * (double) (busyClock() - start));
        return;
    }

    j.prepare (handOff ? helpers : helpers + 1);
    workersBusy.store (0, std::memory_order_relaxed);
    entered.store (0, std::memory_order_relaxed);
    job.store (&j, std::memory_order_relaxed);
    jobThreads.store (helpers + 1, std::memory_order_relaxed);
    callerArmed.store (testing::AllocationCounter::armed, std::memory_order_relaxed);
    open.store (true, std::memory_order_seq_cst);

    // Every worker asked at once, before any is woken (a woken worker wakes
    // others, who must find their word changed); one looking for the job
    // needs no system call. The last first: a worker not yet asleep (still
    // leaving the last job) sees its own word without being woken and wakes
    // its children at once, and a child (always numbered above its parent)
    // woken before its word changed would sleep through the run.
    // A real-time caller is never preempted by its workers (one step below it).
    // A caller handing off leaves out a real-time worker that sleeps on its
    // processor: woken, it would wake there (the scheduler keeps a real-time
    // thread where it last ran when what runs there is below it) and take
    // the processor from the caller, which on a busy machine then waits for
    // other programs' time slices before it has it back. Its parts go to
    // the others.
    const int cpu = mayStall || handOff ? sched_getcpu() : -1;
    callerCpu.store (cpu, std::memory_order_relaxed);
    // One left out for long is asked again, and leaves the caller's processor.
    int asked = 0;
    for (int i = helpers; --i >= 0;)
    {
        auto& w = workers[(size_t) i];
        const bool onCallersCpu = handOff && w.lastCpu.load (std::memory_order_relaxed) == cpu;
        if (onCallersCpu && ! (severalProcessors && ++w.leftOutRuns >= kLeftOutRunsBeforeAskedAgain))
            continue;
        w.leftOutRuns = 0;
        w.wakeWord.store (runs, std::memory_order_seq_cst);
        ++asked;
    }
    wakeChildren (0, helpers, runs);

    const auto began = mayStall ? nowNanoseconds() : 0;
    std::int64_t callerBusy = 0;
    if (handOff)
    {
        // The caller's part is what the workers have not come in for in time.
        const auto until = nowNanoseconds() + std::chrono::nanoseconds (kHandOffWait).count();
        bool help = asked == 0;
        for (int spins = 0; ! help && entered.load (std::memory_order_relaxed) < asked; ++spins)
            if ((spins & 15) == 15 && nowNanoseconds() > until)
                help = true;
            else
                pauseBriefly();
        if (help)
        {
            const auto helped = leastWork > 0.0 ? busyClock() : 0;
            j.work (0, helpers + 1);
            callerBusy = leastWork > 0.0 ? busyClock() - helped : 0;
        }
    }
    else
    {
        j.work (0, helpers + 1);
        callerBusy = leastWork > 0.0 ? busyClock() - start : 0;
    }

    open.store (false, std::memory_order_seq_cst);
    const auto worked = mayStall ? nowNanoseconds() : 0;
    for (int spins = 0; inside.load (std::memory_order_seq_cst) != 0; ++spins)
    {
        // Real-time workers lose no processor to the caller's equals: a
        // caller that yielded to them would lose its own for a time slice.
        if (spins < 4096 || handOff)
            pauseBriefly();
        else if (followsCaller)
            sched_yield();
        else
        {
            // An offline caller waits for workers still in a long part of
            // the job (a render's span ends with its slowest thread): asleep,
            // not taking a processor for nothing. Either the last worker out
            // sees it sleeping and wakes it, or it sees that worker gone
            // (both seq_cst); a count changed after its look makes the futex
            // return at once.
            callerSleeping.store (true, std::memory_order_seq_cst);
            for (std::uint32_t left; (left = inside.load (std::memory_order_seq_cst)) != 0;)
                futexWait (inside, left);
            callerSleeping.store (false, std::memory_order_relaxed);
            break;
        }
    }
    if (mayStall)
    {
        // A worker that lost the processor in the middle of a part held the
        // caller up for longer than the job took it: on a machine this busy
        // the workers cost more than they save, so the caller goes on alone
        // for a while, then tries them again.
        const auto waited = nowNanoseconds() - worked;
        if (waited > kStallNanoseconds && waited > worked - began)
            runsAlone = kRunsAloneAfterStall;
    }
    // The work: the caller's time in the job and the workers' (their
    // counts are in: none is inside any more).
    if (leastWork > 0.0)
        remember (1.0e-9 * (double) (callerBusy + workersBusy.load (std::memory_order_relaxed)));
}

void WorkerPool::wakeChildren (int thread, int helpers, std::uint32_t run) noexcept
{
    // A playback pool wakes its workers as a tree, a few by each thread:
    // each wake is a system call that can take the waker ten microseconds
    // and more (an interrupt to another processor, costly in a virtual
    // machine), which the caller would otherwise spend on all of them before
    // its own share. An offline render's workers are seldom asleep: its
    // caller wakes them all.
    const int fanOut = followsCaller ? kWakeFanOut : numWorkers;
    for (int child = thread * fanOut + 1; child <= std::min (helpers, thread * fanOut + fanOut); ++child)
    {
        auto& w = workers[(size_t) child - 1];
        // One left out of the run (see run) does not wake its own: its waker does.
        if (w.wakeWord.load (std::memory_order_seq_cst) != run)
            wakeChildren (child, helpers, run);
        else if (w.sleeping.load (std::memory_order_seq_cst))
            futexWake (w.wakeWord);
    }
}

void WorkerPool::expectFirstJobForEveryWorker() noexcept
{
    // Twice what wakes them all, past any rounding in run's share.
    recentWork = 2.0 * (numWorkers + 1) * leastWork;
    workExpected = true;
}

void WorkerPool::remember (double work) noexcept
{
    if (std::exchange (workExpected, false))
    {
        recentWork = work;
        return;
    }
    // Smoothed, so that one slow block (a preempted thread) does not wake
    // every worker for the next.
    recentWork += 0.1 * (work - recentWork);
}

testing::ThreadWaitCounter::Usage testing::ThreadWaitCounter::usageSoFar() noexcept
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return { usage.ru_nvcsw, usage.ru_minflt + usage.ru_majflt };
}

} // namespace daw
