#pragma once

#include "../PlatformServices.h"

#include <juce_data_structures/juce_data_structures.h>

typedef struct _GError GError;

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <variant>

namespace korimbale::platform
{

/** The process's own environment (getenv). */
class ProcessEnvironment final : public Environment
{
public:
    std::optional<std::string> get (const std::string& name) const override;
};

/** The XDG folders: $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME
    (each only when absolute; else ~/.config, ~/.local/share, ~/.cache), and
    the user folders as `xdg-user-dir` names them (MUSIC, DOCUMENTS; ~/Music
    and ~/Documents when it names none or only the home folder). Read from the
    given environment; the user folders are looked up once. */
class XdgPlatformPaths final : public PlatformPaths
{
public:
    explicit XdgPlatformPaths (const Environment& environment);

    juce::File homeDirectory() const override;
    juce::File musicDirectory() const override;
    juce::File documentsDirectory() const override;
    juce::File cacheDirectory() const override;
    juce::File dataDirectory() const override;
    juce::File configDirectory() const override;

private:
    juce::File baseDirectory (const char* variable, const char* fallbackBelowHome) const;
    juce::File userDirectory (const char* name, const char* fallbackBelowHome) const;

    const Environment& environment;
    mutable std::mutex lock;
    mutable std::map<std::string, juce::File> userDirectories;
};

/** The user settings in one XML file (a PROPERTIES element with a VALUE
    per key, the form the settings have always been kept in). Each value is
    kept as its JSON text, so a flag stays a flag and a text a text. Saved at
    once on every change, atomically (a new file, flushed, then a rename).
    The file is read within bounds and in one pass: one that is not a
    regular file of at most maximumFileBytes, not well-formed, declares a
    document type, nests deeper than a value or is of another shape is set
    aside under its name with the date, the person is told (a start-up
    notice), and the program starts with no settings. */
class PropertiesFileSettingsStore final : public SettingsStore
{
public:
    static constexpr std::uint64_t maximumFileBytes = std::uint64_t (16) << 20;

    explicit PropertiesFileSettingsStore (const juce::File& file);
    ~PropertiesFileSettingsStore() override;

    std::optional<SettingValue> value (const std::string& key) const override;
    void setValue (const std::string& key, std::optional<SettingValue> value) override;

    juce::File getFile() const;

    static juce::File standardFile (const PlatformPaths& paths);

    /** The values of a settings file's text, or why it cannot be read. */
    static std::variant<std::map<std::string, std::string>, juce::String> readText (std::string_view xml);
    /** The text a settings file holds for these values. */
    static std::string writeText (const std::map<std::string, std::string>& values);

private:
    void save() const;

    juce::File file;
    mutable std::mutex lock;
    /** Each key's JSON text. */
    std::map<std::string, std::string> values;
};

/** The keychain through libsecret (the Secret Service: gnome-keyring and
    the like), with a generic-password schema of two attributes, "service" and
    "account". Without a Secret Service every call fails softly and logs why,
    once; secrets are never logged. */
class LibsecretSecretStore final : public SecretStore
{
public:
    /** Without a session bus in `environment` every call fails at once,
        rather than waiting on a bus that is not there; so does every call
        after the Secret Service was found missing. None: the process's own. */
    explicit LibsecretSecretStore (std::shared_ptr<const Environment> environment = nullptr);

    std::optional<std::string> read (const std::string& service, const std::string& account) override;
    bool write (const std::string& service, const std::string& account, const std::string& secret, const std::string& label) override;
    bool remove (const std::string& service, const std::string& account) override;
    /** False without a session bus, or once the Secret Service was found missing. */
    bool persists() const override;

    static constexpr const char* schemaName = "com.korimbale.Secret";

private:
    bool reachable (const char* what);
    void failed (const char* what, GError* error);

    std::shared_ptr<const Environment> environment;
    std::atomic<bool> missing { false };
};

/** The Linux stand-ins, ready to install. */
PlatformServices linuxPlatformServices();

} // namespace korimbale::platform
