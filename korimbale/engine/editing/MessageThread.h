#pragma once
// Engine calls that callers make from other threads run on the message
// thread, which owns the Edit, the clipboard and the waveform cache; the
// calling thread waits for the answer.
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace zorvi
{
template <typename Result>
Result callOnMessageThread (Result failure, const std::function<Result()>& fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        return fn();

    struct Call
    {
        std::function<Result()> fn;
        Result result;
        juce::WaitableEvent done;
    };
    auto call = std::make_shared<Call>();
    call->fn = fn;
    call->result = failure;
    if (! juce::MessageManager::callAsync ([call] {
            call->result = call->fn();
            call->done.signal();
        }))
        return failure;
    call->done.wait (-1);
    return call->result;
}
} // namespace zorvi
