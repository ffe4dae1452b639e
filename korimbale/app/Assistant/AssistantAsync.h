#pragma once
// The one await form of the assistant's asynchronous steps (context, provider
// call, executor, agent tools): a lazily started C++20 coroutine whose every
// step runs on the message thread, with waits through the injected Scheduler
// (so tests run them in virtual time) and one cancellation token per request.
//
//   Async<int> twice (Scheduler& s) { co_await nextTurn (s); co_return 2; }
//   startAsync (twice (scheduler), [] (int v) { ... }, [] (std::exception_ptr) { ... });
//
// A coroutine is resumed only from the scheduler's queue or from the
// coroutine that awaits it, never from inside a listener, so each short step
// runs in a turn of its own. Whatever a coroutine touches after an await it
// must hold strongly or find again through a weak reference: the objects it
// came from may be gone by then.
#include "../Utils/Reactive/Published.h"
#include "HttpClient.h"
#include "../Utils/Reactive/Scheduler.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korimbale
{

template <typename T>
class Async;

namespace asyncdetail
{
    struct PromiseBase
    {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        std::suspend_always initial_suspend() noexcept { return {}; }

        struct FinalAwaiter
        {
            bool await_ready() noexcept { return false; }
            template <typename P>
            std::coroutine_handle<> await_suspend (std::coroutine_handle<P> h) noexcept
            {
                if (auto next = h.promise().continuation)
                    return next;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };

        FinalAwaiter final_suspend() noexcept { return {}; }
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    template <typename T>
    struct Promise : PromiseBase
    {
        std::optional<T> value;
        Async<T> get_return_object() noexcept;
        template <typename V>
        void return_value (V&& v)
        {
            value.emplace (std::forward<V> (v));
        }
    };

    template <>
    struct Promise<void> : PromiseBase
    {
        Async<void> get_return_object() noexcept;
        void return_void() noexcept {}
    };

    /** The frame that runs a top-level Async and hands its outcome on. */
    struct Detached
    {
        struct promise_type
        {
            Detached get_return_object() noexcept { return {}; }
            std::suspend_never initial_suspend() noexcept { return {}; }
            std::suspend_never final_suspend() noexcept { return {}; }
            void return_void() noexcept {}
            void unhandled_exception() noexcept { std::terminate(); }
        };
    };
} // namespace asyncdetail

/** A step that answers a T when it is awaited (or started); it does nothing
    until then. Move-only; the frame goes with the object. */
template <typename T>
class [[nodiscard]] Async
{
public:
    using promise_type = asyncdetail::Promise<T>;

    Async (Async&& other) noexcept : handle (std::exchange (other.handle, {})) {}
    Async& operator= (Async&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            handle = std::exchange (other.handle, {});
        }
        return *this;
    }
    Async (const Async&) = delete;
    Async& operator= (const Async&) = delete;
    ~Async() { reset(); }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend (std::coroutine_handle<> awaiting) noexcept
    {
        handle.promise().continuation = awaiting;
        return handle;
    }
    T await_resume()
    {
        auto& p = handle.promise();
        if (p.error)
            std::rethrow_exception (p.error);
        if constexpr (! std::is_void_v<T>)
            return std::move (*p.value);
    }

private:
    friend struct asyncdetail::Promise<T>;
    explicit Async (std::coroutine_handle<promise_type> h) noexcept : handle (h) {}
    void reset() noexcept
    {
        if (handle)
            handle.destroy();
        handle = {};
    }

    std::coroutine_handle<promise_type> handle;
};

template <typename T>
Async<T> asyncdetail::Promise<T>::get_return_object() noexcept
{
    return Async<T> (std::coroutine_handle<Promise<T>>::from_promise (*this));
}

inline Async<void> asyncdetail::Promise<void>::get_return_object() noexcept
{
    return Async<void> (std::coroutine_handle<Promise<void>>::from_promise (*this));
}

namespace asyncdetail
{
    template <typename T, typename Done, typename Failed>
    Detached runDetached (Async<T> step, Done done, Failed failed)
    {
        std::exception_ptr error;
        if constexpr (std::is_void_v<T>)
        {
            try
            {
                co_await std::move (step);
            }
            catch (...)
            {
                error = std::current_exception();
            }
            if (error)
                failed (error);
            else
                done();
        }
        else
        {
            std::optional<T> value;
            try
            {
                value.emplace (co_await std::move (step));
            }
            catch (...)
            {
                error = std::current_exception();
            }
            if (error)
                failed (error);
            else
                done (std::move (*value));
        }
    }
} // namespace asyncdetail

/** Runs the step from here up to its first wait; `done` gets its answer,
    `failed` what it threw (both on the message thread, exactly one of them). */
template <typename T, typename Done, typename Failed>
void startAsync (Async<T> step, Done done, Failed failed)
{
    asyncdetail::runDetached (std::move (step), std::move (done), std::move (failed));
}

/** Goes on at a later turn of the main queue. */
struct NextTurn
{
    Scheduler& scheduler;
    bool await_ready() const noexcept { return false; }
    void await_suspend (std::coroutine_handle<> h) { scheduler.post ([h] { h.resume(); }); }
    void await_resume() const noexcept {}
};
inline NextTurn nextTurn (Scheduler& scheduler) { return { scheduler }; }

/** Goes on once the time has passed (virtual time under a manual scheduler). */
struct SleepFor
{
    Scheduler& scheduler;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend (std::coroutine_handle<> h) { scheduler.postAfter (seconds, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
};
inline SleepFor sleepFor (Scheduler& scheduler, double seconds) { return { scheduler, seconds }; }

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

} // namespace korimbale
