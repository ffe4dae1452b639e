#pragma once

// The agent's waits in virtual time: a wait ends when its answer comes or
// when the test has moved the time past its deadline.
#include "Assistant/AgentProtocol.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace korimbale::test
{

class VirtualWaitClock final : public agent::WaitClock
{
public:
    double now() override { return seconds.load(); }

    bool waitUntil (std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double deadline, const std::function<bool()>& ready) override
    {
        ++waiting;
        while (! ready())
        {
            if (seconds.load() >= deadline)
            {
                --waiting;
                return false;
            }
            wake.wait_for (lock, std::chrono::milliseconds (1));
        }
        --waiting;
        return true;
    }

    void advance (double by) { seconds = seconds.load() + by; }
    void setTo (double now) { seconds = now; }
    /** How many waits are under way now. */
    int waits() const { return waiting.load(); }

private:
    std::atomic<double> seconds { 0.0 };
    std::atomic<int> waiting { 0 };
};

} // namespace korimbale::test
