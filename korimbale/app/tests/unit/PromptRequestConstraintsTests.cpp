// The constraint blocks a generation request adds after the person's words,
// as the model reads them: the selected range for the agent (per kind of the
// selected track) and for a provider, and a requested key or scale.
#include "ViewModels/PromptRequestConstraints.h"

#include <gtest/gtest.h>

#include <limits>

using namespace korimbale;
using namespace korimbale::requestconstraints;

namespace
{
// Eight seconds at 120 BPM are 16 beats, or four bars of 4/4. The end is the first beat after the
// range, hence Bar 5 Beat 1 and not the last beat of bar 4.
const std::string eightSecondsAt120 =
    "- The user has selected a time range in the DAW: Bar 1 Beat 1 \xE2\x86\x92 Bar 5 Beat 1 (duration: 8.00s \xE2\x89\x88 4.00 bars at 120 BPM).\n";
} // namespace

// The agent's block depends on the kind of track, while a provider's asks for MIDI and leaves the
// track out, even when an audio track is selected.
TEST (PromptRequestConstraints, TheRangeBlockTellsWhatToGenerateAndHowLong)
{
    using Track = SelectionRange::Track;
    struct Case
    {
        const char* what;
        // The index counts from zero and the text from one: index 1 reads as "Track 2". With no
        // track, the agent's block offers both MIDI and audio.
        std::optional<Track> track;
        bool agentFlow;
        std::string heading;
        std::vector<std::string> says;
        // Phrases that belong to another kind of block; finding one would mean the model gets
        // conflicting orders.
        std::vector<std::string> never;
    };
    const Case cases[] = {
        { "the agent, an audio track", Track { 1, "Bass", TrackType::audio }, true, "\nConstraints (SELECTION RANGE - STRICT):\n", { "- The selection is on Track 2 (Bass, audio).\n", "insert=\"selection\"). Do NOT output MIDI_NOTES.", "- The generated audio MUST be EXACTLY 8.00 seconds long." }, { "clipLength" } },
        { "the agent, a MIDI track", Track { 0, "Keys", TrackType::midi }, true, "\nConstraints (SELECTION RANGE - STRICT):\n", { "- The selection is on Track 1 (Keys, midi).\n", "Do NOT call `generate_audio` unless", "you MUST set \"clipLength\" to EXACTLY 8.00 (seconds).\n- Every note MUST satisfy: startTime >= 0 and (startTime + duration) <= clipLength." }, { "You MUST generate AUDIO" } },
        { "the agent, no track selected", std::nullopt, true, "\nConstraints (SELECTION RANGE - STRICT):\n", { "- If you choose MIDI generation:", "EXACTLY 8.00 (seconds).", "- If you choose audio generation:" }, { "The selection is on" } },
        { "a provider, whatever the track", Track { 1, "Bass", TrackType::audio }, false, "\nConstraints (MIDI RANGE - STRICT):\n", { "- You MUST generate a MIDI clip that is EXACTLY this duration.", "EXACTLY 8.00 (seconds).", "- Do NOT output any notes outside this range. If you need space, use silence/rests (no notes), not a longer clip." }, { "The selection is on", "generate_audio" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // No ruler is given here, and the expected line then counts in 4/4.
        const auto block = selectionRangeBlock ({ 0.0f, 8.0f, 120.0f, c.track }, c.agentFlow);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the block begins with the heading and the range line, with nothing before or
        // between them.
        EXPECT_EQ (block.rfind (c.heading + eightSecondsAt120, 0), 0u) << block;
        for (const auto& s : c.says)
            EXPECT_NE (block.find (s), std::string::npos) << s << "\n"
                                                          << block;
        for (const auto& s : c.never)
            EXPECT_EQ (block.find (s), std::string::npos) << s << "\n"
                                                          << block;
    }
}

TEST (PromptRequestConstraints, TheRangeLineFollowsTheTempoAndAnUnreadableTempoCountsNoBars)
{
    // Four seconds at 90 BPM are 6 beats, so 1.5 bars. The range starts at 2 seconds, which shows
    // that the duration is end minus start and not the end itself.
    const auto at90 = selectionRangeBlock ({ 2.0f, 6.0f, 90.0f, std::nullopt }, false);
    EXPECT_NE (at90.find ("(duration: 4.00s \xE2\x89\x88 1.50 bars at 90 BPM)"), std::string::npos) << at90;
    // A tempo that is not a number is written as 0 BPM. The length in seconds needs no tempo, so
    // it still reads 4.00 and the limit on the notes stays usable.
    const auto unreadable = selectionRangeBlock ({ 0.0f, 4.0f, std::numeric_limits<float>::quiet_NaN(), std::nullopt }, false);
    EXPECT_NE (unreadable.find ("bars at 0 BPM"), std::string::npos) << unreadable;
    EXPECT_NE (unreadable.find ("EXACTLY 4.00 (seconds)"), std::string::npos);
}

// Most rows share one range, 8 to 32 seconds at 90 BPM, which is beat 12 to beat 48, so their
// lines differ only through the time signature.
TEST (PromptRequestConstraints, TheRangeLineCountsBarsAndBeatsInTheSessionsOwnTimeSignature)
{
    using Signature = MusicalTimeMap::Signature;
    struct Row
    {
        const char* what;
        // Carries the time signatures and tempos by which seconds become bars and beats.
        MusicalTimeMap ruler;
        float start, end, tempo;
        std::string line;
    };
    // In 7/8 each eighth counts as a beat. Beat 12 is one bar and five beats in, so Bar 2 Beat 6;
    // beat 48 is six bars and six beats in, so Bar 7 Beat 7; 36 beats over 7 give 5.14 bars. With
    // the tempo change, 8 seconds hold 16 beats and the next 8 seconds hold 8, so 24 beats or 6
    // bars.
    const Row rows[] = {
        { "four four, as it always was", MusicalTimeMap::uniform (120.0), 0.0f, 8.0f, 120.0f, eightSecondsAt120 },
        // An eighth of a bar is a tie at two decimals: single precision settles it as it always has.
        { "four four at 41 BPM, half a beat", MusicalTimeMap::uniform (41.0), 0.0f, 0.5f * (60.0f / 41.0f), 41.0f,
          "- The user has selected a time range in the DAW: Bar 1 Beat 1 \xE2\x86\x92 Bar 1 Beat 1 (duration: 0.73s \xE2\x89\x88 0.12 bars at 41 BPM).\n" },
        { "four four at 90 BPM", MusicalTimeMap::uniform (90.0), 8.0f, 32.0f, 90.0f,
          "- The user has selected a time range in the DAW: Bar 4 Beat 1 \xE2\x86\x92 Bar 13 Beat 1 (duration: 24.00s \xE2\x89\x88 9.00 bars at 90 BPM).\n" },
        // One tempo on the ruler is counted at the range's, the one the line states.
        { "three four at 90 BPM: 36 beats are 12 bars", MusicalTimeMap::uniform (120.0, 3, 4), 8.0f, 32.0f, 90.0f,
          "- The user has selected a time range in the DAW: Bar 5 Beat 1 \xE2\x86\x92 Bar 17 Beat 1 (duration: 24.00s \xE2\x89\x88 12.00 bars at 90 BPM).\n" },
        { "six eight at 90 BPM: six beats a bar", MusicalTimeMap::uniform (90.0, 6, 8), 8.0f, 32.0f, 90.0f,
          "- The user has selected a time range in the DAW: Bar 3 Beat 1 \xE2\x86\x92 Bar 9 Beat 1 (duration: 24.00s \xE2\x89\x88 6.00 bars at 90 BPM).\n" },
        { "seven eight at 90 BPM: inside bars", MusicalTimeMap::uniform (90.0, 7, 8), 8.0f, 32.0f, 90.0f,
          "- The user has selected a time range in the DAW: Bar 2 Beat 6 \xE2\x86\x92 Bar 7 Beat 7 (duration: 24.00s \xE2\x89\x88 5.14 bars at 90 BPM).\n" },
        // Four bars of 4/4 (16 beats), then 3/4: beat 48 is ten bars and two beats after them.
        { "four four, then three four from the fifth bar", MusicalTimeMap ({ { 0.0, 90.0 } }, { Signature { 0.0, 4, 4 }, Signature { 16.0, 3, 4 } }), 8.0f,
          32.0f, 90.0f,
          "- The user has selected a time range in the DAW: Bar 4 Beat 1 \xE2\x86\x92 Bar 15 Beat 3 (duration: 24.00s \xE2\x89\x88 11.67 bars at 90 BPM).\n" },
        // Two tempos: the ruler's own, 16 beats at 120 BPM then a beat a second.
        { "a change of tempo", MusicalTimeMap ({ { 0.0, 120.0 }, { 16.0, 60.0 } }, {}), 0.0f, 16.0f, 120.0f,
          "- The user has selected a time range in the DAW: Bar 1 Beat 1 \xE2\x86\x92 Bar 7 Beat 1 (duration: 16.00s \xE2\x89\x88 6.00 bars at 120 BPM).\n" },
    };
    // The range line must be the same for the agent and for a provider; only the heading above it
    // differs.
    for (const auto& r : rows)
        for (const bool agentFlow : { false, true })
        {
            SCOPED_TRACE (std::string (r.what) + (agentFlow ? ", the agent" : ", a provider"));
            SelectionRange range { r.start, r.end, r.tempo, std::nullopt };
            // Set after the braces, which fill in just the times, the tempo and the track.
            range.ruler = r.ruler;
            const auto block = selectionRangeBlock (range, agentFlow);
            const auto heading = agentFlow ? "\nConstraints (SELECTION RANGE - STRICT):\n" : "\nConstraints (MIDI RANGE - STRICT):\n";
            // The expected line ends in a line break, so extra text at the end of the range line
            // would fail as well.
            EXPECT_EQ (block.rfind (heading + r.line, 0), 0u) << block;
        }
}

// A block needs two things: a key named in the request, and a sign that MIDI is wanted, either
// from the mode or from the request's own words.
TEST (PromptRequestConstraints, AKeyOrScaleOverridesTheSessionOnlyForMidi)
{
    struct Case
    {
        const char* request;
        const char* mode;
        // Empty means no block at all is returned, as opposed to a block with empty text.
        std::optional<std::string> requested;
    };
    // The mode is matched whatever its case. In chat mode the word "midi" in the request tips the
    // balance: the riff gets a block, while the bassline in the same key does not.
    const Case cases[] = {
        { "create a bassline in the key of A minor", "midi", "A minor" },
        { "create a bassline in the key of A minor", "MIDI", "A minor" },
        { "write a midi riff in the key of A minor", "chat", "A minor" },
        { "create a bassline in the key of A minor", "chat", std::nullopt },
        { "create a bassline", "midi", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.request) + " / " + c.mode);
        const auto block = keyOrScaleBlock (c.request, c.mode);
        // Stops the test on a mismatch and prints any unexpected block. Past this point the block
        // and the expected key are either both there or both absent, so one check before the
        // dereferences is enough.
        ASSERT_EQ (block.has_value(), c.requested.has_value()) << block.value_or ("");
        if (! block)
            continue;
        // Compared as a whole, not by its start, so a change of wording or an added line break at
        // the end fails too. Only the key varies between cases.
        EXPECT_EQ (*block, "\nConstraints (KEY/SCALE OVERRIDE - STRICT):\n- The user explicitly requested: " + *c.requested
                               + ".\n- You MUST follow the user's requested key/mode/scale exactly.\n- If the session key or detected chord "
                                 "progression conflicts, IGNORE the session context and follow the user's request.");
    }
}
