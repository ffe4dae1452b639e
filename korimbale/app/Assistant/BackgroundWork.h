#pragma once
// The program's one way of running the assistant's blocking work off the
// message thread (a provider's reply, a download, a file written or cut): a
// set of worker threads owned by the process. A job goes to a worker that
// waits for one, or to a new worker when every one is busy, so a job that
// waits for another job (an agent's exchange waiting for a tool that writes
// a file) never waits for a free thread. The workers live as long as the
// process: quitting never waits for a request still talking to a slow server.
#include "../Utils/Reactive/Scheduler.h"

#include <cstddef>

namespace korimbale::assistant
{

/** Runs `job` on one of the process's workers. Callable on any thread; the
    job must not touch the session (it hands its answer back through a
    scheduler). */
void runOnWorkers (Task job);

/** How many workers the process has made so far (they are reused). */
std::size_t workerCount();

} // namespace korimbale::assistant
