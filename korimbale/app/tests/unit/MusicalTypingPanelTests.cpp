// The musical-typing panel's keyboard: its keys and their letters, where
// they lie, the readouts, and the note a click sends and ends.
#include "ViewModels/MusicalTypingController.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "Layout/Transport/MusicalTypingLayout.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace korimbale;
namespace layout = MusicalTypingLayout;

TEST (MusicalTypingPanel, TheKeysBearTheLettersThatPlayThem)
{
    ASSERT_EQ (layout::whiteKeys().size(), 11u);
    ASSERT_EQ (layout::blackKeys().size(), 8u);
    // One table for the panel and the computer keys: every labelled key plays its note.
    for (const auto* keys : { &layout::whiteKeys(), &layout::blackKeys() })
        for (const auto& k : *keys)
            if (! k.label.empty())
            {
                EXPECT_EQ (MusicalTypingController::tableNote ((char) std::tolower ((unsigned char) k.label[0])), k.baseMidiNote) << k.label;
            }
    EXPECT_EQ (layout::whiteKeys().front().baseMidiNote, 60);
    EXPECT_EQ (layout::whiteKeys().back().baseMidiNote, 77);
    EXPECT_EQ (layout::blackKeys().back().baseMidiNote, 78);
    EXPECT_TRUE (layout::blackKeys().back().label.empty());
}

TEST (MusicalTypingPanel, KeysLieWhereTheyAreDrawnAndTheLastBlackKeyTakesNoClicks)
{
    EXPECT_EQ (layout::keyboardWidth, 416.0f);
    EXPECT_EQ (layout::blackKeyBox (layout::blackKeys()[0]), (layout::Box { 24.0f, 0.0f, 26.0f, 55.0f }));
    EXPECT_EQ (layout::whiteKeyBox (10), (layout::Box { 380.0f, 0.0f, 36.0f, 90.0f }));
    struct Case
    {
        float x, y;
        std::optional<int> note;
    } cases[] = {
        { 10.0f, 80.0f, 60 },            // A, below the black keys
        { 30.0f, 20.0f, 61 },            // W over A and S
        { 30.0f, 70.0f, 60 },            // under W's bottom edge: A again
        { 37.0f, 70.0f, std::nullopt },  // the gap between A and S
        { 400.0f, 20.0f, 77 },           // the last white key, left of the unlabelled black key
        { 410.0f, 20.0f, std::nullopt }, // the unlabelled black key over it
        { 500.0f, 20.0f, std::nullopt },
        { 10.0f, 95.0f, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (layout::keyAt (c.x, c.y), c.note) << c.x << ", " << c.y;
}

TEST (MusicalTypingPanel, ReadoutsFollowTheOctave)
{
    struct Case
    {
        int base, offset;
        const char *label, *octave;
    } cases[] = {
        { 60, 0, "C4", "C4" },
        { 61, 0, "C#4", "C4" },
        { 72, 1, "C6", "C5" },
        { 60, -3, "C1", "C1" },
        { 77, 3, "F8", "C7" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (layout::noteLabel (c.base, c.offset), c.label);
        EXPECT_EQ (layout::octaveReadout (c.offset), c.octave);
    }
    EXPECT_EQ (layout::noteFor (60, -3), 24);
    EXPECT_EQ (layout::noteFor (77, -3), 41);
    EXPECT_EQ (layout::noteFor (60, 3), 96);
    EXPECT_EQ (layout::noteFor (77, 3), 113);
}

TEST (MusicalTypingPanel, AClickSendsTheNoteAndEndsTheSameNoteAFifthOfASecondLater)
{
    ManualScheduler queue;
    std::vector<std::string> sent;
    const std::function<void (int)> on = [&] (int n) { sent.push_back ("on " + std::to_string (n)); };
    const std::function<void (int)> off = [&] (int n) { sent.push_back ("off " + std::to_string (n)); };
    int octave = 1;
    layout::tapKey (60, octave, on, off, queue);
    octave = -2; // changing the octave meanwhile changes nothing of the note released
    EXPECT_EQ (sent, (std::vector<std::string> { "on 72" }));
    queue.advance (0.19);
    EXPECT_EQ (sent.size(), 1u);
    queue.advance (0.02);
    EXPECT_EQ (sent, (std::vector<std::string> { "on 72", "off 72" }));

    // Without callbacks nothing is sent and nothing fails.
    layout::tapKey (60, 0, {}, {}, queue);
    queue.advance (1.0);
    EXPECT_EQ (sent.size(), 2u);
}
