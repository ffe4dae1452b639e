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
            s->disconnect (*e);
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
        // The state outlives the emission, even when a slot ends the signal's owner.
        const auto s = state;
        const auto snapshot = s->entries;
        const Emitting emitting (*s);
        for (const auto& entry : snapshot)
            if (entry->connected)
                entry->slot (args...);
    }

    std::size_t slotCount() const noexcept { return state->entries.size() - state->disconnected; }

private:
    struct Entry
    {
        Slot slot;
        bool connected;
    };

    struct State
    {
        std::vector<std::shared_ptr<Entry>> entries;
        /** Entries disconnected but still in the list. */
        std::size_t disconnected = 0;
        int emissions = 0;

        /** In constant time on the whole: many observers that end together
            (a window of ten thousand rows closing) would otherwise each
            search the list. The disconnected entries leave it in one pass
            once they are half of it. */
        void disconnect (Entry& e)
        {
            if (! e.connected)
                return;
            e.connected = false;
            ++disconnected;
            // A slot that ends its own connection may be running: during an
            // emission it goes with the emission's copy of the list, after it.
            if (emissions > 0)
                return;
            e.slot = nullptr;
            if (disconnected * 2 > entries.size())
                removeDisconnected();
        }

        void removeDisconnected()
        {
            std::erase_if (entries, [] (const auto& entry) { return ! entry->connected; });
            disconnected = 0;
        }
    };

    struct Emitting
    {
        explicit Emitting (State& s) : state (s),
                                       disconnectedBefore (s.disconnected) { ++state.emissions; }
        ~Emitting()
        {
            if (--state.emissions == 0 && state.disconnected != disconnectedBefore)
                state.removeDisconnected();
        }
        State& state;
        std::size_t disconnectedBefore;
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace korimbale
