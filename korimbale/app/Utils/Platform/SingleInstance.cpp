/*
 * Passes a list of files from one process to another that is already listening on a per-user local
 * socket. handOff connects, sends one path per line and waits for "ok". On the listening side the
 * server gives each connection to take, which reads the list, answers and passes it to the handler
 * on the message thread.
 */
#include "SingleInstance.h"

#include "../Log.h"
#include "../UserSocketServer.h"

#include <juce_events/juce_events.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korimbale::platform
{
namespace
{
constexpr TypeLog log ("SingleInstance: ");
constexpr std::size_t maximumRequest = 256 * 1024;

bool writeAll (int fd, const std::string& text)
{
    // A single write may accept only part of the text, so the loop goes on from what was sent.
    for (std::size_t sent = 0; sent < text.size();)
    {
        const auto n = ::write (fd, text.data() + sent, text.size() - sent);
        if (n <= 0)
            return false;
        sent += (std::size_t) n;
    }
    return true;
}

// Collects text until the other side ends its output, an error occurs, the size limit is reached
// or nothing arrives in time, and returns what it has. The timeout applies to each wait, not to
// the whole read.
std::string readAll (int fd, int timeoutMilliseconds)
{
    std::string text;
    char buffer[4096];
    while (text.size() < maximumRequest)
    {
        pollfd readable { fd, POLLIN, 0 };
        if (::poll (&readable, 1, timeoutMilliseconds) <= 0)
            break;
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n <= 0)
            break;
        text.append (buffer, (std::size_t) n);
    }
    return text;
}
} // namespace

juce::File SingleInstance::socketFile()
{
    return UserSocketServer::runtimeFolder().getChildFile ("korimbale-instance.sock");
}

bool SingleInstance::handOff (const juce::StringArray& files)
{
    const int fd = UserSocketServer::connectTo (socketFile());
    if (fd < 0)
        return false;
    bool taken = false;
    juce::String request;
    for (const auto& f : files)
        request << f << "\n";
    // Closing the sending half after the write gives take its end of input; without it, take would
    // sit out its 2000 ms wait before answering.
    if (writeAll (fd, request.toStdString()))
    {
        ::shutdown (fd, SHUT_WR);
        taken = juce::String (readAll (fd, 5000)).trim() == "ok";
    }
    ::close (fd);
    return taken;
}

SingleInstance::SingleInstance (std::function<void (const juce::StringArray&)> filesHandler)
    : onFiles (std::move (filesHandler)),
      server (
          socketFile(), 8, [this] (int connection) { take (connection); }, [] (const juce::String& line) { log (line); })
{
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::take (int connection)
{
    juce::StringArray files;
    files.addLines (juce::String::fromUTF8 (readAll (connection, 2000).c_str()));
    files.removeEmptyStrings();
    (void) writeAll (connection, "ok\n");
    // The queued call holds copies of the handler and the list, so it does not touch this object,
    // which may be gone when it runs. The "ok" is sent earlier and means received, not opened. An
    // empty list still reaches the handler.
    auto handler = onFiles;
    juce::MessageManager::callAsync ([handler, files] {
        if (handler)
            handler (files);
    });
}

} // namespace korimbale::platform
