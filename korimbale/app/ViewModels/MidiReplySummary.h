#pragma once
// What the conversation shows after a reply whose notes became a clip: one
// line saying what was added and where instead of the model's text, and the
// colour of the track that took the instrument for the notes' preview.
#include "../Assistant/AIModels.h"
#include "../Models/ConversationTypes.h"
#include "../Models/Track.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale::midireply
{

/** "Added MIDI " + the request, then " to track <name>" and " preset <name>"
    from the instrument the reply added (the first successful addition of a
    Dravo instrument with settings); its track named as the action table
    resolves it, else as the reply wrote it. None for a blank request. */
std::optional<std::string> buildMidiConversationSummary (const std::string& userPrompt, const std::vector<ActionResult>& results,
                                                         const std::vector<Track>& tracks);

/** The colour of the track that took the instrument; none when no addition,
    no track or no colour. */
std::optional<std::string> resolveMidiTargetTrackColor (const std::vector<ActionResult>& results, const std::vector<Track>& tracks);

/** A reply that carried notes and whose actions all succeeded shows the
    summary (when there is one) and the track's colour; any other keeps its
    text. */
void applyToReply (ConversationMessage& reply, bool generatedNotes, const std::string& userPrompt, const std::vector<ActionResult>& results,
                   const std::vector<Track>& tracks);

} // namespace korimbale::midireply
