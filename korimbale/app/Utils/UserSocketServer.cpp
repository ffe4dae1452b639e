#include "UserSocketServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korimbale
{
namespace
{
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
} // namespace

juce::File UserSocketServer::runtimeFolder()
{
    const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/' ? juce::File (runtime) : juce::File ("/tmp").getChildFile ("korimbale-" + juce::String ((int) getuid()));
}

int UserSocketServer::connectTo (const juce::File& file)
{
    sockaddr_un address {};
    if (! userOnlyFolder (file.getParentDirectory()) || ! addressFor (file, address))
        return -1;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect (fd, (sockaddr*) &address, sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

UserSocketServer::UserSocketServer (juce::File file, int backlog, std::function<void (int)> serveEach,
                                    std::function<void (const juce::String&)> log)
    : socketFile (std::move (file)),
      serveConnection (std::move (serveEach))
{
    const auto folder = socketFile.getParentDirectory();
    if (! folder.isDirectory())
    {
        (void) folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }
    sockaddr_un address {};
    if (! userOnlyFolder (folder))
    {
        log ("not listening: " + folder.getFullPathName() + " is not a folder of this user alone");
        return;
    }
    if (! addressFor (socketFile, address))
    {
        log ("not listening: the socket path is too long");
        return;
    }
    // A socket left by a program that ended without removing it.
    ::unlink (socketFile.getFullPathName().toRawUTF8());
    listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto previousMask = ::umask (0177);
    const bool bound = listening >= 0 && ::bind (listening, (sockaddr*) &address, sizeof (address)) == 0;
    ::umask (previousMask);
    if (! bound || ::listen (listening, backlog) != 0)
    {
        log ("not listening: the socket could not be made");
        if (listening >= 0)
            ::close (listening);
        listening = -1;
        return;
    }
    ::chmod (socketFile.getFullPathName().toRawUTF8(), 0600);
    thread = std::thread ([this] { serve(); });
}

UserSocketServer::~UserSocketServer()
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

void UserSocketServer::serve()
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
            serveConnection (connection);
        ::close (connection);
    }
}

} // namespace korimbale
