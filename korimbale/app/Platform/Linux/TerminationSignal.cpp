#include "TerminationSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace korimbale::platform
{
namespace
{
// Read by the handler: only a descriptor, written once before it is installed.
std::atomic<int> wakeFd { -1 };
struct sigaction previous
{};

void onTerminate (int)
{
    const int saved = errno;
    const int fd = wakeFd.load();
    if (fd >= 0)
    {
        const char byte = 1;
        (void) ! ::write (fd, &byte, 1);
    }
    errno = saved;
}
} // namespace

TerminationSignal::TerminationSignal (std::function<void()> q) : quit (std::move (q))
{
    if (wakeFd.load() >= 0 || ::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    wakeFd.store (pipeEnds[1]);
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int fd) {
        char bytes[16];
        while (::read (fd, bytes, sizeof (bytes)) > 0)
        {
        }
        if (quit)
            quit();
    });
    struct sigaction action
    {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    // The first signal asks for the quit; the handler then steps aside, so a
    // second one ends a program that hangs on its way out.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    installed = ::sigaction (SIGTERM, &action, &previous) == 0;
}

TerminationSignal::~TerminationSignal()
{
    if (pipeEnds[0] < 0)
        return;
    if (installed)
        ::sigaction (SIGTERM, &previous, nullptr);
    wakeFd.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

} // namespace korimbale::platform
