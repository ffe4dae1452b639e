/*
 * Checks the coroutine tasks the assistant's steps are written with, and the worker threads behind
 * them. Small coroutines suspend on a turn, a callback, a pause or a worker's job, and each goes
 * on only when the ManualScheduler is run or advanced. That makes the number of turns, the order
 * of steps and the moment an answer arrives exact. The worker test at the end uses real threads,
 * so it relies on futures with time limits instead.
 */
#include "Assistant/AssistantTask.h"
#include "Assistant/BackgroundWork.h"
#include "Utils/Reactive/ManualScheduler.h"

#include "support/AssistantTaskRunner.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace korimbale;
using namespace korimbale::assistant;

namespace
{
// The trace is held by reference across suspensions, so it must outlive the task. The context is
// taken by value and lives in the coroutine's own frame.
AssistantTask<int> answerAfterTurns (StepContext ctx, int turns, std::vector<std::string>& trace)
{
    for (int i = 0; i < turns; ++i)
    {
        trace.push_back ("turn " + std::to_string (i));
        co_await nextTurn (ctx);
    }
    co_return turns * 10;
}

// Gives 1 * 10 + 2 * 10 = 30 after three suspensions, one in the first call and two in the second.
AssistantTask<int> sumOfTwo (StepContext ctx, std::vector<std::string>& trace)
{
    const int a = co_await answerAfterTurns (ctx, 1, trace);
    const int b = co_await answerAfterTurns (ctx, 2, trace);
    co_return a + b;
}

// Suspends first, so the exception is thrown on a later turn of the queue and not inside the call
// to start.
AssistantTask<> throwsAfterATurn (StepContext ctx)
{
    co_await nextTurn (ctx);
    throw std::runtime_error ("engine went away");
}

AssistantTask<std::string> catchesWhatItAwaits (StepContext ctx)
{
    try
    {
        co_await throwsAfterATurn (ctx);
    }
    catch (const std::exception& e)
    {
        co_return std::string ("caught: ") + e.what();
    }
    co_return std::string ("nothing");
}
} // namespace

TEST (AssistantTask, NothingRunsBeforeItIsStartedAndEachAwaitIsATurnOfTheQueue)
{
    ManualScheduler scheduler;
    auto ctx = StepContext::on (scheduler);
    std::vector<std::string> trace;

    auto task = sumOfTwo (ctx, trace);
    EXPECT_TRUE (trace.empty()) << "a task is lazy";

    std::optional<int> answer;
    // Starting uses the task up, hence the move.
    std::move (task).start ([&] (int v) { answer = v; });
    EXPECT_EQ (trace, (std::vector<std::string> { "turn 0" })) << "runs at once up to its first suspension";
    EXPECT_FALSE (answer);

    // Turn one ends the first call and traces "turn 0" of the second, turn two traces "turn 1",
    // and turn three returns the sum. Awaiting a child task costs no turn of its own, and
    // runPending also runs what is queued while it works.
    EXPECT_EQ (scheduler.runPending(), 3) << "one turn per await";
    EXPECT_EQ (trace, (std::vector<std::string> { "turn 0", "turn 0", "turn 1" }));
    EXPECT_EQ (answer, 30);
    EXPECT_EQ (scheduler.pendingCount(), 0u);
}

TEST (AssistantTask, AnExceptionReachesTheAwaitingStepAndAStartedTaskHandsItOn)
{
    ManualScheduler scheduler;
    auto ctx = StepContext::on (scheduler);
    EXPECT_EQ (test::runUntilDone (scheduler, catchesWhatItAwaits (ctx)), std::optional<std::string> ("caught: engine went away"));

    std::string failure;
    bool done = false;
    // With a failure handler, the exception goes there and the success callback is not called.
    throwsAfterATurn (ctx).start ([&] { done = true; }, [&] (std::exception_ptr e) { failure = detail::describe (e); });
    scheduler.runPending();
    EXPECT_FALSE (done);
    EXPECT_EQ (failure, "engine went away");

    // Started without handlers, the task has nobody to tell, so the failure ends up in the log.
    // The capture must exist before the step fails.
    test::LogCapture log;
    throwsAfterATurn (ctx).start();
    scheduler.runPending();
    EXPECT_TRUE (log.contains ("AssistantTask: a step failed: engine went away"));
}

TEST (AssistantTask, ACompletionGoesOnOnceOnALaterTurnWithTheFirstAnswer)
{
    ManualScheduler scheduler;
    auto ctx = StepContext::on (scheduler);
    std::function<void (std::optional<std::string>)> held;

    // What the coroutine needs comes in as parameters, which are kept in its frame; captures would
    // stay in the lambda object and depend on its lifetime.
    auto waits = [] (StepContext c, std::function<void (std::optional<std::string>)>& keep) -> AssistantTask<std::string> {
        auto hold = [&keep] (auto deliver) { keep = deliver; };
        auto text = co_await completion<std::optional<std::string>> (c, hold);
        co_return text.value_or ("none");
    };

    std::optional<std::string> answer;
    waits (ctx, held).start ([&] (std::string v) { answer = v; });
    ASSERT_TRUE (held);
    EXPECT_EQ (scheduler.runPending(), 0) << "nothing to do before the answer";

    // Only the first answer counts. The second neither replaces it nor queues another turn, which
    // the count of 1 below confirms.
    held (std::string ("C major"));
    held (std::string ("A minor"));
    EXPECT_FALSE (answer) << "the step goes on through the queue, not inside the callback";
    EXPECT_EQ (scheduler.runPending(), 1);
    EXPECT_EQ (answer, std::optional<std::string> ("C major"));

    // An answer given at once, inside the starter, still goes through the queue.
    auto atOnce = [] (StepContext c) -> AssistantTask<int> {
        co_return co_await completion<int> (c, [] (auto deliver) { deliver (7); });
    };
    EXPECT_EQ (test::runUntilDone (scheduler, atOnce (ctx)), 7);
}

TEST (AssistantTask, PausesRunInVirtualTimeAndTellWhetherTheRequestWasCancelled)
{
    ManualScheduler scheduler;
    auto ctx = StepContext::on (scheduler);
    std::vector<bool> goOn;

    auto pauses = [] (StepContext c, std::vector<bool>& seen) -> AssistantTask<> {
        seen.push_back (co_await pause (c, 0.1));
        seen.push_back (co_await pause (c, 0.05));
    };

    bool finished = false;
    pauses (ctx, goOn).start ([&] { finished = true; });
    EXPECT_EQ (scheduler.runPending(), 0);
    // Just short of the 0.1 s pause nothing runs; the last 0.001 s completes it, and the second
    // pause begins from there.
    EXPECT_EQ (scheduler.advance (0.099), 0);
    EXPECT_EQ (scheduler.advance (0.001), 1);
    EXPECT_EQ (goOn, (std::vector<bool> { true }));

    // Cancelling does not destroy a waiting task: the pause gives false and the coroutine runs on
    // to its end. A step that should stop has to look at that value itself.
    ctx.cancel();
    scheduler.advance (0.05);
    EXPECT_EQ (goOn, (std::vector<bool> { true, false }));
    EXPECT_TRUE (finished);
}

TEST (AssistantTask, WorkOffTheMessageThreadAnswersThroughTheQueue)
{
    ManualScheduler scheduler;
    auto ctx = StepContext::on (scheduler);
    std::vector<Task> offThread;
    // Collects jobs instead of running them, so the test decides when the worker acts. It must be
    // set before the context is copied into the task.
    ctx.runOffMessageThread = [&] (Task t) { offThread.push_back (std::move (t)); };

    auto work = [] (StepContext c) -> AssistantTask<int> {
        co_return co_await onWorker (c, [] { return 6 * 7; });
    };
    std::optional<int> answer;
    work (ctx).start ([&] (int v) { answer = v; });
    ASSERT_EQ (offThread.size(), 1u);
    EXPECT_FALSE (answer);
    // Runs the job by hand. Its result is posted to the queue, so the coroutine does not resume on
    // the worker's side.
    offThread.front()();
    EXPECT_FALSE (answer);
    scheduler.runPending();
    EXPECT_EQ (answer, 42);
}

TEST (AssistantTask, OneTokenIsSharedByEveryCopyOfTheContext)
{
    ManualScheduler scheduler;
    auto ctx = StepContext::on (scheduler);
    // Copied before the cancel, so the flag it sees afterwards can only come from shared state.
    auto copy = ctx;
    EXPECT_FALSE (copy.isCancelled());
    ctx.cancel();
    EXPECT_TRUE (copy.isCancelled());
    EXPECT_NE (StepContext::on (scheduler).cancellation, ctx.cancellation) << "each request its own token";
}

TEST (AssistantWorkers, AJobWaitingForAnotherNeverWaitsForAFreeWorkerAndIdleWorkersAreReused)
{
    // A job that waits for one it queued itself (the agent's exchange waiting
    // for a tool's file): the second must get a worker of its own.
    std::promise<int> inner;
    std::promise<int> outer;
    // The outer job holds its worker while it waits for the inner one, so a pool that left the
    // inner job queued behind it would never finish. Inner gives 7 and outer 7 * 6 = 42.
    runOnWorkers ([&] {
        auto innerAnswer = inner.get_future();
        runOnWorkers ([&] { inner.set_value (7); });
        outer.set_value (innerAnswer.get() * 6);
    });
    auto answer = outer.get_future();
    ASSERT_EQ (answer.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the nested job never ran";
    EXPECT_EQ (answer.get(), 42);

    // Once they are idle, a burst no larger than the workers makes no new one.
    const auto made = workerCount();
    // Two at least, since the inner job had to run while the outer one still blocked its worker.
    ASSERT_GE (made, 2u);
    for (int round = 0; round < 3; ++round)
    {
        // A worker counts as idle only once it waits again: give them a moment.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        std::promise<void> done;
        runOnWorkers ([&] { done.set_value(); });
        ASSERT_EQ (done.get_future().wait_for (std::chrono::seconds (10)), std::future_status::ready);
    }
    EXPECT_EQ (workerCount(), made);
}
