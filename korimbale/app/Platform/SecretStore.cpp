#include "SecretStore.h"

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

} // namespace korimbale
