#include "SingleInstance.h"

#include "../Log.h"

#include <juce_events/juce_events.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korimbale::platform
{
namespace
{
constexpr TypeLog log ("SingleInstance: ");
constexpr std::size_t maximumRequest = 256 * 1024;

bool userOnlyFolder (const juce::File& folder)
{
    struct stat info
    {};
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

bool addressFor (const juce::File& file, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::copy (path.begin(), path.end(), address.sun_path);
    return true;
}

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
    const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
    juce::File folder = runtime != nullptr && runtime[0] == '/' ? juce::File (runtime) : juce::File ("/tmp").getChildFile ("korimbale-" + juce::String ((int) getuid()));
    return folder.getChildFile ("korimbale-instance.sock");
}

bool SingleInstance::handOff (const juce::StringArray& files)
{
    const auto file = socketFile();
    sockaddr_un address {};
    if (! userOnlyFolder (file.getParentDirectory()) || ! addressFor (file, address))
        return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool taken = false;
    if (::connect (fd, (sockaddr*) &address, sizeof (address)) == 0)
    {
        juce::String request;
        for (const auto& f : files)
            request << f << "\n";
        if (writeAll (fd, request.toStdString()))
        {
            ::shutdown (fd, SHUT_WR);
            taken = juce::String (readAll (fd, 5000)).trim() == "ok";
        }
    }
    ::close (fd);
    return taken;
}

SingleInstance::SingleInstance (std::function<void (const juce::StringArray&)> filesHandler) : onFiles (std::move (filesHandler))
{
    const auto file = socketFile();
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
    {
        (void) folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }
    sockaddr_un address {};
    if (! userOnlyFolder (folder) || ! addressFor (file, address))
    {
        log ("not listening: " + folder.getFullPathName() + " is not a folder of this user alone");
        return;
    }
    // A socket left by an instance that ended without removing it.
    ::unlink (file.getFullPathName().toRawUTF8());
    listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto previousMask = ::umask (0177);
    const bool bound = listening >= 0 && ::bind (listening, (sockaddr*) &address, sizeof (address)) == 0;
    ::umask (previousMask);
    if (! bound || ::listen (listening, 8) != 0)
    {
        log ("not listening: the socket could not be made");
        if (listening >= 0)
            ::close (listening);
        listening = -1;
        return;
    }
    thread = std::thread ([this] { serve(); });
}

SingleInstance::~SingleInstance()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listening >= 0)
    {
        ::close (listening);
        ::unlink (socketFile().getFullPathName().toRawUTF8());
    }
}

void SingleInstance::serve()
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
        {
            juce::StringArray files;
            files.addLines (juce::String::fromUTF8 (readAll (connection, 2000).c_str()));
            files.removeEmptyStrings();
            (void) writeAll (connection, "ok\n");
            auto handler = onFiles;
            juce::MessageManager::callAsync ([handler, files] {
                if (handler)
                    handler (files);
            });
        }
        ::close (connection);
    }
}

} // namespace korimbale::platform
