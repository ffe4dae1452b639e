/*
 * Replaces the text of a reply that made notes with one line about what was added, and finds the
 * colour of the track concerned. Both answers start from the same action result, the instrument
 * addition that instrumentResult picks, and go through the track identifier found in it, so the
 * line and the colour speak of one track. The current track list turns that identifier into a name
 * or a colour, and applyToReply puts both into the message.
 */
#include "MidiReplySummary.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"
#include "Actions/ActionSession.h"

#include <algorithm>

namespace korimbale::midireply
{
namespace
{
std::optional<std::string> textAt (const json::Json& object, const char* key)
{
    if (object.is_object() && object.contains (key) && object[key].is_string())
        return object[key].get<std::string>();
    return std::nullopt;
}

// Points into `results`, so the pointer holds while the caller's vector is left unchanged; null
// when no entry fits.
const ActionResult* instrumentResult (const std::vector<ActionResult>& results)
{
    for (const auto& r : results)
    {
        if (! r.success || r.action.type != AIAction::ActionType::pluginOperation)
            continue;
        const auto operation = textAt (r.action.parameters, "operation");
        const auto plugin = textAt (r.action.parameters, "pluginName");
        if (operation == std::optional<std::string> (actions::words::addPluginWithSettings) && plugin
            && assistant::lowercased (*plugin).find ("dravo") != std::string::npos)
            return &r;
    }
    return nullptr;
}

std::optional<std::string> trackIdentifierOf (const ActionResult& r)
{
    // What the action reported comes before what was asked for: the details belong to its result,
    // the parameters to the request.
    if (auto fromDetails = textAt (r.details, "trackIdentifier"))
        return fromDetails;
    return textAt (r.action.parameters, "trackIdentifier");
}

/** The track as the action table finds it: a position, "track N", a name
    equal or matching whole words; a name that only contains another
    ("track 10" and "Track 1") is not taken for it. */
std::optional<Track> resolve (const std::string& identifier, const std::vector<Track>& tracks)
{
    const auto asked = assistant::trimBlanksAndLineBreaks (identifier);
    if (asked.empty())
        return std::nullopt;
    return actions::ActionSession::trackAmong (actions::TrackRef { asked }, tracks).track;
}
} // namespace

std::optional<std::string> buildMidiConversationSummary (const std::string& userPrompt, const std::vector<ActionResult>& results,
                                                         const std::vector<Track>& tracks)
{
    std::optional<std::string> trackName, presetName;
    if (const auto* added = instrumentResult (results))
    {
        if (const auto identifier = trackIdentifierOf (*added))
        {
            // An identifier that fits no track is still shown, trimmed, in the summary; the colour
            // lookup gives none in that case.
            const auto found = resolve (*identifier, tracks);
            trackName = found ? found->name : assistant::trimBlanksAndLineBreaks (*identifier);
        }
        presetName = textAt (added->details, "presetName");
    }
    const auto prompt = assistant::trimBlanksAndLineBreaks (userPrompt);
    if (prompt.empty())
        return std::nullopt;
    if (! trackName && ! presetName)
        return "Added MIDI " + prompt;
    // With the prompt "slow chords", track Keys and preset Soft this gives "Added MIDI slow chords
    // to track Keys preset Soft".
    return "Added MIDI " + prompt + " " + (trackName ? "to track " + *trackName : std::string ("to track"))
           + (presetName ? " preset " + *presetName : std::string());
}

std::optional<std::string> resolveMidiTargetTrackColor (const std::vector<ActionResult>& results, const std::vector<Track>& tracks)
{
    const auto* added = instrumentResult (results);
    if (added == nullptr)
        return std::nullopt;
    const auto identifier = trackIdentifierOf (*added);
    if (! identifier)
        return std::nullopt;
    const auto found = resolve (*identifier, tracks);
    return found ? found->color : std::nullopt;
}

void applyToReply (ConversationMessage& reply, bool generatedNotes, const std::string& userPrompt, const std::vector<ActionResult>& results,
                   const std::vector<Track>& tracks)
{
    // all_of is true for an empty list, so a reply with notes and no actions passes here and gets
    // the plain "Added MIDI ..." line.
    if (! generatedNotes || ! std::all_of (results.begin(), results.end(), [] (const ActionResult& r) { return r.success; }))
        return;
    if (auto summary = buildMidiConversationSummary (userPrompt, results, tracks))
        reply.content = std::move (*summary);
    // Written even when there is no colour, so an earlier value in the message does not survive.
    reply.midiTrackColor = resolveMidiTargetTrackColor (results, tracks);
}

} // namespace korimbale::midireply
