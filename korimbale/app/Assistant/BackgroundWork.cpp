#include "BackgroundWork.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace korimbale::assistant
{
namespace
{
class Workers
{
public:
    void run (Task job)
    {
        std::lock_guard<std::mutex> lock (mutex);
        jobs.push_back (std::move (job));
        // Every waiting worker is already spoken for by a job queued before
        // this one: one more worker takes this one.
        if (idle < jobs.size())
            threads.emplace_back ([this] { work(); });
        wake.notify_one();
    }

    std::size_t count()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return threads.size();
    }

private:
    void work()
    {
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
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> jobs;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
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

} // namespace korimbale::assistant
