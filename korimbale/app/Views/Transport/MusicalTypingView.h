#pragma once

#include "../../Utils/Reactive/Connection.h"
#include "../../ViewModels/MusicalTypingState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korimbale
{

class Scheduler;

/** The on-screen face of musical typing, 530 points wide: a number row for
    pitch bend and modulation, the sustain key, eleven white and eight black
    piano keys bearing the letters of the computer keys that play them, and
    octave and velocity keys with their readouts. Everything shown comes
    from the state; a clicked piano key is reported to the two callbacks
    (note off 0.2 s after note on) and lights up once the host marks it
    among the state's active notes. The computer keys themselves are the
    host's: the panel only draws their letters. */
class MusicalTypingView final : public juce::Component
{
public:
    MusicalTypingView (MusicalTypingState& state, std::function<void (int)> onNoteOn, std::function<void (int)> onNoteOff);
    MusicalTypingView (MusicalTypingState& state, std::function<void (int)> onNoteOn, std::function<void (int)> onNoteOff,
                       Scheduler& scheduler);

    static constexpr int preferredHeight = 220;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    struct Control
    {
        juce::Rectangle<float> area;
        std::function<void()> action;
    };
    /** The keyboard's top-left corner in the panel. */
    juce::Point<float> keyboardOrigin() const;
    std::vector<Control> controls();
    void refreshValue();

    MusicalTypingState& state;
    std::function<void (int)> onNoteOn, onNoteOff;
    Scheduler& scheduler;
    Connection stateChanged;
};

} // namespace korimbale
