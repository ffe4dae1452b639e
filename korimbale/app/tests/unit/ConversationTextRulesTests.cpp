// The conversation's fixed texts as tables: the suggestions of a selection
// and of a session, the selection chip's label and the chat's title.
#include "ViewModels/ConversationTextRules.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace korimbale::ConversationTextRules;

TEST (ConversationTextRules, SuggestionsLabelsAndTitles)
{
    SessionContext none;
    none.tempo = 0.0;
    EXPECT_EQ (generateSuggestions (none), (std::vector<std::string> { "Turn up the drums by 3dB", "Add reverb to the vocals", "Create a new MIDI track" }));
    SessionContext two;
    two.tracks = { Track (0, "Drums", TrackType::audio, 0.5f, 0.0f, 0.5f, 0.5f, false, false, false, std::nullopt, 1, 1),
                   Track (1, "Bass", TrackType::audio, 0.5f, 0.0f, 0.5f, 0.5f, false, false, false, std::nullopt, 1, 2) };
    two.tempo = 128.5;
    EXPECT_EQ (generateSuggestions (two), (std::vector<std::string> { "Turn up the drums by 3dB", "Add reverb to the vocals", "Create a new MIDI track",
                                                                      "Balance the levels for Drums, Bass", "Add compression to the Drums",
                                                                      "Change tempo to 138 BPM" }));

    using Chip = SelectionContextDisplay;
    struct Label
    {
        Chip chip;
        const char* label;
    };
    const Label labels[] = {
        { Chip { "audio", { 2, 0 }, 5, 8, true }, "Audio 1,3  Bars 5\xE2\x80\x93"
                                                  "8" },
        { Chip { "midi", { 1 }, 3, 3, true }, "Midi 2  Bar 3" },
        { Chip { "audio", {}, 1, 1, false }, "Audio" },
        { Chip { "MIDI", { 9, 10 }, 1, 1, false }, "Midi 10,11" },
    };
    for (const auto& l : labels)
        EXPECT_EQ (formatSelectionContextLabel (l.chip), l.label);

    const std::string line28 = "abcdefghijklmnopqrstuvwxyz12";
    // Emoji and combining marks count as one character each at the cut.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string accented = "e\xCC\x81";
    struct Title
    {
        std::string prompt;
        std::optional<std::string> title;
    };
    const Title titles[] = {
        { "  \n  ", std::nullopt },
        { "Fix the drums", "Fix the drums" },
        { line28, line28 },
        { line28 + "\nmore", line28 + "\xE2\x80\xA6" },
        { line28 + "3", line28 + "\xE2\x80\xA6" },
        { "a\r\nb", "a  b" },
        { std::string (27, 'x') + family, std::string (27, 'x') + family },
        { std::string (27, 'x') + family + "y", std::string (27, 'x') + family + "\xE2\x80\xA6" },
        { std::string (27, 'x') + accented + accented, std::string (27, 'x') + accented + "\xE2\x80\xA6" },
    };
    for (const auto& t : titles)
        EXPECT_EQ (deriveChatTitle (t.prompt), t.title) << t.prompt;
}

TEST (ConversationTextRules, TheSelectedTracksKindChoosesTheSuggestions)
{
    using Kind = SuggestionsContext::Kind;
    const std::vector<std::string> edits { "Turn up the drums by 3dB", "Add reverb to the vocals", "Create a new MIDI track",
                                           "Add compression to track 1", "Balance the levels for all tracks", "Change tempo to 130 BPM" };
    struct Case
    {
        const char* what;
        SuggestionsContext context;
        std::size_t count;
        std::string first, last;
    };
    const Case cases[] = {
        { "nothing selected", {}, 6, edits.front(), edits.back() },
        { "a MIDI track", { Kind::midiTrack, 1, "Keys", false }, 6, "Add an acid bass line", "Create a tight drum groove with ghost notes" },
        { "an empty audio track", { Kind::audioTrack, 0, "Vox", false }, 6, "Create a dark melodic string section melody", "Generate a deep sub drop / impact for a transition" },
        { "an audio track with clips", { Kind::audioTrack, 0, "Vox", true }, 7, "Split this into stems", "Generate a deep sub drop / impact for a transition" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto list = computeSuggestions (c.context);
        ASSERT_EQ (list.size(), c.count);
        EXPECT_EQ (list.front(), c.first);
        EXPECT_EQ (list.back(), c.last);
    }
    EXPECT_EQ (computeSuggestions ({}), edits);
}
