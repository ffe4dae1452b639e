#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

namespace korimbale
{

/** A local stream socket that only this user can reach: it lies in the
    user's runtime folder (made with mode 0700 when missing, refused when it
    is not this user's alone), is made with mode 0600, and each peer's user is
    checked before its connection is served. Connections are served one at a
    time on a thread of the server's own, until it is destroyed. */
class UserSocketServer
{
public:
    /** $XDG_RUNTIME_DIR, or /tmp/korimbale-<uid> where there is none. */
    static juce::File runtimeFolder();

    /** A connection to the socket, when its folder is this user's alone and
        something listens there; -1 otherwise. The caller closes it. */
    static int connectTo (const juce::File& socketFile);

    /** `serveConnection` gets each accepted connection of this user (the
        server closes it afterwards); `log` says why nothing listens. */
    UserSocketServer (juce::File socketFile, int backlog, std::function<void (int connection)> serveConnection,
                      std::function<void (const juce::String&)> log);
    ~UserSocketServer();

    bool isListening() const noexcept { return listening >= 0; }
    const juce::File& getSocketFile() const noexcept { return socketFile; }

private:
    void serve();

    juce::File socketFile;
    std::function<void (int)> serveConnection;
    int listening = -1;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

} // namespace korimbale
