#pragma once
// The engine as the tests and benchmarks run it: on the hardware-free null
// device with its settings and plug-in list in a folder of their own, no
// MIDI ports and no plug-in scan.
#include "ZorviEngine.h"

namespace zorvi
{
inline ZorviEngine::Options nullDeviceEngineOptions (const juce::File& folder, int outputs = 2, int inputs = 2)
{
    ZorviEngine::Options o;
    o.devices.useHardwareDeviceTypes = false;
    o.devices.useNullDevice = true;
    o.devices.nullDeviceInputs = inputs;
    o.devices.nullDeviceOutputs = outputs;
    o.devices.scanMidiDevices = false;
    o.devices.settingsFile = folder.getChildFile ("devices.xml");
    o.knownPluginListFile = folder.getChildFile ("plugins.xml");
    o.scanPlugins = false;
    return o;
}
} // namespace zorvi
