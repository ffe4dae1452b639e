#pragma once

#include "daw/rt/AudioThreadSlot.h"
#include "NullAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace daw
{

class DeviceManager;

/** One channel of a wave device: its number on the audio device and its role. */
struct ChannelIndex
{
    int indexInDevice = -1;
    juce::AudioChannelSet::ChannelType channel = juce::AudioChannelSet::unknown;

    bool operator== (const ChannelIndex& o) const noexcept { return indexInDevice == o.indexInDevice && channel == o.channel; }
};

//==============================================================================
/** An input of the machine. The device manager holds each one shared, and
    whoever keeps acting on one (an Edit's input instance) holds it too, so a
    device that a rescan takes off the list lives on until the last of them
    lets go. */
class InputDevice : public std::enable_shared_from_this<InputDevice>
{
public:
    enum DeviceType
    {
        waveDevice = 0,
        trackWaveDevice = 1,
        physicalMidiDevice = 2,
        trackMidiDevice = 3,
        virtualMidiDevice = 4
    };

    enum class MonitorMode
    {
        off = 0,
        automatic = 1,
        on = 2
    };

    virtual ~InputDevice() = default;

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getDeviceID() const noexcept { return deviceID; }
    DeviceType getDeviceType() const noexcept { return type; }
    bool isMidi() const noexcept { return type != waveDevice && type != trackWaveDevice; }

    juce::String getAlias() const;
    void setAlias (const juce::String&);

    virtual bool isEnabled() const = 0;
    virtual void setEnabled (bool) = 0;

    MonitorMode getMonitorMode() const;
    void setMonitorMode (MonitorMode);

protected:
    InputDevice (DeviceManager& dm, DeviceType t, juce::String deviceName, juce::String id)
        : manager (dm),
          type (t),
          name (std::move (deviceName)),
          deviceID (std::move (id)) {}

    DeviceManager& manager;
    const DeviceType type;
    juce::String name; // a rescan renames a device whose channels got new names
    const juce::String deviceID;

private:
    friend class DeviceManager;
};

class WaveInputDevice final : public InputDevice
{
public:
    WaveInputDevice (DeviceManager&, juce::String name, juce::String id, std::vector<ChannelIndex>);

    const std::vector<ChannelIndex>& getChannels() const noexcept { return channels; }
    juce::AudioChannelSet getChannelSet() const;
    bool isStereoPair() const noexcept { return channels.size() == 2; }
    /** Pairs or splits this device's channels; rebuilds the device lists. */
    void setStereoPair (bool);

    bool isEnabled() const override;
    void setEnabled (bool) override;

private:
    const std::vector<ChannelIndex> channels;
};

/** A MIDI input. Messages arrive from the hardware (MIDI thread) or are injected
    (any thread); listeners are called on that thread, one message at a time. */
class MidiInputDevice : public InputDevice
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void handleIncomingMidiMessage (MidiInputDevice&, const juce::MidiMessage&) = 0;
    };

    ~MidiInputDevice() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    /** Delivers a message as if it had come in on this device. */
    void handleIncomingMidiMessage (const juce::MidiMessage&);

    bool isEnabled() const override { return enabled.load(); }
    void setEnabled (bool) override;

    /** Number of messages delivered since creation (for diagnostics and tests). */
    int getNumMessagesReceived() const noexcept { return received.load(); }

protected:
    MidiInputDevice (DeviceManager&, DeviceType, juce::String name, juce::String id);
    virtual void enabledChanged() {}

    std::atomic<bool> enabled { true };

private:
    juce::CriticalSection deliveryLock;
    juce::Array<Listener*> listeners;
    std::atomic<int> received { 0 };
};

/** A machine's MIDI port, opened while enabled. */
class PhysicalMidiInputDevice final : public MidiInputDevice, private juce::MidiInputCallback
{
public:
    PhysicalMidiInputDevice (DeviceManager&, const juce::MidiDeviceInfo&);
    ~PhysicalMidiInputDevice() override;

    const juce::MidiDeviceInfo& getInfo() const noexcept { return info; }

private:
    void enabledChanged() override;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void openPort();

    juce::MidiDeviceInfo info;
    std::unique_ptr<juce::MidiInput> port;
};

/** A software input: "All MIDI Ins" collects every physical input and is where
    injected messages go when it is the default. */
class VirtualMidiInputDevice final : public MidiInputDevice
{
public:
    VirtualMidiInputDevice (DeviceManager&, juce::String name, juce::String id);
};

//==============================================================================
class OutputDevice
{
public:
    virtual ~OutputDevice() = default;

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getDeviceID() const noexcept { return deviceID; }
    virtual bool isMidi() const = 0;

    juce::String getAlias() const;
    void setAlias (const juce::String&);

    virtual bool isEnabled() const = 0;
    virtual void setEnabled (bool) = 0;

protected:
    OutputDevice (DeviceManager& dm, juce::String deviceName, juce::String id)
        : manager (dm),
          name (std::move (deviceName)),
          deviceID (std::move (id)) {}

    DeviceManager& manager;
    const juce::String name, deviceID;
};

class WaveOutputDevice final : public OutputDevice
{
public:
    WaveOutputDevice (DeviceManager&, juce::String name, juce::String id, std::vector<ChannelIndex>);

    bool isMidi() const override { return false; }
    const std::vector<ChannelIndex>& getChannels() const noexcept { return channels; }
    juce::AudioChannelSet getChannelSet() const;
    bool isStereoPair() const noexcept { return channels.size() == 2; }
    void setStereoPair (bool);
    /** Device channel of the first (left) and second (right) channel; -1 when absent. */
    int getLeftChannel() const noexcept { return channels.empty() ? -1 : channels[0].indexInDevice; }
    int getRightChannel() const noexcept { return channels.size() < 2 ? -1 : channels[1].indexInDevice; }

    bool isEnabled() const override;
    void setEnabled (bool) override;

private:
    const std::vector<ChannelIndex> channels;
};

class MidiOutputDevice final : public OutputDevice
{
public:
    MidiOutputDevice (DeviceManager&, const juce::MidiDeviceInfo&);
    ~MidiOutputDevice() override;

    bool isMidi() const override { return true; }
    bool isEnabled() const override { return enabled; }
    void setEnabled (bool) override;
    /** Sends at once when the port is open; answers whether it was sent. */
    bool sendMessageNow (const juce::MidiMessage&);

private:
    juce::MidiDeviceInfo info;
    bool enabled = false;
    std::unique_ptr<juce::MidiOutput> port;
};

//==============================================================================
/** What the playback side gives the device manager to render audio. Called on
    the audio thread; must not allocate, lock or log. */
struct AudioCallbackClient
{
    virtual ~AudioCallbackClient() = default;

    /** Message thread (or the driver's start-up thread), before the first render. */
    virtual void audioDeviceAboutToStart (double sampleRate, int blockSize, int numDeviceInputs, int numDeviceOutputs) = 0;
    virtual void audioDeviceStopped() {}

    /** `inputs` and `outputs` are indexed by device channel number. An input
        that is not open is null; every output is writable and starts cleared,
        and what the client writes is added to what other clients wrote. */
    virtual void renderAudio (const float* const* inputs, int numInputs,
                              float* const* outputs, int numOutputs, int numSamples) noexcept = 0;
};

/** Sees the final device output on the audio thread, after the clients and
    clipping. Installed as one immutable object: to change what it does, make
    a new one. */
struct GlobalOutputProcessor
{
    virtual ~GlobalOutputProcessor() = default;
    virtual void prepareToPlay (double /*sampleRate*/, int /*blockSize*/) {}
    /** `outputs` holds one channel per device output channel. */
    virtual void processOutput (juce::AudioBuffer<float>& outputs, double sampleRate) noexcept = 0;
};

/** A global output processor that hands the first two output channels to a
    fixed callback: (left, right, frames, sampleRate). */
class OutputCallbackProcessor final : public GlobalOutputProcessor
{
public:
    using Callback = std::function<void (const float* left, const float* right, int numFrames, double sampleRate)>;
    explicit OutputCallbackProcessor (Callback cb) : callback (std::move (cb)) {}
    void processOutput (juce::AudioBuffer<float>& outputs, double sampleRate) noexcept override;

private:
    const Callback callback;
};

//==============================================================================
/**
    The edit engine's view of the machine's audio and MIDI devices, over a
    juce::AudioDeviceManager with the ALSA and JACK types (and, on request, the
    hardware-free Null type).

    The open audio device is split into wave devices: each pair of channels
    (0/1, 2/3, ...) is one stereo device or two mono devices, per channel pair.
    Changes to the device list are broadcast (ChangeBroadcaster) on the message
    thread; the inner juce::AudioDeviceManager broadcasts its own changes too.

    It works with no audio device at all: the lists are then empty and the
    sample rate reads as the default.
*/
class DeviceManager final : public juce::ChangeBroadcaster,
                            private juce::ChangeListener,
                            private juce::AudioIODeviceCallback,
                            private juce::Timer
{
public:
    struct Options
    {
        /** Register JUCE's ALSA and JACK device types. */
        bool useHardwareDeviceTypes = true;
        /** Register the Null type and open its device when nothing else opens. */
        bool useNullDevice = false;
        int nullDeviceInputs = 2, nullDeviceOutputs = 2;
        /** Look for physical MIDI ports. */
        bool scanMidiDevices = true;
        /** Where saveSettings() keeps the device choice, pairing, aliases and
            enabled channels; empty for no persistence. */
        juce::File settingsFile;
    };

    static constexpr const char* allMidiInsName = "All MIDI Ins";
    static constexpr const char* allMidiInsID = "all_midi_in";

    DeviceManager();
    explicit DeviceManager (Options);
    ~DeviceManager() override;

    /** Opens the audio device with this many input and output channels (the
        saved choice when there is one) and builds the device lists. Answers
        JUCE's error text; an empty machine is not an error. */
    juce::String initialise (int defaultNumInputChannels = 2, int defaultNumOutputChannels = 2);
    void closeDevices();

    juce::AudioDeviceManager deviceManager;
    juce::AudioDeviceManager& getAudioDeviceManager() noexcept { return deviceManager; }

    /** The open null device, when the Null type is in use. */
    NullAudioIODevice* getNullDevice() const;

    double getSampleRate() const;
    int getBlockSize() const;
    juce::AudioIODevice* getCurrentAudioDevice() const { return deviceManager.getCurrentAudioDevice(); }

    //==============================================================================
    /** Rebuilds the wave devices from the current audio device's channels.
        A device whose id and channels are unchanged stays the same object
        (with its channels' current names); the others leave the list but
        live on while anything still holds them. */
    void rescanWaveDeviceList();
    /** Counts the rescans of the wave devices: whoever keeps things per
        device knows from it that the list changed. */
    int getWaveDeviceListVersion() const noexcept { return waveDeviceListVersion; }

    int getNumWaveInDevices() const noexcept { return (int) waveInputs.size(); }
    WaveInputDevice* getWaveInDevice (int index) const;
    std::vector<WaveInputDevice*> getWaveInputDevices() const;
    int getNumWaveOutDevices() const noexcept { return (int) waveOutputs.size(); }
    WaveOutputDevice* getWaveOutDevice (int index) const;
    std::vector<WaveOutputDevice*> getWaveOutputDevices() const;
    /** Enabled wave inputs, in list order. */
    std::vector<WaveInputDevice*> getActiveWaveInputs() const;

    WaveInputDevice* findWaveInputDevice (const juce::String& idOrName) const;
    WaveOutputDevice* findWaveOutputDevice (const juce::String& idOrName) const;
    /** The enabled wave output on device channels 0/1 (or channel 0), else the first enabled. */
    WaveOutputDevice* getDefaultWaveOutDevice() const;
    WaveInputDevice* getDefaultWaveInDevice() const;

    /** Pairing works on channel pairs: channel n is paired with n^1. */
    void setDeviceInChannelStereo (int channel, bool stereo);
    void setDeviceOutChannelStereo (int channel, bool stereo);
    bool isDeviceInChannelStereo (int channel) const;
    bool isDeviceOutChannelStereo (int channel) const;
    void setAllWaveInputsToStereoPair();
    void setAllWaveOutputsToStereoPair();
    void setAllWaveInputsToNoStereoPair();
    void setAllWaveOutputsToNoStereoPair();

    void setWaveInChannelsEnabled (const std::vector<ChannelIndex>&, bool);
    void setWaveOutChannelsEnabled (const std::vector<ChannelIndex>&, bool);
    bool isDeviceInChannelEnabled (int channel) const;
    bool isDeviceOutChannelEnabled (int channel) const;

    /** Samples leaving the device are limited to -1..1 when on. */
    void enableOutputClipping (bool);
    bool isOutputClippingEnabled() const noexcept { return outputClipping.load(); }

    //==============================================================================
    void rescanMidiDeviceList();
    std::vector<std::shared_ptr<MidiInputDevice>> getMidiInDevices() const { return midiInputs; }
    int getNumMidiInDevices() const noexcept { return (int) midiInputs.size(); }
    std::shared_ptr<MidiInputDevice> getMidiInDevice (int index) const;
    std::shared_ptr<MidiInputDevice> findMidiInputDevice (const juce::String& nameIdOrAlias) const;
    /** The stored default when enabled, else the enabled "All MIDI Ins", else
        the first enabled MIDI input; null when none is enabled. */
    std::shared_ptr<MidiInputDevice> getDefaultMidiInDevice() const;
    void setDefaultMidiInDevice (const juce::String& deviceID);
    /** Delivers a message through the default MIDI input; does nothing without one. */
    void injectMIDIMessageToDefaultDevice (const juce::MidiMessage&);

    std::vector<MidiOutputDevice*> getMidiOutDevices() const;
    int getNumMidiOutDevices() const noexcept { return (int) midiOutputs.size(); }
    MidiOutputDevice* getMidiOutDevice (int index) const;
    /** The stored default when enabled, else the first enabled MIDI output. */
    MidiOutputDevice* getDefaultMidiOutDevice() const;
    void setDefaultMidiOutDevice (const juce::String& deviceID);

    //==============================================================================
    /** Clients render into the device output. Removal waits until the audio
        thread no longer uses the client. */
    void addAudioCallbackClient (AudioCallbackClient*);
    void removeAudioCallbackClient (AudioCallbackClient*);

    /** Installs (or with null removes) the processor that sees the final output.
        Prepared here on the message thread; the old one is freed later on the
        message thread, never on the audio thread. */
    void setGlobalOutputAudioProcessor (std::unique_ptr<GlobalOutputProcessor>);
    GlobalOutputProcessor* getGlobalOutputAudioProcessor() const { return globalOutput.getUnchecked(); }

    /** Frees replaced processors and client lists that the audio thread has let go. */
    void collectRetiredObjects();

    /** Blocks that have reached the device callback (for diagnostics and tests). */
    int64_t getNumCallbacks() const noexcept { return numCallbacks.load(); }

    //==============================================================================
    /** Writes the device choice, pairing, enabled channels, aliases and MIDI
        choices to the settings file (atomically). Answers false when it cannot. */
    bool saveSettings();

    // Used by the device objects.
    juce::String getAliasFor (const juce::String& deviceID) const;
    void setAliasFor (const juce::String& deviceID, const juce::String& alias);
    InputDevice::MonitorMode getMonitorModeFor (const juce::String& deviceID) const;
    void setMonitorModeFor (const juce::String& deviceID, InputDevice::MonitorMode);
    void deliverToAllMidiIns (MidiInputDevice& source, const juce::MidiMessage&);

private:
    struct ClientList
    {
        std::vector<AudioCallbackClient*> clients;
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void timerCallback() override;

    void loadSettings (const juce::XmlElement*);
    std::unique_ptr<juce::XmlElement> readSettingsXml() const;
    void setPairing (juce::BigInteger& pairs, int channel, bool stereo);

    Options options;
    bool initialised = false;

    std::vector<std::shared_ptr<WaveInputDevice>> waveInputs;
    int waveDeviceListVersion = 0;
    std::vector<std::unique_ptr<WaveOutputDevice>> waveOutputs;
    std::vector<std::shared_ptr<MidiInputDevice>> midiInputs;
    std::vector<std::unique_ptr<MidiOutputDevice>> midiOutputs;
    std::shared_ptr<MidiInputDevice> allMidiIns;

    // Per device channel pair (bit n = pair of channels 2n, 2n+1) and per channel.
    juce::BigInteger inStereoPairs, outStereoPairs;
    juce::BigInteger inDisabled, outDisabled;
    std::map<juce::String, juce::String> aliases;
    std::map<juce::String, InputDevice::MonitorMode> monitorModes;
    juce::String defaultMidiInID, defaultMidiOutID;
    juce::StringArray disabledMidiIns, enabledMidiOuts;

    std::atomic<bool> outputClipping { false };
    std::atomic<int64_t> numCallbacks { 0 };

    AudioThreadSlot<ClientList> clientList;
    AudioThreadSlot<GlobalOutputProcessor> globalOutput;

    // Audio-thread state, sized in audioDeviceAboutToStart.
    std::atomic<double> currentRate { 0.0 };
    std::atomic<int> currentBlock { 0 };
    int deviceIns = 0, deviceOuts = 0;
    std::vector<int> inMap, outMap; // device channel -> packed index, or -1
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    juce::AudioBuffer<float> outScratch, mixScratch;
    std::vector<float*> mixPtrs;
    juce::AudioBuffer<float> processorView;
    // Read by the audio thread to silence disabled output channels.
    static constexpr int maxDeviceChannels = 256;
    std::array<std::atomic<bool>, maxDeviceChannels> outChannelOn {};

    void refreshOutputMask();

    JUCE_DECLARE_NON_COPYABLE (DeviceManager)
};

} // namespace daw
