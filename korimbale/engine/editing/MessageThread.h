#pragma once
// Engine calls that callers make from other threads run on the message
// thread, which owns the Edit, the clipboard and the waveform cache; the
// calling thread waits for the answer, for a limited time: a message thread
// that is blocked or no longer dispatching must not hang the caller.
#include "core/EngineLog.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace zorvi
{
/** Runs fn on the message thread and answers its result; answers failure,
    with a log line led by the method's prefix, when the message manager
    refuses the call or does not take it up within waitMs. A call that has
    begun is always waited for: fn may refer to the caller's frame. */
template <typename Result>
Result callOnMessageThread (const char* method, int waitMs, Result failure, const std::function<Result()>& fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        return fn();

    enum State
    {
        waiting,
        running,
        abandoned
    };
    struct Call
    {
        std::function<Result()> fn;
        Result result;
        std::atomic<int> state { waiting };
        juce::WaitableEvent done;
    };
    auto call = std::make_shared<Call>();
    call->fn = fn;
    call->result = failure;
    if (! juce::MessageManager::callAsync ([call] {
            int expected = waiting;
            if (! call->state.compare_exchange_strong (expected, running))
                return;
            call->result = call->fn();
            call->done.signal();
        }))
    {
        ZORVI_LOG (methodPrefix (method) << "The message thread refused the call");
        return failure;
    }
    if (! call->done.wait (waitMs))
    {
        int expected = waiting;
        if (call->state.compare_exchange_strong (expected, abandoned))
        {
            ZORVI_LOG (methodPrefix (method) << "The message thread did not take the call up within " << waitMs << " ms");
            return failure;
        }
        call->done.wait (-1);
    }
    return call->result;
}
} // namespace zorvi
