#pragma once
// Threads that help one real-time thread with the work of a block. The
// threads are made when the pool is (on the message thread, before playback)
// and sleep on a semaphore; run() wakes them with sem_post (no allocation, no
// lock) and works on the job itself, so a job also gets done when no worker
// wakes in time. The only wait is at the end of run(), for workers still
// inside the job: they finish what they took and leave. A worker out of a job
// of a pool at normal priority looks for the next one for a short while
// before it goes back to sleep, so jobs that follow each other closely (an
// offline render) need no wake-up; a real-time worker sleeps at once, never
// keeping a core from the device thread for nothing.
//
// A job's work() may be entered by any number of threads at once, each
// taking what is left to do until nothing is; it must never wait for
// another thread. One thread calls run() at a time.
//
// A worker in the job counts allocations for the AllocationCounter when the
// thread that called run() does, so a test armed around the audio callback
// sees the workers' allocations too.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <semaphore.h>

namespace daw
{

class WorkerPool
{
public:
    struct Job
    {
        virtual ~Job() = default;
        virtual void work() noexcept = 0;
    };

    enum class Priority
    {
        normal,
        // Real-time scheduling when the system grants it, else normal: for
        // playback, where a worker preempted in the middle of a job holds up
        // the device.
        realtime
    };

    // Message thread. 0 workers: run() does the whole job on its caller.
    // With a least share of work per thread, run() wakes only as many
    // workers as the recent jobs had work for (each wake has its cost):
    // a job smaller than that share is done by the caller alone.
    explicit WorkerPool (int numWorkers, Priority = Priority::normal,
                         std::chrono::microseconds leastWorkPerThread = std::chrono::microseconds (0));
    ~WorkerPool();

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    int getNumWorkers() const noexcept { return (int) threads.size(); }

    // Real-time thread: runs the job on the caller and on up to `helpers`
    // workers; returns when no thread is inside it any more. The caller
    // makes one wake-up call; each worker woken wakes up to two more.
    void run (Job&, int helpers) noexcept;

    // The default number of workers: one fewer than the machine's cores.
    static int defaultNumWorkers() noexcept;

private:
    void workerLoop() noexcept;
    void remember (double work) noexcept;

    std::vector<std::thread> threads;
    const bool lookForNextJob;
    sem_t wake;
    std::atomic<Job*> job { nullptr };
    std::atomic<bool> open { false };
    std::atomic<bool> callerArmed { false };
    std::atomic<int> inside { 0 };
    std::atomic<unsigned> generation { 0 }; // counts the jobs started
    std::atomic<int> looking { 0 };         // workers looking for the next job instead of sleeping
    std::atomic<int> wakesToPass { 0 };     // wakes the woken workers pass on
    // The caller's estimate of a job's work (all threads' time together).
    const double leastWork;
    double recentWork = 0.0;
    std::atomic<bool> quit { false };
};

} // namespace daw
