/*
 * Writes chat messages, their plug-in options and their tool call steps as JSON and reads them
 * back. Each toJson has a fromJson that expects the same keys, so a key changed on one side must
 * change on the other. Inside a fromJson, helpers throw DecodeFailure at the first bad value, and
 * decodeWith wraps the whole read so that the caller gets a Decoded result. A message nests the
 * other two records and MIDI notes through requiredList.
 */
#include "ConversationTypes.h"

#include "../Utils/Uuid.h"

namespace korimbale
{

// The text is checked first because the juce::Uuid constructor has no way to report a malformed
// one: it would build some id from whatever hex digits it finds.
std::optional<juce::Uuid> uuidFromCanonicalText (const std::string& text)
{
    const auto canonical = canonicalUuidText (text);
    if (! canonical)
        return std::nullopt;
    return juce::Uuid (juce::String (*canonical));
}

// toDashedString gives lower-case hex digits, hence the change of case. Reading accepts either
// case, so an id survives being written and read again.
std::string uuidText (const juce::Uuid& id)
{
    return id.toDashedString().toUpperCase().toStdString();
}

namespace
{
using json::DecodeError;
using json::DecodeFailure;
using json::ObjectReader;

juce::Uuid requiredUuid (const ObjectReader& reader, const char* key)
{
    const auto text = reader.string (key);
    if (const auto id = uuidFromCanonicalText (text))
        return *id;
    throw DecodeFailure (DecodeError { DecodeError::Kind::dataCorrupted, key, "not a UUID" });
}

std::string timeText (const juce::Time& t)
{
    return t.toISO8601 (true).toStdString();
}

// fromISO8601 reports failure as time 0, which is also the real start of 1970. The prefix tells
// the two apart: "1970-01-01T00:00:00.000Z" gives 0 and is accepted, while "soon" gives 0 and is
// refused.
juce::Time timeFromText (const std::string& text, const char* key)
{
    const auto t = juce::Time::fromISO8601 (juce::String (text));
    if (t.toMilliseconds() == 0 && text.rfind ("1970-01-01", 0) != 0)
        throw DecodeFailure (DecodeError { DecodeError::Kind::dataCorrupted, key, "not a date" });
    return t;
}

// One bad element fails the whole list; no shortened list is returned. An empty array is valid and
// gives an empty vector.
template <typename Record>
std::vector<Record> requiredList (const json::Json& value, const char* key)
{
    if (! value.is_array())
        throw DecodeFailure (DecodeError { DecodeError::Kind::typeMismatch, key, "not a list" });
    std::vector<Record> out;
    for (const auto& element : value)
    {
        auto decoded = Record::fromJson (element);
        // The element's decoder returns its failure as a value. Throwing it again ends the
        // enclosing decode too and keeps the element's own error in place of one about the list.
        if (! decoded)
            throw DecodeFailure (decoded.error());
        out.push_back (std::move (decoded).value());
    }
    return out;
}
} // namespace

//==============================================================================
json::OrderedJson PluginOption::toJson() const
{
    json::OrderedJson out = json::OrderedJson::object();
    out["id"] = uuidText (id);
    out["name"] = name;
    out["displayName"] = displayName;
    out["trackIdentifier"] = trackIdentifier;
    out["originalPluginName"] = originalPluginName;
    return out;
}

json::Decoded<PluginOption> PluginOption::fromJson (const json::Json& value)
{
    return json::decodeWith<PluginOption> ([&] {
        ObjectReader r (value, "PluginOption");
        // Braces evaluate their contents from left to right, so the keys are read in this order
        // and the first bad one is the one reported. The order must also match the declaration
        // order of the fields.
        return PluginOption { requiredUuid (r, "id"), r.string ("name"), r.string ("displayName"), r.string ("trackIdentifier"),
                              r.string ("originalPluginName") };
    });
}

json::OrderedJson ToolCallStep::toJson() const
{
    json::OrderedJson out = json::OrderedJson::object();
    out["id"] = uuidText (id);
    out["label"] = label;
    out["isComplete"] = isComplete;
    out["success"] = success;
    return out;
}

json::Decoded<ToolCallStep> ToolCallStep::fromJson (const json::Json& value)
{
    return json::decodeWith<ToolCallStep> ([&] {
        ObjectReader r (value, "ToolCallStep");
        return ToolCallStep { requiredUuid (r, "id"), r.string ("label"), r.flag ("isComplete"), r.flag ("success") };
    });
}

//==============================================================================
std::string ConversationMessage::roleText (MessageRole role)
{
    switch (role)
    {
        case MessageRole::user:
            return "user";
        case MessageRole::assistant:
            return "assistant";
        case MessageRole::system:
            return "system";
    }
    // Reached just by a value outside the enumeration, for example one made by a cast.
    return "user";
}

std::optional<ConversationMessage::MessageRole> ConversationMessage::roleFromText (const std::string& text)
{
    // Comparing with roleText keeps the two directions in step. A new role has to be added to this
    // list as well, or messages written with it could not be read back.
    for (const auto role : { MessageRole::user, MessageRole::assistant, MessageRole::system })
        if (roleText (role) == text)
            return role;
    return std::nullopt;
}

ConversationMessage ConversationMessage::make (MessageRole role, std::string content)
{
    ConversationMessage m;
    // The default constructor of juce::Uuid makes a new random id, not a null one.
    m.id = juce::Uuid();
    m.role = role;
    m.content = std::move (content);
    m.timestamp = juce::Time::getCurrentTime();
    return m;
}

json::OrderedJson ConversationMessage::toJson() const
{
    json::OrderedJson out = json::OrderedJson::object();
    out["id"] = uuidText (id);
    out["role"] = roleText (role);
    out["content"] = content;
    out["timestamp"] = timeText (timestamp);
    json::putIfPresent (out, "selectionContextLabel", selectionContextLabel);
    // An empty list is still written, as [], so that "no options offered" and "an empty set of
    // options" stay distinct after reading. The same holds for `midiNotes` below.
    if (pluginOptions)
    {
        auto list = json::OrderedJson::array();
        for (const auto& o : *pluginOptions)
            list.push_back (o.toJson());
        out["pluginOptions"] = std::move (list);
    }
    if (selectedPluginOptionId)
        out["selectedPluginOptionId"] = uuidText (*selectedPluginOptionId);
    json::putIfPresent (out, "audioURL", audioURL);
    json::putIfPresent (out, "audioFormat", audioFormat);
    if (midiNotes)
    {
        auto list = json::OrderedJson::array();
        for (const auto& n : *midiNotes)
            list.push_back (n.toJson());
        out["midiNotes"] = std::move (list);
    }
    json::putIfPresent (out, "midiClipLength", midiClipLength);
    json::putIfPresent (out, "midiDescription", midiDescription);
    json::putIfPresent (out, "midiTrackColor", midiTrackColor);
    out["isMixingComplete"] = isMixingComplete;
    out["isListeningMessage"] = isListeningMessage;
    out["isStreaming"] = isStreaming;
    // Written even when empty, because fromJson demands this key, unlike the optional lists above.
    auto steps = json::OrderedJson::array();
    for (const auto& s : toolCallSteps)
        steps.push_back (s.toJson());
    out["toolCallSteps"] = std::move (steps);
    return out;
}

json::Decoded<ConversationMessage> ConversationMessage::fromJson (const json::Json& value)
{
    return json::decodeWith<ConversationMessage> ([&] {
        ObjectReader r (value, "ConversationMessage");
        // Starts with a random id from the default constructor, replaced on the next line. A
        // failure further down discards the half-filled message.
        ConversationMessage m;
        m.id = requiredUuid (r, "id");
        const auto role = roleFromText (r.string ("role"));
        if (! role)
            throw DecodeFailure (DecodeError { DecodeError::Kind::dataCorrupted, "role", "not a role" });
        m.role = *role;
        m.content = r.string ("content");
        m.timestamp = timeFromText (r.string ("timestamp"), "timestamp");
        m.selectionContextLabel = r.optionalString ("selectionContextLabel");
        if (const auto* options = r.optional ("pluginOptions"))
            m.pluginOptions = requiredList<PluginOption> (*options, "pluginOptions");
        // The key may be absent, but a text that is not a UUID fails the message instead of
        // counting as no choice. The id is not compared with those in `pluginOptions`.
        if (const auto picked = r.optionalString ("selectedPluginOptionId"))
        {
            const auto id = uuidFromCanonicalText (*picked);
            if (! id)
                throw DecodeFailure (DecodeError { DecodeError::Kind::dataCorrupted, "selectedPluginOptionId", "not a UUID" });
            m.selectedPluginOptionId = *id;
        }
        m.audioURL = r.optionalString ("audioURL");
        m.audioFormat = r.optionalString ("audioFormat");
        if (const auto* notes = r.optional ("midiNotes"))
            m.midiNotes = requiredList<MidiNote> (*notes, "midiNotes");
        m.midiClipLength = r.optionalNumber ("midiClipLength");
        m.midiDescription = r.optionalString ("midiDescription");
        m.midiTrackColor = r.optionalString ("midiTrackColor");
        m.isMixingComplete = r.flag ("isMixingComplete");
        m.isListeningMessage = r.flag ("isListeningMessage");
        m.isStreaming = r.flag ("isStreaming");
        m.toolCallSteps = requiredList<ToolCallStep> (r.required ("toolCallSteps"), "toolCallSteps");
        return m;
    });
}

} // namespace korimbale
