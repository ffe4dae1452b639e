/*
 * Runs a local stream socket inside a folder that belongs to this user alone. The constructor
 * checks the folder, probes for a live server, binds, and only then starts the accept thread,
 * which polls, checks each peer's user id and hands the connection to a detached worker. The
 * accept thread and the workers share the worker count under a mutex; the destructor stops
 * accepting first, then waits for that count to reach zero before it closes and removes the
 * socket. Clients use the same folder check when connecting.
 */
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
// lstat looks at the path itself, so a symbolic link is refused even when its target would pass.
// The mask 0077 covers every group and other bit: 0700 passes, 0750 does not.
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
    // A path exactly as long as sun_path is refused too, which leaves room for the terminating
    // zero that the cleared address supplies.
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::copy (path.begin(), path.end(), address.sun_path);
    return true;
}
} // namespace

UserSocketServer::RuntimeFolder UserSocketServer::findRuntimeFolder() { return findRuntimeFolder (juce::File ("/run/user"), juce::File ("/tmp")); }

UserSocketServer::RuntimeFolder UserSocketServer::findRuntimeFolder (const juce::File& systemRoot, const juce::File& temporaryRoot)
{
    RuntimeFolder found;
    const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && userOnlyFolder (juce::File (runtime)))
    {
        found.folder = juce::File (runtime);
        return found;
    }
    // Stays set even when a later folder is found, so a caller can report why the variable was
    // passed over.
    found.problem = runtime == nullptr || runtime[0] == '\0' ? juce::String ("XDG_RUNTIME_DIR is not set")
                    : runtime[0] != '/'                      ? "XDG_RUNTIME_DIR (" + juce::String (runtime) + ") is not an absolute path"
                                                             : "XDG_RUNTIME_DIR (" + juce::String (runtime) + ") is not a folder of this user alone";

    // Two instances must find the same folder, and no other user may reach into it.
    const auto uid = juce::String ((juce::int64) getuid());
    const auto systemFolder = systemRoot.getChildFile (uid);
    if (userOnlyFolder (systemFolder))
    {
        found.folder = systemFolder;
        return found;
    }
    const auto fallback = temporaryRoot.getChildFile ("korimbale-" + uid);
    // mkdir with 0700 makes it private from the start; one that exists must already be ours alone.
    (void) ::mkdir (fallback.getFullPathName().toRawUTF8(), 0700);
    if (userOnlyFolder (fallback))
    {
        found.folder = fallback;
        return found;
    }
    found.problem << "; " << fallback.getFullPathName() << " is not a folder of this user alone either";
    return found;
}

juce::File UserSocketServer::runtimeFolder()
{
    return findRuntimeFolder().folder;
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
    if (socketFile == juce::File() || folder == juce::File())
    {
        log ("not listening: there is no folder of this user alone for the socket");
        return;
    }
    // The result of mkdir is ignored because the ownership and mode check below decides, whoever
    // made the folder.
    if (! folder.isDirectory())
        (void) ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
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
    // A live server there keeps its socket; only one left by a program that ended is removed.
    if (const int other = connectTo (socketFile); other >= 0)
    {
        ::close (other);
        log ("not listening: another instance answers on " + socketFile.getFullPathName());
        return;
    }
    ::unlink (socketFile.getFullPathName().toRawUTF8());
    listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With this mask bind creates the socket file as 0600 at once, not only after the chmod. The
    // mask belongs to the whole process, so it is put back right after bind.
    const auto previousMask = ::umask (0177);
    const bool bound = listening >= 0 && ::bind (listening, (sockaddr*) &address, sizeof (address)) == 0;
    ::umask (previousMask);
    if (! bound || ::listen (listening, backlog) != 0)
    {
        log ("not listening: the socket could not be made");
        if (listening >= 0)
            ::close (listening);
        // Besides answering isListening, -1 keeps the destructor from unlinking a socket file this
        // object does not serve.
        listening = -1;
        return;
    }
    ::chmod (socketFile.getFullPathName().toRawUTF8(), 0600);
    // Started last, since serve reads the listening descriptor without a lock.
    thread = std::thread ([this] { serve(); });
}

UserSocketServer::~UserSocketServer()
{
    // The accept thread must be joined before the wait below: until then it could still add a
    // worker after the count was seen at zero.
    stopping = true;
    if (thread.joinable())
        thread.join();
    // Each connection's own deadline ends its worker.
    {
        std::unique_lock lock (workersLock);
        // Workers call serveConnection through this object, so it has to outlive them; a callback
        // that never returns would block destruction here.
        workerEnded.wait (lock, [this] { return activeWorkers == 0; });
    }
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
        // The 100 ms timeout bounds how long a stop request goes unnoticed while no client
        // connects; a timeout and an interrupted poll both lead back to the check of stopping.
        if (::poll (&waiting, 1, 100) <= 0)
            continue;
        const int connection = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
        {
            ::close (connection);
            continue;
        }
        {
            std::lock_guard lock (workersLock);
            if (activeWorkers >= maximumConcurrentConnections)
            {
                ::close (connection);
                continue;
            }
            // Counted before the thread exists, so the destructor cannot miss a worker that has
            // yet to run.
            ++activeWorkers;
        }
        std::thread ([this, connection] {
            serveConnection (connection);
            ::close (connection);
            // Taken only after serving and closing, so slow clients do not hold the lock.
            // Notifying while it is held keeps the destructor from seeing zero and destroying the
            // condition variable during the call.
            std::lock_guard lock (workersLock);
            --activeWorkers;
            workerEnded.notify_all();
        }).detach();
    }
}

} // namespace korimbale
