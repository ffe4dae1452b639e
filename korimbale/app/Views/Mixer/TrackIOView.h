#pragma once

#include "../../ViewModels/MixerTracksViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** The input and output menus of a mixer strip: two one-line buttons
    showing the current input ("No Input") and output ("No Output"); their
    menus offer no input or output, the buses and the devices that suit the
    track. The values are read again when the strip gets another track and
    when the audio devices change. */
class TrackIOView final : public juce::Component
{
public:
    TrackIOView (MixerViewModel& mixer, const Track& track);
    void setTrack (const Track&);
    void resized() override;
    void paint (juce::Graphics&) override;
    /** Reads the shown values and the lists from the mixer again. */
    void loadIOData();

    juce::String inputLabel() const;
    juce::String outputLabel() const;

private:
    std::int64_t index() const;
    void observeStrip();
    void showInputMenu();
    void showOutputMenu();

    MixerViewModel& mixer;
    Track track = unassignedStripTrack();
    std::string currentInput, currentInputSelector, currentOutput;
    std::vector<IOOption> availableInputs;
    std::vector<std::string> availableOutputs, availableBusses;
    juce::TextButton inputButton, outputButton;
    Connection deviceChanges;
    std::weak_ptr<TrackStrip> observed;
    Connection stripState;
    bool loading = false;
};

} // namespace korimbale
