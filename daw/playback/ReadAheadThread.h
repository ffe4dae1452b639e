#pragma once
// The thread that keeps playback's read-ahead rings filled. Its clients are
// juce::TimeSliceClients: a client's slice answers the milliseconds until it
// wants the next one (0: at once). Each round gives a slice to every client
// whose time has come, in the order they were added, then the thread sleeps
// until the next one is due (or a client is added). A round looks at each
// client once: juce::TimeSliceThread looks through all of them for every
// slice it gives, and with a few hundred rings that choosing took several
// times the processor time of the reading itself.
#include <juce_core/juce_core.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace daw
{

class ReadAheadThread final : private juce::Thread
{
public:
    explicit ReadAheadThread (const juce::String& name);
    ~ReadAheadThread() override;

    using juce::Thread::startThread;
    using juce::Thread::stopThread;

    // Any thread: the client gets its first slice in the next round.
    void addTimeSliceClient (juce::TimeSliceClient*);
    // Any thread but this one: on return no slice of the client is running,
    // and none is given again.
    void removeTimeSliceClient (juce::TimeSliceClient*);
    int getNumClients() const;

private:
    void run() override;
    // One round: the longest to sleep after it (zero: go on at once).
    std::chrono::milliseconds giveSlices();

    using Clock = std::chrono::steady_clock;
    struct Client
    {
        juce::TimeSliceClient* client;
        Clock::time_point due;
    };
    mutable std::mutex listLock; // the list, and which client is in its slice
    std::mutex sliceLock;        // held while a slice runs: a removal waits for it
    std::vector<Client> clients;
    juce::TimeSliceClient* inSlice = nullptr;
};

} // namespace daw
