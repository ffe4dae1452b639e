// The conversation's texts: what a reply shows, the MIDI payload in it, the
// reply rebuilt from what the actions did, and a stored conversation's
// messages as the conversation shows them. Plain functions of their
// arguments; the suggestions, the selection label and the chat title are
// ConversationTextRules.cpp.
#include "ConversationTextRules.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <set>

namespace korimbale::ConversationTextRules
{
using assistant::characterCount;
using assistant::lowercased;
using assistant::splitLines;
using assistant::trimBlanks;
using assistant::trimBlanksAndLineBreaks;

namespace
{
bool beginsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

bool containsAny (const std::string& text, std::initializer_list<const char*> words)
{
    return std::any_of (words.begin(), words.end(), [&] (const char* w) { return text.find (w) != std::string::npos; });
}

bool endsWith (std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr (text.size() - suffix.size()) == suffix;
}

/** A line feed that is a character of its own (a CR LF pair is one other character). */
bool isLineFeedAt (const std::string& text, std::size_t i)
{
    return text[i] == '\n' && ! (i > 0 && text[i - 1] == '\r');
}

/** The end (one past the closing brace) of the object starting at `open`, or none. */
std::optional<std::size_t> payloadObjectEnd (const std::string& text, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i)
    {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}')
        {
            if (depth == 1)
                return i + 1;
            --depth;
        }
    }
    return std::nullopt;
}

constexpr std::string_view midiMarker = "MIDI_NOTES:";
} // namespace

//==============================================================================
std::optional<std::string> extractMidiNotesJsonString (const std::string& text)
{
    const auto marker = text.find (midiMarker);
    if (marker == std::string::npos)
        return std::nullopt;
    const auto open = text.find ('{', marker + midiMarker.size());
    if (open == std::string::npos)
        return std::nullopt;
    const auto end = payloadObjectEnd (text, open);
    if (! end)
        return std::nullopt;
    return text.substr (open, *end - open);
}

std::string stripMidiNotesBlocks (const std::string& input)
{
    std::string text = input;
    for (auto marker = text.find (midiMarker); marker != std::string::npos; marker = text.find (midiMarker))
    {
        std::size_t start = 0;
        for (std::size_t i = marker; i > 0; --i)
            if (isLineFeedAt (text, i - 1))
            {
                start = i;
                break;
            }
        std::size_t end = text.size();
        const auto open = text.find ('{', marker + midiMarker.size());
        const auto objectEnd = open != std::string::npos ? payloadObjectEnd (text, open) : std::nullopt;
        if (objectEnd)
            end = (*objectEnd < text.size() && isLineFeedAt (text, *objectEnd)) ? *objectEnd + 1 : *objectEnd;
        else
            for (auto i = marker + midiMarker.size(); i < text.size(); ++i)
                if (isLineFeedAt (text, i))
                {
                    end = i;
                    break;
                }
        text.erase (start, end - start);
    }
    return text;
}

std::vector<std::string> buildMidiGenerationContext (const SessionContext& context, std::optional<double> selectionStart,
                                                     std::optional<double> selectionEnd)
{
    std::vector<std::string> lines;
    const double tempo = std::isfinite (context.tempo) ? std::clamp (context.tempo, -1.0e15, 1.0e15) : 0.0;
    lines.push_back ("Tempo: " + std::to_string ((long long) tempo) + " BPM");
    if (context.key && ! context.key->empty())
        lines.push_back ("Key: " + *context.key);
    if (context.genre && ! context.genre->empty())
        lines.push_back ("Genre: " + *context.genre);
    if (selectionStart && selectionEnd && *selectionStart < *selectionEnd)
    {
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), "%.1f", *selectionEnd - *selectionStart);
        lines.push_back (std::string ("Selection: ") + buffer + "s");
    }
    return lines;
}

//==============================================================================
std::string stripActionLines (const std::string& text)
{
    std::vector<std::string> kept;
    for (auto& line : splitLines (stripMidiNotesBlocks (text)))
    {
        const auto blank = trimBlanks (line);
        if (beginsWith (blank, "ACTION:") || beginsWith (blank, "MIDI_NOTES:"))
            continue;
        kept.push_back (std::move (line));
    }
    return trimBlanksAndLineBreaks (assistant::joinLines (kept));
}

std::string redactURLsForDisplay (const std::string& input)
{
    auto text = assistant::replaceAllMatches (input, R"(\[([^\]]+)\]\((https?:\/\/[^)\s]+)\))", "$1");
    text = assistant::replaceAllMatches (text, R"(https?:\/\/[^\s\)\]]+)", "");
    std::vector<std::string> kept;
    bool previousBlank = false;
    for (auto& line : splitLines (text))
    {
        const auto trimmed = trimBlanksAndLineBreaks (line);
        if (trimmed.empty())
        {
            // Of consecutive blank lines only the first stays.
            if (! previousBlank)
                kept.push_back (std::move (line));
            previousBlank = true;
            continue;
        }
        const auto form = lowercased (trimmed);
        if (form == "url:")
            continue;
        if (beginsWith (form, "- url:"))
        {
            const auto rest = assistant::replaceAll (form, "- url:", "");
            if (rest.find_first_not_of (' ') == std::string::npos)
                continue;
        }
        previousBlank = false;
        kept.push_back (std::move (line));
    }
    return trimBlanksAndLineBreaks (assistant::joinLines (kept));
}

namespace
{
/** A short status line ("Listening", a check mark) passes as it is. */
bool isStatusLine (const std::string& r)
{
    const auto t = trimBlanksAndLineBreaks (r);
    if (characterCount (t) >= 100)
        return false;
    return containsAny (t, { "\xF0\x9F\x8E\xA7", "\xE2\x9A\x99\xEF\xB8\x8F", "\xE2\x9C\x85", "\xF0\x9F\x94\x84" })
           || containsAny (lowercased (t), { "listening", "applying", "adjusting", "mixing complete" });
}

/** The first paragraph, up to the first heading or action section. */
std::string leadParagraph (const std::vector<std::string>& lines)
{
    std::vector<std::string> collected;
    for (const auto& raw : lines)
    {
        const auto line = trimBlanks (raw);
        const auto lowerLine = lowercased (line);
        if (beginsWith (line, "###") || beginsWith (line, "ACTION:") || beginsWith (line, "plugin_operation")
            || beginsWith (lowerLine, "here's the") || beginsWith (lowerLine, "analysis and recommendations")
            || beginsWith (lowerLine, "recommended") || beginsWith (lowerLine, "action string") || beginsWith (lowerLine, "explanation"))
            break;
        if (line.empty())
        {
            if (! collected.empty())
                break;
            continue;
        }
        collected.push_back (line);
    }
    return trimBlanksAndLineBreaks (assistant::replaceAllMatches (assistant::joinLines (collected, " "), R"(\s+)", " "));
}

/** One or two sentences about the topic; none when no sentence is. */
std::optional<std::string> keySentences (const std::string& r)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (auto at = r.find (". ");; at = r.find (". ", from))
    {
        pieces.push_back (trimBlanksAndLineBreaks (r.substr (from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos)
            break;
        from = at + 2;
    }
    std::vector<std::string> key;
    for (const auto& piece : pieces)
    {
        if (! containsAny (lowercased (piece), { "analysis", "appears to be", "can benefit", "dynamics", "compression", "eq", "equalization",
                                                 "frequency", "volume", "balancing", "balance" }))
            continue;
        key.push_back (piece);
        if (key.size() == 2 || (key.size() == 1 && characterCount (piece) > 150))
            break;
    }
    if (! key.empty())
    {
        auto joined = assistant::joinLines (key, ". ");
        if (! endsWith (joined, "."))
            joined += ".";
        return trimBlanksAndLineBreaks (joined);
    }
    return std::nullopt;
}

/** The per-track lists of frequency moves, each under its track's label. */
std::string perTrackFrequencyMoves (const std::vector<std::string>& lines)
{
    std::vector<std::string> output;
    std::optional<std::string> header;
    std::vector<std::string> bullets;
    const auto emit = [&] {
        if (header && ! bullets.empty())
        {
            output.push_back (*header);
            output.insert (output.end(), bullets.begin(), bullets.end());
            bullets.clear();
            return true;
        }
        return false;
    };
    for (const auto& raw : lines)
    {
        const auto line = trimBlanks (raw);
        const auto lowerLine = lowercased (line);
        if (beginsWith (line, "ACTION:") || beginsWith (line, "plugin_operation")
            || containsAny (lowerLine, { "action strings", "final eq actions", "final compression actions" }))
            break;
        if (beginsWith (line, "{") && line.find ("plugin_operation") != std::string::npos)
            continue;
        if (assistant::containsMatch (line, R"((?i)(?:###\s*)?\d+\.?\s*\*\*Track\s+\d+\s*\([^)]+\)\*\*:?)"))
        {
            if (emit())
                output.emplace_back();
            bullets.clear();
            if (const auto label = assistant::firstMatch (line, R"(Track\s+\d+\s*\([^)]+\))"))
                header = "**" + *label + "**:";
            else
                header.reset();
            continue;
        }
        if (beginsWith (line, "-") && containsAny (line, { "Hz", "kHz" }) && containsAny (line, { "dB", "Cut", "Boost" }))
        {
            if (header)
                bullets.push_back (line);
            continue;
        }
    }
    emit();
    return assistant::replaceAllMatches (trimBlanksAndLineBreaks (assistant::joinLines (output)), R"(\n{3,})", "\n\n");
}
} // namespace

std::string filterResponseForDisplay (const std::string& r)
{
    if (isStatusLine (r))
        return r;
    const auto lower = lowercased (r);
    const bool compressionTopic = containsAny (lower, { "compression", "multiband", "multiband compression" });
    const bool eqTopic = containsAny (lower, { "eq", "equalization", "frequency" })
                         || (lower.find ("hz") != std::string::npos && lower.find ("db") != std::string::npos);
    const bool balanceTopic = containsAny (lower, { "volume", "balancing", "balance the mix", "too loud", "too quiet" });
    const auto lines = splitLines (r);
    if (compressionTopic || eqTopic || balanceTopic)
    {
        if (const auto lead = leadParagraph (lines); characterCount (lead) > 50)
            return lead;
        if (auto key = keySentences (r))
            return std::move (*key);
    }
    if (auto moves = perTrackFrequencyMoves (lines); ! moves.empty() && moves.find ("Track") != std::string::npos)
        return moves;
    // Without the action sections.
    auto text = r;
    for (const auto* pattern : { R"((?m)^\s*ACTION:.*$)", R"((?m)^\s*plugin_operation\|.*$)", R"((?m)^\s*###\s*(?:Final\s+)?(?:EQ|Compression)\s+Actions?.*$)",
                                 R"((?m)^\s*###\s*Action\s+Strings?.*$)" })
        text = assistant::replaceAllMatches (text, pattern, "");
    return trimBlanksAndLineBreaks (text);
}

//==============================================================================
namespace
{
/** A failure that asks the person to choose (which plug-in, which track,
    which marker): the reply is the question. */
bool asksToChoose (const ActionResult& r)
{
    const auto& d = r.details;
    if (! d.is_object() || ! d.contains ("pendingSelection") || ! d["pendingSelection"].is_boolean() || ! d["pendingSelection"].get<bool>()
        || ! d.contains ("selectionType") || ! d["selectionType"].is_string())
        return false;
    const auto type = d["selectionType"].get<std::string>();
    return type == "plugin" || type == "track" || type == "marker";
}

/** A reply that says it changed the session ("Done, I've muted the drums"). */
bool claimsAChange (const std::string& reply)
{
    static const std::set<std::string> said { "done", "changed", "turned", "increased", "decreased", "boosted", "lowered", "raised", "created",
                                              "added", "deleted", "removed", "muted", "unmuted", "soloed", "unsoloed", "panned", "adjusted",
                                              "applied", "moved", "copied", "pasted", "renamed", "updated" };
    std::string word;
    for (const char c : lowercased (reply) + " ")
    {
        if (std::isalpha ((unsigned char) c))
        {
            word += c;
            continue;
        }
        if (said.count (word) > 0)
            return true;
        word.clear();
    }
    return false;
}
/** The words of a text, lower-cased, a typographic apostrophe as the plain one. */
std::vector<std::string> wordsOf (const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : lowercased (assistant::replaceAll (text, "\xE2\x80\x99", "'")) + " ")
    {
        if (std::isalnum ((unsigned char) c) || c == '\'' || (unsigned char) c >= 0x80)
        {
            word += c;
            continue;
        }
        while (! word.empty() && word.back() == '\'')
            word.pop_back();
        while (! word.empty() && word.front() == '\'')
            word.erase (0, 1);
        if (! word.empty())
            words.push_back (word);
        word.clear();
    }
    return words;
}

/** A word without the endings of its forms ("increased", "increases" and
    "increase" are one word). */
std::string stemOf (std::string w)
{
    for (const char* ending : { "ing", "ed", "es", "s", "e" })
    {
        const std::string e (ending);
        if (w.size() > e.size() + 2 && w.compare (w.size() - e.size(), e.size(), e) == 0)
        {
            w.erase (w.size() - e.size());
            break;
        }
    }
    // "setting" and "set", "rolled" and "roll": a letter doubled at the end counts once.
    if (w.size() >= 3 && w.back() == w[w.size() - 2] && std::isalpha ((unsigned char) w.back()))
        w.pop_back();
    return w;
}

/** The words a sentence may hold beside what it says ("Sure, I've set the
    tempo"): they make no sentence say more than the results. */
bool isFillerWord (const std::string& w)
{
    static const std::set<std::string> filler { "i", "i've", "i'll", "i'm", "i'd", "we", "we've", "we'll", "let", "let's", "me", "my", "ok", "okay",
                                                "sure", "done", "alright", "all", "right", "great", "here", "now", "the", "a", "an", "to", "of", "on",
                                                "for", "and", "it", "its", "it's", "is", "are", "was", "has", "have", "been", "be", "by", "at", "in",
                                                "your", "you", "this", "that", "just", "so", "with", "as", "will", "go", "there", "up", "down", "yes",
                                                "here's", "what", "did", "following" };
    return filler.count (w) > 0;
}

/** The reply's own sentences, every one that is not an action line or a
    MIDI payload ("There's no action for time signatures", whatever its
    words), so the person reads them beside what the actions did. A sentence
    every word of which the results already say ("Sure, I set the tempo to
    90" beside "Set tempo to 90 BPM") adds nothing and is left out; one
    word more (the time signature it could not set) keeps it. Beside a
    failure the reply's own claims of a change ("I've boosted the highs")
    are left out too: what was applied is what the results say, and a
    sentence written before anything ran cannot know it. */
std::string ownSentencesOf (const std::string& reply, const std::vector<ActionResult>& results, bool anyFailed)
{
    std::set<std::string> said;
    for (const auto& r : results)
        for (const auto& w : wordsOf (r.message))
            said.insert (stemOf (w));
    const auto addsToResults = [&said] (const std::string& sentence) {
        const auto words = wordsOf (sentence);
        return std::any_of (words.begin(), words.end(), [&said] (const std::string& w) { return ! isFillerWord (w) && said.count (stemOf (w)) == 0; });
    };
    std::vector<std::string> kept;
    for (const auto& line : splitLines (stripActionLines (reply)))
    {
        // The blank lines between paragraphs stay, one at a time; a line
        // whose every sentence was left out leaves none behind.
        if (trimBlanksAndLineBreaks (line).empty())
        {
            if (! kept.empty() && ! kept.back().empty())
                kept.emplace_back();
            continue;
        }
        std::string keptLine;
        std::size_t from = 0;
        while (from < line.size())
        {
            auto end = line.size();
            for (const auto* stop : { ". ", "! ", "? " })
                if (const auto at = line.find (stop, from); at != std::string::npos)
                    end = std::min (end, at + 1);
            const auto sentence = trimBlanksAndLineBreaks (line.substr (from, end - from));
            from = end;
            if (! sentence.empty() && addsToResults (sentence) && ! (anyFailed && claimsAChange (sentence)))
                keptLine += (keptLine.empty() ? "" : " ") + sentence;
        }
        if (! keptLine.empty())
            kept.push_back (keptLine);
    }
    return trimBlanksAndLineBreaks (assistant::joinLines (kept));
}
} // namespace

AIResponse modifyResponseBasedOnResults (const AIResponse& response, const std::vector<ActionResult>& results,
                                         const std::string& prompt)
{
    const auto rewritten = [&] (std::string message) {
        AIResponse out;
        out.message = std::move (message);
        out.actions = response.actions;
        out.confidence = 1.0;
        out.processingTime = 0.0;
        out.provider = response.provider;
        out.model = response.model;
        return out;
    };
    const auto joined = [] (const std::vector<const ActionResult*>& list) {
        std::string out;
        for (const auto* r : list)
            out += (out.empty() ? "" : " ") + r->message;
        return out;
    };

    if (! results.empty())
    {
        std::vector<const ActionResult*> all, failed, applied;
        for (const auto& r : results)
        {
            all.push_back (&r);
            (r.success ? applied : failed).push_back (&r);
        }
        // What the reply says of its own (what it could not do, say) follows
        // what was done.
        const auto caveats = ownSentencesOf (response.message, results, ! failed.empty());
        const auto withCaveats = [&caveats] (std::string text) { return caveats.empty() ? text : text + "\n\n" + caveats; };
        if (failed.empty())
            return rewritten (withCaveats (joined (all)));
        for (const auto* r : failed)
            if (asksToChoose (*r))
                return rewritten (r->message);
        // One string per failure, so the person reads exactly what did not
        // happen, then what did: the request stays one undo step either way.
        std::string out = "I couldn't complete that request. ";
        out += joined (failed);
        if (! applied.empty())
            out += " What was applied: " + joined (applied);
        return rewritten (withCaveats (out));
    }

    // A reply without actions is the model's own answer (a question back, an
    // explanation), unless it says it changed something it did not.
    const auto lower = lowercased (prompt);
    const auto reply = trimBlanksAndLineBreaks (response.message);
    const bool asks = ! reply.empty() && reply.back() == '?';
    if (! asks && claimsAChange (reply)
        && containsAny (lower, { "turn up", "turn down", "increase", "decrease", "boost", "lower", "create", "delete", "remove", "mute", "solo", "pan" }))
        return rewritten ("I couldn't understand that request. Please try rephrasing it, for example: 'turn up track 1 by 3dB' or 'turn down track 2 by 6dB'.");
    return response;
}

//==============================================================================
std::optional<MidiNote> noteFromDictionary (const json::Json& d)
{
    // Any JSON number where a number is asked, any integral one where an
    // integer is: a model writing "startTime": 0 keeps its note.
    const auto integral = [] (const json::Json& v) -> std::optional<std::int64_t> {
        if (v.is_number_integer())
            return v.get<std::int64_t>();
        if (v.is_number_float())
        {
            const double x = v.get<double>();
            if (std::isfinite (x) && std::floor (x) == x && std::abs (x) < 9.0e15)
                return (std::int64_t) x;
        }
        return std::nullopt;
    };
    const auto number = [] (const json::Json& v) -> std::optional<double> {
        if (v.is_number())
        {
            const double x = v.get<double>();
            if (std::isfinite (x))
                return x;
        }
        return std::nullopt;
    };
    if (! d.is_object() || ! d.contains ("pitch") || ! d.contains ("startTime"))
        return std::nullopt;
    const auto pitch = integral (d["pitch"]);
    const auto start = number (d["startTime"]);
    if (! pitch || ! start)
        return std::nullopt;
    std::int64_t velocity = 100;
    if (d.contains ("velocity"))
        if (const auto v = integral (d["velocity"]))
            velocity = *v;
    double duration = 0.5;
    if (const auto dur = d.contains ("duration") ? number (d["duration"]) : std::nullopt)
        duration = *dur;
    else if (const auto len = d.contains ("length") ? number (d["length"]) : std::nullopt)
        duration = *len;
    return MidiNote (*pitch, *start, duration, velocity);
}

std::vector<MidiNote> clampNotes (const std::vector<MidiNote>& notes, double length)
{
    std::vector<MidiNote> out;
    for (const auto& n : notes)
    {
        if (! (n.startTime < length))
            continue;
        const double duration = std::min (length - n.startTime, n.duration);
        if (! (duration > 0.0))
            continue;
        out.emplace_back (n.pitch, n.startTime, duration, n.velocity);
    }
    return out;
}

//==============================================================================
namespace
{
juce::Time timeOf (const std::optional<Date>& date)
{
    if (! date)
        return juce::Time::getCurrentTime();
    return juce::Time ((juce::int64) std::llround (date->unixSeconds() * 1000.0));
}
} // namespace

std::optional<ConversationMessage> conversationMessageFromStored (const ChatSessionMessage& stored)
{
    if (stored.role == "system")
        return std::nullopt;
    const auto timestamp = timeOf (stored.createdAt);
    if (stored.role == "user")
    {
        std::string text = stored.content;
        constexpr std::string_view request = "User Request: ";
        if (const auto at = text.find (request); at != std::string::npos)
            text = text.substr (at + request.size());
        // The constraint blocks the submission added are not the person's words.
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const bool lineBreak = text[i] == '\n' || text[i] == '\r';
            if (lineBreak && text.compare (i + 1, 11, "Constraints") == 0)
            {
                text.resize (i);
                break;
            }
        }
        text = assistant::trimBlanksAndLineBreaks (text);
        if (text.empty())
            return std::nullopt;
        auto m = ConversationMessage::make (ConversationMessage::MessageRole::user, text);
        m.timestamp = timestamp;
        return m;
    }
    return parseRestoredAssistantMessage (stored.content, timestamp);
}

std::optional<ConversationMessage> parseRestoredAssistantMessage (const std::string& content, juce::Time timestamp)
{
    const auto display = redactURLsForDisplay (stripActionLines (content));
    std::vector<MidiNote> notes;
    std::optional<double> clipLength;
    if (const auto payload = extractMidiNotesJsonString (content))
        if (const auto document = json::parse (*payload, 16); document && document->is_object())
        {
            if (document->contains ("notes") && (*document)["notes"].is_array())
                for (const auto& n : (*document)["notes"])
                    if (n.is_object())
                        if (auto note = noteFromDictionary (n))
                            notes.push_back (*note);
            if (! notes.empty())
            {
                if (document->contains ("clipLength") && (*document)["clipLength"].is_number())
                    clipLength = (*document)["clipLength"].get<double>();
                else
                {
                    double latest = 0.0;
                    for (const auto& n : notes)
                        latest = std::max (latest, n.startTime + n.duration);
                    clipLength = latest;
                }
            }
        }
    if (notes.empty() && display.empty())
        return std::nullopt;
    auto m = ConversationMessage::make (ConversationMessage::MessageRole::assistant, display);
    m.timestamp = timestamp;
    if (! notes.empty())
    {
        m.midiNotes = notes;
        m.midiClipLength = clipLength;
    }
    return m;
}

} // namespace korimbale::ConversationTextRules
