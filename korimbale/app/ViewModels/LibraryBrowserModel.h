#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../Models/AvailablePluginInfo.h"
#include "../Models/SavedStructure.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The plug-in catalogue of the process, parsed once from the engine's
    list. Until the engine has given its list nothing is kept, so a browser
    shown before the engine was ready asks again the next time. */
class AvailablePluginCache
{
public:
    static AvailablePluginCache& shared();

    /** The catalogue, parsed on the first call that finds the engine's list. */
    std::vector<AvailablePluginInfo> load (const ZorviEngineManager& engineManager);
    /** Absent until the engine's list was read. */
    const std::optional<std::vector<AvailablePluginInfo>>& plugins() const noexcept { return catalogue; }
    /** Forgets the catalogue (tests). */
    void reset() { catalogue.reset(); }

private:
    std::optional<std::vector<AvailablePluginInfo>> catalogue;
    bool isLoading = false;
};

/** What the library pane shows of the engine: the process's plug-in
    catalogue, read through the cache. */
class LibraryBrowserModel
{
public:
    explicit LibraryBrowserModel (const ZorviEngineManager& engine, AvailablePluginCache& cache = AvailablePluginCache::shared())
        : engineManager (engine),
          pluginCache (cache)
    {
    }

    /** The catalogue; empty until the engine has given its list. */
    std::vector<AvailablePluginInfo> loadCatalogue() { return pluginCache.load (engineManager); }
    /** Whether the engine's list was read (an empty list included). */
    bool catalogueRead() const noexcept { return pluginCache.plugins().has_value(); }

private:
    const ZorviEngineManager& engineManager;
    AvailablePluginCache& pluginCache;
};

/** The library browser's rules, apart from its drawing. */
namespace LibraryBrowser
{
struct ManufacturerGroup
{
    std::string manufacturer;
    std::vector<AvailablePluginInfo> plugins;
};

/** The catalogue's type and category of the engine's effects beyond its
    nine, which the library lists in a group of their own. */
inline constexpr const char* builtInType = "Built-In";
inline constexpr const char* moreEffectsCategory = "More Effects";

/** Groups by manufacturer ("Unknown" for none; the engine's further effects
    as "<maker> – More Effects"), groups and plug-ins by name,
    case-insensitively; equal names keep catalogue order. */
std::vector<ManufacturerGroup> groupByManufacturer (const std::vector<AvailablePluginInfo>& catalogue);

/** Catalogue order; the query, lower-cased and untrimmed, inside the
    lower-cased name, manufacturer or category. */
std::vector<AvailablePluginInfo> matchingPlugins (const std::vector<AvailablePluginInfo>& catalogue, const std::string& query);
/** Store order; the query inside the name or any section label. */
std::vector<SavedStructure> matchingStructures (const std::vector<SavedStructure>& structures, const std::string& query);

/** The section labels joined by " → ". */
std::string sectionSummary (const SavedStructure& structure);

/** What the plug-in list says in place of rows: while the engine has not
    given its list, that it is loading; a list with nothing in it, that no
    plug-in was found; nothing when there are rows. */
std::optional<std::string> pluginListMessage (bool catalogueRead, bool catalogueEmpty);

/** A typed name trimmed of spaces and tabs at both ends. */
std::string trimmedName (const std::string& typed);
} // namespace LibraryBrowser

} // namespace korimbale
