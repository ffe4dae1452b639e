#include "LinuxPlatform.h"

#include <cstdlib>

namespace korimbale::platform
{

std::optional<std::string> ProcessEnvironment::get (const std::string& name) const
{
    if (const char* value = std::getenv (name.c_str()))
        return std::string (value);
    return std::nullopt;
}

PlatformServices linuxPlatformServices()
{
    auto environment = std::make_shared<ProcessEnvironment>();
    auto paths = std::make_shared<XdgPlatformPaths> (*environment);
    auto settings = std::make_shared<PropertiesFileSettingsStore> (PropertiesFileSettingsStore::standardFile (*paths));
    // The paths refer to the environment: keep it alive with them.
    std::shared_ptr<const PlatformPaths> sharedPaths (paths.get(), [paths, environment] (const PlatformPaths*) {});
    // Without a keyring, keys and the sign-in still work for this run (and the pages say so).
    return { environment, settings, std::make_shared<SessionFallbackSecretStore> (std::make_shared<LibsecretSecretStore> (environment)), sharedPaths };
}

} // namespace korimbale::platform
