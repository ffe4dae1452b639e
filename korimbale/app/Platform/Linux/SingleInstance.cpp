/*
 * Passes file paths and links from a later start of the program to the one already running, over a
 * local socket. The sender writes one entry a line, ends its side of the connection and waits for
 * a short reply; the listener reads up to that end, checks the request as a whole and answers "ok"
 * or "refused". Accepted entries then go to the handler on the message thread. Both sides share
 * writeAll and readAll.
 */
#include "SingleInstance.h"

#include "../../Utils/Log.h"
#include "../../Utils/UserSocketServer.h"
#include "../../Utils/Utf8.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korimbale::platform
{
namespace
{
constexpr TypeLog log ("SingleInstance: ");

bool writeAll (int fd, const std::string& text)
{
    for (std::size_t sent = 0; sent < text.size();)
    {
        // One send may take just part of the text, hence the loop. MSG_NOSIGNAL turns a peer that
        // has gone into an error return; otherwise SIGPIPE could end the program.
        const auto n = ::send (fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += (std::size_t) n;
    }
    return true;
}

struct Received
{
    std::string bytes;
    /** More came than a request may hold. */
    bool overSize = false;
    /** The peer ended its side: the request is whole. */
    bool complete = false;
};

// Everything until the peer ends its side, within one deadline for the whole
// request (not for each read, so a byte now and then cannot hold it open).
Received readAll (int fd, std::chrono::milliseconds allowed, std::size_t maximumBytes)
{
    Received received;
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    char buffer[4096];
    for (;;)
    {
        // Worked out anew on each turn, so poll waits for what remains of the deadline, not for a
        // fresh allowance.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd readable { fd, POLLIN, 0 };
        if (::poll (&readable, 1, (int) left) <= 0)
            break;
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n <= 0)
        {
            // Zero bytes means the peer ended its side; a negative result is an error and leaves
            // the request incomplete.
            received.complete = n == 0;
            break;
        }
        // Tested before appending, so the limit is never exceeded: with 262144 allowed, exactly
        // that many bytes pass and one more is refused.
        if (received.bytes.size() + (std::size_t) n > maximumBytes)
        {
            received.overSize = true;
            break;
        }
        received.bytes.append (buffer, (std::size_t) n);
    }
    return received;
}
} // namespace

juce::File SingleInstance::socketFile()
{
    return UserSocketServer::runtimeFolder().getChildFile ("korimbale-instance.sock");
}

SingleInstance::HandOff SingleInstance::handOff (const juce::StringArray& files)
{
    const int fd = UserSocketServer::connectTo (socketFile());
    if (fd < 0)
        return HandOff::noInstance;
    // Stays the answer when sending fails, the deadline passes or the reply is neither known word.
    auto answer = HandOff::unanswered;
    juce::String request;
    for (const auto& f : files)
        request << f << "\n";
    const auto bytes = request.toStdString();
    if (bytes.size() > maximumRequestBytes)
        answer = HandOff::tooLarge;
    else if (writeAll (fd, bytes))
    {
        ::shutdown (fd, SHUT_WR);
        // The shutdown before this is what lets the listener see a whole request; without it, it
        // would wait out its 2000 ms and refuse. What arrived by the deadline is judged by its
        // text alone.
        const auto reply = juce::String (readAll (fd, answerDeadline, 64).bytes).trim();
        if (reply == "ok")
            answer = HandOff::taken;
        else if (reply == "refused")
            answer = HandOff::refused;
    }
    ::close (fd);
    return answer;
}

std::optional<juce::StringArray> SingleInstance::parseRequest (std::string_view bytes)
{
    juce::StringArray files;
    while (! bytes.empty())
    {
        const auto end = bytes.find ('\n');
        const auto line = bytes.substr (0, end);
        // A last line without a line break is still taken: find gives npos, substr returns the
        // rest, and the loop then ends.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr (end + 1);
        if (line.empty())
            continue;
        // The prefix is 12 characters long; the count must change with it.
        const bool link = line.substr (0, 12) == "korimbale://";
        if ((line.front() != '/' && ! link) || ! isPrintableUtf8 (line))
            return std::nullopt;
        files.add (juce::String::fromUTF8 (line.data(), (int) line.size()));
    }
    return files;
}

// onFiles is declared before server, so it is set before a connection can reach take and outlives
// server on destruction. Keep that order.
SingleInstance::SingleInstance (std::function<void (const juce::StringArray&)> filesHandler)
    : onFiles (std::move (filesHandler)),
      server (
          socketFile(), 8, [this] (int connection) { take (connection); }, [] (const juce::String& line) { log (line); })
{
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::take (int connection)
{
    const auto request = readAll (connection, requestDeadline, maximumRequestBytes);
    if (request.overSize)
    {
        log ("Refused a hand-over of more than " + juce::String ((juce::int64) maximumRequestBytes) + " bytes");
        (void) writeAll (connection, "refused\n");
        return;
    }
    if (! request.complete)
    {
        // A request cut by its deadline could be a path cut short: none of it is taken.
        log ("Refused a hand-over that did not arrive whole within " + juce::String ((int) requestDeadline.count()) + " ms");
        (void) writeAll (connection, "refused\n");
        return;
    }
    const auto parsed = parseRequest (request.bytes);
    if (! parsed)
    {
        log ("Refused a hand-over of " + juce::String ((juce::int64) request.bytes.size()) + " bytes that is not one absolute UTF-8 path a line");
        (void) writeAll (connection, "refused\n");
        return;
    }
    // The "ok" goes out before the handler runs: it says the request was accepted, not that the
    // files were opened. An empty request is accepted too, with an empty list.
    const auto files = *parsed;
    (void) writeAll (connection, "ok\n");
    // Copied so that the queued call does not use this object, which may be gone when the message
    // thread reaches it.
    auto handler = onFiles;
    juce::MessageManager::callAsync ([handler, files] {
        if (handler)
            handler (files);
    });
}

} // namespace korimbale::platform
