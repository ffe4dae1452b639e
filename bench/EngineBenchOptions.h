#pragma once
// The engine as the benchmarks run it: on the hardware-free null device, with
// its settings and plug-in list in the benchmark's own folder and no scan.
#include "ZorviEngine.h"
#include "testing/NullDeviceOptions.h"

namespace bench
{
inline ZorviEngine::Options nullDeviceEngineOptions (const juce::File& folder) { return zorvi::nullDeviceEngineOptions (folder); }
} // namespace bench
