#pragma once

#include "EngineFixture.h"
#include "ViewModels/EditViewModel.h"
#include "ViewModels/MixerViewModel.h"

#include <memory>
#include <string>

namespace korimbale::test
{

/** An edit view model over a facade over the fake bridge, all on one
    virtual-time main queue, with its own settings, notifications,
    analytics and MIDI store. */
struct EditViewModelFixture : EngineManagerFixture
{
    MidiDataManager midiData { queue };
    std::vector<std::string> launchArguments;
    std::uint32_t randomState = 1;
    std::unique_ptr<EditViewModel> vm;
    /** The view model's off-thread work: at once by default, so its result waits on the queue like a real one. */
    std::function<void (std::function<void()>)> background = [] (std::function<void()> task) { task(); };

    EditViewModel::Services viewModelServices()
    {
        return { queue,
                 queue,
                 centre,
                 settings,
                 analytics,
                 midiData,
                 launchArguments,
                 [this] { return randomState = randomState * 1664525u + 1013904223u; },
                 [this] (std::function<void()> task) { background (std::move (task)); } };
    }

    EditViewModel& makeViewModel()
    {
        vm = std::make_unique<EditViewModel> (viewModelServices());
        return *vm;
    }

    /** A started facade whose engine answers `timelineText`, and a view model bound to it, settled. */
    EditViewModel& bound (const std::string& timelineText)
    {
        fake->on.getTimeline = [text = timelineText] { return std::optional<std::string> (text); };
        start();
        makeViewModel().setEngineManager (*manager);
        queue.runPending();
        return *vm;
    }

    /** A mixer view model over the same facade, on the same queue; its meters
        are read only when a test asks (no timer). Not yet settled. */
    std::unique_ptr<MixerViewModel> makeMixer()
    {
        MixerViewModel::Services s { queue, centre, analytics, queue };
        s.meterTimer = nullptr;
        auto mixer = std::make_unique<MixerViewModel> (nullptr, s);
        mixer->setEngineManager (*manager);
        return mixer;
    }

    /** The engine's answers come on later turns, as on the message thread. */
    void settle (double seconds = 5.0)
    {
        for (int i = 0; i < (int) (seconds / 0.05); ++i)
        {
            fake->deliverPending();
            queue.advance (0.05);
        }
    }

    /** Publishes a timeline through the facade, as a refresh would, and settles. */
    void publish (const std::string& timelineText)
    {
        fake->on.getTimeline = [text = timelineText] { return std::optional<std::string> (text); };
        manager->timeline = timelineText;
        queue.runPending();
    }
};

} // namespace korimbale::test
