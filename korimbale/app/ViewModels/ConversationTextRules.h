#pragma once
// The conversation's fixed texts as plain functions of plain values: the
// suggestions a selection or a session offers, the label of the selection
// chip and the title a chat takes from its first request (this file's .cpp);
// what a reply shows, the MIDI payload in it and the reply rebuilt from what
// its actions did (ConversationReplyText.cpp); a stored conversation's
// messages as the conversation shows them; the kinds of request by their
// words (ConversationRequestKinds.cpp). Kept apart from the view model so
// each is tested as a table.
#include "../Assistant/AIModels.h"
#include "../Assistant/ChatHistoryService.h"
#include "../Models/ConversationTypes.h"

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

//==============================================================================
// What a reply shows

std::string stripActionLines (const std::string& text);
std::string redactURLsForDisplay (const std::string& text);
std::string filterResponseForDisplay (const std::string& text);

std::optional<std::string> extractMidiNotesJsonString (const std::string& text);
std::string stripMidiNotesBlocks (const std::string& text);
std::vector<std::string> buildMidiGenerationContext (const SessionContext& context, std::optional<double> selectionStart, std::optional<double> selectionEnd);

/** The reply as the results say it went; `prompt` is the request answered. */
AIResponse modifyResponseBasedOnResults (const AIResponse& response, const std::vector<ActionResult>& actionResults, const std::string& prompt);

/** One note of a reply or a stored message: "pitch" an integral JSON
    number, "startTime" any JSON number; none otherwise. */
std::optional<MidiNote> noteFromDictionary (const json::Json& dictionary);
/** The notes that sound within `length` seconds, cut to it. */
std::vector<MidiNote> clampNotes (const std::vector<MidiNote>& notes, double length);

//==============================================================================
// A stored conversation

/** A stored message as the conversation shows it; none when nothing of it is shown. */
std::optional<ConversationMessage> conversationMessageFromStored (const ChatSessionMessage& stored);
std::optional<ConversationMessage> parseRestoredAssistantMessage (const std::string& content, juce::Time timestamp);

//==============================================================================
// Kinds of request, by fixed words found anywhere in the lower-cased prompt
// (inside other words too), never by a model

/** A generation request: audio mode, or MIDI mode with words that mix nothing. */
bool isGenerationRequest (const std::string& userPrompt, const std::string& mode, bool isAudioMode);
/** Words that ask for a musical part to be made, and none of MIDI or of mixing. */
bool asksForAudioOfItsOwn (const std::string& userPrompt);
bool isPluginAdjustmentRequest (const std::string& userPrompt);
/** A request that may place notes or set up or change an instrument
    (`generation`: it is a generation request). */
bool mayChangeInstrument (const std::string& userPrompt, bool generation);
bool isSessionAnalysisRequest (const std::string& userPrompt);
/** A request that may add or set a plug-in, so the model is to be told the
    settings each one takes: it names a plug-in (one of `installedPlugins`
    as whole words, an effect by what it is), a filter, a pass, a cut or
    roll-off of lows or highs, a band or a tone an equaliser shapes, or a
    frequency ("120 Hz", "6k", "at 100"). Unlike the kinds above it matches
    at word edges. */
bool mayNeedPluginSettings (const std::string& userPrompt, const std::vector<std::string>& installedPlugins = {});
} // namespace korimbale::ConversationTextRules
