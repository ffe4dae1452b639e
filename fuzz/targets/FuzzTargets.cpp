/*
 * Ties each engine target's name to its folder of kept inputs, a description and its run function;
 * findTarget looks names up here and the replay tests walk the whole table.
 */
#include "EngineTargets.h"

namespace korimbale::fuzz
{

const std::vector<Target>& allTargets()
{
    // Static, as findTarget returns pointers into it. Two entries share session-xml, so files kept
    // there are replayed through both.
    static const std::vector<Target> targets {
        { "edit_xml", "session-xml", "Edit XML text into daw::createEditFromXml", runEditXml },
        { "engine_load_edit", "session-xml", "session text into ZorviEngine::loadEdit, then getTimeline", runEngineLoadEdit },
        { "notes_json", "notes-json", "notes JSON into ZorviEngine::addMidiClipToTrack", runNotesJson },
        { "mix_state", "mix-state", "mix-state JSON into ZorviEngine::updateFromJson", runMixState },
        { "audio_file", "audio", "a file loaded onto a track (ZorviEngine::loadAudioToTrack), then getTimeline", runAudioFile },
        { "rack_data", "rack-data", "rack data XML into ZorviEngine::enableFilter", runRackData },
    };
    return targets;
}

} // namespace korimbale::fuzz
