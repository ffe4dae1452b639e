#pragma once
// The one await form of the assistant's asynchronous steps: building the
// music context, calling a provider, executing actions, answering agent
// tools. A step is a C++20 coroutine returning AssistantTask<T>; it runs its
// short pieces on the message thread and suspends between them:
//
//   AssistantTask<int> countClips (StepContext ctx, ZorviEngineBindings& bridge)
//   {
//       auto ask = [&bridge] (auto deliver) { bridge.detectKeyForClipAsync ("3", deliver); };
//       auto text = co_await completion<ZorviEngineBindings::TextResult> (ctx, ask); // answers on the message thread
//       co_await nextTurn (ctx);                             // lets the message thread breathe
//       if (ctx.isCancelled())
//           co_return 0;
//       auto n = co_await onWorker (ctx, [] { return blockingWork(); });
//       co_await pause (ctx, 0.1);                           // through the injected scheduler
//       co_return n;
//   }
//
//   countClips (ctx, bridge).start ([] (int n) { ... });   // on the message thread
//
// Every resumption goes through the context's scheduler (the message thread's
// queue in the program, a ManualScheduler in virtual time in tests), so a
// step never runs on another thread and never holds the message thread
// between two awaits. One request has one StepContext, and so one
// cancellation token, which every step it awaits shares; cancellation is
// cooperative: a step looks at `isCancelled()` where stopping is safe.
//
// Write a lambda that captures anything as a named variable before the
// co_await that uses it, as above: GCC 12 destroys a capturing lambda
// written inside a co_await expression twice.
//
// A task starts when it is awaited or started, never before. A started task
// owns itself and ends itself when it finishes; an awaited task ends with the
// awaiting one. An exception thrown by a step travels to the step that awaits
// it; a started task hands it to its error function (or logs its text).
#include "../Platform/HttpClient.h"
#include "../Utils/Log.h"
#include "BackgroundWork.h"
#include "../Utils/Reactive/Scheduler.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace korimbale::assistant
{

/** What the steps of one request share. */
struct StepContext
{
    /** The main queue every step resumes on. */
    Scheduler* scheduler = &Scheduler::shared();
    /** The request's token; handed (as const) to HTTP requests too. */
    std::shared_ptr<CancellationToken> cancellation = std::make_shared<CancellationToken>();
    /** Where the steps run blocking work (`onWorker`, `startOnWorker`):
        the process's workers unless a test runs it in place. The work's
        answer comes back through the scheduler, which must then take posts
        from that thread (the message thread's queue does). */
    std::function<void (Task)> runOffMessageThread;

    bool isCancelled() const noexcept { return cancellation != nullptr && cancellation->isCancelled(); }
    void cancel() const noexcept
    {
        if (cancellation != nullptr)
            cancellation->cancel();
    }

    /** A context on the given queue with a fresh token. */
    static StepContext on (Scheduler& queue)
    {
        StepContext c;
        c.scheduler = &queue;
        return c;
    }
};

template <typename T = void>
class AssistantTask;

namespace detail
{
template <typename T>
struct DoneFunction
{
    using type = std::function<void (T)>;
};
template <>
struct DoneFunction<void>
{
    using type = std::function<void()>;
};

template <typename T>
struct TaskResult
{
    std::optional<T> value;

    template <typename U>
    void return_value (U&& u)
    {
        value.emplace (std::forward<U> (u));
    }
    T take() { return std::move (*value); }
};

template <>
struct TaskResult<void>
{
    void return_void() noexcept {}
    void take() noexcept {}
};

template <typename T>
struct TaskPromise : TaskResult<T>
{
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    /** Set by start(): what a finished task that nobody awaits does. */
    std::function<void (TaskPromise&)> onDetachedEnd;

    AssistantTask<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter
    {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend (std::coroutine_handle<TaskPromise> h) noexcept
        {
            auto& p = h.promise();
            if (p.continuation)
                return p.continuation;
            if (p.onDetachedEnd)
            {
                auto end = std::move (p.onDetachedEnd);
                end (p);
                h.destroy();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };

    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

inline std::string describe (std::exception_ptr error)
{
    try
    {
        std::rethrow_exception (error);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "an exception that is not a std::exception";
    }
}
} // namespace detail

/** One asynchronous step answering a T (see the top of this file). */
template <typename T>
class [[nodiscard]] AssistantTask
{
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;
    using Done = typename detail::DoneFunction<T>::type;

    explicit AssistantTask (Handle h) noexcept : handle (h) {}
    AssistantTask (AssistantTask&& other) noexcept : handle (std::exchange (other.handle, {})) {}
    AssistantTask& operator= (AssistantTask&& other) noexcept
    {
        if (this != &other)
        {
            if (handle)
                handle.destroy();
            handle = std::exchange (other.handle, {});
        }
        return *this;
    }
    AssistantTask (const AssistantTask&) = delete;
    AssistantTask& operator= (const AssistantTask&) = delete;
    ~AssistantTask()
    {
        if (handle)
            handle.destroy();
    }

    // Awaiting: the awaited task runs at once, and the awaiting one goes on
    // when it has finished.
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
        return p.take();
    }

    /** Runs the task from plain code, on the message thread, up to its first
        suspension; it then owns itself. `done` hears its answer; `failed` its
        exception (without one, the exception's text is logged). */
    void start (Done done = {}, std::function<void (std::exception_ptr)> failed = {}) &&
    {
        auto h = std::exchange (handle, {});
        if (! h)
            return;
        h.promise().onDetachedEnd = [done = std::move (done), failed = std::move (failed)] (promise_type& p) {
            if (p.error)
            {
                if (failed)
                    failed (p.error);
                else
                    logLine ("AssistantTask: a step failed: " + juce::String (detail::describe (p.error)));
                return;
            }
            if constexpr (std::is_void_v<T>)
            {
                if (done)
                    done();
            }
            else
            {
                auto value = p.take();
                if (done)
                    done (std::move (value));
            }
        };
        h.resume();
    }

private:
    Handle handle;
};

template <typename T>
AssistantTask<T> detail::TaskPromise<T>::get_return_object() noexcept
{
    return AssistantTask<T> (std::coroutine_handle<TaskPromise>::from_promise (*this));
}

/** Awaitable: goes on on a later turn of the main queue. */
struct NextTurnAwaiter
{
    Scheduler* scheduler;
    bool await_ready() const noexcept { return false; }
    void await_suspend (std::coroutine_handle<> h) const
    {
        scheduler->post ([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

inline NextTurnAwaiter nextTurn (const StepContext& ctx) { return { ctx.scheduler }; }

/** Awaitable: goes on once the delay has passed, through the scheduler (so
    in virtual time in tests); answers true when the request was not
    cancelled meanwhile. */
struct PauseAwaiter
{
    Scheduler* scheduler;
    double seconds;
    std::shared_ptr<CancellationToken> cancellation;
    bool await_ready() const noexcept { return false; }
    void await_suspend (std::coroutine_handle<> h) const
    {
        scheduler->postAfter (seconds, [h] { h.resume(); });
    }
    bool await_resume() const noexcept { return cancellation == nullptr || ! cancellation->isCancelled(); }
};

inline PauseAwaiter pause (const StepContext& ctx, double seconds) { return { ctx.scheduler, seconds, ctx.cancellation }; }

/** Awaitable over a callback interface: `starter` is called with a function
    that takes the answer (a bridge Async method's completion, say). The
    step goes on once, on a later turn of the main queue, with the first
    answer; later answers are dropped. */
template <typename T>
class CompletionAwaiter
{
public:
    using Deliver = std::function<void (T)>;
    using Starter = std::function<void (Deliver)>;

    CompletionAwaiter (Scheduler& s, Starter st) : scheduler (&s),
                                                   starter (std::move (st)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend (std::coroutine_handle<> h)
    {
        state = std::make_shared<State>();
        state->handle = h;
        auto s = state;
        auto* queue = scheduler;
        starter ([s, queue] (T value) {
            if (s->delivered.exchange (true))
                return;
            s->value.emplace (std::move (value));
            queue->post ([s] { s->handle.resume(); });
        });
    }
    T await_resume() { return std::move (*state->value); }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        std::optional<T> value;
        std::atomic<bool> delivered { false };
    };

    Scheduler* scheduler;
    Starter starter;
    std::shared_ptr<State> state;
};

template <typename T, typename Starter>
CompletionAwaiter<T> completion (const StepContext& ctx, Starter&& starter)
{
    return CompletionAwaiter<T> (*ctx.scheduler, typename CompletionAwaiter<T>::Starter (std::forward<Starter> (starter)));
}

/** Starts blocking work off the message thread, on the context's runner
    (the process's workers when it has none): the one way the assistant's
    steps leave the message thread. The job must not touch the session. */
inline void startOnWorker (const std::function<void (Task)>& runner, Task job)
{
    if (runner)
        runner (std::move (job));
    else
        runOnWorkers (std::move (job));
}

inline void startOnWorker (const StepContext& ctx, Task job)
{
    startOnWorker (ctx.runOffMessageThread, std::move (job));
}

/** Awaitable: runs blocking work off the message thread and goes on with
    its answer on the main queue. The work must not touch the session. */
template <typename Work>
auto onWorker (const StepContext& ctx, Work work)
{
    using R = std::invoke_result_t<Work&>;
    static_assert (! std::is_void_v<R>, "onWorker needs work that answers a value");
    auto runner = ctx.runOffMessageThread;
    return completion<R> (ctx, [runner, work = std::move (work)] (std::function<void (R)> deliver) mutable {
        startOnWorker (runner, [work = std::move (work), deliver = std::move (deliver)]() mutable { deliver (work()); });
    });
}

} // namespace korimbale::assistant
