#pragma once

#include "MidiNote.h"
#include "../Utils/Json.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** One plug-in offered for a choice when an action named a plug-in that
    several installed ones match. */
struct PluginOption
{
    juce::Uuid id;
    std::string name;
    std::string displayName;
    std::string trackIdentifier;
    std::string originalPluginName;

    bool operator== (const PluginOption&) const = default;

    /** The five keys, "id" as its text. */
    json::OrderedJson toJson() const;
    /** All five keys required; "id" must be a UUID text. */
    static json::Decoded<PluginOption> fromJson (const json::Json& value);
};

/** One line of progress of an agent tool call: running (`isComplete`
    false, `success` true) until it finishes with its outcome. */
struct ToolCallStep
{
    juce::Uuid id;
    std::string label;
    bool isComplete = false;
    bool success = true;

    bool operator== (const ToolCallStep&) const = default;

    json::OrderedJson toJson() const;
    static json::Decoded<ToolCallStep> fromJson (const json::Json& value);
};

/** One entry of a chat, with the payloads the panel shows under its text. */
struct ConversationMessage
{
    enum class MessageRole
    {
        user,
        assistant,
        system
    };
    using Role = MessageRole;

    /** "user", "assistant", "system". */
    static std::string roleText (MessageRole role);
    /** Exactly one of the three texts (capitals count). */
    static std::optional<MessageRole> roleFromText (const std::string& text);

    juce::Uuid id;
    MessageRole role = MessageRole::user;
    std::string content;
    juce::Time timestamp;
    std::optional<std::string> selectionContextLabel;
    std::optional<std::vector<PluginOption>> pluginOptions;
    std::optional<juce::Uuid> selectedPluginOptionId;
    std::optional<std::string> audioURL;
    std::optional<std::string> audioFormat;
    std::optional<std::vector<MidiNote>> midiNotes;
    std::optional<double> midiClipLength;
    std::optional<std::string> midiDescription;
    std::optional<std::string> midiTrackColor;
    bool isMixingComplete = false;
    bool isListeningMessage = false;
    bool isStreaming = false;
    std::vector<ToolCallStep> toolCallSteps;

    bool operator== (const ConversationMessage&) const = default;

    /** A message made now with a fresh id. */
    static ConversationMessage make (MessageRole role, std::string content);

    /** The field names as keys; absent optional fields left out; the time
        stamp as ISO 8601 text with milliseconds. */
    json::OrderedJson toJson() const;
    /** Fails as a whole on a missing required key, a value of the wrong
        kind, a UUID that is not one or a role other than the three texts. */
    static json::Decoded<ConversationMessage> fromJson (const json::Json& value);
};

/** A UUID from its canonical 36-character text (any letter case); none for
    any other text. */
std::optional<juce::Uuid> uuidFromCanonicalText (const std::string& text);
/** The canonical 36-character text, upper case (as `newUuidText` writes). */
std::string uuidText (const juce::Uuid& id);

} // namespace korimbale
