#pragma once

#include "daw/devices/DeviceManager.h"
#include "../unit/UnderThreadSanitizer.h"

#include <gtest/gtest.h>

#include <memory>

// libjack ends its process thread by asynchronous cancellation whenever a
// client is deactivated (each close and reopen of the device). Under
// ThreadSanitizer the cancel can land while that thread is inside the
// sanitizer's runtime holding its thread registry: the ending thread and
// the pthread_join in jack_deactivate then wait on the registry for ever (a
// third of the runs on this machine; deferred cancellation does not help,
// the thread waits in a raw futex call). So the tests that open JACK run in
// the normal build only; under the sanitizer the same engine code runs on
// the null device in the unit tests.
#ifdef KORIMBALE_UNDER_TSAN
#define SKIP_JACK_UNDER_TSAN() GTEST_SKIP() << "ThreadSanitizer deadlocks in libjack when a client is deactivated"
#else
#define SKIP_JACK_UNDER_TSAN() (void) 0
#endif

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
