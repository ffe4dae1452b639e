#pragma once
// An await for the assistant's steps (AssistantTask.h): the next publication
// of a Published value, or a time-out, resumed through the step's scheduler
// (so in virtual time in tests).
//
//   auto publication = nextPublication (ctx, facade.timeline, 1.0); // a named object, as for every await
//   const bool published = co_await publication;
#include "../Utils/Reactive/Published.h"
#include "AssistantTask.h"

#include <coroutine>
#include <functional>
#include <memory>

namespace korimbale::assistant
{

/** Goes on at the first later publication of the value that passes the test
    (answering true), or when the time-out comes first (answering false);
    resumed exactly once, on a turn of its own. The value may go away in
    the meantime: the time-out still comes. */
template <typename T>
struct NextPublication
{
    struct State
    {
        bool resumed = false;
        bool published = false;
        Connection subscription;
        std::coroutine_handle<> handle;
    };

    Published<T>& value;
    Scheduler& scheduler;
    double timeoutSeconds;
    std::function<bool (const T&)> accepts;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }
    void await_suspend (std::coroutine_handle<> h)
    {
        state->handle = h;
        auto& queue = scheduler;
        state->subscription = value.onChange ([s = state, &queue, test = accepts] (const T& v) {
            if (s->resumed || (test && ! test (v)))
                return;
            s->resumed = true;
            s->published = true;
            queue.post ([s] {
                s->subscription.disconnect();
                s->handle.resume();
            });
        });
        scheduler.postAfter (timeoutSeconds, [s = state] {
            if (s->resumed)
                return;
            s->resumed = true;
            s->subscription.disconnect();
            s->handle.resume();
        });
    }
    bool await_resume() const noexcept { return state->published; }
};

template <typename T>
NextPublication<T> nextPublication (Published<T>& value, Scheduler& scheduler, double timeoutSeconds,
                                    std::function<bool (const T&)> accepts = {})
{
    return { value, scheduler, timeoutSeconds, std::move (accepts) };
}

template <typename T>
NextPublication<T> nextPublication (const StepContext& ctx, Published<T>& value, double timeoutSeconds,
                                    std::function<bool (const T&)> accepts = {})
{
    return { value, *ctx.scheduler, timeoutSeconds, std::move (accepts) };
}

} // namespace korimbale::assistant
