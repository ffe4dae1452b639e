#pragma once

#include "Signal.h"

#include <cstdint>
#include <utility>

namespace korimbale
{

/** A value that tells its listeners about every assignment, at once and in
    order (equal values included), on the thread that assigns it: the message
    thread. Listeners see the value already stored. An owner may pass its own
    change signal, which is emitted before the value's listeners, so that a
    view observing the whole object redraws on any of its properties. */
template <typename T>
class Published
{
public:
    Published() : value() {}
    explicit Published (T initial) : value (std::move (initial)) {}
    Published (T initial, Signal<>& ownerChanged) : value (std::move (initial)),
                                                    owner (&ownerChanged) {}

    Published (const Published&) = delete;
    Published& operator= (const Published&) = delete;

    const T& get() const noexcept { return value; }
    operator const T&() const noexcept { return value; }
    const T* operator->() const noexcept { return &value; }
    /** Counts the assignments: what a reader caching something found from
        the value compares to know whether it still holds. */
    std::uint64_t version() const noexcept { return changeCount; }

    void set (T newValue)
    {
        value = std::move (newValue);
        // A moved-into string or vector may hand its old storage to the
        // argument: let it go before the listeners run, or a large value
        // (a session's timeline) is held twice while they copy it.
        {
            [[maybe_unused]] const T previous = std::move (newValue);
        }
        notify();
    }

    Published& operator= (T newValue)
    {
        set (std::move (newValue));
        return *this;
    }

    /** Changes the value in place (one entry of a table, one element of a
        list) and then tells the listeners, as an assignment would. */
    template <typename Fn>
    void modify (Fn&& change)
    {
        change (value);
        notify();
    }

    /** The listener is called now with the current value, then after every
        assignment. */
    Connection subscribe (std::function<void (const T&)> listener)
    {
        listener (value);
        return changes.connect (std::move (listener));
    }

    /** The listener is called after every later assignment only. */
    Connection onChange (std::function<void (const T&)> listener) { return changes.connect (std::move (listener)); }

private:
    void notify()
    {
        ++changeCount;
        if (owner != nullptr)
            owner->emit();
        changes.emit (value);
    }

    T value;
    Signal<T> changes;
    Signal<>* owner = nullptr;
    std::uint64_t changeCount = 0;
};

} // namespace korimbale
