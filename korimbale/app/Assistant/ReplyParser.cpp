// The "ACTION:" blocks of a model reply, cut into fields and mapped to actions.
#include "AIResponseParser.h"

#include "../Utils/Log.h"
#include "AssistantText.h"
#include "IcuRegex.h"

namespace korimbale
{
namespace
{
void log (const std::string& line)
{
    logLine (utf8 (line));
}

const std::string fence = "```";

// The fence passes name twelve families: an arrangement line in fences is
// still found by the block pass, which drops the fences.
const std::string fencedRemainder = R"re(\s*\n?\s*((?:plugin_operation|mixing_operation|midi_operation|tempo_operation|track_operation|clip_operation|timeline_operation|loop_operation|marker_operation|undo_operation|session_operation|analysis_operation)\|[^`]+?)\s*)re" + fence;
const std::string fenceAfterMarker = R"re((?s)ACTION:\s*)re" + fence + fencedRemainder;
const std::string fenceOnNextLine = R"re((?s)ACTION:\s*\n\s*)re" + fence + fencedRemainder;
// The lazy group stops before the next marker, which the lookahead leaves unread so that it can
// open the following match. "ACTION: a|b ACTION: c|d" gives the blocks "a|b" and "c|d"; the last
// block runs to the end of the text.
const std::string oneBlockPerMarker = R"re((?s)ACTION:\s*([\s\S]*?)(?=\s*ACTION:|$))re";

/** Rewrites each fenced action as a plain "ACTION: " line, the text built
    front to back in one pass. */
std::string unfence (const std::string& text, const std::string& pattern, const char* logLead)
{
    // The compile error is dropped: when the pattern is not available the text goes on unchanged,
    // and the block pass still removes fences.
    static thread_local std::string unused;
    const auto regex = assistant::Regex::compile (pattern, &unused);
    if (regex == nullptr)
        return text;
    const assistant::Utf16Text current (text);
    const auto matches = regex->findAll (current);
    if (matches.empty())
        return text;
    std::string out;
    out.reserve (text.size());
    // Counts UTF-16 units of the converted text, as the match positions do, not bytes of the
    // original string.
    std::int32_t copied = 0;
    for (const auto& match : matches)
    {
        // Passing over a match leaves the copy position where it was, so its text is carried over
        // unchanged by the next copy.
        if (match.groups.empty() || ! match.groups[0])
            continue;
        const auto action = assistant::trimBlanksAndLineBreaks (current.substring (*match.groups[0]));
        out += current.substring ({ copied, match.whole.start });
        out += "ACTION: " + action;
        copied = match.whole.end;
        log (logLead + assistant::prefix (action, 100) + "...");
    }
    // Brings over what follows the last rewritten action.
    out += current.substring ({ copied, current.length() });
    return out;
}

// Drops the fence marks alone and keeps the text between them; a fence without a partner is
// dropped too.
std::string withoutFences (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    std::size_t copied = 0;
    for (auto at = text.find (fence); at != std::string::npos; at = text.find (fence, copied))
    {
        out.append (text, copied, at - copied);
        copied = at + fence.size();
    }
    out.append (text, copied);
    return out;
}

/** Where the action of a block ends, or none when it cannot end after it starts. */
std::optional<std::size_t> actionEnd (const std::string& block, std::size_t start)
{
    if (block.find ("plugin_operation|") != std::string::npos)
    {
        // Plug-in settings are JSON that may run over several lines.
        std::size_t end = block.size();
        // The last closing brace of the block is taken, so nested objects and line breaks inside
        // the settings stay whole. Only a block with no brace at all is cut at a rule, then at a
        // heading, and otherwise runs to its end.
        if (const auto brace = block.rfind ('}'); brace != std::string::npos)
            end = brace + 1;
        else if (const auto rule = block.find ("\n---"); rule != std::string::npos)
            end = rule;
        else if (const auto heading = block.find ("\n###"); heading != std::string::npos)
            end = heading;
        // The searches above cover the whole block, so a brace or rule in prose ahead of the
        // action can give an end before its start. The caller then skips the block, and its length
        // subtraction never wraps around.
        if (end <= start)
            return std::nullopt;
        return end;
    }
    // The other families take a single line, so prose after the first line break is left out. With
    // CR LF endings the cut falls after the CR, which the caller trims away.
    if (const auto lineFeed = block.find ('\n', start); lineFeed != std::string::npos)
        return lineFeed;
    if (const auto carriageReturn = block.find ('\r', start); carriageReturn != std::string::npos)
        return carriageReturn;
    return block.size();
}

// Empty fields keep their place, because the caller reads fields by position: "a||c" gives "a", ""
// and "c", and "a|" gives "a" and "". Even an empty text gives one field.
std::vector<std::string> splitFields (const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;)
    {
        const auto bar = text.find ('|', from);
        fields.push_back (assistant::trimBlanks (text.substr (from, bar == std::string::npos ? std::string::npos : bar - from)));
        if (bar == std::string::npos)
            return fields;
        from = bar + 1;
    }
}
} // namespace

const std::array<std::string_view, 13>& AIResponseParser::operationTypePrefixes() noexcept
{
    static constexpr std::array<std::string_view, 13> prefixes { {
        "plugin_operation|",
        "mixing_operation|",
        "midi_operation|",
        "tempo_operation|",
        "track_operation|",
        "clip_operation|",
        "timeline_operation|",
        "loop_operation|",
        "marker_operation|",
        "undo_operation|",
        "session_operation|",
        "analysis_operation|",
        "arrangement_operation|",
    } };
    return prefixes;
}

std::optional<std::string> AIResponseParser::refusalOf (std::string_view reply)
{
    // A reply of exactly the maximum size is still read; only a larger one is refused.
    if (reply.size() > maximumReplyBytes)
        return "the reply holds " + std::to_string (reply.size()) + " bytes, more than the " + std::to_string (maximumReplyBytes / 1024)
               + " KB a reply may have, so none of its actions were read";
    return std::nullopt;
}

// Fenced actions are first rewritten as plain lines, then the text is cut into one block per
// marker, and each block yields at most one action. A block that does not fit is skipped without
// stopping the others.
std::vector<AIAction> AIResponseParser::extractActions (std::string_view reply)
{
    if (const auto refusal = refusalOf (reply))
    {
        log ("❌ " + *refusal);
        return {};
    }
    const std::string original (reply);
    log ("🔍 Extracting actions from AI response: '" + assistant::prefix (original, 200) + "...'");

    auto text = unfence (original, fenceAfterMarker, "🔍 Extracted ACTION from code block: ");
    text = unfence (text, fenceOnNextLine, "🔍 Extracted ACTION from multiline code block: ");

    std::string error;
    const auto blockPattern = assistant::Regex::compile (oneBlockPerMarker, &error);
    if (blockPattern == nullptr)
    {
        log ("❌ Error parsing ACTION format: " + error);
        return {};
    }
    const assistant::Utf16Text searched (text);
    const auto matches = blockPattern->findAll (searched);
    log ("🔍 Found " + std::to_string (matches.size()) + " ACTION blocks in response");

    std::vector<AIAction> actions;
    for (const auto& match : matches)
    {
        if (match.groups.empty() || ! match.groups[0])
            continue;
        // Trimmed again after the fences go, as removing them can lay bare blanks and line breaks
        // that stood inside.
        const auto block = assistant::trimBlanksAndLineBreaks (withoutFences (assistant::trimBlanksAndLineBreaks (searched.substring (*match.groups[0]))));

        std::optional<std::size_t> start;
        // The order of the list decides, not the position in the text: the first family in the
        // list that occurs anywhere in the block sets the start, even when another one stands
        // earlier.
        for (const auto& prefix : operationTypePrefixes())
        {
            if (const auto at = block.find (prefix); at != std::string::npos)
            {
                start = at;
                break;
            }
        }
        if (! start)
            continue;
        const auto end = actionEnd (block, *start);
        if (! end)
            continue;

        // For the block "track_operation|mute| Drums" followed by a second line "Done.", the cut
        // ends at the line break and the fields are "track_operation", "mute" and "Drums".
        const auto fields = splitFields (assistant::trimBlanksAndLineBreaks (block.substr (*start, *end - *start)));
        // The family and the operation are the least an action needs; the target may be absent and
        // then counts as empty.
        if (fields.size() < 2)
            continue;
        // Tells an absent field (none) from one that is present but empty, and keeps short actions
        // from reading past the end.
        const auto field = [&fields] (std::size_t index) -> Field {
            return index < fields.size() ? Field (fields[index]) : std::nullopt;
        };
        const auto target = field (2).value_or (std::string());

        log ("🔍 Split components count: " + std::to_string (fields.size()));
        log ("🔍 First few components: " + assistant::quotedList (std::vector<std::string> (fields.begin(), fields.begin() + (long) std::min<std::size_t> (4, fields.size()))));
        log ("🎯 Found ACTION: " + fields[0] + "|" + fields[1] + "|" + target + "|" + assistant::prefix (field (3).value_or (std::string()), 50) + "...");

        // Fields after the eighth are not passed on. When no action can be made from the
        // components, the block is left out of the list.
        if (auto action = createActionFromComponents (fields[0], fields[1], target, field (3), field (4), field (5), field (6), field (7)))
            actions.push_back (std::move (*action));
    }
    log ("🎯 Extracted " + std::to_string (actions.size()) + " actions from AI response");
    return actions;
}

AIResponse AIResponseParser::parseResponse (const AIResponse& response, const std::optional<std::string>& userPrompt)
{
    // The reply may quote the person's session: its opening only.
    log ("🔍 Parsing actions from AI response (" + std::to_string (response.message.size()) + " bytes): '"
         + assistant::prefix (response.message, 200) + "...'");
    auto actions = extractActions (response.message);
    // A refused reply already gave no actions; the test also keeps its oversized text out of the
    // MIDI step.
    if (! refusalOf (response.message))
        attachMidiPayload (actions, response.message, userPrompt);

    std::vector<std::string> families;
    for (const auto& action : actions)
        families.emplace_back (AIAction::rawValue (action.type));
    log ("🎯 Found " + std::to_string (actions.size()) + " actions: " + assistant::quotedList (families));

    auto parsed = response;
    // Set before the list is moved away below, since a moved-from vector no longer tells whether
    // there were actions. The other members of the response are kept as copied.
    parsed.confidence = actions.empty() ? 0.3 : 0.9;
    parsed.actions = std::move (actions);
    return parsed;
}

} // namespace korimbale
