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

// What the watcher's pipe carries: the signal came, or the watcher is to end.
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

void drain (int fd)
{
    char bytes[16];
    while (::read (fd, bytes, sizeof (bytes)) > 0)
    {
    }
}
} // namespace

TerminationSignal::TerminationSignal (std::function<void()> q, std::function<void()> now) : quit (std::move (q)),
                                                                                            atOnce (std::move (now))
{
    if (wakeFd.load() >= 0 || ::pipe2 (watcherPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        watcherPipe[0] = watcherPipe[1] = -1;
        return;
    }
    if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ::close (watcherPipe[0]);
        ::close (watcherPipe[1]);
        watcherPipe[0] = watcherPipe[1] = quitPipe[0] = quitPipe[1] = -1;
        return;
    }
    wakeFd.store (watcherPipe[1]);
    // The message loop hears of the signal through a pipe of its own, read
    // between its messages (so also after the loop was told to stop, in the
    // turn that takes the stop), and the watcher at once: a message thread
    // busy in one long piece of work (a session being opened) would see the
    // signal only once that work is done.
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [this] (int fd) {
        drain (fd);
        if (quit)
            quit();
    });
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
        pollfd in { watcherPipe[0], POLLIN, 0 };
        if (::poll (&in, 1, -1) < 0 && errno != EINTR)
            return;
        char bytes[16];
        bool signal = false, stop = false;
        for (ssize_t n; (n = ::read (watcherPipe[0], bytes, sizeof (bytes))) > 0;)
            for (ssize_t i = 0; i < n; ++i)
                (bytes[i] == signalled ? signal : stop) = true;
        if (signal)
        {
            // The message loop's pipe first: the loop, once told to stop,
            // still reads it in the turn in which it stops.
            const char byte = signalled;
            (void) ! ::write (quitPipe[1], &byte, 1);
            if (atOnce)
                atOnce();
        }
        if (stop)
            return;
    }
}

TerminationSignal::~TerminationSignal()
{
    if (watcherPipe[0] < 0)
        return;
    if (installed)
        ::sigaction (SIGTERM, &previous, nullptr);
    wakeFd.store (-1);
    const char byte = stopWatching;
    (void) ! ::write (watcherPipe[1], &byte, 1);
    if (watcher.joinable())
        watcher.join();
    juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
    for (int fd : { watcherPipe[0], watcherPipe[1], quitPipe[0], quitPipe[1] })
        ::close (fd);
}

} // namespace korimbale::platform
