#pragma once

#include "Engine/ZorviEngineManager.h"
#include "LogCapture.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "testing/FakeZorviEngineBindings.h"

#include <memory>
#include <string>
#include <vector>

namespace korimbale::test
{

using FakeBindings = zorvi::bridge::testing::FakeZorviEngineBindings;

class RecordingAnalytics final : public Analytics
{
public:
    struct Event
    {
        std::string name;
        json::OrderedJson properties;
    };
    void track (const std::string& event, const json::OrderedJson& properties) override { events.push_back ({ event, properties }); }
    std::vector<Event> events;
};

/** A facade over a fake bridge, with the main queue in virtual time and its
    own folders, settings and notification centre. */
struct EngineManagerFixture
{
    ManualScheduler queue;
    NotificationCenter centre;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    RecordingAnalytics analytics;
    TemporaryFolder folder;
    RootedPlatformPaths paths { folder.path() };
    std::shared_ptr<FakeBindings> fake = std::make_shared<FakeBindings>();
    bool messageLoopRuns = true;
    int destroyed = 0;
    std::unique_ptr<ZorviEngineManager> manager;

    ZorviEngineManager::Services services()
    {
        return { queue, queue, centre, settings, analytics, paths, [this] { return messageLoopRuns; } };
    }

    /** Entry points whose handles hold the fake (or nothing, with a null factory answer). */
    EngineEntryPoints entryPoints (bool bindingsCanBeMade = true)
    {
        auto entry = EngineEntryPoints::withBindings ([this, bindingsCanBeMade]() -> std::shared_ptr<ZorviEngineBindings> {
            if (! bindingsCanBeMade)
                return nullptr;
            return fake;
        });
        entry.destroy = [this] (ZorviEngineWrapper* handle) {
            ++destroyed;
            destroyZorviEngine (handle);
        };
        return entry;
    }

    ZorviEngineManager& start (EngineEntryPoints entry)
    {
        manager = std::make_unique<ZorviEngineManager> (std::move (entry), services());
        return *manager;
    }

    ZorviEngineManager& start() { return start (entryPoints()); }

    /** The method names the fake saw, in order. */
    std::vector<std::string> methodsCalled() const
    {
        std::vector<std::string> names;
        for (const auto& c : fake->calls())
            names.push_back (c.method);
        return names;
    }
};

} // namespace korimbale::test
