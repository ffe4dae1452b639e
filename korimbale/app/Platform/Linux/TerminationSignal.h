#pragma once

#include <functional>

namespace korimbale::platform
{

/** SIGTERM (a logout, a shutdown, a plain `kill`) taken as a clean quit:
    while one of these lives, the signal's handler only writes a byte into a
    pipe, and the message thread, reading it, calls `quit`; the program then
    ends as through its own Quit, its destructors run, and what it put in the
    temporary folder goes with them. Nothing can answer a question at that
    point, so nothing is asked. A second SIGTERM before the quit is done ends
    the program at once, as without a handler. One at a time in a process. */
class TerminationSignal
{
public:
    explicit TerminationSignal (std::function<void()> quit);
    /** Puts back the handler that was there before. */
    ~TerminationSignal();

    TerminationSignal (const TerminationSignal&) = delete;
    TerminationSignal& operator= (const TerminationSignal&) = delete;

    /** Whether the handler is in place (a second instance, or no pipe: not). */
    bool isInstalled() const noexcept { return installed; }

private:
    std::function<void()> quit;
    int pipeEnds[2] = { -1, -1 };
    bool installed = false;
};

} // namespace korimbale::platform
