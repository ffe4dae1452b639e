#pragma once
// What the settings window's pages change, apart from their views.

#include "../Config/APIKeys.h"
#include "../Config/ProviderHosts.h"
#include "../Platform/SettingsStore.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace korimbale
{

namespace DeveloperSettings
{
/** On also makes the onboarding count as not completed, so it shows next time. */
void setAlwaysShowOnboarding (EnvUserDefaults& settings, bool on);
bool alwaysShowOnboarding (const EnvUserDefaults& settings);
void resetOnboarding (EnvUserDefaults& settings);

/** Installs the demo packages of the resource folder into the demo folder
    again and answers the status line ("Installed 2 demo(s)", or "No demos
    found in bundle", in which case the install flag stays off). */
std::string reinstallDemoSessions (EnvUserDefaults& settings, const juce::File& resourceFolder, const juce::File& demoFolder);
std::string resetDemoInstallFlag (EnvUserDefaults& settings);
} // namespace DeveloperSettings

/** The keys of the keyed providers as the settings window offers them: where
    each comes from and whether it looks right, never the key itself. */
namespace ProviderKeySettings
{
enum class Source
{
    none,
    environment,
    keyring
};

struct Row
{
    ProviderKey key;
    std::string name;
    Source source;
    /** The text the page shows for it, e.g. "Kept in the keyring". */
    std::string status;
};

/** The five provider keys (not the administrator token), from what is set
    now: a key of the environment says that it wins over one saved here, and
    a key kept while no keyring answers says it lasts for this run. */
std::vector<Row> rows (const Environment& environment, APIKeys& keys);

/** Keeps a typed key in the keyring (for this run only where no keyring
    answers); the next request sends it. Answers what to tell the person: a
    key of the wrong form is said so, without the key. */
juce::Result store (APIKeys& keys, ProviderKey key, const std::string& typed);
juce::Result remove (APIKeys& keys, ProviderKey key);
/** What the page tells the person once a key was kept: where it lasts, and
    when the environment's key wins over it. */
std::string storedMessage (const Environment& environment, const APIKeys& keys, ProviderKey key);
} // namespace ProviderKeySettings

/** The host each keyed provider sends its key to, as the settings window
    offers it: the one in use, where it comes from, and the person's own. */
namespace ProviderHostSettings
{
struct Row
{
    ProviderKey key;
    std::string name;
    /** The host requests go to now; none when the provider is off. */
    std::optional<std::string> host;
    ProviderHosts::Source source;
    /** The text the page shows for it, e.g. "The public host". */
    std::string status;
    /** The host set here; empty when none is. */
    std::string own;
    std::string publicHost;
};

/** The five keyed providers' hosts as `hosts` resolves them now. */
std::vector<Row> rows (const ProviderHosts& hosts, const EnvUserDefaults& settings);

/** Keeps a typed host as the provider's own, used from the next request:
    "https://" and a host, or "http://" only to this machine, with a port if
    need be and no path. Empty text goes back to the configured host (the
    vendor's public one). Anything else is refused, and nothing changes. */
juce::Result store (EnvUserDefaults& settings, ProviderKey key, const std::string& typed);
} // namespace ProviderHostSettings

} // namespace korimbale
