#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace korimbale
{

/** A stored setting keeps its type: a flag, an integer, a double or a text. */
using SettingValue = std::variant<bool, std::int64_t, double, std::string>;

/** The user settings: typed values under text keys. A value read as another
    type counts as absent (a stored text is no flag), except that an integer
    reads as a double. May be used from any thread. */
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<SettingValue> value (const std::string& key) const = 0;
    /** None removes the entry. */
    virtual void setValue (const std::string& key, std::optional<SettingValue> value) = 0;

    std::optional<bool> flag (const std::string& key) const;
    std::optional<std::int64_t> integer (const std::string& key) const;
    std::optional<double> number (const std::string& key) const;
    std::optional<std::string> text (const std::string& key) const;

    /** The installed one (see PlatformServices). */
    static SettingsStore& shared();
};

/** Settings that live as long as the object: tests, and a process without a
    settings file. */
class InMemorySettingsStore final : public SettingsStore
{
public:
    std::optional<SettingValue> value (const std::string& key) const override;
    void setValue (const std::string& key, std::optional<SettingValue> value) override;

    std::map<std::string, SettingValue> snapshot() const;

private:
    mutable std::mutex lock;
    std::map<std::string, SettingValue> values;
};

/** The user settings of one backend environment: every key is the
    environment identifier, a dot and the name, so builds that talk to
    different backends keep apart. */
class EnvUserDefaults
{
public:
    EnvUserDefaults (SettingsStore& store, std::string environmentIdentifier);

    std::string key (const std::string& name) const { return environmentId + "." + name; }

    std::optional<std::string> string (const std::string& name) const { return store.text (key (name)); }
    std::optional<bool> flag (const std::string& name) const { return store.flag (key (name)); }
    std::optional<std::int64_t> integer (const std::string& name) const { return store.integer (key (name)); }
    std::optional<double> number (const std::string& name) const { return store.number (key (name)); }
    std::optional<SettingValue> value (const std::string& name) const { return store.value (key (name)); }

    /** None removes the entry. */
    void set (const std::string& name, std::optional<SettingValue> value) { store.setValue (key (name), std::move (value)); }

    const std::string& environmentIdentifier() const noexcept { return environmentId; }
    SettingsStore& settings() const noexcept { return store; }

    /** Over the shared settings with the shared configuration's identifier
        (made in Config/APIConfig.cpp, which knows that identifier). */
    static EnvUserDefaults& shared();

private:
    SettingsStore& store;
    std::string environmentId;
};

} // namespace korimbale
