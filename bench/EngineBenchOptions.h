#pragma once
// The engine as the benchmarks run it: on the hardware-free null device, with
// its settings and plug-in list in the benchmark's own folder and no scan.
#include "ZorviEngine.h"

namespace bench
{
inline ZorviEngine::Options nullDeviceEngineOptions (const juce::File& folder)
{
    ZorviEngine::Options o;
    o.devices.useHardwareDeviceTypes = false;
    o.devices.useNullDevice = true;
    o.devices.scanMidiDevices = false;
    o.devices.settingsFile = folder.getChildFile ("devices.xml");
    o.knownPluginListFile = folder.getChildFile ("plugins.xml");
    o.scanPlugins = false;
    return o;
}
} // namespace bench
