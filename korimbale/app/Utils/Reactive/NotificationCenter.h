#pragma once

#include "Signal.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace korimbale
{

/** The names every part of the application layer posts and observes. */
namespace notifications
{
inline constexpr const char* performUndo = "performUndo";
inline constexpr const char* performRedo = "performRedo";
inline constexpr const char* toggleTrackIO = "toggleTrackIO";
inline constexpr const char* togglePluginSlots = "togglePluginSlots";
inline constexpr const char* audioDeviceChanged = "audioDeviceChanged";
inline constexpr const char* regenerateMidiClip = "regenerateMidiClip";
inline constexpr const char* regenerateAudioClip = "regenerateAudioClip";
inline constexpr const char* openSettingsSection = "openSettingsSection";
inline constexpr const char* selectSettingsSection = "selectSettingsSection";
inline constexpr const char* pluginWindowDidOpen = "pluginWindowDidOpen";
inline constexpr const char* pluginWindowDidClose = "pluginWindowDidClose";
inline constexpr const char* showMarkerLocations = "showMarkerLocations";
inline constexpr const char* loadGenerationMetadata = "loadGenerationMetadata";
inline constexpr const char* saveGenerationMetadata = "saveGenerationMetadata";
inline constexpr const char* clearGenerationMetadata = "clearGenerationMetadata";
/** The session at "sessionPath" is saved: its sidecar keeps only its clips' records. */
inline constexpr const char* pruneGenerationMetadata = "pruneGenerationMetadata";
inline constexpr const char* openSessionFileFromFinder = "openSessionFileFromFinder";
inline constexpr const char* updateMidiNotesForClip = "UpdateMidiNotesForClip";
/** Settings saved or removed a provider's key or host. */
inline constexpr const char* providerSettingsChanged = "providerSettingsChanged";

inline constexpr const char* all[] = {
    performUndo, performRedo, toggleTrackIO, togglePluginSlots, audioDeviceChanged, regenerateMidiClip,
    regenerateAudioClip, openSettingsSection, selectSettingsSection, pluginWindowDidOpen, pluginWindowDidClose,
    showMarkerLocations, loadGenerationMetadata, saveGenerationMetadata, clearGenerationMetadata, pruneGenerationMetadata,
    openSessionFileFromFinder, updateMidiNotesForClip, providerSettingsChanged
};
} // namespace notifications

struct Notification
{
    std::string name;
    /** The sender, when it names one (void otherwise). */
    juce::var object;
    /** The user-info dictionary (a juce::DynamicObject), or void. Receivers
        check the types of its entries themselves. */
    juce::var userInfo;
};

/** Delivers named notifications to their observers at once, in the order the
    observers were added, on the posting thread (the message thread). An
    observer stays registered as long as it keeps its Connection. */
class NotificationCenter
{
public:
    using Handler = std::function<void (const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter (const NotificationCenter&) = delete;
    NotificationCenter& operator= (const NotificationCenter&) = delete;

    Connection addObserver (const std::string& name, Handler handler);
    void post (const std::string& name, juce::var userInfo = {}, juce::var object = {});

    /** The process-wide centre. */
    static NotificationCenter& shared();

private:
    std::map<std::string, Signal<Notification>> observers;
};

} // namespace korimbale
