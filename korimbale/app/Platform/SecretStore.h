#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace korimbale
{

/** The keychain: secrets under a service and an account name. Secrets never
    go to the plain settings file, to a log or to the screen; implementations
    log what failed, never the secret. */
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    virtual std::optional<std::string> read (const std::string& service, const std::string& account) = 0;
    /** Replaces any secret stored under the same service and account. */
    virtual bool write (const std::string& service, const std::string& account, const std::string& secret, const std::string& label) = 0;
    /** True when nothing is stored there afterwards. */
    virtual bool remove (const std::string& service, const std::string& account) = 0;

    /** The installed one (see PlatformServices). */
    static SecretStore& shared();
};

/** Secrets kept in memory only: tests, and a process that has no keychain. */
class InMemorySecretStore final : public SecretStore
{
public:
    std::optional<std::string> read (const std::string& service, const std::string& account) override;
    bool write (const std::string& service, const std::string& account, const std::string& secret, const std::string& label) override;
    bool remove (const std::string& service, const std::string& account) override;

    /** Makes every later write fail, as a keychain that is locked or gone. */
    void setWritable (bool canWrite);
    std::size_t size() const;

private:
    mutable std::mutex lock;
    std::map<std::pair<std::string, std::string>, std::string> secrets;
    bool writable = true;
};

} // namespace korimbale
