#pragma once
// The conversation's fixed texts as plain functions of plain values: the
// suggestions a selection or a session offers, the label of the selection
// chip and the title a chat takes from its first request. Kept apart from
// the view model so each is tested as a table.
#include "../Assistant/AIModels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale::ConversationTextRules
{
/** The selection chip of the composer: the selected tracks (ascending)
    and the bars of the time range, or of the cursor without one. */
struct SelectionContextDisplay
{
    std::string mode;
    std::vector<std::int64_t> trackIndices;
    std::int64_t startBar = 1, endBar = 1;
    bool hasRange = false;
    bool operator== (const SelectionContextDisplay&) const = default;
};

/** What the suggestions are for: the first selected track. */
struct SuggestionsContext
{
    enum class Kind
    {
        none,
        audioTrack,
        midiTrack
    };
    Kind kind = Kind::none;
    std::int64_t trackIndex = -1;
    std::string trackName;
    bool hasClips = false;
};

/** The composer's suggestions for the selected track: generation ideas of
    its kind (an audio track with clips can be split), else edits. */
std::vector<std::string> computeSuggestions (const SuggestionsContext& context);
/** The suggestions after a reply, from the session it answered: its tracks and a tempo ten above. */
std::vector<std::string> generateSuggestions (const SessionContext& context);
/** "Audio 1,3  Bars 5–8": the mode with each word capitalised, the tracks counted from one, the bars. */
std::string formatSelectionContextLabel (const SelectionContextDisplay& display);
/** The request on one line, cut to 28 characters with an ellipsis; none for blank words. */
std::optional<std::string> deriveChatTitle (const std::string& prompt);
} // namespace korimbale::ConversationTextRules
