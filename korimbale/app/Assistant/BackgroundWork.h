#pragma once
// The program's one way of running the assistant's blocking work off the
// message thread (a provider's reply, a download, a file written or cut): a
// set of worker threads owned by the process. A job goes to a worker that
// waits for one, or to a new worker while fewer than `workerBound` are at
// work; beyond that it waits its turn in the queue, so a burst of jobs never
// makes a burst of threads. A job that blocks until other work is done (an
// agent's exchange waiting for a tool that writes a file) says so with a
// `WaitingForOtherWork` while it waits: its worker then no longer counts as
// at work, so the work it waits for is never queued behind it. The workers
// live as long as the process: quitting never waits for a request still
// talking to a slow server.
#include "../Utils/Reactive/Scheduler.h"

#include <cstddef>

namespace korimbale::assistant
{

/** Runs `job` on one of the process's workers, at once when one is free,
    else once one is. Callable on any thread; the job must not touch the
    session (it hands its answer back through a scheduler). */
void runOnWorkers (Task job);

/** How many workers the process has now (idle ones are reused; one made
    while others waited for other work ends when its job does, if the others
    are back at work). */
std::size_t workerCount();

/** The most workers at work at once, those waiting for other work aside. */
std::size_t workerBound();

/** Held by a job for as long as it blocks until other work is done, work
    that may itself need a worker (a tool's answer, a job it queued): while
    it lives the worker counts as waiting, not at work, and a queued job may
    take another worker. Nothing on a thread that is no worker of the pool. */
class WaitingForOtherWork
{
public:
    WaitingForOtherWork();
    ~WaitingForOtherWork();

    WaitingForOtherWork (const WaitingForOtherWork&) = delete;
    WaitingForOtherWork& operator= (const WaitingForOtherWork&) = delete;

private:
    bool counted = false;
};

} // namespace korimbale::assistant
