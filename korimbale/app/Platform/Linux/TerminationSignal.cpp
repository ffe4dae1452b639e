#include "TerminationSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace korimbale::platform
{
namespace
{
// Read by the handler: only a descriptor, written once before it is installed.
std::atomic<int> wakeFd { -1 };
struct sigaction previous
{};

// What the pipe carries: the signal came, or the watcher is to end.
constexpr char signalled = 1, stopWatching = 0;

void onTerminate (int)
{
    const int saved = errno;
    const int fd = wakeFd.load();
    if (fd >= 0)
    {
        const char byte = signalled;
        (void) ! ::write (fd, &byte, 1);
    }
    errno = saved;
}
} // namespace

TerminationSignal::TerminationSignal (std::function<void()> q, std::function<void()> now)
    : quit (std::make_shared<std::function<void()>> (std::move (q))), atOnce (std::move (now))
{
    if (wakeFd.load() >= 0 || ::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    wakeFd.store (pipeEnds[1]);
    // Not the message loop's own reading of the pipe: a message thread busy
    // in one long piece of work (a session being opened) would see the
    // signal only once that work is done.
    watcher = std::thread ([this] { watch(); });
    struct sigaction action
    {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    // The first signal asks for the quit; the handler then steps aside, so a
    // second one ends a program that hangs on its way out.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    installed = ::sigaction (SIGTERM, &action, &previous) == 0;
}

void TerminationSignal::watch()
{
    for (;;)
    {
        pollfd in { pipeEnds[0], POLLIN, 0 };
        if (::poll (&in, 1, -1) < 0 && errno != EINTR)
            return;
        char bytes[16];
        bool signal = false, stop = false;
        for (ssize_t n; (n = ::read (pipeEnds[0], bytes, sizeof (bytes))) > 0;)
            for (ssize_t i = 0; i < n; ++i)
                (bytes[i] == signalled ? signal : stop) = true;
        if (signal)
        {
            // The quit first: once atOnce has told the loop to stop, nothing
            // more is let into it.
            // Called only while this object lives: the destructor, on the
            // message thread too, lets go of it.
            juce::MessageManager::callAsync ([weak = std::weak_ptr<std::function<void()>> (quit)] {
                if (auto q = weak.lock(); q != nullptr && *q)
                    (*q)();
            });
            if (atOnce)
                atOnce();
        }
        if (stop)
            return;
    }
}

TerminationSignal::~TerminationSignal()
{
    if (pipeEnds[0] < 0)
        return;
    if (installed)
        ::sigaction (SIGTERM, &previous, nullptr);
    wakeFd.store (-1);
    const char byte = stopWatching;
    (void) ! ::write (pipeEnds[1], &byte, 1);
    if (watcher.joinable())
        watcher.join();
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
    quit.reset();
}

} // namespace korimbale::platform
