#pragma once
// Lock-free hand-off of an immutable object (a render graph, a callback
// closure) from the message thread to the audio thread.
//
// The message thread publishes; the audio thread picks the newest published
// object up at the start of a block and keeps using it for the whole block.
// An object the audio thread has let go of is passed back through a small
// fixed-size queue, and the message thread deletes it in collectGarbage().
// Nothing on the audio side allocates, locks or frees.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace daw
{

template <typename T, std::size_t RetiredSlots = 16>
class GraphHandoff
{
public:
    GraphHandoff() = default;
    GraphHandoff (const GraphHandoff&) = delete;
    GraphHandoff& operator= (const GraphHandoff&) = delete;

    ~GraphHandoff()
    {
        // By now the audio thread must have stopped calling acquire().
        delete pending.exchange (nullptr);
        delete live.exchange (nullptr);
        collectGarbage();
    }

    // Message thread: offer a new object. An earlier one the audio thread has
    // not picked up yet was never seen by it, so it can go at once.
    void publish (std::unique_ptr<T> next)
    {
        if (next == nullptr)
            return clear();
        clearRequested.store (false, std::memory_order_release);
        delete pending.exchange (next.release(), std::memory_order_acq_rel);
        collectGarbage();
    }

    // Message thread: take the object away from the audio thread.
    void clear()
    {
        clearRequested.store (true, std::memory_order_release);
        delete pending.exchange (nullptr, std::memory_order_acq_rel);
        collectGarbage();
    }

    // Audio thread: the object to use for this block (null when none). While
    // the retired queue is full the old object stays in use, so nothing leaks
    // and nothing is freed here.
    T* acquire() noexcept
    {
        return acquire ([] (T&, const T&) noexcept {});
    }

    // Audio thread: the same, and when a new object replaces one in use,
    // onReplace (next, old) runs first, while the old one is still the audio
    // thread's (the last moment it may be read: once retired it can be
    // freed at any time).
    template <typename OnReplace>
    T* acquire (OnReplace&& onReplace) noexcept
    {
        if (pending.load (std::memory_order_acquire) != nullptr || clearRequested.load (std::memory_order_acquire))
        {
            if (retiredHasRoom())
            {
                T* next = pending.exchange (nullptr, std::memory_order_acq_rel);
                if (next != nullptr || clearRequested.exchange (false, std::memory_order_acq_rel))
                {
                    T* old = live.load (std::memory_order_acquire);
                    if (next != nullptr && old != nullptr)
                        onReplace (*next, static_cast<const T&> (*old));
                    live.store (next, std::memory_order_release);
                    if (old != nullptr)
                        pushRetired (old);
                }
            }
        }
        return live.load (std::memory_order_acquire);
    }

    // Message thread: free what the audio thread has let go of.
    void collectGarbage()
    {
        auto r = readIndex.load (std::memory_order_relaxed);
        const auto w = writeIndex.load (std::memory_order_acquire);
        while (r != w)
        {
            delete retired[r % RetiredSlots];
            retired[r % RetiredSlots] = nullptr;
            ++r;
        }
        readIndex.store (r, std::memory_order_release);
    }

    // Message thread, only while no audio thread runs (device stopped, offline
    // render): use the newest object directly.
    T* acquireWithoutAudioThread() { return acquire(); }

    // Any thread, for checks: is there a live object?
    bool hasLive() const noexcept { return live.load (std::memory_order_acquire) != nullptr; }

private:
    bool retiredHasRoom() const noexcept
    {
        return writeIndex.load (std::memory_order_relaxed) - readIndex.load (std::memory_order_acquire) < RetiredSlots;
    }

    void pushRetired (T* old) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        retired[w % RetiredSlots] = old;
        writeIndex.store (w + 1, std::memory_order_release);
    }

    std::atomic<T*> pending { nullptr };
    std::atomic<T*> live { nullptr };
    std::atomic<bool> clearRequested { false };
    std::array<T*, RetiredSlots> retired {};
    std::atomic<std::size_t> writeIndex { 0 }, readIndex { 0 };
};

} // namespace daw
