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
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    for (auto index : selectedTrackIndices.get())
        if (index >= 0 && index < (std::int64_t) tracks->size() && tracks.get()[(std::size_t) index].type == TrackType::midi)
        {
            (void) bridge->setupVirtualMidiRecording (std::to_string (tracks.get()[(std::size_t) index].engineTrackId));
            return;
        }
}

} // namespace korimbale
