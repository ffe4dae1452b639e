/*
 * The typed readers all go through the virtual value() and turn its variant into one type or none,
 * so a store only has to supply value() and setValue(). The in-memory store guards its map with
 * one mutex and hands out copies, so no caller holds a reference into it.
 */
#include "SettingsStore.h"

namespace korimbale
{

namespace
{
template <typename T>
std::optional<T> ofType (const std::optional<SettingValue>& v)
{
    // The exact stored type is asked for, without conversion: a stored true does not read as the
    // integer 1.
    if (v.has_value() && std::holds_alternative<T> (*v))
        return std::get<T> (*v);
    return std::nullopt;
}
} // namespace

std::optional<bool> SettingsStore::flag (const std::string& key) const
{
    return ofType<bool> (value (key));
}

std::optional<std::int64_t> SettingsStore::integer (const std::string& key) const
{
    return ofType<std::int64_t> (value (key));
}

std::optional<double> SettingsStore::number (const std::string& key) const
{
    const auto v = value (key);
    if (! v.has_value())
        return std::nullopt;
    if (std::holds_alternative<double> (*v))
        return std::get<double> (*v);
    // A stored integer 3 reads as 3.0, while the text "3" gives none. Integers beyond 2^53 in size
    // may be rounded.
    if (std::holds_alternative<std::int64_t> (*v))
        return (double) std::get<std::int64_t> (*v);
    return std::nullopt;
}

std::optional<std::string> SettingsStore::text (const std::string& key) const
{
    return ofType<std::string> (value (key));
}

std::optional<SettingValue> InMemorySettingsStore::value (const std::string& key) const
{
    const std::scoped_lock guard (lock);
    const auto found = values.find (key);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

void InMemorySettingsStore::setValue (const std::string& key, std::optional<SettingValue> v)
{
    const std::scoped_lock guard (lock);
    if (v.has_value())
        values[key] = std::move (*v);
    else
        values.erase (key);
}

std::map<std::string, SettingValue> InMemorySettingsStore::snapshot() const
{
    const std::scoped_lock guard (lock);
    return values;
}

// The store is held by reference and has to outlive this object.
EnvUserDefaults::EnvUserDefaults (SettingsStore& s, std::string environmentIdentifier) : store (s),
                                                                                         environmentId (std::move (environmentIdentifier)) {}

} // namespace korimbale
