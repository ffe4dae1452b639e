#pragma once

#include "../Utils/Reactive/Published.h"

#include <functional>
#include <set>

namespace korimbale
{

/** The one state of the computer-keyboard MIDI input: whether it is on,
    the octave shift, velocity, held notes, sustain, pitch bend and
    modulation. It talks to no engine: changes that must reach the engine
    go through the three callbacks, which the session window that started
    musical typing most recently installs. Message thread only. */
class MusicalTypingState
{
public:
    MusicalTypingState() = default;
    MusicalTypingState (const MusicalTypingState&) = delete;
    MusicalTypingState& operator= (const MusicalTypingState&) = delete;

    /** The process's one instance, created on first use. */
    static MusicalTypingState& shared();

    Signal<> changed;

    Published<bool> isEnabled { false, changed };
    /** -3 ... 3; a typed key plays its table note plus 12 times this. */
    Published<int> octaveOffset { 0, changed };
    /** 1 ... 127, held there by its writers. */
    Published<int> velocity { 98, changed };
    Published<std::set<int>> activeMidiNotes { {}, changed };
    Published<bool> isSustainOn { false, changed };
    /** -8192 ... 8191 around the centre 0. */
    Published<int> pitchBend { 0, changed };
    Published<int> modulation { 0, changed };

    std::function<void (int)> onPitchBendChanged;
    std::function<void (int)> onModulationChanged;
    std::function<void (bool)> onSustainChanged;

    static constexpr int minimumOctave = -3;
    static constexpr int maximumOctave = 3;
    static constexpr int pitchBendStep = 1638;
    static constexpr int minimumPitchBend = -8192;
    static constexpr int maximumPitchBend = 8191;

    void octaveUp();
    void octaveDown();
    void pitchBendUp();
    void pitchBendDown();
    void resetPitchBendAndModulation();
    /** Levels 4 to 8 (the digit keys) give 25, 51, 76, 102 and 127; others do nothing. */
    void setModulationLevel (int level);
    /** Velocity in steps of 10, held within 1 ... 127. */
    void velocityDown();
    void velocityUp();
};

} // namespace korimbale
