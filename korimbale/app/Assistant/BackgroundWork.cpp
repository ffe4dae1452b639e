#include "BackgroundWork.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace korimbale::assistant
{
namespace
{
// The jobs wait on servers and disks, not on the processor: more workers
// than cores, but never one for each job of a burst.
constexpr std::size_t bound = 16;

// Set on the pool's own threads: a wait on another thread is none of the pool's.
thread_local bool onAWorker = false;
// A wait inside a wait counts once.
thread_local bool waitingNow = false;

class Workers
{
public:
    void run (Task job)
    {
        std::lock_guard<std::mutex> lock (mutex);
        jobs.push_back (std::move (job));
        addWorkerIfWanted();
        wake.notify_one();
    }

    std::size_t count()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return threads;
    }

    void startedWaiting()
    {
        std::lock_guard<std::mutex> lock (mutex);
        ++waiting;
        // What it waits for may be queued: another worker may take it now.
        addWorkerIfWanted();
    }

    void stoppedWaiting()
    {
        std::lock_guard<std::mutex> lock (mutex);
        --waiting;
    }

private:
    std::size_t atWork() const noexcept { return threads - waiting; }

    void addWorkerIfWanted()
    {
        // Every idle worker is already spoken for by a job queued before
        // this one; a new one only while the bound leaves room.
        if (idle >= jobs.size() || atWork() >= bound)
            return;
        std::thread ([this] { work(); }).detach();
        ++threads;
    }

    void work()
    {
        onAWorker = true;
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            ++idle;
            wake.wait (lock, [this] { return ! jobs.empty(); });
            --idle;
            auto job = std::move (jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            // The job's captures go before the worker waits for the next one.
            job = nullptr;
            lock.lock();
            // One made while others waited for other work ends once they
            // are back at work, rather than stay beyond the bound.
            if (atWork() > bound)
            {
                --threads;
                return;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> jobs;
    std::size_t threads = 0, idle = 0, waiting = 0;
};

/** Never destroyed: the process's end takes its workers with it. */
Workers& workers()
{
    static auto* made = new Workers();
    return *made;
}
} // namespace

void runOnWorkers (Task job)
{
    workers().run (std::move (job));
}

std::size_t workerCount()
{
    return workers().count();
}

std::size_t workerBound()
{
    return bound;
}

WaitingForOtherWork::WaitingForOtherWork() : counted (onAWorker && ! waitingNow)
{
    if (! counted)
        return;
    waitingNow = true;
    workers().startedWaiting();
}

WaitingForOtherWork::~WaitingForOtherWork()
{
    if (! counted)
        return;
    workers().stoppedWaiting();
    waitingNow = false;
}

} // namespace korimbale::assistant
