#pragma once
// The JSON entries of devices, as the device and routing lists give them.
#include "core/EngineJson.h"

namespace zorvi
{
/** The members every device entry begins with, in this order. */
template <typename Device>
ordered_json describeDevice (const Device& d, const char* deviceType)
{
    ordered_json e;
    e["name"] = d.getName().toStdString();
    e["deviceID"] = d.getDeviceID().toStdString();
    e["enabled"] = d.isEnabled();
    e["deviceType"] = deviceType;
    return e;
}

template <typename MidiDevice>
ordered_json describeMidiDevice (const MidiDevice& m, bool isDefault)
{
    auto e = describeDevice (m, "midi");
    e["isDefault"] = isDefault;
    return e;
}
} // namespace zorvi
