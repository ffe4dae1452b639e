#pragma once

#include "../../ViewModels/UITestProbes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace korimbale::uitesting
{

/** The values of one test-mode probe, one label each (its id and title the
    value's identifier, its text and accessibility value the value), and the
    probe's buttons. The values are computed from the current state on the
    next turn of the message loop after any change is told, so a burst of
    changes is read once and reading never runs inside a change. The labels
    and buttons take no room and no mouse click: tests read them and press
    the buttons through the probe socket. */
class ProbePanel final : public juce::Component,
                         private juce::AsyncUpdater
{
public:
    explicit ProbePanel (std::function<std::vector<uitest::ProbeValue>()> values);
    ~ProbePanel() override;

    void addButton (const juce::String& id, std::function<void()> action);
    /** Reads the values again soon. */
    void refresh();
    /** Reads them now. */
    void update();

private:
    void handleAsyncUpdate() override;

    std::function<std::vector<uitest::ProbeValue>()> values;
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
};

} // namespace korimbale::uitesting
