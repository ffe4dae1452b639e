#pragma once
// The JSON entry of a MIDI input device, as the device and routing lists
// give it.
#include "core/EngineJson.h"

namespace zorvi
{
template <typename MidiDevice>
ordered_json describeMidiDevice (const MidiDevice& m, bool isDefault)
{
    ordered_json e;
    e["name"] = m.getName().toStdString();
    e["deviceID"] = m.getDeviceID().toStdString();
    e["enabled"] = m.isEnabled();
    e["deviceType"] = "midi";
    e["isDefault"] = isDefault;
    return e;
}
} // namespace zorvi
