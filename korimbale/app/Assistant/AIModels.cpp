/*
 * Maps action families to their raw texts and back, and words provider failures for the person.
 * Both directions of the mapping rest on a table and a list kept in the enum's order, so one
 * position means the same family in all three. An error's text follows from its kind and payload
 * unless an attached explanation replaces it.
 */
#include "AIModels.h"

namespace korimbale
{
namespace
{
// Indexed by the enumerator's value: a family added to ActionType needs its text here and its
// entry in allTypes() at the same position.
constexpr std::array<std::string_view, 13> rawValues { {
    "timeline_operation",
    "mixing_operation",
    "midi_operation",
    "session_operation",
    "analysis_operation",
    "track_operation",
    "plugin_operation",
    "tempo_operation",
    "clip_operation",
    "loop_operation",
    "marker_operation",
    "arrangement_operation",
    "undo_operation",
} };
} // namespace

const std::array<AIAction::ActionType, 13>& AIAction::allTypes() noexcept
{
    static constexpr std::array<ActionType, 13> all { {
        ActionType::timelineOperation,
        ActionType::mixingOperation,
        ActionType::midiOperation,
        ActionType::sessionOperation,
        ActionType::analysisOperation,
        ActionType::trackOperation,
        ActionType::pluginOperation,
        ActionType::tempoOperation,
        ActionType::clipOperation,
        ActionType::loopOperation,
        ActionType::markerOperation,
        ActionType::arrangementOperation,
        ActionType::undoOperation,
    } };
    return all;
}

std::string_view AIAction::rawValue (ActionType type) noexcept
{
    return rawValues[(std::size_t) type];
}

// The index found picks the family: "midi_operation" stands at index 2, and allTypes()[2] is
// midiOperation. "MIDI_operation" matches nothing and gives none.
std::optional<AIAction::ActionType> AIAction::typeFromRawValue (std::string_view text) noexcept
{
    for (std::size_t i = 0; i < rawValues.size(); ++i)
        if (rawValues[i] == text)
            return allTypes()[i];
    return std::nullopt;
}

// Works on a copy, so the original error keeps its own text; explaining twice keeps the later
// sentence.
AIError AIError::explainedAs (std::string sentence) const
{
    auto explained = *this;
    explained.told = std::move (sentence);
    return explained;
}

std::string AIError::description() const
{
    if (told)
        return *told;
    switch (errorKind)
    {
        case Kind::providerUnavailable:
            return "AI provider " + detail + " is not available";
        case Kind::invalidResponse:
            return "Invalid response from AI: " + detail;
        case Kind::networkError:
            return "Network error: " + detail;
        case Kind::parsingError:
            return "Failed to parse AI response: " + detail;
        case Kind::rateLimitExceeded:
            return "Rate limit exceeded. Please try again later.";
        case Kind::invalidAPIKey:
            return "Invalid API key. Please check your configuration.";
        case Kind::contextTooLarge:
            return "Context is too large for the AI provider";
        case Kind::authenticationRequired:
            return "Sign in required. Please sign in to your Zorvi account in Settings to use this feature.";
    }
    // Reached only by a value outside the enumerators, since each kind returns above.
    return {};
}

} // namespace korimbale
