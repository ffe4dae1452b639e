// The MIDI payload of a reply: found, cleaned, parsed and attached to the
// MIDI creation action.
#include "AIResponseParser.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"
#include "Actions/ActionTable.h"
#include "AssistantText.h"
#include "IcuRegex.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace korimbale
{
namespace
{
void log (const std::string& line)
{
    logLine (utf8 (line));
}

const char* const marker = "MIDI_NOTES:";

// An action whose operation is absent or not a string is simply not a match, so the typed read is
// reached only for a string.
bool isCreateMidi (const AIAction& action)
{
    if (action.type != AIAction::ActionType::midiOperation)
        return false;
    const auto operation = action.parameters.find ("operation");
    return operation != action.parameters.end() && operation->is_string() && operation->get<std::string>() == actions::words::createMidi;
}

// A blank name counts as none, so it never becomes a parameter. A usable name is returned as
// written, without trimming.
std::optional<std::string> usableSfz (const AIResponseParser::MidiNotesPayload& payload)
{
    if (payload.sfzFile && ! assistant::trimBlanksAndLineBreaks (*payload.sfzFile).empty())
        return payload.sfzFile;
    return std::nullopt;
}

json::Json notesArray (const AIResponseParser::MidiNotesPayload& payload)
{
    auto notes = json::Json::array();
    for (const auto& note : payload.notes)
        notes.push_back (note);
    return notes;
}
} // namespace

// Works in steps that each log their failure and return none, except a missing marker, which is
// silent because a reply need not carry notes. The object after the marker is cut out by counting
// braces, cleaned, parsed and then checked.
std::optional<AIResponseParser::MidiNotesPayload> AIResponseParser::extractMidiNotesPayload (std::string_view text)
{
    if (const auto refusal = refusalOf (text))
    {
        log ("❌ " + *refusal);
        return std::nullopt;
    }
    const auto markerAt = text.find (marker);
    if (markerAt == std::string_view::npos)
        return std::nullopt;

    // Whatever stands between the marker and the first brace, such as a line break or a code
    // fence, is skipped.
    const auto open = text.find ('{', markerAt + std::string_view (marker).size());
    if (open == std::string_view::npos)
    {
        log ("❌ Opening brace not found after MIDI_NOTES:");
        return std::nullopt;
    }

    // Braces inside strings count like any other: the payloads models write
    // have none, and a stray one only makes the payload fail to parse.
    std::optional<std::size_t> close;
    // The scan starts on the opening brace, so depth is 1 after the first step. In {"notes":[{}]}
    // it goes 1, 2, 1, and the last brace, met at depth 1, is the close; text after it is ignored.
    int depth = 0;
    for (auto at = open; at < text.size(); ++at)
    {
        if (text[at] == '{')
        {
            ++depth;
        }
        else if (text[at] == '}')
        {
            if (depth == 1)
            {
                close = at;
                break;
            }
            --depth;
        }
    }
    // Reached when the reply ends before its braces balance, as one cut short does.
    if (! close)
    {
        log ("❌ Could not find matching closing brace for MIDI notes JSON");
        return std::nullopt;
    }

    const auto found = text.substr (open, *close - open + 1);
    log ("🎵 Found MIDI notes JSON (first 200 chars): " + assistant::prefix (found, 200) + "...");
    const auto cleaned = normalizeSimpleArithmeticNumberExpressions (stripComments (found));

    // Refused while it is read when it nests deeper than notes ever do.
    auto parsed = json::parse (cleaned, maximumJsonDepth);
    if (! parsed)
    {
        log ("❌ Error parsing MIDI notes JSON: not JSON, or nested deeper than " + std::to_string (maximumJsonDepth) + " levels");
        log ("❌ JSON string was: " + assistant::prefix (cleaned, 500));
        return std::nullopt;
    }
    const auto document = std::move (*parsed);

    if (! document.is_object())
    {
        log ("❌ JSON object is not a dictionary");
        return std::nullopt;
    }

    const auto notes = document.find ("notes");
    // One entry that is not an object refuses the whole payload, while an empty array passes and
    // gives a payload with zero notes.
    bool notesUsable = notes != document.end() && notes->is_array();
    if (notesUsable)
        for (const auto& note : *notes)
            notesUsable = notesUsable && note.is_object();
    if (! notesUsable)
    {
        std::vector<std::string> keys;
        for (const auto& [key, value] : document.items())
            keys.push_back (key);
        log ("❌ JSON object does not contain 'notes' array. Keys: " + assistant::quotedList (keys));
        return std::nullopt;
    }

    MidiNotesPayload payload;
    for (const auto& note : *notes)
        payload.notes.push_back (note);
    // A length written as a string is ignored, not refused; the payload then has no clipLength.
    if (const auto length = document.find ("clipLength"); length != document.end() && length->is_number())
        payload.clipLength = length->get<double>();
    // The first key holding a string wins, in this order. A value of another type lets the next
    // key be tried, but a blank string ends the search and is dropped later by usableSfz.
    for (const auto* key : { "sfz_file", "sfzFile", "soundfont" })
    {
        if (const auto sfz = document.find (key); sfz != document.end() && sfz->is_string())
        {
            payload.sfzFile = sfz->get<std::string>();
            break;
        }
    }

    log ("✅ Successfully parsed " + std::to_string (payload.notes.size()) + " MIDI notes from JSON");
    return payload;
}

// Copies the text character by character and tracks whether it is inside a string, so "a//b" as a
// value stays whole. Both comment forms are left out, and one without an end removes the rest of
// the text.
std::string AIResponseParser::stripComments (std::string_view text)
{
    std::string out;
    out.reserve (text.size());
    bool inString = false;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        // The character after a backslash is copied unread, so an escaped quote does not end the
        // string.
        if (escaped)
        {
            out += c;
            escaped = false;
        }
        else if (c == '\\')
        {
            out += c;
            escaped = true;
        }
        else if (c == '"')
        {
            out += c;
            inString = ! inString;
        }
        else if (! inString && c == '/' && at + 1 < text.size() && text[at + 1] == '/')
        {
            // Either line break character ends the comment, and the search starts past both
            // slashes.
            const auto lineEnd = text.find_first_of ("\n\r", at + 2);
            if (lineEnd == std::string_view::npos)
                return out;
            at = lineEnd - 1; // the line break is copied next
            inString = escaped = false;
        }
        else if (! inString && c == '/' && at + 1 < text.size() && text[at + 1] == '*')
        {
            const auto commentEnd = text.find ("*/", at + 2);
            if (commentEnd == std::string_view::npos)
                return out;
            // Lands on the closing slash, and the loop's own step moves past it.
            at = commentEnd + 1;
            inString = escaped = false;
        }
        else
        {
            out += c;
        }
    }
    return out;
}

// Hides the rounding noise of binary arithmetic: 0.1 + 0.2 is written as 0.3, and 2.9999999999 as
// 3.
std::string AIResponseParser::formatFoldedNumber (double value)
{
    const auto whole = std::round (value);
    // Whole numbers beyond 64 bits are written by the decimal rule below,
    // which gives the same digits.
    if (std::abs (value - whole) < 1e-9 && whole >= -9.2e18 && whole <= 9.2e18)
        return std::to_string ((long long) whole);

    // The longest finite double needs 309 digits before the point, so with sign, point and nine
    // decimals it fits.
    char buffer[512];
    const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 9);
    std::string text = error == std::errc() ? std::string (buffer, end) : std::string();
    // Zeros are removed only when there is a point; without this check a number such as 100 would
    // lose digits that count.
    if (text.find ('.') != std::string::npos)
    {
        while (! text.empty() && text.back() == '0')
            text.pop_back();
        if (! text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text.empty() || text == "-")
        return shortestText (value);
    return text;
}

// Folds one sum or difference of two plain numbers standing as a value after a colon, since JSON
// has no arithmetic: ": 4 + 0.5," becomes ": 4.5,". The second number may have its own sign, so 5
// - -2 gives 7.
std::string AIResponseParser::normalizeSimpleArithmeticNumberExpressions (std::string_view text)
{
    // Compiled once, on the first call, and shared by later ones. If that fails the text goes back
    // unchanged and the JSON parser decides.
    static const auto pattern = assistant::Regex::compile (R"re((:\s*)(-?\d+(?:\.\d+)?)(\s*([+\-])\s*)(-?\d+(?:\.\d+)?)(\s*(?=[,\}\]])))re");
    if (pattern == nullptr)
        return std::string (text);

    // Each pass builds its text front to back, so a pass is linear in the text.
    std::string current (text);
    for (int pass = 0; pass < 6; ++pass)
    {
        // Match positions count UTF-16 units of this copy, not bytes of current, so every piece
        // below is cut from searched.
        const assistant::Utf16Text searched (current);
        const auto matches = pattern->findAll (searched);
        if (matches.empty())
            break;

        std::string out;
        out.reserve (current.size());
        std::int32_t copied = 0;
        bool changed = false;
        for (const auto& match : matches)
        {
            const auto& g = match.groups;
            // A skipped match is not lost: copied stays where it was, so the next piece or the
            // tail carries its text over unchanged.
            if (g.size() < 6 || ! g[0] || ! g[1] || ! g[3] || ! g[4] || ! g[5])
                continue;
            const auto first = parseDouble (searched.substring (*g[1]));
            const auto second = parseDouble (searched.substring (*g[4]));
            if (! first || ! second)
                continue;
            const auto result = searched.substring (*g[3]) == "-" ? *first - *second : *first + *second;
            out += searched.substring ({ copied, match.whole.start });
            // The colon with its blanks and the blanks before the comma or bracket are put back as
            // they were; only the expression itself is replaced.
            const auto replacement = searched.substring (*g[0]) + formatFoldedNumber (result) + searched.substring (*g[5]);
            changed = changed || replacement != searched.substring (match.whole);
            out += replacement;
            copied = match.whole.end;
        }
        // Nothing differs, so a further pass would find the same; current still holds the full
        // text.
        if (! changed)
            break;
        out += searched.substring ({ copied, searched.length() });
        current = std::move (out);
    }
    return current;
}

// Fills the first MIDI creation action with the notes of the message, or appends a new one when
// the marker is there but no such action is. Without a usable payload the actions stay as they
// are.
void AIResponseParser::attachMidiPayload (std::vector<AIAction>& actions, std::string_view message, const std::optional<std::string>& userPrompt)
{
    auto creation = actions.end();
    for (auto action = actions.begin(); action != actions.end(); ++action)
    {
        if (isCreateMidi (*action))
        {
            creation = action;
            break;
        }
    }
    const bool hasCreation = creation != actions.end();
    // Leaves before extraction, so an ordinary reply about something else logs nothing here.
    if (! hasCreation && message.find (marker) == std::string_view::npos)
        return;

    const auto payload = extractMidiNotesPayload (message);
    if (! payload)
    {
        if (hasCreation)
            log ("⚠️ MIDI_NOTES missing/invalid for " + std::string (actions::words::createMidi) + "; proceeding without embedded notes");
        return;
    }

    const std::string description = userPrompt.value_or ("Generated MIDI");
    const auto sfz = usableSfz (*payload);
    const auto count = std::to_string (payload->notes.size());
    if (hasCreation)
    {
        auto& parameters = creation->parameters;
        // The notes replace any the action already had, whereas the length, description and sound
        // file below only fill gaps, so values set earlier win.
        parameters["midiNotes"] = notesArray (*payload);
        if (! parameters.contains ("clipLength") && payload->clipLength)
            parameters["clipLength"] = *payload->clipLength;
        const auto existing = parameters.find ("description");
        // A description of another type or an empty one counts as missing. The user's prompt takes
        // its place, or a fixed text when no prompt was given.
        if (existing == parameters.end() || ! existing->is_string() || existing->get<std::string>().empty())
            parameters["description"] = description;
        if (! parameters.contains ("sfz_file") && sfz)
            parameters["sfz_file"] = *sfz;
        log ("🎵 Added MIDI payload to " + std::string (actions::words::createMidi) + " action: " + count + " notes");
        return;
    }

    // The marker alone is enough to ask for a clip, so a complete action is built with the same
    // parameter names as above.
    AIAction action;
    action.type = AIAction::ActionType::midiOperation;
    action.confidence = 0.9;
    action.parameters["operation"] = std::string (actions::words::createMidi);
    action.parameters["description"] = description;
    action.parameters["midiNotes"] = notesArray (*payload);
    if (payload->clipLength)
        action.parameters["clipLength"] = *payload->clipLength;
    if (sfz)
        action.parameters["sfz_file"] = *sfz;
    actions.push_back (std::move (action));
    log ("🎵 Synthesized " + std::string (actions::words::createMidi) + " action from MIDI_NOTES: " + count + " notes");
}

} // namespace korimbale
