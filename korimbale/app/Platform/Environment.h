#pragma once

#include <map>
#include <optional>
#include <string>

namespace korimbale
{

/** The process environment as the application layer reads it, so tests can
    give their own. */
class Environment
{
public:
    virtual ~Environment() = default;
    /** The variable's value when it is set (it may be empty). */
    virtual std::optional<std::string> get (const std::string& name) const = 0;

    /** The installed one (see PlatformServices). */
    static const Environment& shared();
};

/** An environment of the given variables only. */
class MapEnvironment final : public Environment
{
public:
    MapEnvironment() = default;
    explicit MapEnvironment (std::map<std::string, std::string> vars) : variables (std::move (vars)) {}

    std::optional<std::string> get (const std::string& name) const override;
    void set (const std::string& name, std::string value) { variables[name] = std::move (value); }
    void unset (const std::string& name) { variables.erase (name); }

private:
    std::map<std::string, std::string> variables;
};

} // namespace korimbale
