#pragma once

#include "Environment.h"
#include "PlatformPaths.h"
#include "SecretStore.h"
#include "SettingsStore.h"

#include <memory>

namespace korimbale
{

/** The stand-ins for what the platform provides, installed once at start-up
    (the Linux ones come from the platform library), before any shared()
    service is used. Until something is installed, a process gets an empty
    environment, settings and secrets kept in memory, and folders under the
    system's temporary folder; the first use logs that. */
struct PlatformServices
{
    std::shared_ptr<const Environment> environment;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<const PlatformPaths> paths;

    static void install (PlatformServices services);
    static const PlatformServices& installed();
};

} // namespace korimbale
