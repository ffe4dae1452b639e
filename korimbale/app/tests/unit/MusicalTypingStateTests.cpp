/*
 * Checks the values behind musical typing without a controller or engine: octave, velocity, pitch
 * bend and modulation each move in fixed steps or levels and stop at their limits. Bend and
 * modulation report through plain callbacks, which the tests record in order, while the octave is
 * an observable that publishes real changes only.
 */
#include "ViewModels/MusicalTypingState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korimbale;

TEST (MusicalTypingState, AFreshStateIsOffAtTheMiddle)
{
    MusicalTypingState s;
    EXPECT_FALSE (s.isEnabled);
    EXPECT_EQ (s.octaveOffset, 0);
    EXPECT_EQ (s.velocity, 98);
    EXPECT_TRUE (s.activeMidiNotes->empty());
    EXPECT_FALSE (s.isSustainOn);
    EXPECT_EQ (s.pitchBend, 0);
    EXPECT_EQ (s.modulation, 0);
    EXPECT_EQ (&MusicalTypingState::shared(), &MusicalTypingState::shared());
}

TEST (MusicalTypingState, PitchBendStepsStayInsideTheFourteenBitRange)
{
    MusicalTypingState s;
    std::vector<int> told;
    s.onPitchBendChanged = [&] (int v) { told.push_back (v); };
    for (int i = 0; i < 7; ++i)
        s.pitchBendUp();
    // Five steps of 1638 reach 8190; the sixth would be 9828 and is held at 8191.
    EXPECT_EQ (told, (std::vector<int> { 1638, 3276, 4914, 6552, 8190, 8191, 8191 })) << "the top is told again";
    s.pitchBendDown();
    // The step is taken from the clamped value: 8191 - 1638 = 6553, not the 6552 passed on the way
    // up.
    EXPECT_EQ (s.pitchBend, 6553);
    told.clear();
    s.resetPitchBendAndModulation();
    for (int i = 0; i < 7; ++i)
        s.pitchBendDown();
    EXPECT_EQ (told, (std::vector<int> { 0, -1638, -3276, -4914, -6552, -8190, -8192, -8192 }));
}

TEST (MusicalTypingState, ModulationLevelsAndTheirCallbacks)
{
    MusicalTypingState s;
    std::vector<std::string> calls;
    s.onPitchBendChanged = [&] (int v) { calls.push_back ("bend " + std::to_string (v)); };
    s.onModulationChanged = [&] (int v) { calls.push_back ("mod " + std::to_string (v)); };
    const std::pair<int, int> levels[] = { { 4, 25 }, { 5, 51 }, { 6, 76 }, { 7, 102 }, { 8, 127 } };
    for (const auto& [level, value] : levels)
    {
        s.setModulationLevel (level);
        EXPECT_EQ (s.modulation, value) << level;
    }
    calls.clear();
    for (int level : { 0, 3, 9 })
        s.setModulationLevel (level);
    EXPECT_TRUE (calls.empty()) << "other levels change nothing";
    EXPECT_EQ (s.modulation, 127);
    s.resetPitchBendAndModulation();
    EXPECT_EQ (calls, (std::vector<std::string> { "bend 0", "mod 0" }));
}

TEST (MusicalTypingState, OctaveAndVelocityStayInTheirRanges)
{
    MusicalTypingState s;
    int published = 0;
    auto c = s.octaveOffset.onChange ([&] (int) { ++published; });
    for (int i = 0; i < 5; ++i)
        s.octaveUp();
    EXPECT_EQ (s.octaveOffset, 3);
    EXPECT_EQ (published, 3) << "at the top nothing is published";
    // Six of the eight steps lead from 3 down to -3; the other two have no effect.
    for (int i = 0; i < 8; ++i)
        s.octaveDown();
    EXPECT_EQ (s.octaveOffset, -3);

    std::vector<int> velocities;
    for (int i = 0; i < 10; ++i)
    {
        s.velocityDown();
        velocities.push_back (s.velocity);
    }
    // The last step would give 8 - 10 = -2 and stops at 1, not 0, because a MIDI note-on with
    // velocity 0 means note-off.
    EXPECT_EQ (velocities, (std::vector<int> { 88, 78, 68, 58, 48, 38, 28, 18, 8, 1 }));
    s.velocity = 118;
    s.velocityUp();
    EXPECT_EQ (s.velocity, 127);
}
