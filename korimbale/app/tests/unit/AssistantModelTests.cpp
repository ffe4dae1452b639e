/*
 * Pins the text forms of the assistant's action types and errors, so that a changed raw value, a
 * reordered list or an edited message fails here. Action types are checked in both directions,
 * type to string and string to type, and near misses must give no type at all. Error cases compare
 * whole sentences, so wording and punctuation count as well.
 */
#include "Assistant/AIModels.h"

#include <gtest/gtest.h>

using namespace korimbale;
using ActionType = AIAction::ActionType;

TEST (AssistantActionType, RawValuesRoundTripInDeclarationOrder)
{
    const char* const expected[] = {
        "timeline_operation", "mixing_operation", "midi_operation", "session_operation", "analysis_operation",
        "track_operation", "plugin_operation", "tempo_operation", "clip_operation", "loop_operation",
        "marker_operation", "arrangement_operation", "undo_operation"
    };
    const auto& all = AIAction::allTypes();
    // ASSERT rather than EXPECT: the loop runs over all and indexes expected with the same i, so a
    // longer list would read past the array.
    ASSERT_EQ (all.size(), std::size (expected));
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (AIAction::rawValue (all[i]), expected[i]);
        EXPECT_EQ (AIAction::typeFromRawValue (expected[i]), all[i]) << expected[i];
    }
}

TEST (AssistantActionType, OnlyTheExactRawValueNamesAFamily)
{
    // Letter case, a missing suffix, a trailing bar and a leading space each break the match, so
    // the lookup must neither trim nor fold case.
    for (const auto* text : { "Mixing_Operation", "MIXING_OPERATION", "mixing", "", "mixing_operation|", " mixing_operation" })
        EXPECT_FALSE (AIAction::typeFromRawValue (text).has_value()) << '"' << text << '"';
}

TEST (AssistantError, EachCaseShowsItsText)
{
    const std::pair<AIError, const char*> cases[] = {
        { AIError::providerUnavailable ("Claude"), "AI provider Claude is not available" },
        { AIError::invalidResponse ("Empty prompt"), "Invalid response from AI: Empty prompt" },
        { AIError::networkError ("Invalid URL"), "Network error: Invalid URL" },
        { AIError::parsingError ("no content"), "Failed to parse AI response: no content" },
        { AIError::rateLimitExceeded(), "Rate limit exceeded. Please try again later." },
        { AIError::invalidAPIKey(), "Invalid API key. Please check your configuration." },
        { AIError::contextTooLarge(), "Context is too large for the AI provider" },
        { AIError::authenticationRequired(), "Sign in required. Please sign in to your Zorvi account in Settings to use this feature." },
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ (error.description(), text);
}
