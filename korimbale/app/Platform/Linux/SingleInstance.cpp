#include "SingleInstance.h"

#include "../../Utils/Log.h"
#include "../../Utils/UserSocketServer.h"
#include "../../Utils/Utf8.h"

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
    for (std::size_t sent = 0; sent < text.size();)
    {
        const auto n = ::write (fd, text.data() + sent, text.size() - sent);
        if (n <= 0)
            return false;
        sent += (std::size_t) n;
    }
    return true;
}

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

SingleInstance::HandOff SingleInstance::handOff (const juce::StringArray& files)
{
    const int fd = UserSocketServer::connectTo (socketFile());
    if (fd < 0)
        return HandOff::noInstance;
    auto answer = HandOff::refused;
    juce::String request;
    for (const auto& f : files)
        request << f << "\n";
    if (writeAll (fd, request.toStdString()))
    {
        ::shutdown (fd, SHUT_WR);
        if (juce::String (readAll (fd, 5000)).trim() == "ok")
            answer = HandOff::taken;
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
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr (end + 1);
        if (line.empty())
            continue;
        const bool link = line.substr (0, 12) == "korimbale://";
        if ((line.front() != '/' && ! link) || ! isPrintableUtf8 (line))
            return std::nullopt;
        files.add (juce::String::fromUTF8 (line.data(), (int) line.size()));
    }
    return files;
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
    const auto request = readAll (connection, 2000);
    const auto parsed = parseRequest (request);
    if (! parsed)
    {
        log ("Refused a hand-over of " + juce::String ((juce::int64) request.size()) + " bytes that is not one absolute UTF-8 path a line");
        (void) writeAll (connection, "refused\n");
        return;
    }
    const auto files = *parsed;
    (void) writeAll (connection, "ok\n");
    auto handler = onFiles;
    juce::MessageManager::callAsync ([handler, files] {
        if (handler)
            handler (files);
    });
}

} // namespace korimbale::platform
