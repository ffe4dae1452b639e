#pragma once

#include "Environment.h"

namespace korimbale
{

/** Whether a D-Bus session bus can be reached: DBUS_SESSION_BUS_ADDRESS
    names one (a "unix:path=" socket that exists, or any other kind of
    address), or $XDG_RUNTIME_DIR/bus is there. Without one the keyring and
    the embedded web engine cannot work: asking them would only wait, so the
    program does without them and says so. */
bool hasSessionBus (const Environment& environment);

} // namespace korimbale
