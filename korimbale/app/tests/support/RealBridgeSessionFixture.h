// A new session over the real bridge and engine, as the assistant meets it:
// the edit view model, the mixer beside it and the action executor over both.
// A test that drives the executor through another owner (the prompt view
// model) sets withExecutor false; one that needs no mixer sets withMixer false.
#pragma once

#include "ViewModels/ActionExecutor.h"
#include "ViewModels/MixerViewModel.h"
#include "support/RealBridgeViewModelFixture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korimbale::test
{
struct RealBridgeSessionFixture : RealBridgeViewModelFixture
{
    std::shared_ptr<ZorviEngineBindings> engine;
    std::unique_ptr<MixerViewModel> mixer;
    std::unique_ptr<ActionExecutor> executor;
    bool withMixer = true;
    bool withExecutor = true;
    // Whether actions are run with the session's tracks and clips as the
    // request's context, or with none (the executor then reads the engine).
    bool sendsSessionContext = true;

    void SetUp() override
    {
        RealBridgeViewModelFixture::SetUp();
        ASSERT_TRUE (manager->isInitialized.get());
        ASSERT_TRUE (manager->newSession());
        engine = manager->getEngineInstance();
        vm->setEngineManager (*manager);
        if (withMixer)
        {
            MixerViewModel::Services s { Scheduler::shared(), centre, analytics, Clock::shared() };
            s.meterTimer = nullptr;
            mixer = std::make_unique<MixerViewModel> (nullptr, s);
            mixer->setEngineManager (*manager);
            mixer->setEditViewModel (*vm);
        }
        if (withExecutor)
            executor = std::make_unique<ActionExecutor> (manager.get(), mixer.get(), vm.get(), ActionExecutor::Services { Scheduler::shared(), analytics });
    }

    void TearDown() override
    {
        executor.reset();
        mixer.reset();
        engine.reset();
        RealBridgeViewModelFixture::TearDown();
    }

    std::string id (std::size_t position) const { return std::to_string (vm->tracks.get()[position].engineTrackId); }

    SessionContext context() const
    {
        SessionContext c;
        c.tracks = vm->tracks.get();
        c.allClips = vm->clips.get();
        return c;
    }

    /** The executor's answers, or none if it failed or did not answer in time. */
    std::vector<ActionResult> runActions (std::vector<AIAction> actions)
    {
        std::optional<std::vector<ActionResult>> out;
        executor->executeActions (std::move (actions), sendsSessionContext ? std::optional<SessionContext> (context()) : std::nullopt)
            .start ([&out] (std::vector<ActionResult> r) { out = std::move (r); }, [&out] (std::exception_ptr) { out = std::vector<ActionResult>(); });
        EXPECT_TRUE (pumpMessagesUntil ([&out] { return out.has_value(); }, 60000));
        return out.value_or (std::vector<ActionResult>());
    }

    /** One action of the given family; its one answer, or a failed one if there was none. */
    ActionResult runOne (AIAction::ActionType type, json::Json parameters)
    {
        const auto results = runActions ({ AIAction { type, std::move (parameters), 1.0 } });
        EXPECT_EQ (results.size(), 1u);
        return results.empty() ? ActionResult {} : results.front();
    }
};
} // namespace korimbale::test
