// The track lookup that every method taking a track id shares.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"

// Tests the edit before the ID, so with both missing the log names the edit. It does not check
// that the ID is well formed or that a track has it.
bool ZorviEngine::trackIdCanBeLookedUp (const char* trackId, const juce::String& prefix)
{
    if (getEdit() == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
        return false;
    }
    if (zorvi::isEmptyText (trackId))
    {
        ZORVI_LOG (prefix << "Invalid track ID provided");
        return false;
    }
    return true;
}

// Goes from text to ID to track and returns null at the first step that fails, with a log line
// that tells which one it was.
daw::Track* ZorviEngine::lookupTrack (const char* trackId, const std::string& prefix, bool needAudioTrack)
{
    if (! trackIdCanBeLookedUp (trackId, prefix))
        return nullptr;
    auto* edit = getEdit();
    const auto text = zorvi::textOf (trackId);
    const auto id = daw::EditItemID::fromString (text);
    if (! id.isValid())
    {
        ZORVI_LOG (juce::String (prefix) << "Invalid track ID format: " << text);
        return nullptr;
    }
    auto* found = daw::findTrackForID (*edit, id);
    if (found == nullptr)
    {
        ZORVI_LOG (juce::String (prefix) << "Track not found with ID: " << text);
        return nullptr;
    }
    // The type is tested here so that a track of another kind gets its own message.
    if (needAudioTrack && dynamic_cast<daw::AudioTrack*> (found) == nullptr)
    {
        ZORVI_LOG (juce::String (prefix) << "Track is not an audio track: " << text);
        return nullptr;
    }
    return found;
}

daw::AudioTrack* ZorviEngine::lookupAudioTrack (const char* trackId, const std::string& prefix)
{
    // A null from the lookup passes through dynamic_cast as null, so a failure needs no branch of
    // its own here.
    return dynamic_cast<daw::AudioTrack*> (lookupTrack (trackId, prefix, true));
}
