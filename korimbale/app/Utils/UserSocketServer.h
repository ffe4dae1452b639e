#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korimbale
{

/** A local stream socket that only this user can reach: it lies in the
    user's runtime folder (made with mode 0700 when missing, refused when it
    is not this user's alone), is made with mode 0600, and each peer's user is
    checked before its connection is served. Each connection is served on a
    thread of its own (a few at once; more are closed unserved), so one slow
    client never holds up the next, until the server is destroyed. */
class UserSocketServer
{
public:
    /** The runtime folder, or why there is none. */
    struct RuntimeFolder
    {
        /** Empty when there is no folder that is this user's alone. */
        juce::File folder;
        /** Why $XDG_RUNTIME_DIR was passed over, or why nothing could be used. */
        juce::String problem;
    };

    /** $XDG_RUNTIME_DIR when it is a folder of this user alone; else
        /run/user/<uid>, else /tmp/korimbale-<uid> (made with mode 0700), when
        that is this user's alone; else none, and the problem says so. */
    static RuntimeFolder findRuntimeFolder();
    /** The same with <systemRoot>/<uid> and <temporaryRoot>/korimbale-<uid>
        in place of those two. */
    static RuntimeFolder findRuntimeFolder (const juce::File& systemRoot, const juce::File& temporaryRoot);
    /** The folder of `findRuntimeFolder`, empty when there is none. */
    static juce::File runtimeFolder();

    /** A connection to the socket, when its folder is this user's alone and
        something listens there; -1 otherwise. The caller closes it. */
    static int connectTo (const juce::File& socketFile);

    /** How many connections are served at once. */
    static constexpr int maximumConcurrentConnections = 8;

    /** `serveConnection` gets each accepted connection of this user, on a
        thread of its own (the server closes it afterwards); `log` says why
        nothing listens. A socket that another live server answers on is
        left to it: this one does not listen then. */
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
    std::mutex workersLock;
    std::condition_variable workerEnded;
    int activeWorkers = 0;
    std::thread thread;
};

} // namespace korimbale
