#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <map>
#include <memory>

namespace daw
{

// Written by the device and plug-in layers (daw/devices, daw/plugins). The
// context only holds them; see setPluginManager / setDeviceManager.
class PluginManager;
class DeviceManager;
class PluginWindowState;
class Edit;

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

    /** Message thread: a playback graph met a problem of a plug-in that the
        graph before it did not (a latency it reports past what is
        compensated), and plays without what failed. The text names the
        plug-in, where it is and what it reports. The default tells nobody:
        the log has every problem. */
    virtual void pluginProblemFound (const juce::String& problem) { juce::ignoreUnused (problem); }
};

/** What the layers below the composition root see of the engine: the
    behaviours, the audio file formats and the slots of the per-engine services
    of the device and plug-in layers. The services are only forward declared
    here; daw::Engine (daw/engine/Engine.h), which knows every layer, makes the
    defaults. Create it and every Edit on the message thread. */
class EngineContext
{
public:
    virtual ~EngineContext();

    EngineContext (const EngineContext&) = delete;
    EngineContext& operator= (const EngineContext&) = delete;

    const juce::String& getApplicationName() const noexcept { return applicationName; }

    EngineBehaviour& getEngineBehaviour() const noexcept { return *engineBehaviour; }
    UIBehaviour& getUIBehaviour() const noexcept { return *uiBehaviour; }

    /** WAV, AIFF, FLAC and Ogg Vorbis writers; readers of those and of the
        other files libsndfile reads (MP3 ...), see SndfileAudioFormat.h. */
    juce::AudioFormatManager& getAudioFileFormatManager() noexcept { return audioFileFormatManager; }

    /** What a file's header says (see AudioFile), remembered while the file's
        size and modification time stay the same, so documents that describe
        every clip don't reopen every file. Safe from any thread but the audio
        thread. */
    struct AudioFileInfo
    {
        bool valid = false;
        juce::int64 lengthInSamples = 0;
        int numChannels = 0, bitsPerSample = 0;
        double sampleRate = 0.0;
    };
    AudioFileInfo getAudioFileInfo (const juce::File&);

    /** The registry of plug-in types. An application may hand over its own
        once at start-up (setPluginManager); otherwise the first call makes a
        default one (initialised, its scanned list not kept between runs). */
    PluginManager& getPluginManager() const;
    bool hasPluginManager() const noexcept { return pluginManager != nullptr; }
    void setPluginManager (std::shared_ptr<PluginManager>);

    /** The audio and MIDI devices: the one handed over (setDeviceManager), or
        a default one made on first use (nothing opened until initialise()). */
    DeviceManager& getDeviceManager() const;
    bool hasDeviceManager() const noexcept { return deviceManager != nullptr; }
    void setDeviceManager (std::shared_ptr<DeviceManager>);

    /** Threads that help the audio thread (and an offline render) with the
        tracks of each block, besides the thread itself: 0 runs every track on
        that one thread; a negative number means the default, one fewer than
        the machine's cores. Message thread; a playback context takes it when
        it is made, a render when it starts. */
    void setNumAudioWorkers (int n) noexcept { numAudioWorkers = n; }
    int getNumAudioWorkers() const noexcept;
    /** Playback wakes a worker only for about this much of a block's work
        (a wake-up has its cost; small sessions play on the audio thread
        alone); 0 wakes them all for every block. With a share per thread
        that stays from block to block, 100 tracks played faster with every
        worker woken than with one for each 100 us of work. */
    void setLeastWorkPerAudioWorker (std::chrono::microseconds t) noexcept { leastWorkPerAudioWorker = t; }
    std::chrono::microseconds getLeastWorkPerAudioWorker() const noexcept { return leastWorkPerAudioWorker; }

    /** Writes into an Edit's state what the layers above the model keep
        outside it: each hosted plug-in's own settings. Edit::flushState calls
        it; the composition root knows those layers. Message thread. */
    virtual void flushEditState (Edit&) {}

protected:
    EngineContext (juce::String applicationName,
                   std::unique_ptr<UIBehaviour> uiBehaviour,
                   std::unique_ptr<EngineBehaviour> engineBehaviour);

    /** The defaults made on first use when nothing was handed over. */
    virtual std::shared_ptr<PluginManager> makeDefaultPluginManager() const = 0;
    virtual std::shared_ptr<DeviceManager> makeDefaultDeviceManager() const = 0;

    /** Lets the services go, devices first (the reverse of their set-up). */
    void releaseServices();

private:
    juce::String applicationName;
    std::unique_ptr<UIBehaviour> uiBehaviour;
    std::unique_ptr<EngineBehaviour> engineBehaviour;
    juce::AudioFormatManager audioFileFormatManager;
    int numAudioWorkers = -1;
    std::chrono::microseconds leastWorkPerAudioWorker { 10 };

    struct CachedAudioFileInfo
    {
        juce::int64 size = 0;
        juce::Time modified;
        AudioFileInfo info;
    };
    juce::CriticalSection audioFileInfoLock;
    std::map<juce::String, CachedAudioFileInfo> audioFileInfos;

    // shared_ptr keeps the deleter of the complete type, so this header needs
    // only the forward declarations above.
    mutable std::shared_ptr<PluginManager> pluginManager;
    mutable std::shared_ptr<DeviceManager> deviceManager;
};

} // namespace daw
