// Audio device settings: rates, buffer sizes, devices, stereo pairs.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include <set>

using zorvi::ordered_json;

#define DEV_LOG(method, msg) ZORVI_LOG ("ZorviEngine: " method "() - " << msg)

int ZorviEngine::getSampleRate()
{
    ZORVI_TRACE();
    if (getEdit() == nullptr)
        return 0;
    return (int) getDeviceManager()->getSampleRate();
}

std::string ZorviEngine::getAvailableSampleRates()
{
    ZORVI_TRACE();
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        DEV_LOG ("getAvailableSampleRates", "Engine not ready");
        return "[]";
    }
    auto* device = dm->getCurrentAudioDevice();
    if (device == nullptr)
    {
        DEV_LOG ("getAvailableSampleRates", "No audio device available");
        return "[]";
    }
    ordered_json list = ordered_json::array();
    for (auto r : device->getAvailableSampleRates())
        list.push_back ((double) r);
    DEV_LOG ("getAvailableSampleRates", "Found " << (int) list.size() << " sample rates");
    return zorvi::writeJson (list);
}

std::string ZorviEngine::getAvailableBufferSizes()
{
    ZORVI_TRACE();
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        DEV_LOG ("getAvailableBufferSizes", "Engine not ready");
        return "[]";
    }
    auto* device = dm->getCurrentAudioDevice();
    if (device == nullptr)
    {
        DEV_LOG ("getAvailableBufferSizes", "No audio device available");
        return "[]";
    }
    ordered_json list = ordered_json::array();
    for (auto size : device->getAvailableBufferSizes())
    {
        double rate = device->getCurrentSampleRate();
        if (! (rate > 0.0))
            rate = 44100.0;
        const double latency = size / rate * 1000.0;
        ordered_json e;
        e["samples"] = size;
        e["latencyMs"] = latency;
        e["display"] = (juce::String (size) + " samples (" + juce::String (latency, 1) + " ms)").toStdString();
        list.push_back (e);
    }
    DEV_LOG ("getAvailableBufferSizes", "Found " << (int) list.size() << " buffer sizes");
    return zorvi::writeJson (list);
}

int ZorviEngine::getBufferSize()
{
    ZORVI_TRACE();
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        DEV_LOG ("getBufferSize", "Engine not ready");
        return 0;
    }
    auto* device = dm->getCurrentAudioDevice();
    if (device == nullptr)
    {
        DEV_LOG ("getBufferSize", "No audio device available");
        return 0;
    }
    const int size = device->getCurrentBufferSizeSamples();
    DEV_LOG ("getBufferSize", "Current buffer size: " << size << " samples");
    return size;
}

bool ZorviEngine::setBufferSize (int bufferSize)
{
    ZORVI_TRACE();
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        DEV_LOG ("setBufferSize", "Engine not ready");
        return false;
    }
    if (bufferSize <= 0)
    {
        DEV_LOG ("setBufferSize", "Invalid buffer size");
        return false;
    }
    auto& adm = dm->getAudioDeviceManager();
    auto setup = adm.getAudioDeviceSetup();
    setup.bufferSize = bufferSize;
    const auto error = adm.setAudioDeviceSetup (setup, false);
    if (error.isNotEmpty())
    {
        DEV_LOG ("setBufferSize", "Error setting buffer size: " << error);
        return false;
    }
    DEV_LOG ("setBufferSize", "Set buffer size to: " << bufferSize << " samples");
    return true;
}

namespace
{
std::string currentDeviceName (daw::DeviceManager* dm, bool input, const char* method)
{
    auto setup = dm->getAudioDeviceManager().getAudioDeviceSetup();
    const auto name = input ? setup.inputDeviceName : setup.outputDeviceName;
    const juce::String prefix = juce::String ("ZorviEngine: ") + method + "() - ";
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

bool setDeviceName (daw::DeviceManager* dm, const char* deviceName, bool input, const char* method)
{
    const juce::String prefix = juce::String ("ZorviEngine: ") + method + "() - ";
    if (zorvi::isEmptyText (deviceName))
    {
        ZORVI_LOG (prefix << "Invalid device name");
        return false;
    }
    const auto name = daw::textOrEmpty (deviceName);
    auto& adm = dm->getAudioDeviceManager();
    auto setup = adm.getAudioDeviceSetup();
    (input ? setup.inputDeviceName : setup.outputDeviceName) = name;
    const auto error = adm.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
    {
        ZORVI_LOG (prefix << "Error setting device: " << error);
        return false;
    }
    dm->saveSettings();
    ZORVI_LOG (prefix << (input ? "Set input device to: " : "Set output device to: ") << name << " and saved settings");
    return true;
}

std::string deviceList (daw::DeviceManager* dm, bool input, const char* method)
{
    ordered_json list = ordered_json::array();
    std::set<juce::String> seen;
    auto& adm = dm->getAudioDeviceManager();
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
            e["deviceID"] = name.toStdString();
            e["enabled"] = true;
            e["deviceType"] = "wave";
            e["isDefault"] = name == current;
            list.push_back (e);
        }
    }
    ZORVI_LOG ("ZorviEngine: " << method << "() - Found " << (int) list.size()
                               << (input ? " audio input devices" : " audio output devices"));
    return zorvi::writeJson (list);
}

template <typename Device>
Device* findByIdOrName (const std::vector<Device*>& devices, const juce::String& identifier)
{
    for (auto* d : devices)
        if (d != nullptr && d->getDeviceID() == identifier)
            return d;
    for (auto* d : devices)
        if (d != nullptr && d->getName() == identifier)
            return d;
    return nullptr;
}
} // namespace

std::string ZorviEngine::getAudioInputDevice()
{
    ZORVI_TRACE();
    if (getDeviceManager() == nullptr)
    {
        DEV_LOG ("getAudioInputDevice", "Engine not ready");
        return {};
    }
    return currentDeviceName (getDeviceManager(), true, "getAudioInputDevice");
}

std::string ZorviEngine::getAudioOutputDevice()
{
    ZORVI_TRACE();
    if (getDeviceManager() == nullptr)
    {
        DEV_LOG ("getAudioOutputDevice", "Engine not ready");
        return {};
    }
    return currentDeviceName (getDeviceManager(), false, "getAudioOutputDevice");
}

bool ZorviEngine::setAudioInputDevice (const char* deviceName)
{
    ZORVI_TRACE();
    if (getDeviceManager() == nullptr)
    {
        DEV_LOG ("setAudioInputDevice", "Engine not ready");
        return false;
    }
    return setDeviceName (getDeviceManager(), deviceName, true, "setAudioInputDevice");
}

bool ZorviEngine::setAudioOutputDevice (const char* deviceName)
{
    ZORVI_TRACE();
    if (getDeviceManager() == nullptr)
    {
        DEV_LOG ("setAudioOutputDevice", "Engine not ready");
        return false;
    }
    return setDeviceName (getDeviceManager(), deviceName, false, "setAudioOutputDevice");
}

#define STEREO_CHECKS(method, withIndex)                                                     \
    auto* dm = getDeviceManager();                                                           \
    if (dm == nullptr)                                                                       \
    {                                                                                        \
        DEV_LOG (method, "Engine not ready");                                                \
        return false;                                                                        \
    }                                                                                        \
    if (zorvi::isEmptyText (deviceId))                                                       \
    {                                                                                        \
        DEV_LOG (method, "Invalid device identifier");                                       \
        return false;                                                                        \
    }                                                                                        \
    if (withIndex && channelIndex < 0)                                                       \
    {                                                                                        \
        DEV_LOG (method, "Channel index must be non-negative (was " << channelIndex << ")"); \
        return false;                                                                        \
    }                                                                                        \
    const auto identifier = daw::textOrEmpty (deviceId);

bool ZorviEngine::isAudioInputStereoPair (const char* deviceId)
{
    ZORVI_TRACE();
    const int channelIndex = 0;
    STEREO_CHECKS ("isAudioInputStereoPair", false)
    auto* d = findByIdOrName (dm->getWaveInputDevices(), identifier);
    if (d == nullptr)
    {
        DEV_LOG ("isAudioInputStereoPair", "Wave input device '" << identifier << "' not found");
        return false;
    }
    DEV_LOG ("isAudioInputStereoPair", "Device '" << identifier << "' isStereoPair: " << zorvi::boolText (d->isStereoPair()));
    return d->isStereoPair();
}

bool ZorviEngine::isAudioOutputStereoPair (const char* deviceId)
{
    ZORVI_TRACE();
    const int channelIndex = 0;
    STEREO_CHECKS ("isAudioOutputStereoPair", false)
    auto* d = findByIdOrName (dm->getWaveOutputDevices(), identifier);
    if (d == nullptr)
    {
        DEV_LOG ("isAudioOutputStereoPair", "Wave output device '" << identifier << "' not found");
        return false;
    }
    DEV_LOG ("isAudioOutputStereoPair", "Device '" << identifier << "' isStereoPair: " << zorvi::boolText (d->isStereoPair()));
    return d->isStereoPair();
}

bool ZorviEngine::setAudioInputStereoPair (const char* deviceId, bool stereo)
{
    ZORVI_TRACE();
    const int channelIndex = 0;
    STEREO_CHECKS ("setAudioInputStereoPair", false)
    auto* d = findByIdOrName (dm->getWaveInputDevices(), identifier);
    if (d == nullptr)
    {
        DEV_LOG ("setAudioInputStereoPair", "Wave input device '" << identifier << "' not found");
        return false;
    }
    d->setStereoPair (stereo); // the device lists are rebuilt: d is not used again
    DEV_LOG ("setAudioInputStereoPair", "Device '" << identifier << "' stereo pair set to " << zorvi::boolText (stereo));
    return true;
}

bool ZorviEngine::setAudioOutputStereoPair (const char* deviceId, bool stereo)
{
    ZORVI_TRACE();
    const int channelIndex = 0;
    STEREO_CHECKS ("setAudioOutputStereoPair", false)
    auto* d = findByIdOrName (dm->getWaveOutputDevices(), identifier);
    if (d == nullptr)
    {
        DEV_LOG ("setAudioOutputStereoPair", "Wave output device '" << identifier << "' not found");
        return false;
    }
    d->setStereoPair (stereo);
    DEV_LOG ("setAudioOutputStereoPair", "Device '" << identifier << "' stereo pair set to " << zorvi::boolText (stereo));
    return true;
}

bool ZorviEngine::setAudioInputChannelStereoPair (const char* deviceId, int channelIndex, bool stereo)
{
    ZORVI_TRACE();
    STEREO_CHECKS ("setAudioInputChannelStereoPair", true)
    auto* d = findByIdOrName (dm->getWaveInputDevices(), identifier);
    if (d == nullptr)
    {
        DEV_LOG ("setAudioInputChannelStereoPair", "Wave input device '" << identifier << "' not found");
        return false;
    }
    const auto channels = d->getChannels();
    if (channelIndex >= (int) channels.size())
    {
        DEV_LOG ("setAudioInputChannelStereoPair", "Channel index " << channelIndex << " is out of range for device '"
                                                                    << identifier << "' (channel count: " << (int) channels.size() << ")");
        return false;
    }
    const int channel = channels[(size_t) channelIndex].indexInDevice;
    dm->setDeviceInChannelStereo (channel, stereo);
    DEV_LOG ("setAudioInputChannelStereoPair", "Device '" << identifier << "' channelIndex " << channelIndex << " (chan "
                                                          << channel << ") stereo set to " << zorvi::boolText (stereo));
    return true;
}

bool ZorviEngine::setAudioOutputChannelStereoPair (const char* deviceId, int channelIndex, bool stereo)
{
    ZORVI_TRACE();
    STEREO_CHECKS ("setAudioOutputChannelStereoPair", true)
    auto* d = findByIdOrName (dm->getWaveOutputDevices(), identifier);
    if (d == nullptr)
    {
        DEV_LOG ("setAudioOutputChannelStereoPair", "Wave output device '" << identifier << "' not found");
        return false;
    }
    const auto channels = d->getChannels();
    if (channelIndex >= (int) channels.size())
    {
        DEV_LOG ("setAudioOutputChannelStereoPair", "Channel index " << channelIndex << " is out of range for device '"
                                                                     << identifier << "' (channel count: " << (int) channels.size() << ")");
        return false;
    }
    const int channel = channels[(size_t) channelIndex].indexInDevice;
    dm->setDeviceOutChannelStereo (channel, stereo);
    DEV_LOG ("setAudioOutputChannelStereoPair", "Device '" << identifier << "' channelIndex " << channelIndex << " (chan "
                                                           << channel << ") stereo set to " << zorvi::boolText (stereo));
    return true;
}

std::string ZorviEngine::getAvailableAudioInputDevices()
{
    ZORVI_TRACE();
    if (getDeviceManager() == nullptr)
    {
        DEV_LOG ("getAvailableAudioInputDevices", "Engine not ready");
        return "[]";
    }
    return deviceList (getDeviceManager(), true, "getAvailableAudioInputDevices");
}

std::string ZorviEngine::getAvailableAudioOutputDevices()
{
    ZORVI_TRACE();
    if (getDeviceManager() == nullptr)
    {
        DEV_LOG ("getAvailableAudioOutputDevices", "Engine not ready");
        return "[]";
    }
    return deviceList (getDeviceManager(), false, "getAvailableAudioOutputDevices");
}
