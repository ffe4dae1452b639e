#pragma once

#include "Connection.h"
#include "ThreadRule.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace korimbale
{

/** A list of callbacks that are called at once, in the order they connected,
    each time the signal is emitted. A slot disconnected while the signal is
    being emitted is not called any more; one connected during an emission is
    first called by the next one. Single-threaded: connect, disconnect and
    emit on the message thread (debug builds check each emission whenever a
    message manager exists). */
template <typename... Args>
class Signal
{
public:
    using Slot = std::function<void (const Args&...)>;

    Signal() = default;
    Signal (const Signal&) = delete;
    Signal& operator= (const Signal&) = delete;

    Connection connect (Slot slot)
    {
        auto entry = std::make_shared<Entry> (Entry { std::move (slot), true });
        state->entries.push_back (entry);
        std::weak_ptr<State> weakState = state;
        std::weak_ptr<Entry> weakEntry = entry;
        return Connection ([weakState, weakEntry] {
            auto s = weakState.lock();
            auto e = weakEntry.lock();
            if (s == nullptr || e == nullptr)
                return;
            e->connected = false;
            std::erase (s->entries, e);
        });
    }

    void emit (const Args&... args) const
    {
#if JUCE_DEBUG
        // State is told where it changes: an emission from another thread
        // would run every observer there, views included.
        if (! threadRule::onMessageThreadOrNone())
            threadRule::reportOffMessageThread ("Signal::emit");
#endif
        const auto snapshot = state->entries;
        for (const auto& entry : snapshot)
            if (entry->connected)
                entry->slot (args...);
    }

    std::size_t slotCount() const noexcept { return state->entries.size(); }

private:
    struct Entry
    {
        Slot slot;
        bool connected;
    };

    struct State
    {
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace korimbale
