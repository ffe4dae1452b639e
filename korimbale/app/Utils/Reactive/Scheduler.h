#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace korimbale
{

using Task = std::function<void()>;

/** The handle of a task that waits for its time; cancelling it before then
    drops the task. An empty handle cancels nothing. */
class ScheduledTask
{
public:
    ScheduledTask() = default;
    explicit ScheduledTask (std::shared_ptr<std::atomic<bool>> cancelledFlag) : cancelled (std::move (cancelledFlag)) {}

    void cancel() const
    {
        if (cancelled != nullptr)
            cancelled->store (true);
    }

    bool isCancelled() const noexcept { return cancelled != nullptr && cancelled->load(); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled;
};

/** Every deferred step of the application layer goes through this: "on the
    next turn of the main queue", "after 0.25 s", throttles and debounces. The
    application uses the message thread's queue; tests use a scheduler in
    virtual time, so timed behaviour is checked without waiting. */
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    /** Runs the task on a later turn of the main queue, after the current
        operation and its caller have finished. Tasks run in the order posted. */
    virtual void post (Task task) = 0;

    /** Runs the task on the main queue once the delay has passed (a delay of
        0 or less is the next turn). */
    virtual ScheduledTask postAfter (double delaySeconds, Task task) = 0;

    /** The message thread's queue. */
    static Scheduler& shared();
};

/** Time as the application layer reads it. */
class Clock
{
public:
    virtual ~Clock() = default;

    /** Seconds of a clock that never goes back; for intervals. */
    virtual double monotonicSeconds() const = 0;

    /** Wall-clock time: seconds since 1 January 2001 00:00:00 UTC, the
        reference of the stored date forms. */
    virtual double absoluteSeconds() const = 0;

    static Clock& shared();
};

/** The message thread's queue (juce::MessageManager). Tasks posted after the
    message manager is gone are dropped. */
class MessageThreadScheduler final : public Scheduler
{
public:
    void post (Task task) override;
    ScheduledTask postAfter (double delaySeconds, Task task) override;
};

class SystemClock final : public Clock
{
public:
    double monotonicSeconds() const override;
    double absoluteSeconds() const override;
};

} // namespace korimbale
