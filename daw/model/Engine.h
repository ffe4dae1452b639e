#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace daw
{

// Written by the device and plug-in layers (daw/devices, daw/plugins). The
// Engine only holds them; see setPluginManager / setDeviceManager.
class PluginManager;
class DeviceManager;
class PluginWindowState;

/** Limits the model enforces when tracks, clips and plug-ins are added. */
struct EditLimits
{
    int maxNumTracks = 400;
    int maxClipsInTrack = 1500;
    int maxPluginsOnClip = 5;
    int maxPluginsOnTrack = 16;
    int maxNumMasterPlugins = 4;
};

/** Behaviour of the engine that an application overrides. */
class EngineBehaviour
{
public:
    virtual ~EngineBehaviour() = default;

    virtual bool shouldOpenAudioInputByDefault() { return true; }
    virtual bool enableReadAheadForTimeStretchNodes() { return false; }
    virtual EditLimits getEditLimits() { return {}; }
};

/** Behaviour of the user interface that an application overrides. */
class UIBehaviour
{
public:
    virtual ~UIBehaviour() = default;

    /** Opens an editor window for a plug-in; the default makes none. */
    virtual std::unique_ptr<juce::Component> createPluginWindow (PluginWindowState&) { return {}; }
};

/** The root object of the edit engine: one per application. It owns the
    behaviours, the audio file formats and the per-engine services of the
    device and plug-in layers. Create it and every Edit on the message thread. */
class Engine
{
public:
    Engine (juce::String applicationName,
            std::unique_ptr<UIBehaviour> uiBehaviour = nullptr,
            std::unique_ptr<EngineBehaviour> engineBehaviour = nullptr);
    virtual ~Engine();

    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    const juce::String& getApplicationName() const noexcept { return applicationName; }

    EngineBehaviour& getEngineBehaviour() const noexcept { return *engineBehaviour; }
    UIBehaviour& getUIBehaviour() const noexcept { return *uiBehaviour; }

    /** WAV, AIFF, FLAC and Ogg Vorbis readers and writers. */
    juce::AudioFormatManager& getAudioFileFormatManager() noexcept { return audioFileFormatManager; }

    /** The registry of plug-in types. The plug-in layer creates it and hands it
        over once at start-up (setPluginManager); asking before then is a
        programming error. */
    PluginManager& getPluginManager() const;
    bool hasPluginManager() const noexcept { return pluginManager != nullptr; }
    void setPluginManager (std::shared_ptr<PluginManager>);

    /** The audio and MIDI devices, handed over by the device layer. */
    DeviceManager& getDeviceManager() const;
    bool hasDeviceManager() const noexcept { return deviceManager != nullptr; }
    void setDeviceManager (std::shared_ptr<DeviceManager>);

private:
    juce::String applicationName;
    std::unique_ptr<UIBehaviour> uiBehaviour;
    std::unique_ptr<EngineBehaviour> engineBehaviour;
    juce::AudioFormatManager audioFileFormatManager;

    // shared_ptr keeps the deleter of the complete type, so this header needs
    // only the forward declarations above.
    std::shared_ptr<PluginManager> pluginManager;
    std::shared_ptr<DeviceManager> deviceManager;
};

} // namespace daw
