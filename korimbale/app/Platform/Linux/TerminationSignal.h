#pragma once

#include <functional>
#include <thread>

namespace korimbale::platform
{

/** SIGTERM (a logout, a shutdown, a plain `kill`) taken as a clean quit:
    while one of these lives, the signal's handler only writes a byte into a
    pipe. A thread of this object's own, reading it, calls `atOnce` there and
    then, whatever the message thread is doing, and the message loop calls
    `quit` between its messages (unless `atOnce` told the loop to stop and
    it ended first); the program then ends as through its own Quit, its
    destructors run, and what it put in the temporary folder goes with them.
    `atOnce` is for what must not wait for a busy message thread (telling the
    message loop to stop, so that long work on it, a session being opened,
    sees that the program ends and gives up); it must be safe to call from
    any thread. Nothing can answer a question at that point, so nothing is
    asked. A second SIGTERM before the quit is done ends the program at
    once, as without a handler. One at a time in a process. */
class TerminationSignal
{
public:
    explicit TerminationSignal (std::function<void()> quit, std::function<void()> atOnce = {});
    /** Puts back the handler that was there before. */
    ~TerminationSignal();

    TerminationSignal (const TerminationSignal&) = delete;
    TerminationSignal& operator= (const TerminationSignal&) = delete;

    /** Whether the handler is in place (a second instance, or no pipe: not). */
    bool isInstalled() const noexcept { return installed; }

private:
    void watch();

    std::function<void()> quit, atOnce;
    /** The handler's pipe, which the watcher reads, and the message loop's,
        which the watcher writes. */
    int watcherPipe[2] = { -1, -1 }, quitPipe[2] = { -1, -1 };
    bool installed = false;
    std::thread watcher;
};

} // namespace korimbale::platform
