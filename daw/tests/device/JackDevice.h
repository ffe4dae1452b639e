#pragma once

#include "daw/devices/DeviceManager.h"

#include <memory>

namespace daw::test
{
/** A device manager playing to the JACK server the device tests start: two
    outputs, no inputs, no MIDI scan. When no JACK device could be opened the
    manager has no current device (or one of another type) and error holds
    what JUCE said; the tests assert on both. */
inline std::shared_ptr<DeviceManager> openJackOutputs (juce::String& error)
{
    DeviceManager::Options o;
    o.useHardwareDeviceTypes = true;
    o.scanMidiDevices = false;
    auto devices = std::make_shared<DeviceManager> (o);
    devices->initialise (0, 2);
    auto& adm = devices->getAudioDeviceManager();
    adm.setCurrentAudioDeviceType ("JACK", true);
    auto setup = adm.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, 2, true);
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = false;
    error = adm.setAudioDeviceSetup (setup, true);
    return devices;
}
} // namespace daw::test
