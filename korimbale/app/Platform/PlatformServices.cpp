/*
 * Holds the one process-wide set of services that the shared() accessors read from. install() puts
 * a set in place and installed() makes the in-memory fallback on first use, both under the
 * registry's lock. References are used after that lock is released, so a replaced set is kept
 * rather than destroyed.
 */
#include "PlatformServices.h"

#include "../Utils/Log.h"

namespace korimbale
{
namespace
{
struct Registry
{
    std::mutex lock;
    std::unique_ptr<PlatformServices> services;
    // Replaced services stay alive: references handed out by shared() must
    // not dangle.
    std::vector<std::unique_ptr<PlatformServices>> retired;
};

Registry& registry()
{
    // Built on the first call, so it is ready for callers in other static initialisers whatever
    // their order.
    static Registry r;
    return r;
}

PlatformServices fallbackServices()
{
    logLine ("PlatformServices: No platform services installed; settings and secrets are kept in memory only");
    return { std::make_shared<MapEnvironment>(), std::make_shared<InMemorySettingsStore>(), std::make_shared<InMemorySecretStore>(),
             std::make_shared<RootedPlatformPaths> (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korimbale-unconfigured")) };
}
} // namespace

void PlatformServices::install (PlatformServices services)
{
    auto& r = registry();
    const std::scoped_lock guard (r.lock);
    // Only the owning pointer moves; the set keeps its address, and code holding an earlier
    // reference goes on using the earlier services.
    if (r.services != nullptr)
        r.retired.push_back (std::move (r.services));
    r.services = std::make_unique<PlatformServices> (std::move (services));
}

const PlatformServices& PlatformServices::installed()
{
    auto& r = registry();
    const std::scoped_lock guard (r.lock);
    // A later install() retires this fallback; settings and secrets written to it are not carried
    // over.
    if (r.services == nullptr)
        r.services = std::make_unique<PlatformServices> (fallbackServices());
    return *r.services;
}

const Environment& Environment::shared()
{
    return *PlatformServices::installed().environment;
}

SettingsStore& SettingsStore::shared()
{
    return *PlatformServices::installed().settings;
}

SecretStore& SecretStore::shared()
{
    return *PlatformServices::installed().secrets;
}

const PlatformPaths& PlatformPaths::shared()
{
    return *PlatformServices::installed().paths;
}

std::optional<std::string> MapEnvironment::get (const std::string& name) const
{
    const auto found = variables.find (name);
    if (found == variables.end())
        return std::nullopt;
    return found->second;
}

RootedPlatformPaths::RootedPlatformPaths (juce::File r) : root (std::move (r)) {}

} // namespace korimbale
