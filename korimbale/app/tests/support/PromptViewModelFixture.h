#pragma once

#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "support/EditViewModelFixture.h"

#include <chrono>
#include <map>
#include <thread>
#include <memory>
#include <string>

namespace korimbale::test
{

/** A prompt view model over the fake bridge's session of two tracks, Drums
    ("11") and Bass ("12"), whose volumes the fake engine keeps, with the
    mixer view model over them; every request may open its undo step. The
    test gives the prompt's services (its providers). */
struct PromptViewModelFixture : EditViewModelFixture
{
    static inline const std::string twoTracks =
        R"({"tracks":[{"track_name":"Drums","track_id":"11","clips":[]},{"track_name":"Bass","track_id":"12","clips":[]}]})";

    std::unique_ptr<MixerViewModel> mixer;
    std::unique_ptr<PromptViewModel> prompt;
    std::map<std::string, float> volumes { { "11", 0.5f }, { "12", 0.5f } };

    void bindTwoTracksAndMixer()
    {
        fake->on.getVolume = [this] (auto id) { return volumes[id ? std::string (*id) : std::string()]; };
        fake->on.setVolume = [this] (auto id, auto v) { volumes[id ? std::string (*id) : std::string()] = v; };
        fake->on.beginUndoStep = zorvi::bridge::testing::returns (true);
        fake->on.endUndoStep = zorvi::bridge::testing::returns (true);
        bound (twoTracks);
        mixer = makeMixer();
        queue.runPending();
    }

    /** The prompt view model of the session "Song", settled. */
    void makePrompt (PromptViewModel::Services services)
    {
        prompt = std::make_unique<PromptViewModel> (std::move (services), nullptr, nullptr, std::nullopt, nullptr);
        prompt->setDependencies (manager.get(), mixer.get(), vm.get(), nullptr, std::string ("Song"), nullptr);
        settle();
    }

    /** Runs the message thread until the request has ended, its provider
        answering on a thread of its own (at most 10 s of real time). */
    void finishRequest()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while ((prompt->isProcessing.get() || prompt->hasRequestInFlight()) && std::chrono::steady_clock::now() < until)
        {
            fake->deliverPending();
            queue.advance (0.01);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        settle (0.5);
    }

    void releasePrompt()
    {
        prompt.reset();
        mixer.reset();
    }
};

} // namespace korimbale::test
