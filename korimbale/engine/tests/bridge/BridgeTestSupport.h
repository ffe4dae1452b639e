#pragma once
// The bridge over the engine double, with a main queue the test runs by
// hand, and the messages of the real message thread pumped for a while.
#include "EngineBindings.h"
#include "EngineBindingsMethods.h"
#include "RecordingEngine.h"

#include "../MessagePump.h"

#include <deque>
#include <functional>
#include <memory>

namespace zorvi::bridge::test
{
using RecordingBindings = BasicEngineBindings<RecordingEngine>;

/** Tasks posted to it wait until run() (a main queue in virtual time). */
struct ManualQueue
{
    std::deque<std::function<void()>> tasks;

    MainQueue queue()
    {
        return [this] (std::function<void()> task) {
            tasks.push_back (std::move (task));
            return true;
        };
    }

    int run()
    {
        int n = 0;
        while (! tasks.empty())
        {
            auto t = std::move (tasks.front());
            tasks.pop_front();
            t();
            ++n;
        }
        return n;
    }
};

struct RecordingBridge
{
    ManualQueue mainQueue;
    std::shared_ptr<RecordingBindings> bindings = std::make_shared<RecordingBindings> (mainQueue.queue());
    RecordingEngine& engine = bindings->getEngine();
    ZorviEngineBindings& bridge = *bindings;
};

using zorvi::test::pumpMessagesUntil;

inline void pumpFor (int ms) { zorvi::test::pumpMessagesFor (ms); }
} // namespace zorvi::bridge::test
