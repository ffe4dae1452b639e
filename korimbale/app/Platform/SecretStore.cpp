/*
 * Two stores: one is a locked map, the other puts a map for this run in front of another store. In
 * the second, an entry in the map overrides the inner store, and an entry without a value marks a
 * secret as removed. Once the inner store takes a write or a removal, the entry is erased and the
 * inner store answers again. The inner store is called outside the lock, so a slow one does not
 * hold up other threads' lookups in the map.
 */
#include "SecretStore.h"

#include "../Utils/Log.h"

namespace korimbale
{

std::optional<std::string> InMemorySecretStore::read (const std::string& service, const std::string& account)
{
    const std::scoped_lock guard (lock);
    const auto found = secrets.find ({ service, account });
    if (found == secrets.end())
        return std::nullopt;
    return found->second;
}

bool InMemorySecretStore::write (const std::string& service, const std::string& account, const std::string& secret, const std::string&)
{
    const std::scoped_lock guard (lock);
    if (! writable)
        return false;
    secrets[{ service, account }] = secret;
    return true;
}

bool InMemorySecretStore::remove (const std::string& service, const std::string& account)
{
    const std::scoped_lock guard (lock);
    // Erasing a missing entry is no error, and a store set to refuse writes still removes.
    secrets.erase ({ service, account });
    return true;
}

void InMemorySecretStore::setWritable (bool canWrite)
{
    const std::scoped_lock guard (lock);
    writable = canWrite;
}

std::size_t InMemorySecretStore::size() const
{
    const std::scoped_lock guard (lock);
    return secrets.size();
}

SessionFallbackSecretStore::SessionFallbackSecretStore (std::shared_ptr<SecretStore> inner) : keyring (std::move (inner)) {}

std::optional<std::string> SessionFallbackSecretStore::read (const std::string& service, const std::string& account)
{
    {
        const std::scoped_lock guard (lock);
        // A secret of this run, or one removed in it (none), stands for the keyring's.
        if (const auto found = thisRun.find ({ service, account }); found != thisRun.end())
            return found->second;
    }
    return keyring != nullptr ? keyring->read (service, account) : std::nullopt;
}

bool SessionFallbackSecretStore::write (const std::string& service, const std::string& account, const std::string& secret, const std::string& label)
{
    if (keyring != nullptr && keyring->write (service, account, secret, label))
    {
        const std::scoped_lock guard (lock);
        // Left in place, an older fallback value or a removal mark would go on hiding what the
        // keyring now holds.
        thisRun.erase ({ service, account });
        return true;
    }
    const std::scoped_lock guard (lock);
    // A missing keyring ends here as well. exchange() returns the former value, so this is logged
    // once per store; the flag is not set back by a later successful write, as earlier secrets may
    // still be in memory only.
    if (! std::exchange (keyringRefused, true))
        logLine ("KeychainService: The keyring did not take a secret; secrets are kept for this run only");
    thisRun[{ service, account }] = secret;
    return true;
}

bool SessionFallbackSecretStore::remove (const std::string& service, const std::string& account)
{
    // Without a keyring, the map is the only place the secret could be, so erasing its entry is
    // enough.
    const bool keyringRemoved = keyring == nullptr || keyring->remove (service, account);
    const std::scoped_lock guard (lock);
    if (keyringRemoved)
        thisRun.erase ({ service, account });
    else
        // The keyring could not be asked: the secret is gone for this run all the same.
        thisRun[{ service, account }] = std::nullopt;
    return true;
}

bool SessionFallbackSecretStore::persists() const
{
    {
        const std::scoped_lock guard (lock);
        if (keyringRefused)
            return false;
    }
    // A keyring known to be unreachable is said before anything is saved.
    return keyring != nullptr && keyring->persists();
}

} // namespace korimbale
