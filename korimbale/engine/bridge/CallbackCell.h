#pragma once
// One closure of the application layer, as the bridge hands it to the
// engine. The engine may still hold a copy of its callable after a slot was
// replaced (its timer copies the callable before calling it, and the audio
// thread may be inside a block), so the closure itself is guarded: once the
// cell is retired it is never called again, and retire() returns only when
// no call of it is running on another thread. Calls take no lock and do not
// allocate, so the audio thread can make them.
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

namespace zorvi::bridge
{
/** Which cells the current thread is calling into, so that a closure that
    replaces its own slot does not wait for itself. */
struct RunningCells
{
    static constexpr int capacity = 8;

    static int countOf (const void* cell) noexcept
    {
        int n = 0;
        for (int i = 0; i < depth() && i < capacity; ++i)
            n += cells()[i] == cell ? 1 : 0;
        return n;
    }

    struct Scope
    {
        explicit Scope (const void* cell) noexcept
        {
            if (depth() < capacity)
                cells()[depth()] = cell;
            ++depth();
        }
        ~Scope() { --depth(); }
    };

private:
    static const void** cells() noexcept
    {
        thread_local const void* running[capacity] = {};
        return running;
    }
    static int& depth() noexcept
    {
        thread_local int n = 0;
        return n;
    }
};

template <typename Callback>
class CallbackCell : public std::enable_shared_from_this<CallbackCell<Callback>>
{
public:
    explicit CallbackCell (Callback c) : closure (std::move (c)) {}

    template <typename... Args>
    void call (Args&&... args) noexcept
    {
        // A closure that replaces its own slot may drop the engine's last
        // reference to this cell while it runs: the cell stays until the call
        // has ended. (Cells are made by makeCell, so always shared.)
        const auto self = this->shared_from_this();
        calls.fetch_add (1, std::memory_order_seq_cst);
        if (live.load (std::memory_order_seq_cst))
        {
            RunningCells::Scope running (this);
            try
            {
                closure (std::forward<Args> (args)...);
            }
            catch (...)
            {
                // A receiver's failure stays with the receiver.
            }
        }
        calls.fetch_sub (1, std::memory_order_seq_cst);
    }

    /** After this, the closure is never called again and has been released. */
    void retire() noexcept
    {
        if (! live.exchange (false, std::memory_order_seq_cst))
            return;
        const int own = RunningCells::countOf (this);
        while (calls.load (std::memory_order_seq_cst) > own)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        if (own == 0)
            closure = nullptr;
        // else the closure is running on this thread and releases with the cell
    }

    bool isLive() const noexcept { return live.load(); }

private:
    Callback closure;
    std::atomic<int> calls { 0 };
    std::atomic<bool> live { true };
};

template <typename Callback>
std::shared_ptr<CallbackCell<Callback>> makeCell (Callback closure)
{
    return std::make_shared<CallbackCell<Callback>> (std::move (closure));
}

template <typename Cell>
void retireCell (const std::shared_ptr<Cell>& cell) noexcept
{
    if (cell != nullptr)
        cell->retire();
}
} // namespace zorvi::bridge
