#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace daw
{

/**
    Holds one immutable value that a real-time thread reads while the message
    thread may replace it, with no lock and no allocation on the reading side.

    The reader brackets its use in a ReadScope. A replaced value is never freed
    while a reader could still hold it: it is parked and freed later on the
    message thread, once no reader is inside a scope (collectGarbage), or at once
    when nobody is reading at the moment of the swap.
*/
template <typename T>
class AudioThreadSlot
{
public:
    AudioThreadSlot() = default;
    ~AudioThreadSlot()
    {
        std::unique_ptr<T> last (current.exchange (nullptr));
        waitUntilNoReaders();
        retired.clear();
    }

    AudioThreadSlot (const AudioThreadSlot&) = delete;
    AudioThreadSlot& operator= (const AudioThreadSlot&) = delete;

    /** Real-time side: the value stays valid until the scope ends. */
    class ReadScope
    {
    public:
        explicit ReadScope (AudioThreadSlot& s) noexcept : slot (s)
        {
            slot.activeReaders.fetch_add (1, std::memory_order_seq_cst);
            value = slot.current.load (std::memory_order_seq_cst);
        }
        ~ReadScope() { slot.activeReaders.fetch_sub (1, std::memory_order_seq_cst); }

        T* get() const noexcept { return value; }
        T* operator->() const noexcept { return value; }
        explicit operator bool() const noexcept { return value != nullptr; }

        ReadScope (const ReadScope&) = delete;
        ReadScope& operator= (const ReadScope&) = delete;

    private:
        AudioThreadSlot& slot;
        T* value = nullptr;
    };

    /** Message thread: installs a new value (or none) and parks the old one. */
    void set (std::unique_ptr<T> newValue)
    {
        std::unique_ptr<T> old (current.exchange (newValue.release(), std::memory_order_seq_cst));
        if (old != nullptr)
            retired.push_back (std::move (old));
        collectGarbage();
    }

    /** Message thread: like set(), but returns only when no reader can still
        see the old value, and frees it before returning. Used where the old
        value refers to something that is about to go away. */
    void setAndWait (std::unique_ptr<T> newValue)
    {
        std::unique_ptr<T> old (current.exchange (newValue.release(), std::memory_order_seq_cst));
        if (old != nullptr)
            retired.push_back (std::move (old));
        waitUntilNoReaders();
        retired.clear();
    }

    /** Message thread: frees parked values when no reader is active. */
    void collectGarbage()
    {
        if (! retired.empty() && activeReaders.load (std::memory_order_seq_cst) == 0)
            retired.clear();
    }

    /** Message thread only: the installed value, for inspection. */
    T* getUnchecked() const noexcept { return current.load (std::memory_order_acquire); }

    size_t getNumRetired() const noexcept { return retired.size(); }

private:
    void waitUntilNoReaders() const
    {
        while (activeReaders.load (std::memory_order_seq_cst) != 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    std::atomic<T*> current { nullptr };
    std::atomic<int> activeReaders { 0 };
    std::vector<std::unique_ptr<T>> retired;
};

} // namespace daw
