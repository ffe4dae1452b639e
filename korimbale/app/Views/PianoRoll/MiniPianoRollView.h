#pragma once

#include "../../Models/MidiNote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace korimbale
{

/** A clip's notes drawn small: black bars 8 points high, as wide as they
    last (at least 12), placed by time across and by pitch down, darker the
    louder. One view for every place that shows a clip's notes in little. */
class MiniPianoRollView final : public juce::Component
{
public:
    MiniPianoRollView (std::vector<MidiNote> notes = {}, float clipDuration = 0.0f);
    void setNotes (std::vector<MidiNote> notes, float clipDuration);
    void paint (juce::Graphics&) override;
    std::size_t drawnNoteCount() const;

private:
    std::vector<MidiNote> notes;
    float clipDuration;
};

} // namespace korimbale
