// Audio device settings: rates, buffer sizes, devices, stereo pairs.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include <optional>
#include <set>

using zorvi::ordered_json;

namespace
{
// The audio device the device calls read from; null, with the reason logged,
// when there is no engine or no device open.
juce::AudioIODevice* openAudioDevice (daw::DeviceManager* dm, const juce::String& prefix)
{
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return nullptr;
    }
    auto* device = dm->getCurrentAudioDevice();
    if (device == nullptr)
        ZORVI_LOG (prefix << "No audio device available");
    return device;
}
} // namespace

int ZorviEngine::getSampleRate()
{
    ZORVI_TRACE();
    // Without an edit the rate is reported as 0.
    if (getEdit() == nullptr)
        return 0;
    return (int) getDeviceManager()->getSampleRate();
}

// Gives a JSON array in either case, "[]" when no device is open, so a caller can parse the answer
// without a special case.
std::string ZorviEngine::getAvailableSampleRates()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getAvailableSampleRates");
    auto* device = openAudioDevice (getDeviceManager(), prefix);
    if (device == nullptr)
        return "[]";
    ordered_json list = ordered_json::array();
    for (auto r : device->getAvailableSampleRates())
        list.push_back ((double) r);
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " sample rates");
    return zorvi::writeJson (list);
}

std::string ZorviEngine::getAvailableBufferSizes()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getAvailableBufferSizes");
    auto* device = openAudioDevice (getDeviceManager(), prefix);
    if (device == nullptr)
        return "[]";
    ordered_json list = ordered_json::array();
    for (auto size : device->getAvailableBufferSizes())
    {
        double rate = device->getCurrentSampleRate();
        // A device may not report a rate; dividing by zero would then spoil the latency, so 44100
        // is assumed.
        if (! (rate > 0.0))
            rate = 44100.0;
        // The time one buffer lasts: 512 samples at 44100 Hz give 11.6 ms, shown as "512 samples
        // (11.6 ms)".
        const double latency = size / rate * 1000.0;
        ordered_json e;
        e["samples"] = size;
        e["latencyMs"] = latency;
        e["display"] = (juce::String (size) + " samples (" + juce::String (latency, 1) + " ms)").toStdString();
        list.push_back (e);
    }
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " buffer sizes");
    return zorvi::writeJson (list);
}

// 0 means no engine or no open device; the log tells which.
int ZorviEngine::getBufferSize()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getBufferSize");
    auto* device = openAudioDevice (getDeviceManager(), prefix);
    if (device == nullptr)
        return 0;
    const int size = device->getCurrentBufferSizeSamples();
    ZORVI_LOG (prefix << "Current buffer size: " << size << " samples");
    return size;
}

bool ZorviEngine::setBufferSize (int bufferSize)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setBufferSize");
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return false;
    }
    if (bufferSize <= 0)
    {
        ZORVI_LOG (prefix << "Invalid buffer size");
        return false;
    }
    auto& adm = dm->getAudioDeviceManager();
    // Starts from the present setup and changes one field, so that the devices and the sample rate
    // stay as they are.
    auto setup = adm.getAudioDeviceSetup();
    setup.bufferSize = bufferSize;
    // JUCE reports failure as a text, and an empty one means success. Passing false keeps this
    // from counting as the user's explicit choice of device, unlike in setDeviceName.
    const auto error = adm.setAudioDeviceSetup (setup, false);
    if (error.isNotEmpty())
    {
        ZORVI_LOG (prefix << "Error setting buffer size: " << error);
        return false;
    }
    // A device that can't run at the size (a JACK server keeps its own
    // period) opens at another one without an error; that is no success.
    if (auto* device = adm.getCurrentAudioDevice(); device != nullptr && device->getCurrentBufferSizeSamples() != bufferSize)
    {
        ZORVI_LOG (prefix << "Error setting buffer size: the device runs at " << device->getCurrentBufferSizeSamples() << " samples");
        return false;
    }
    ZORVI_LOG (prefix << "Set buffer size to: " << bufferSize << " samples");
    return true;
}

namespace
{
using zorvi::Direction;

bool isInput (Direction d) { return d == Direction::input; }

// Looks first at the name in the setup and then at the open device. An empty result covers both a
// missing engine and no device, which differ in the log alone. The method name is passed in so
// that the log lines carry the public call's name.
std::string currentDeviceName (daw::DeviceManager* dm, Direction direction, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return {};
    }
    const bool input = isInput (direction);
    auto setup = dm->getAudioDeviceManager().getAudioDeviceSetup();
    const auto name = input ? setup.inputDeviceName : setup.outputDeviceName;
    if (name.isNotEmpty())
    {
        ZORVI_LOG (prefix << (input ? "Current input device: " : "Current output device: ") << name);
        return name.toStdString();
    }
    // One audio device serves both directions here, so its name stands in.
    if (auto* device = dm->getCurrentAudioDevice())
    {
        ZORVI_LOG (prefix << (input ? "Current input device (from current device): " : "Current output device (from current device): ")
                          << device->getName());
        return device->getName().toStdString();
    }
    ZORVI_LOG (prefix << (input ? "No input device found" : "No output device found"));
    return {};
}

// Every device type looks again: a server started or a card plugged in since
// the start is found (the types list what they found when they last looked).
void rescanDevices (juce::AudioDeviceManager& adm)
{
    for (auto* type : adm.getAvailableDeviceTypes())
        if (type != nullptr)
            type->scanForDevices();
}

// The type that has a device of that name, the current type first.
juce::AudioIODeviceType* typeWithDevice (juce::AudioDeviceManager& adm, const juce::String& name, bool input)
{
    // A name that several types list resolves to the current type, which spares setDeviceName a
    // needless switch.
    if (auto* current = adm.getCurrentDeviceTypeObject(); current != nullptr && current->getDeviceNames (input).contains (name))
        return current;
    for (auto* type : adm.getAvailableDeviceTypes())
        if (type != nullptr && type->getDeviceNames (input).contains (name))
            return type;
    return nullptr;
}

// Finds the type that owns the device, switches to it if need be, then puts the name into that
// type's setup. Just one direction's name is replaced; the other stays as the setup has it.
bool setDeviceName (daw::DeviceManager* dm, const char* deviceName, Direction direction, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return false;
    }
    // An empty name in a JUCE setup means "no device", so it is refused here rather than passed
    // on.
    if (zorvi::isEmptyText (deviceName))
    {
        ZORVI_LOG (prefix << "Invalid device name");
        return false;
    }
    const bool input = isInput (direction);
    const auto name = daw::textOrEmpty (deviceName);
    auto& adm = dm->getAudioDeviceManager();
    // A device of another type (a JACK server started while the program
    // ran without one) is opened through its own type.
    auto* type = typeWithDevice (adm, name, input);
    // Scanning waits until the known lists have failed, so picking a device already listed skips
    // it.
    if (type == nullptr)
    {
        rescanDevices (adm);
        type = typeWithDevice (adm, name, input);
    }
    if (type == nullptr)
    {
        ZORVI_LOG (prefix << "No device named " << name);
        return false;
    }
    // The switch has to come before the setup is read below: JUCE puts a setup of the new type in
    // place, and one read earlier would carry names of the old type.
    if (type != adm.getCurrentDeviceTypeObject())
    {
        adm.setCurrentAudioDeviceType (type->getTypeName(), true);
        ZORVI_LOG (prefix << "Switched to the " << type->getTypeName() << " devices");
    }
    auto setup = adm.getAudioDeviceSetup();
    (input ? setup.inputDeviceName : setup.outputDeviceName) = name;
    // True marks the setup as the user's choice, so it becomes part of the state JUCE hands out
    // for saving.
    const auto error = adm.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
    {
        ZORVI_LOG (prefix << "Error setting device: " << error);
        return false;
    }
    // Reached after a successful change, so a device that failed to open is not saved by this
    // call.
    dm->saveSettings();
    ZORVI_LOG (prefix << (input ? "Set input device to: " : "Set output device to: ") << name << " and saved settings");
    return true;
}

// Lists the devices of all types, not just the current one, since setDeviceName can switch type to
// reach them.
std::string deviceList (daw::DeviceManager* dm, Direction direction, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return "[]";
    }
    const bool input = isInput (direction);
    ordered_json list = ordered_json::array();
    // Two types may list the same name. The first one met is kept, since a second entry could not
    // be told apart by name.
    std::set<juce::String> seen;
    auto& adm = dm->getAudioDeviceManager();
    rescanDevices (adm);
    auto setup = adm.getAudioDeviceSetup();
    const auto current = input ? setup.inputDeviceName : setup.outputDeviceName;
    for (auto* type : adm.getAvailableDeviceTypes())
    {
        if (type == nullptr)
            continue;
        for (auto& name : type->getDeviceNames (input))
        {
            if (name.isEmpty() || ! seen.insert (name).second)
                continue;
            ordered_json e;
            e["name"] = name.toStdString();
            // The name doubles as the id, because setDeviceName looks devices up by name.
            e["deviceID"] = name.toStdString();
            e["enabled"] = true;
            e["deviceType"] = "wave";
            // Compared by name. With no device set up, current is empty and no entry is marked,
            // since empty names were skipped above.
            e["isDefault"] = name == current;
            list.push_back (e);
        }
    }
    ZORVI_LOG (prefix << "Found " << (int) list.size() << (input ? " audio input devices" : " audio output devices"));
    return zorvi::writeJson (list);
}

template <typename Device>
Device* findByIdOrName (const std::vector<Device*>& devices, const juce::String& identifier)
{
    // All ids are tried before any name, so a device whose name equals another's id cannot take
    // its place.
    for (auto* d : devices)
        if (d != nullptr && d->getDeviceID() == identifier)
            return d;
    for (auto* d : devices)
        if (d != nullptr && d->getName() == identifier)
            return d;
    return nullptr;
}

/** What a stereo-pair call asks of one wave device. */
struct StereoRequest
{
    // Goes into the log prefix, so it should be the name of the public call.
    const char* method;
    const char* deviceId;
    /** The channel of a per-channel call; none for the whole device. */
    std::optional<int> channelIndex;
};

/** The checks every stereo-pair call shares (engine, device id, channel
    index), then fn (device, identifier, prefix) on the wave device of the
    direction; false when a check fails or the device is not found. */
template <typename Fn>
bool withWaveDevice (daw::DeviceManager* dm, Direction direction, const StereoRequest& request, Fn&& fn)
{
    const auto prefix = zorvi::methodPrefix (request.method);
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return false;
    }
    if (zorvi::isEmptyText (request.deviceId))
    {
        ZORVI_LOG (prefix << "Invalid device identifier");
        return false;
    }
    // Just the lower bound is checked here; the upper one needs the device's channel list and is
    // left to setChannelStereoPair.
    if (request.channelIndex && *request.channelIndex < 0)
    {
        ZORVI_LOG (prefix << "Channel index must be non-negative (was " << *request.channelIndex << ")");
        return false;
    }
    const auto identifier = daw::textOrEmpty (request.deviceId);
    // Generic, because input and output devices are different types: the same body is built once
    // for each. For the same reason fn has to accept either type, as the callers' auto& parameters
    // do.
    auto run = [&] (auto* device) {
        if (device == nullptr)
        {
            ZORVI_LOG (prefix << (isInput (direction) ? "Wave input device '" : "Wave output device '") << identifier << "' not found");
            return false;
        }
        return fn (*device, identifier, prefix);
    };
    return isInput (direction) ? run (findByIdOrName (dm->getWaveInputDevices(), identifier))
                               : run (findByIdOrName (dm->getWaveOutputDevices(), identifier));
}

// False can also mean that a check failed or the device was not found; the log tells these apart
// from a device that is not a pair.
bool isStereoPair (daw::DeviceManager* dm, Direction direction, const char* method, const char* deviceId)
{
    return withWaveDevice (dm, direction, { method, deviceId, {} }, [] (auto& d, const juce::String& identifier, const juce::String& prefix) {
        ZORVI_LOG (prefix << "Device '" << identifier << "' isStereoPair: " << zorvi::boolText (d.isStereoPair()));
        return d.isStereoPair();
    });
}

// True says that the device was found and asked to change; the new state is not read back.
bool setStereoPair (daw::DeviceManager* dm, Direction direction, const char* method, const char* deviceId, bool stereo)
{
    return withWaveDevice (dm, direction, { method, deviceId, {} }, [&] (auto& d, const juce::String& identifier, const juce::String& prefix) {
        d.setStereoPair (stereo); // the device lists are rebuilt: d is not used again
        ZORVI_LOG (prefix << "Device '" << identifier << "' stereo pair set to " << zorvi::boolText (stereo));
        return true;
    });
}

// channelIndex counts within the wave device's own channels, while the device manager wants the
// channel's number on the audio device, so one is turned into the other first.
bool setChannelStereoPair (daw::DeviceManager* dm, Direction direction, const char* method, const char* deviceId, int channelIndex,
                           bool stereo)
{
    return withWaveDevice (dm, direction, { method, deviceId, channelIndex }, [&] (auto& d, const juce::String& identifier, const juce::String& prefix) {
        const auto channels = d.getChannels();
        // withWaveDevice has already refused negative indices, so this completes the range check
        // before the lookup below.
        if (channelIndex >= (int) channels.size())
        {
            ZORVI_LOG (prefix << "Channel index " << channelIndex << " is out of range for device '" << identifier
                              << "' (channel count: " << (int) channels.size() << ")");
            return false;
        }
        // For a wave device whose channels are 2 and 3 on the audio device, channelIndex 1 gives
        // 3.
        const int channel = channels[(size_t) channelIndex].indexInDevice;
        // The change goes through the device manager, not through d, and the log line after it
        // uses values taken beforehand.
        if (isInput (direction))
            dm->setDeviceInChannelStereo (channel, stereo);
        else
            dm->setDeviceOutChannelStereo (channel, stereo);
        ZORVI_LOG (prefix << "Device '" << identifier << "' channelIndex " << channelIndex << " (chan " << channel << ") stereo set to "
                          << zorvi::boolText (stereo));
        return true;
    });
}
} // namespace

// The public calls from here on add the direction and their own name for the log; the checks,
// including the one for a missing engine, are in the helpers above.
std::string ZorviEngine::getAudioInputDevice()
{
    ZORVI_TRACE();
    return currentDeviceName (getDeviceManager(), Direction::input, "getAudioInputDevice");
}

std::string ZorviEngine::getAudioOutputDevice()
{
    ZORVI_TRACE();
    return currentDeviceName (getDeviceManager(), Direction::output, "getAudioOutputDevice");
}

// Can change the device type as well, and so affect the output side, because both directions share
// one setup.
bool ZorviEngine::setAudioInputDevice (const char* deviceName)
{
    ZORVI_TRACE();
    return setDeviceName (getDeviceManager(), deviceName, Direction::input, "setAudioInputDevice");
}

bool ZorviEngine::setAudioOutputDevice (const char* deviceName)
{
    ZORVI_TRACE();
    return setDeviceName (getDeviceManager(), deviceName, Direction::output, "setAudioOutputDevice");
}

bool ZorviEngine::isAudioInputStereoPair (const char* deviceId)
{
    ZORVI_TRACE();
    return isStereoPair (getDeviceManager(), Direction::input, "isAudioInputStereoPair", deviceId);
}

bool ZorviEngine::isAudioOutputStereoPair (const char* deviceId)
{
    ZORVI_TRACE();
    return isStereoPair (getDeviceManager(), Direction::output, "isAudioOutputStereoPair", deviceId);
}

// Addresses the wave device as a whole; setAudioInputChannelStereoPair picks one of its channels
// by index.
bool ZorviEngine::setAudioInputStereoPair (const char* deviceId, bool stereo)
{
    ZORVI_TRACE();
    return setStereoPair (getDeviceManager(), Direction::input, "setAudioInputStereoPair", deviceId, stereo);
}

bool ZorviEngine::setAudioOutputStereoPair (const char* deviceId, bool stereo)
{
    ZORVI_TRACE();
    return setStereoPair (getDeviceManager(), Direction::output, "setAudioOutputStereoPair", deviceId, stereo);
}

bool ZorviEngine::setAudioInputChannelStereoPair (const char* deviceId, int channelIndex, bool stereo)
{
    ZORVI_TRACE();
    return setChannelStereoPair (getDeviceManager(), Direction::input, "setAudioInputChannelStereoPair", deviceId, channelIndex, stereo);
}

bool ZorviEngine::setAudioOutputChannelStereoPair (const char* deviceId, int channelIndex, bool stereo)
{
    ZORVI_TRACE();
    return setChannelStereoPair (getDeviceManager(), Direction::output, "setAudioOutputChannelStereoPair", deviceId, channelIndex, stereo);
}

// Rescans every device type on each call, so newly connected devices appear, at the cost of a
// scan.
std::string ZorviEngine::getAvailableAudioInputDevices()
{
    ZORVI_TRACE();
    return deviceList (getDeviceManager(), Direction::input, "getAvailableAudioInputDevices");
}

std::string ZorviEngine::getAvailableAudioOutputDevices()
{
    ZORVI_TRACE();
    return deviceList (getDeviceManager(), Direction::output, "getAvailableAudioOutputDevices");
}
