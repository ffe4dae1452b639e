#include "EditViewModel.h"
#include "MusicalTypingState.h"

#include "../Utils/Log.h"

namespace korimbale
{

void EditViewModel::toggleMidiKeyboardMode()
{
    isMidiKeyboardMode = ! isMidiKeyboardMode.get();
    MusicalTypingState::shared().isEnabled = isMidiKeyboardMode.get();
    logLine (juce::String ("EditViewModel: MIDI keyboard mode toggled to ") + (isMidiKeyboardMode ? "true" : "false"));
    services.analytics.track (isMidiKeyboardMode ? "midi_keyboard_mode_enabled" : "midi_keyboard_mode_disabled", json::OrderedJson::object());
    if (! isMidiKeyboardMode)
        return;
    for (auto index : selectedTrackIndices.get())
        if (index >= 0 && index < (std::int64_t) tracks->size() && tracks.get()[(std::size_t) index].type == TrackType::midi)
        {
            (void) routeLiveMidiInput (tracks.get()[(std::size_t) index].engineTrackId);
            return;
        }
}

bool EditViewModel::routeLiveMidiInput (std::int64_t engineTrackId)
{
    auto bridge = engine();
    if (bridge == nullptr)
    {
        logLine ("EditViewModel: No engine available for MIDI recording setup");
        return false;
    }
    const auto id = std::to_string (engineTrackId);
    if (! bridge->setupVirtualMidiRecording (id))
    {
        logLine ("EditViewModel: Failed to set up virtual MIDI recording for track " + juce::String (id));
        return false;
    }
    // The routing arms its track in the engine. Without this read-back the
    // lane would still show it unarmed, and the arm press a person then
    // makes would disarm it, leaving record nothing armed to record on.
    // Only the routed track and those shown armed can have changed.
    std::vector<std::pair<std::size_t, bool>> changes;
    const auto& list = tracks.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].type != TrackType::master && (list[i].engineTrackId == engineTrackId || list[i].isArmed))
            if (const bool armed = bridge->isArmed (std::to_string (list[i].engineTrackId)); armed != list[i].isArmed)
                changes.emplace_back (i, armed);
    if (! changes.empty())
        tracks.modify ([&changes] (std::vector<Track>& all) {
            for (const auto& [i, armed] : changes)
                if (i < all.size())
                    all[i].isArmed = armed;
        });
    liveInputRouted.emit (engineTrackId);
    return true;
}

} // namespace korimbale
