/*
 * Turns what a person does on the settings pages into changes of the settings store and the stored
 * keys, and builds the rows and sentences those pages show. Rows are computed afresh from the
 * current state at each call and nothing is cached here, so a page has to ask again after a store
 * or a remove. Typed text is trimmed and checked before anything is written, and a refusal comes
 * back as a failed result whose message can be shown as it is.
 */
#include "SettingsPages.h"

#include "SessionPackageManager.h"

namespace korimbale
{

namespace DeveloperSettings
{
// Turning it off leaves the completed flag as it is, so an onboarding reset by turning it on still
// counts as not completed.
void setAlwaysShowOnboarding (EnvUserDefaults& settings, bool on)
{
    settings.set ("always_show_onboarding", on);
    if (on)
        settings.set ("has_completed_onboarding", false);
}

bool alwaysShowOnboarding (const EnvUserDefaults& settings)
{
    return settings.flag ("always_show_onboarding").value_or (false);
}

void resetOnboarding (EnvUserDefaults& settings)
{
    settings.set ("has_completed_onboarding", false);
}

std::string reinstallDemoSessions (EnvUserDefaults& settings, const juce::File& resourceFolder, const juce::File& demoFolder)
{
    // Cleared before the install, so that the flag is already off when nothing gets installed. One
    // installed session is enough to set it again, and the count in the answer covers only those
    // that were installed.
    settings.set ("has_installed_demo_sessions", false);
    const auto installed = SessionPackageManager::installBundledDemoSessions (resourceFolder, demoFolder);
    if (installed.empty())
        return "No demos found in bundle";
    settings.set ("has_installed_demo_sessions", true);
    return "Installed " + std::to_string (installed.size()) + " demo(s)";
}

std::string resetDemoInstallFlag (EnvUserDefaults& settings)
{
    settings.set ("has_installed_demo_sessions", false);
    return "Flag reset \xe2\x80\x94 demos will reinstall on next launch";
}
} // namespace DeveloperSettings

namespace ProviderKeySettings
{
std::vector<Row> rows (const Environment& environment, APIKeys& keys)
{
    std::vector<Row> result;
    for (const auto& info : providerKeys)
    {
        // The table of keys holds the administrator token too; it is passed over here so that no
        // page offers it.
        if (info.key == ProviderKey::adminJWT)
            continue;
        Row row { info.key, info.displayName, Source::none, "Not set" };
        // The environment is asked first because its key wins. A variable that is set but empty
        // counts as not set, and the stored key is looked at instead. A key of an unexpected form
        // still gets its row, with a remark added to the status.
        if (const auto fromEnvironment = environment.get (info.environmentVariable); fromEnvironment && ! fromEnvironment->empty())
        {
            row.source = Source::environment;
            row.status = std::string ("Set by ") + info.environmentVariable + ", which wins over a key saved here"
                         + (isPlausibleKey (info.key, *fromEnvironment) ? "" : " (not of this provider's form)");
        }
        else if (const auto stored = keys.storedKey (info.key))
        {
            // Also the source of a key held for this run only; just the status text tells the two
            // apart.
            row.source = Source::keyring;
            row.status = std::string (keys.keychainPersists() ? "Kept in the keyring" : "Kept for this run only (no keyring answers)")
                         + (isPlausibleKey (info.key, *stored) ? "" : " (not of this provider's form)");
        }
        result.push_back (std::move (row));
    }
    return result;
}

juce::Result store (APIKeys& keys, ProviderKey key, const std::string& typed)
{
    const auto& info = infoFor (key);
    // Trimmed first, so that a space or line break pasted along with the key neither fails the
    // form check nor gets stored. Text of blanks alone ends up empty and is refused.
    const auto trimmed = juce::String::fromUTF8 (typed.data(), (int) typed.size()).trim().toStdString();
    if (trimmed.empty())
        return juce::Result::fail ("Type the key first.");
    if (! isPlausibleKey (key, trimmed))
        return juce::Result::fail (std::string ("That is not a key of the form ") + info.displayName + " issues; nothing was kept.");
    if (! keys.storeKey (key, trimmed))
        return juce::Result::fail ("The keyring did not take the key; nothing was kept.");
    return juce::Result::ok();
}

std::string storedMessage (const Environment& environment, const APIKeys& keys, ProviderKey key)
{
    // Looks at the environment before the keyring, in the same order as the rows, so the message
    // and the row agree on which key is in use.
    const auto* variable = infoFor (key).environmentVariable;
    if (const auto set = environment.get (variable); set && ! set->empty())
        return std::string (keys.keychainPersists() ? "Kept in the keyring" : "Kept for this run") + ", but " + variable
               + " is set and wins over it until it is unset.";
    if (keys.keychainPersists())
        return "Kept in the keyring; the next request uses it.";
    return "No keyring answers here (no D-Bus session or Secret Service), so the key is used until Korimbale quits and must be saved again next time.";
}

juce::Result remove (APIKeys& keys, ProviderKey key)
{
    // Only the stored key is concerned: where the environment sets one too, the row goes on
    // showing that.
    return keys.removeStoredKey (key) ? juce::Result::ok() : juce::Result::fail ("The keyring did not remove the key.");
}
} // namespace ProviderKeySettings

namespace ProviderHostSettings
{
std::vector<Row> rows (const ProviderHosts& hosts, const EnvUserDefaults& settings)
{
    std::vector<Row> result;
    for (const auto& entry : providerHostEntries)
    {
        const auto resolved = hosts.resolve (entry.key);
        // The host in use comes from resolving, while the person's own is read straight from the
        // settings, with empty text standing for none.
        Row row { entry.key, infoFor (entry.key).displayName, resolved.host, resolved.source, {}, settings.string (entry.settingName).value_or (""), entry.publicHost };
        switch (resolved.source)
        {
            case ProviderHosts::Source::setting:
                // Relies on resolve giving a host whenever the source is the setting, since it is
                // dereferenced here without a test.
                row.status = isThisMachinesHost (*resolved.host) ? "Your server on this machine" : "Your host";
                break;
            case ProviderHosts::Source::configuration:
                row.status = std::string ("From properties.json (") + entry.propertyName + ")";
                break;
            case ProviderHosts::Source::publicHost:
                row.status = "The public host";
                break;
            case ProviderHosts::Source::none:
                row.status = "Off: its configured host is no https host";
                break;
        }
        result.push_back (std::move (row));
    }
    return result;
}

juce::Result store (EnvUserDefaults& settings, ProviderKey key, const std::string& typed)
{
    // Not every key has a host entry, so the lookup can answer null; this is settled before the
    // typed text is looked at.
    const auto* entry = hostEntryFor (key);
    if (entry == nullptr)
        return juce::Result::fail ("That provider takes no host.");
    const auto trimmed = juce::String::fromUTF8 (typed.data(), (int) typed.size()).trim().toStdString();
    if (trimmed.empty())
    {
        // Storing no value takes the person's own host away, so the row's own field reads as empty
        // afterwards.
        settings.set (entry->settingName, std::nullopt);
        return juce::Result::ok();
    }
    const auto accepted = acceptedProviderHost (trimmed);
    if (! accepted)
        return juce::Result::fail ("A key goes only to https://host, or to http:// on this machine (127.0.0.1, localhost or [::1]), with a port if need be "
                                   "and no path; nothing was kept.");
    // What is kept is the form the check answered, not the typed text.
    settings.set (entry->settingName, SettingValue (*accepted));
    return juce::Result::ok();
}
} // namespace ProviderHostSettings

} // namespace korimbale
