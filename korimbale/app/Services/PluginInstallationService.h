#pragma once

#include "../Platform/SettingsStore.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** Keeps the user's copy of the Dravo instrument (~/.vst3/Dravo.vst3) at the
    version that ships beside the program, so the plug-in scan finds it. A
    Linux bundle has no property list: the build writes the version into
    Contents/Resources/version.txt. It never downgrades, never writes a
    system-wide folder, and a version installed once is not installed again.
    The new copy is made beside the old one and swapped in by renames, so a
    failed install leaves the installed plug-in as it was. */
namespace PluginInstallationService
{
inline constexpr const char* dravoPluginName = "Dravo.vst3";
inline constexpr const char* dravoInstalledVersionKey = "dravoInstalledVersion";
inline constexpr const char* versionFile = "Contents/Resources/version.txt";

enum class Order
{
    ascending,
    same,
    descending
};

/** Dot-separated decimal pieces; pieces that are no integer are dropped,
    missing ones count as 0 (1.2 is 1.2.0; 1.x.3 is 1.3). */
Order compareVersions (const std::string& a, const std::string& b);

/** The bundle's version: the first line of its version file, when it is
    printable UTF-8 that is not empty. */
std::optional<std::string> pluginVersion (const juce::File& bundle);

struct Places
{
    /** The bundle that ships beside the program. */
    juce::File bundled;
    /** The user's VST3 folder (~/.vst3). */
    juce::File userFolder;
    /** System-wide VST3 folders, only read. */
    std::vector<juce::File> systemFolders;
};

/** share/korimbale/Dravo.vst3 beside the program, ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3. */
Places standardPlaces();

enum class Outcome
{
    notBundled,
    upToDate,
    installedBefore,
    installed,
    failed,
    /** The bundled copy has no version, and a copy is installed: it could be a downgrade. */
    unknownVersionKept
};

/** Once per launch, on the message thread; every outcome is a log line. */
Outcome updateDravoIfNeeded (const Places& places, EnvUserDefaults& settings);
} // namespace PluginInstallationService

} // namespace korimbale
