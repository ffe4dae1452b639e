#include "daw/playback/ReadAheadThread.h"

#include <algorithm>

namespace daw
{

namespace
{
auto isClient (const juce::TimeSliceClient* client)
{
    return [client] (const auto& c) { return c.client == client; };
}

// A client that asks for nothing sooner is looked at again after this long
// (a ring's reader answers within its own few milliseconds anyway).
constexpr std::chrono::milliseconds kLongestSleep { 20 };
} // namespace

ReadAheadThread::ReadAheadThread (const juce::String& name) : juce::Thread (name) {}

ReadAheadThread::~ReadAheadThread()
{
    stopThread (2000);
}

void ReadAheadThread::addTimeSliceClient (juce::TimeSliceClient* client)
{
    if (client == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> l (listLock);
        if (std::any_of (clients.begin(), clients.end(), isClient (client)))
            return;
        clients.push_back ({ client, Clock::now() });
    }
    notify();
}

void ReadAheadThread::removeTimeSliceClient (juce::TimeSliceClient* client)
{
    bool running = false;
    {
        const std::lock_guard<std::mutex> l (listLock);
        clients.erase (std::remove_if (clients.begin(), clients.end(), isClient (client)),
                       clients.end());
        running = inSlice == client;
    }
    // Its slice took sliceLock before the list was let go: this waits for it to end.
    if (running)
    {
        const std::lock_guard<std::mutex> wait (sliceLock);
    }
}

int ReadAheadThread::getNumClients() const
{
    const std::lock_guard<std::mutex> l (listLock);
    return (int) clients.size();
}

std::chrono::milliseconds ReadAheadThread::giveSlices()
{
    auto now = Clock::now();
    auto next = now + kLongestSleep;
    for (size_t i = 0; ! threadShouldExit(); ++i)
    {
        juce::TimeSliceClient* client = nullptr;
        std::unique_lock<std::mutex> slice (sliceLock, std::defer_lock);
        {
            const std::lock_guard<std::mutex> l (listLock);
            if (i >= clients.size())
                break;
            if (clients[i].due > now)
            {
                next = std::min (next, clients[i].due);
                continue;
            }
            client = clients[i].client;
            // Taken before the list is let go, so a removal of this client waits for the slice.
            slice.lock();
            inSlice = client;
        }
        const auto wait = std::chrono::milliseconds (std::max (0, client->useTimeSlice()));
        slice.unlock();
        now = Clock::now();
        const std::lock_guard<std::mutex> l (listLock);
        inSlice = nullptr;
        // Clients removed meanwhile moved the others down: find it again, if it is still there.
        auto at = i < clients.size() && clients[i].client == client
                      ? clients.begin() + (std::ptrdiff_t) i
                      : std::find_if (clients.begin(), clients.end(), isClient (client));
        if (at != clients.end())
        {
            at->due = now + wait;
            next = std::min (next, at->due);
        }
    }
    // Rounded up: a round before the next client is due would only look.
    return std::chrono::ceil<std::chrono::milliseconds> (std::max (next - Clock::now(), Clock::duration::zero()));
}

void ReadAheadThread::run()
{
    while (! threadShouldExit())
        if (const auto sleep = giveSlices(); sleep.count() > 0)
            wait ((int) sleep.count());
}

} // namespace daw
