#pragma once
// What the settings window's pages change, apart from their views.

#include "../Config/APIKeys.h"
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

/** The five provider keys (not the administrator token), from what is set now. */
std::vector<Row> rows (const Environment& environment, APIKeys& keys);

/** Keeps a typed key in the keyring. Answers what to tell the person: a key
    of the wrong form or a keyring that refuses is said so, without the key. */
juce::Result store (APIKeys& keys, ProviderKey key, const std::string& typed);
juce::Result remove (APIKeys& keys, ProviderKey key);
} // namespace ProviderKeySettings

} // namespace korimbale
