/*
 * Keeps secrets in the desktop keyring through libsecret's blocking calls. Reading, writing and
 * removing take the same path: ask reachable first, make one libsecret call, and hand a GError to
 * failed, which reports and frees it. The two helpers share the missing flag, which nothing here
 * clears, so once it is set the store stays off for its lifetime and persists answers false.
 */
#include "LinuxPlatform.h"

#include "../../Utils/Log.h"
#include "../SessionBus.h"

#include <atomic>

#include <libsecret/secret.h>

namespace korimbale::platform
{
namespace
{
const SecretSchema* schema()
{
    // SECRET_SCHEMA_NONE makes lookups match the schema name as well as the attributes, so a
    // changed name would no longer find items stored earlier. The entry with a null name ends the
    // attribute list.
    static const SecretSchema s = {
        LibsecretSecretStore::schemaName,
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr
    };
    return &s;
}

// Said once per process: a missing Secret Service would otherwise repeat
// itself on every lookup.
void logOnce (const juce::String& text)
{
    // One flag serves the whole process, not each operation: after a logged read failure, a later
    // failed write is not logged.
    static std::atomic<bool> logged { false };
    if (! logged.exchange (true))
        logLine ("KeychainService: " + text);
}
} // namespace

LibsecretSecretStore::LibsecretSecretStore (std::shared_ptr<const Environment> env)
    : environment (env != nullptr ? std::move (env) : std::make_shared<ProcessEnvironment>())
{
}

bool LibsecretSecretStore::reachable (const char* what)
{
    if (missing.load())
        return false;
    if (! hasSessionBus (*environment))
    {
        missing = true;
        logOnce (juce::String (what) + " failed: there is no D-Bus session bus, so no keyring can answer");
        return false;
    }
    return true;
}

// Takes ownership of the error, so callers must not touch it afterwards.
void LibsecretSecretStore::failed (const char* what, GError* error)
{
    if (error == nullptr)
        return;
    // No bus or no Secret Service on it: later calls would only wait for the
    // same answer. A keyring that is there but refuses is asked again.
    if (error->domain == G_DBUS_ERROR || (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED))
        missing = true;
    logOnce (juce::String (what) + " failed: " + juce::String::fromUTF8 (error->message));
    g_error_free (error);
}

bool LibsecretSecretStore::persists() const
{
    return ! missing.load() && hasSessionBus (*environment);
}

std::optional<std::string> LibsecretSecretStore::read (const std::string& service, const std::string& account)
{
    if (! reachable ("Reading from the keychain"))
        return std::nullopt;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync (schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr)
    {
        failed ("Reading from the keychain", error);
        return std::nullopt;
    }
    // Null without an error means that no item matches; callers see the same nullopt as for a
    // failure.
    if (secret == nullptr)
        return std::nullopt;
    std::string result (secret);
    secret_password_free (secret);
    return result;
}

bool LibsecretSecretStore::write (const std::string& service, const std::string& account, const std::string& secret, const std::string& label)
{
    if (! reachable ("Writing to the keychain"))
        return false;
    GError* error = nullptr;
    // An item already stored under the same service and account is updated, not doubled. The label
    // is what keyring programs show and plays no part in lookups.
    const auto stored = secret_password_store_sync (schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                                                    "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr)
    {
        failed ("Writing to the keychain", error);
        return false;
    }
    return stored != FALSE;
}

bool LibsecretSecretStore::remove (const std::string& service, const std::string& account)
{
    if (! reachable ("Removing from the keychain"))
        return false;
    GError* error = nullptr;
    // The result is ignored because it is also false when nothing matched: removing an absent
    // secret counts as success.
    secret_password_clear_sync (schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr)
    {
        failed ("Removing from the keychain", error);
        return false;
    }
    return true;
}

} // namespace korimbale::platform
