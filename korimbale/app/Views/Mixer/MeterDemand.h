#pragma once

#include "../../ViewModels/MixerViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korimbale
{

/** Holds a mixer's meters running while a view that shows them is on
    screen: its own visibility, its parents' and its window's all count. A
    hidden mixer page or a closed window lets the meter timer stop. */
class MeterDemand final : private juce::ComponentMovementWatcher
{
public:
    MeterDemand (juce::Component& view, MixerViewModel& m) : juce::ComponentMovementWatcher (&view),
                                                             shown (view),
                                                             mixer (m.weakReference())
    {
        update();
    }

    bool holds() const noexcept { return token != nullptr; }

private:
    void update()
    {
        auto* m = mixer.get();
        const bool showing = m != nullptr && shown.isShowing();
        if (showing && token == nullptr)
            token = m->showMeters();
        else if (! showing)
            token.reset();
    }

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    juce::Component& shown;
    WeakRef<MixerViewModel> mixer;
    std::shared_ptr<void> token;
};

} // namespace korimbale
