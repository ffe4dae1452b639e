#include "daw/rt/WorkerPool.h"

#include "daw/rt/AllocationCounter.h"

#include <algorithm>
#include <chrono>

#include <pthread.h>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace daw
{

namespace
{
void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Below the usual priority of an audio server's own threads, so the device
// thread is never held up by a worker of a client.
constexpr int kRealtimePriority = 5;

// Long enough to span what a render thread does between two blocks (writing
// one to the file), short against a device block.
constexpr auto kLookForNextJob = std::chrono::microseconds (100);
} // namespace

int WorkerPool::defaultNumWorkers() noexcept
{
    return std::max (0, (int) std::thread::hardware_concurrency() - 1);
}

WorkerPool::WorkerPool (int numWorkers, Priority priority, std::chrono::microseconds leastWorkPerThread)
    : lookForNextJob (priority == Priority::normal),
      leastWork (std::chrono::duration<double> (leastWorkPerThread).count())
{
    sem_init (&wake, 0, 0);
    threads.reserve ((size_t) std::max (0, numWorkers));
    for (int i = 0; i < numWorkers; ++i)
    {
        threads.emplace_back ([this] { workerLoop(); });
        if (priority == Priority::realtime)
        {
            sched_param param {};
            param.sched_priority = std::clamp (kRealtimePriority, sched_get_priority_min (SCHED_FIFO),
                                               sched_get_priority_max (SCHED_FIFO));
            // Refused without the right to real-time scheduling: the worker stays at normal priority.
            pthread_setschedparam (threads.back().native_handle(), SCHED_FIFO, &param);
        }
    }
}

WorkerPool::~WorkerPool()
{
    quit.store (true, std::memory_order_seq_cst);
    for (size_t i = 0; i < threads.size(); ++i)
        sem_post (&wake);
    for (auto& t : threads)
        t.join();
    sem_destroy (&wake);
}

void WorkerPool::workerLoop() noexcept
{
    bool woken = false;
    for (;;)
    {
        while (! woken && sem_wait (&wake) != 0)
        {
            // EINTR: a signal woke the thread, not the pool.
        }
        woken = false;
        if (quit.load (std::memory_order_seq_cst))
            return;
        // Woken ones wake up to two more: the wakes spread like a tree.
        for (int k = 0; k < 2 && wakesToPass.fetch_sub (1, std::memory_order_relaxed) > 0; ++k)
            sem_post (&wake);
        const unsigned seen = generation.load (std::memory_order_seq_cst);
        // Entering and the caller closing the job are ordered (both seq_cst):
        // either the caller sees this worker inside and waits for it, or the
        // worker sees the job closed and leaves it alone.
        inside.fetch_add (1, std::memory_order_seq_cst);
        if (open.load (std::memory_order_seq_cst))
        {
            const bool armed = callerArmed.load (std::memory_order_relaxed);
            testing::AllocationCounter::armed = armed;
            job.load (std::memory_order_relaxed)->work();
            testing::AllocationCounter::armed = false;
        }
        inside.fetch_sub (1, std::memory_order_seq_cst);

        // A next job that starts soon is taken without sleeping in between.
        if (! lookForNextJob)
            continue;
        looking.fetch_add (1, std::memory_order_seq_cst);
        const auto until = std::chrono::steady_clock::now() + kLookForNextJob;
        for (int spins = 0; ! woken; ++spins)
        {
            if (generation.load (std::memory_order_seq_cst) != seen || quit.load (std::memory_order_relaxed))
                woken = true;
            else if ((spins & 63) == 63 && std::chrono::steady_clock::now() > until)
                break;
            else
                pause();
        }
        looking.fetch_sub (1, std::memory_order_seq_cst);
    }
}

void WorkerPool::run (Job& j, int helpers) noexcept
{
    helpers = std::clamp (helpers, 0, getNumWorkers());
    if (leastWork > 0.0)
        helpers = std::min (helpers, (int) (recentWork / leastWork) - 1);
    if (helpers <= 0)
    {
        if (leastWork > 0.0)
        {
            const auto start = std::chrono::steady_clock::now();
            j.work();
            remember (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        else
        {
            j.work();
        }
        return;
    }

    const auto start = std::chrono::steady_clock::now();
    job.store (&j, std::memory_order_relaxed);
    callerArmed.store (testing::AllocationCounter::armed, std::memory_order_relaxed);
    open.store (true, std::memory_order_seq_cst);
    generation.fetch_add (1, std::memory_order_seq_cst);

    // Workers still looking for a job need no wake, and wakes left over
    // from earlier jobs (workers that woke late) count too. One wake from
    // here; the woken pass the rest on.
    int pending = 0;
    sem_getvalue (&wake, &pending);
    const int toWake = helpers - std::max (0, pending) - looking.load (std::memory_order_seq_cst);
    if (toWake > 0)
    {
        wakesToPass.store (toWake - 1, std::memory_order_relaxed);
        sem_post (&wake);
    }

    j.work();

    open.store (false, std::memory_order_seq_cst);
    for (int spins = 0; inside.load (std::memory_order_seq_cst) != 0; ++spins)
    {
        if (spins < 4096)
            pause();
        else
            sched_yield();
    }
    wakesToPass.store (0, std::memory_order_relaxed);
    if (leastWork > 0.0)
        remember (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() * (helpers + 1));
}

void WorkerPool::remember (double work) noexcept
{
    // Smoothed, so that one slow block (a preempted thread) does not wake
    // every worker for the next.
    recentWork += 0.1 * (work - recentWork);
}

} // namespace daw
