/*
 * Turns plain values into the short texts shown around a conversation: suggestions, the selection
 * label and the chat title. The functions keep no state and do not call each other, so they can be
 * used in any order. Suggestions come either from the kind of the selected track or from the
 * tracks and tempo of a session, while the label and title are built from their one argument.
 */
#include "ConversationTextRules.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace korimbale::ConversationTextRules
{
using assistant::characterCount;
using assistant::trimBlanksAndLineBreaks;

// Only the kind and hasClips steer the result; the track's index and name are not read.
std::vector<std::string> computeSuggestions (const SuggestionsContext& context)
{
    using Kind = SuggestionsContext::Kind;
    if (context.kind == Kind::midiTrack)
        return { "Add an acid bass line",
                 "Create an aggressive bassline with tasteful variation",
                 "Write a catchy lead melody in the style of 80s synthwave",
                 "Generate a driving arpeggio pattern (1/16 feel)",
                 "Create a jazzy chord progression with extensions",
                 "Create a tight drum groove with ghost notes" };
    if (context.kind == Kind::audioTrack)
    {
        std::vector<std::string> list;
        // The split comes first and needs material to work on, so an audio track offers seven
        // suggestions with clips and six without.
        if (context.hasClips)
            list.push_back ("Split this into stems");
        for (const auto* s : { "Create a dark melodic string section melody", "Generate a warm analog pad that evolves",
                               "Create a punchy modern drum loop (kick, snare, hats)", "Generate a gritty distorted guitar riff in E minor",
                               "Create an atmospheric riser into the next downbeat", "Generate a deep sub drop / impact for a transition" })
            list.emplace_back (s);
        return list;
    }
    return { "Turn up the drums by 3dB", "Add reverb to the vocals", "Create a new MIDI track",
             "Add compression to track 1", "Balance the levels for all tracks", "Change tempo to 130 BPM" };
}

std::vector<std::string> generateSuggestions (const SessionContext& context)
{
    std::vector<std::string> list { "Turn up the drums by 3dB", "Add reverb to the vocals", "Create a new MIDI track" };
    // front() below is undefined on an empty list, so both track suggestions depend on this check.
    if (! context.tracks.empty())
    {
        std::string names;
        for (const auto& t : context.tracks)
            names += (names.empty() ? "" : ", ") + t.name;
        list.push_back ("Balance the levels for " + names);
        list.push_back ("Add compression to the " + context.tracks.front().name);
    }
    if (context.tempo > 0)
    {
        const double next = context.tempo + 10.0;
        // Converting a double that is not finite or does not fit into long long is undefined,
        // hence the test before the cast. The cast drops the fraction: a tempo of 92.5 suggests
        // 102.
        const long long whole = std::isfinite (next) && next < 1.0e15 ? (long long) next : 0;
        list.push_back ("Change tempo to " + std::to_string (whole) + " BPM");
    }
    return list;
}

std::string formatSelectionContextLabel (const SelectionContextDisplay& display)
{
    // Each word capitalised: the first letter upper case, the rest lower case.
    std::string label;
    bool wordStart = true;
    for (const char c : display.mode)
    {
        const auto u = (unsigned char) c;
        if (std::isalpha (u))
        {
            label += wordStart ? (char) std::toupper (u) : (char) std::tolower (u);
            wordStart = false;
        }
        else
        {
            label += c;
            // A digit does not end a word, so the letter after it stays lower case: "AUDIO-2B mix"
            // becomes "Audio-2b Mix".
            wordStart = ! std::isalnum (u);
        }
    }
    if (! display.trackIndices.empty())
    {
        // Sorted in a copy, since the display is const. Indices count from zero and are shown from
        // one, so {2, 0} reads "1,3"; the bar numbers below are shown unchanged.
        auto sorted = display.trackIndices;
        std::sort (sorted.begin(), sorted.end());
        label += " ";
        for (std::size_t i = 0; i < sorted.size(); ++i)
            label += (i > 0 ? "," : "") + std::to_string (sorted[i] + 1);
    }
    if (display.hasRange)
    {
        if (display.startBar == display.endBar)
            label += "  Bar " + std::to_string (display.startBar);
        else
            label += "  Bars " + std::to_string (display.startBar) + "\xE2\x80\x93" + std::to_string (display.endBar);
    }
    return label;
}

std::optional<std::string> deriveChatTitle (const std::string& prompt)
{
    // Each line break becomes one space, so "\r\n" inside the prompt leaves two, and both count
    // towards the length.
    auto text = assistant::replaceAll (assistant::replaceAll (prompt, "\n", " "), "\r", " ");
    text = trimBlanksAndLineBreaks (text);
    if (text.empty())
        return std::nullopt;
    if (characterCount (text) <= 28)
        return text;
    // The ellipsis comes on top of the 28: a text of 28 characters stays whole, one of 29 becomes
    // 28 and the ellipsis.
    return assistant::characterPrefix (text, 28) + "\xE2\x80\xA6";
}
} // namespace korimbale::ConversationTextRules
