#pragma once

#include "../../ViewModels/EditViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** The notes played into a MIDI recording, drawn over the clip being
    recorded on its lane as they are played: each note a bar at its time
    (from the clip's start) and pitch, between the lowest and highest pitch
    played. It draws the edit view model's note cache of `recordingClipId`
    and takes no clicks. */
class RecordingNotesView final : public juce::Component
{
public:
    explicit RecordingNotesView (EditViewModel& editViewModel);

    void paint (juce::Graphics&) override;

    /** The note bars inside a clip of the given size, in its coordinates:
        pixelsPerSecond across, the pitches spread over the height with 2
        points kept at the top and bottom. */
    static std::vector<juce::Rectangle<float>> noteBars (const std::vector<MidiNote>& notes, float pixelsPerSecond, juce::Rectangle<float> area);

private:
    EditViewModel& vm;
    ConnectionBag connections;
};

} // namespace korimbale
