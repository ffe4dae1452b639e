#pragma once

#include <map>
#include <memory>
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

    /** False once what is written lasts only until the program ends (no
        keyring answers), so the pages that keep secrets can say so. */
    virtual bool persists() const { return true; }

    /** The installed one (see PlatformServices). */
    static SecretStore& shared();
};

/** The keyring, and where it does not take a secret (no session bus, no
    Secret Service, a keyring that refuses), this run's memory: the secret is
    kept until the program ends and `persists` turns false, so a key or a
    sign-in is never silently lost and the pages say it lasts for this run.
    Reads answer this run's secrets first. */
class SessionFallbackSecretStore final : public SecretStore
{
public:
    explicit SessionFallbackSecretStore (std::shared_ptr<SecretStore> keyring);

    std::optional<std::string> read (const std::string& service, const std::string& account) override;
    bool write (const std::string& service, const std::string& account, const std::string& secret, const std::string& label) override;
    bool remove (const std::string& service, const std::string& account) override;
    bool persists() const override;

private:
    std::shared_ptr<SecretStore> keyring;
    mutable std::mutex lock;
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> thisRun;
    bool keyringRefused = false;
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
