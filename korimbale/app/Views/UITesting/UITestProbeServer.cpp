#include "UITestProbeServer.h"

#include "../../Utils/Log.h"
#include "ComponentTree.h"

#include <juce_events/juce_events.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korimbale::uitesting
{
namespace
{
constexpr TypeLog log ("UITestProbe: ");

/** Runs the work on the message thread and waits for its answer. */
std::string onMessageThread (std::function<std::string()> work)
{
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
    const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
    juce::File folder = runtime != nullptr && runtime[0] == '/' ? juce::File (runtime) : juce::File ("/tmp").getChildFile ("korimbale-" + juce::String ((int) getuid()));
    return folder.getChildFile ("korimbale-uitest-" + juce::String (processId) + ".sock");
}

UITestProbeServer::UITestProbeServer() : socketFile (socketFileFor ((int) getpid()))
{
    const auto folder = socketFile.getParentDirectory();
    if (! folder.isDirectory())
    {
        (void) folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }
    struct stat info
    {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0077) != 0)
    {
        log ("not listening: " + folder.getFullPathName() + " is not a folder of this user alone");
        return;
    }

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = socketFile.getFullPathName().toStdString();
    if (path.size() >= sizeof (address.sun_path))
    {
        log ("not listening: the socket path is too long");
        return;
    }
    std::copy (path.begin(), path.end(), address.sun_path);
    ::unlink (path.c_str());

    listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto previousMask = ::umask (0177);
    const bool bound = listening >= 0 && ::bind (listening, (sockaddr*) &address, sizeof (address)) == 0;
    ::umask (previousMask);
    if (! bound || ::listen (listening, 4) != 0)
    {
        log ("not listening: the socket could not be made");
        if (listening >= 0)
            ::close (listening);
        listening = -1;
        return;
    }
    ::chmod (path.c_str(), 0600);
    log ("listening on " + socketFile.getFullPathName());
    thread = std::thread ([this] { serve(); });
}

UITestProbeServer::~UITestProbeServer()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listening >= 0)
    {
        ::close (listening);
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }
}

void UITestProbeServer::serve()
{
    while (! stopping)
    {
        pollfd waiting { listening, POLLIN, 0 };
        if (::poll (&waiting, 1, 100) <= 0)
            continue;
        const int connection = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid())
            answer (connection);
        ::close (connection);
    }
}

void UITestProbeServer::answer (int connection)
{
    std::string request;
    char byte = 0;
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
    else
        reply = R"({"error":"unknown request"})";
    reply.push_back ('\n');
    for (std::size_t sent = 0; sent < reply.size();)
    {
        const auto n = ::write (connection, reply.data() + sent, reply.size() - sent);
        if (n <= 0)
            break;
        sent += (std::size_t) n;
    }
}

} // namespace korimbale::uitesting
