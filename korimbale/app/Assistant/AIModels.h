#pragma once

#include "../Models/AudioClip.h"
#include "../Models/Track.h"
#include "../Utils/Json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** One operation a model reply asks for. */
struct AIAction
{
    /** The operation family; equality and order of the list of all cases go
        by the raw value's table. */
    enum class ActionType
    {
        timelineOperation,
        mixingOperation,
        midiOperation,
        sessionOperation,
        analysisOperation,
        trackOperation,
        pluginOperation,
        tempoOperation,
        clipOperation,
        loopOperation,
        markerOperation,
        arrangementOperation,
        undoOperation
    };

    static const std::array<ActionType, 13>& allTypes() noexcept;
    static std::string_view rawValue (ActionType type) noexcept;
    /** The family whose raw value is exactly the text (capitals count). */
    static std::optional<ActionType> typeFromRawValue (std::string_view text) noexcept;

    ActionType type = ActionType::timelineOperation;
    /** Named arguments: texts, whole numbers (JSON integers), reals (32-bit
        ones written as the float reads), flags, lists and objects. */
    json::Json parameters = json::Json::object();
    double confidence = 0.9;

    bool operator== (const AIAction&) const = default;
};

/** One server-side tool result. */
struct AIToolOutput
{
    std::string toolName;
    json::Json result = json::Json::object();

    bool operator== (const AIToolOutput&) const = default;
};

/** One reply of a language-model provider. */
struct AIResponse
{
    std::string message;
    std::vector<AIAction> actions;
    double confidence = 0.0;
    double processingTime = 0.0;
    std::string provider;
    std::optional<std::string> model;
    std::vector<AIToolOutput> toolOutputs;

    bool operator== (const AIResponse&) const = default;
};

/** The options of one request to a provider. */
struct AIOptions
{
    double temperature = 0.7;
    std::optional<std::int64_t> maxTokens;
    std::optional<std::string> model;
    std::optional<std::string> systemPrompt;
};

/** The outcome of one executed action; failure is a result, never a throw. */
struct ActionResult
{
    AIAction action;
    bool success = false;
    std::string message;
    json::Json details = json::Json::object();
};

/** The failures of language-model providers, with the text the person sees. */
class AIError
{
public:
    enum class Kind
    {
        providerUnavailable,
        invalidResponse,
        networkError,
        parsingError,
        rateLimitExceeded,
        invalidAPIKey,
        contextTooLarge,
        authenticationRequired
    };

    static AIError providerUnavailable (std::string providerName) { return { Kind::providerUnavailable, std::move (providerName) }; }
    static AIError invalidResponse (std::string detail) { return { Kind::invalidResponse, std::move (detail) }; }
    /** Wraps an underlying error by its description (which must never carry
        a key). */
    static AIError networkError (std::string underlyingDescription) { return { Kind::networkError, std::move (underlyingDescription) }; }
    static AIError parsingError (std::string detail) { return { Kind::parsingError, std::move (detail) }; }
    static AIError rateLimitExceeded() { return { Kind::rateLimitExceeded, {} }; }
    static AIError invalidAPIKey() { return { Kind::invalidAPIKey, {} }; }
    static AIError contextTooLarge() { return { Kind::contextTooLarge, {} }; }
    static AIError authenticationRequired() { return { Kind::authenticationRequired, {} }; }

    Kind kind() const noexcept { return errorKind; }
    /** The provider name, the detail or the underlying description; empty
        for the cases without one. */
    const std::string& payload() const noexcept { return detail; }
    /** The text shown to the person: the explanation when there is one. */
    std::string description() const;

    /** The same failure (its kind and payload kept for whoever branches on
        them) told as one sentence of its own: what went wrong where, and
        what to check. It must never carry a key. */
    AIError explainedAs (std::string sentence) const;
    const std::optional<std::string>& explanation() const noexcept { return told; }

    bool operator== (const AIError&) const = default;

private:
    AIError (Kind k, std::string d) : errorKind (k),
                                      detail (std::move (d)) {}

    Kind errorKind;
    std::string detail;
    std::optional<std::string> told;
};

/** The executor's snapshot of the session. */
struct SessionContext
{
    struct UserPreferences
    {
        std::optional<std::string> preferredGenre;
        std::optional<std::string> mixingStyle;
        bool autoSaveEnabled = false;
        double defaultTempo = 120.0;
    };

    std::vector<Track> tracks;
    std::optional<Track> masterTrack;
    double currentTime = 0.0;
    bool isPlaying = false;
    bool isRecording = false;
    double tempo = 120.0;
    std::optional<std::string> key;
    std::optional<std::string> genre;
    std::vector<std::string> recentActions;
    UserPreferences userPreferences;
    std::set<std::int64_t> selectedTrackIndices;
    std::optional<std::int64_t> cursorTrackIndex;
    double cursorPosition = 0.0;
    std::vector<AudioClip> selectedClips;
    std::vector<AudioClip> allClips;
};

} // namespace korimbale
