// The process's workers under a burst: the jobs beyond the bound wait their
// turn instead of each getting a thread, every one of them runs, and a job
// that waits for another one it queued never waits for a free worker.
#include "Assistant/BackgroundWork.h"
#include "Assistant/ZorviAgentService.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/MessageLoop.h"
#include "support/ScriptedAgentConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace korimbale;
using namespace korimbale::assistant;

namespace
{
using namespace std::chrono_literals;

/** Opens once; every job blocked on it goes on then. */
class Gate
{
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock (mutex);
        opened.wait (lock, [this] { return open; });
    }

    void openIt()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            open = true;
        }
        opened.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

/** Counts the jobs that began and ended, and the most at once. */
struct Tally
{
    std::mutex mutex;
    int running = 0, mostAtOnce = 0, ended = 0;

    void began()
    {
        std::lock_guard<std::mutex> lock (mutex);
        mostAtOnce = std::max (mostAtOnce, ++running);
    }

    void finished()
    {
        std::lock_guard<std::mutex> lock (mutex);
        --running;
        ++ended;
    }

    /** Whether the counts come to hold the condition (waited for as every wait is). */
    template <typename Condition>
    bool comesTo (Condition condition)
    {
        return test::pumpMessagesUntil ([&] {
            std::lock_guard<std::mutex> lock (mutex);
            return condition (*this);
        });
    }
};

/** What a test's jobs share: it outlives a test that gave up on them, and
    its gate opens when the test ends whatever happened. */
struct Burst
{
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<Tally> tally = std::make_shared<Tally>();

    ~Burst() { gate->openIt(); }

    /** Queues `n` jobs that each block at the gate, running `also` once through. */
    void queue (int n, std::function<void (int)> also = {})
    {
        for (int i = 0; i < n; ++i)
            runOnWorkers ([g = gate, t = tally, also, i] {
                t->began();
                g->pass();
                if (also)
                    also (i);
                t->finished();
            });
    }
};

/** Whether the pool comes down to no more than `most` workers. */
bool workersComeDownTo (std::size_t most)
{
    return test::pumpMessagesUntil ([most] { return workerCount() <= most; });
}
} // namespace

TEST (BackgroundWork, AThousandBlockedJobsNeverMakeMoreWorkersThanTheBoundAndAllRunOnceReleased)
{
    const auto bound = workerBound();
    ASSERT_GT (bound, 1u);
    ASSERT_LT (bound, 1000u);
    constexpr int jobs = 1000;
    auto runs = std::make_shared<std::vector<std::atomic<int>>> (jobs);
    Burst burst;
    burst.queue (jobs, [runs] (int i) { ++(*runs)[(std::size_t) i]; });
    // Workers are made as jobs are queued: what there is now is all there will be.
    EXPECT_LE (workerCount(), bound);

    // Every worker the pool may have is busy at the gate; the rest wait in the queue.
    auto& tally = *burst.tally;
    ASSERT_TRUE (tally.comesTo ([&] (const Tally& t) { return t.running == (int) bound; })) << "the bound's workers did not all start";
    EXPECT_EQ (tally.ended, 0);

    burst.gate->openIt();
    ASSERT_TRUE (tally.comesTo ([] (const Tally& t) { return t.ended == jobs; })) << tally.ended << " of " << jobs << " jobs ran";
    EXPECT_LE (tally.mostAtOnce, (int) bound);
    EXPECT_LE (workerCount(), bound);
    for (int i = 0; i < jobs; ++i)
        EXPECT_EQ ((*runs)[(std::size_t) i].load(), 1) << "job " << i;

    // The idle workers take the next burst: no new one is made for it.
    const auto made = workerCount();
    Burst again;
    again.queue ((int) made);
    EXPECT_EQ (workerCount(), made);
    ASSERT_TRUE (again.tally->comesTo ([&] (const Tally& t) { return t.running == (int) made; })) << "an idle worker took no job";
    again.gate->openIt();
    ASSERT_TRUE (again.tally->comesTo ([&] (const Tally& t) { return t.ended == (int) made; }));
}

TEST (BackgroundWork, JobsWaitingForJobsTheyQueuedNeverDeadlockWhenTheyFillTheBound)
{
    // More jobs than the bound, each waiting for one it queues itself (an
    // agent's exchange waiting for a tool's file): were the waiting ones
    // counted as at work, the queued ones would never get a worker.
    const auto bound = workerBound();
    const int outer = (int) bound + 4;
    auto answers = std::make_shared<std::vector<std::promise<int>>> ((std::size_t) outer);
    std::vector<std::future<int>> answered;
    for (auto& a : *answers)
        answered.push_back (a.get_future());
    for (int i = 0; i < outer; ++i)
        runOnWorkers ([i, answers] {
            auto inner = std::make_shared<std::promise<int>>();
            auto innerAnswer = inner->get_future();
            runOnWorkers ([inner, i] { inner->set_value (i); });
            const WaitingForOtherWork waiting;
            (*answers)[(std::size_t) i].set_value (innerAnswer.get() * 2);
        });
    for (int i = 0; i < outer; ++i)
    {
        ASSERT_EQ (answered[(std::size_t) i].wait_for (30s), std::future_status::ready) << "job " << i << " still waits for the one it queued";
        EXPECT_EQ (answered[(std::size_t) i].get(), i * 2);
    }

    // The workers made while the others waited end once nothing waits: the
    // pool comes back within its bound.
    EXPECT_TRUE (workersComeDownTo (bound)) << workerCount() << " workers, bound " << bound;
}

TEST (BackgroundWork, AWaitOnAThreadOfItsOwnLeavesTheBoundAsItIs)
{
    // The test's thread is no worker: its wait makes no room for another one.
    const auto bound = workerBound();
    const WaitingForOtherWork waiting;
    const int jobs = (int) bound + 1;
    Burst burst;
    burst.queue (jobs);
    // Workers are made as jobs are queued: what there is now is all there will be.
    EXPECT_LE (workerCount(), bound);
    burst.gate->openIt();
    ASSERT_TRUE (burst.tally->comesTo ([&] (const Tally& t) { return t.ended == jobs; }));
    EXPECT_LE (burst.tally->mostAtOnce, (int) bound);
}

TEST (BackgroundWork, AgentExchangesFillingTheBoundStillGetTheWorkTheirToolsQueue)
{
    // As many agent exchanges as the bound, each on a worker, each calling
    // a tool whose work runs on the workers too: the exchanges wait for the
    // tools' answers without holding the workers the tools need.
    const auto bound = workerBound();
    const auto frame = [] (const std::string& type, const json::Json& data) {
        return json::write (json::Json { { "type", type }, { "data", data } });
    };
    test::ScriptedAgentConnections sockets;
    sockets.script = [frame] (const std::string& sent, test::ScriptedAgentConnection& c) {
        const auto type = json::parse (sent).value_or (json::Json()).value ("type", std::string());
        if (type == "agent_request")
            c.push (frame ("tool_call", { { "tool_call_id", "c1" }, { "tool_name", "write_file" }, { "arguments_json", "{}" } }));
        else if (type == "tool_result")
            c.push (frame ("final", { { "session_id", "s1" }, { "output", "written" } }));
    };
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    ManualScheduler unused;
    ZorviAgentService::Setup setup;
    setup.baseURL = "http://127.0.0.1:9";
    setup.accessToken = [] { return std::optional<std::string> ("TOKEN"); };
    setup.http = CurlHttpClient::shared();
    setup.connect = sockets.connector();
    setup.settings = &settings;
    setup.mainQueue = &unused;
    const auto toolOnTheWorkers = [] (const std::string&, const std::string&, std::shared_ptr<const CancellationToken>,
                                      std::function<void (ZorviAgentService::ToolRun)> deliver) {
        runOnWorkers ([deliver] { deliver ({ true, R"({"success":true})" }); });
    };

    std::vector<std::shared_ptr<std::promise<std::string>>> replies;
    std::vector<std::future<std::string>> answered;
    for (std::size_t i = 0; i < bound; ++i)
    {
        // One agent for each exchange, as each conversation has its own.
        auto agent = std::make_shared<ZorviAgentService> (setup);
        agent->setToolExecutor (toolOnTheWorkers);
        replies.push_back (std::make_shared<std::promise<std::string>>());
        answered.push_back (replies.back()->get_future());
        runOnWorkers ([agent, reply = replies.back()] {
            const auto result = agent->processPrompt (
                "write it", [] { return std::string(); }, AIOptions {});
            const auto* response = std::get_if<AIResponse> (&result);
            reply->set_value (response != nullptr ? response->message : std::get<AIError> (result).description());
        });
    }
    for (std::size_t i = 0; i < bound; ++i)
    {
        ASSERT_EQ (answered[i].wait_for (30s), std::future_status::ready) << "exchange " << i << " still waits for its tool";
        EXPECT_EQ (answered[i].get(), "written");
    }
}
