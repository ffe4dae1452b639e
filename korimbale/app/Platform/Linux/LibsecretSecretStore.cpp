#include "LinuxPlatform.h"

#include "../../Utils/Log.h"

#include <libsecret/secret.h>

namespace korimbale::platform
{
namespace
{
const SecretSchema* schema()
{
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

// The reason of a failure, once per process: a missing Secret Service would
// otherwise repeat itself on every lookup.
void logFailure (const char* what, GError* error)
{
    static std::atomic<bool> logged { false };
    if (error == nullptr)
        return;
    if (! logged.exchange (true))
        logLine (juce::String ("KeychainService: ") + what + " failed: " + juce::String::fromUTF8 (error->message));
    g_error_free (error);
}
} // namespace

std::optional<std::string> LibsecretSecretStore::read (const std::string& service, const std::string& account)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync (schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr)
    {
        logFailure ("Reading from the keychain", error);
        return std::nullopt;
    }
    if (secret == nullptr)
        return std::nullopt;
    std::string result (secret);
    secret_password_free (secret);
    return result;
}

bool LibsecretSecretStore::write (const std::string& service, const std::string& account, const std::string& secret, const std::string& label)
{
    GError* error = nullptr;
    const auto stored = secret_password_store_sync (schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                                                    "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr)
    {
        logFailure ("Writing to the keychain", error);
        return false;
    }
    return stored != FALSE;
}

bool LibsecretSecretStore::remove (const std::string& service, const std::string& account)
{
    GError* error = nullptr;
    secret_password_clear_sync (schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr)
    {
        logFailure ("Removing from the keychain", error);
        return false;
    }
    return true;
}

} // namespace korimbale::platform
