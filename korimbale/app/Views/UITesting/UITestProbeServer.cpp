/*
 * Serves one text request per connection: the socket server hands each connection to answer(),
 * which reads a line, runs the matching action on the message thread and writes one line of JSON
 * back. The thread that answers blocks until the action is done, so it must not be the message
 * thread itself, or each action would wait for its own caller until the timeout.
 */
#include "UITestProbeServer.h"

#include "../../Utils/Log.h"
#include "../../Utils/UserSocketServer.h"
#include "ComponentTree.h"

#include <juce_events/juce_events.h>

#include <poll.h>
#include <unistd.h>

namespace korimbale::uitesting
{
namespace
{
constexpr TypeLog log ("UITestProbe: ");

/** Runs the work on the message thread and waits for its answer. */
std::string onMessageThread (std::function<std::string()> work)
{
    // Shared with the queued call, not kept on this stack: after a timeout this function returns,
    // and the work may still run later and write its result.
    auto done = std::make_shared<juce::WaitableEvent>();
    auto result = std::make_shared<std::string>();
    juce::MessageManager::callAsync ([work, done, result] {
        *result = work();
        done->signal();
    });
    if (! done->wait (5000))
        return R"({"error":"the message thread did not answer"})";
    return *result;
}
} // namespace

juce::File UITestProbeServer::socketFileFor (int processId)
{
    return UserSocketServer::runtimeFolder().getChildFile ("korimbale-uitest-" + juce::String (processId) + ".sock");
}

UITestProbeServer::UITestProbeServer()
    : server (
        socketFileFor ((int) getpid()), 4, [this] (int connection) { answer (connection); }, [] (const juce::String& line) { log (line); })
{
    if (server.isListening())
        log ("listening on " + server.getSocketFile().getFullPathName());
}

UITestProbeServer::~UITestProbeServer() = default;

void UITestProbeServer::answer (int connection)
{
    std::string request;
    char byte = 0;
    // Reads byte by byte up to the newline. The size limit, two seconds of silence, an error or
    // the end of the stream end the request too, and what has arrived by then is still
    // interpreted.
    while (request.size() < 4096)
    {
        pollfd readable { connection, POLLIN, 0 };
        if (::poll (&readable, 1, 2000) <= 0 || ::read (connection, &byte, 1) != 1 || byte == '\n')
            break;
        request.push_back (byte);
    }

    std::string reply;
    const auto line = juce::String (request).trim();
    if (line == "tree")
        reply = onMessageThread ([] { return allWindows().dump(); });
    else if (line.startsWith ("press "))
    {
        const auto id = line.fromFirstOccurrenceOf ("press ", false, false).trim();
        reply = onMessageThread ([id] { return json::OrderedJson { { "pressed", press (id) } }.dump(); });
    }
    else if (line.startsWith ("drop "))
    {
        // {"x": ..., "y": ..., "files": [...]}: screen coordinates, as xdotool's.
        const auto request = juce::JSON::parse (line.fromFirstOccurrenceOf ("drop ", false, false));
        juce::StringArray files;
        if (const auto* list = request.getProperty ("files", {}).getArray())
            for (const auto& f : *list)
                files.add (f.toString());
        // A missing coordinate becomes -1.
        const juce::Point<int> at ((int) request.getProperty ("x", -1), (int) request.getProperty ("y", -1));
        reply = onMessageThread ([at, files] { return json::OrderedJson { { "dropped", dropFiles (at, files) } }.dump(); });
    }
    else
        reply = R"({"error":"unknown request"})";
    reply.push_back ('\n');
    // A write may take only part of the reply, so each pass continues at the first unsent byte; a
    // failed write gives up the rest.
    for (std::size_t sent = 0; sent < reply.size();)
    {
        const auto n = ::write (connection, reply.data() + sent, reply.size() - sent);
        if (n <= 0)
            break;
        sent += (std::size_t) n;
    }
}

} // namespace korimbale::uitesting
