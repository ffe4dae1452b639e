/*
 * Keeps one parsed plug-in catalogue for the process and holds the library browser's rules for
 * grouping, searching and labelling. The cache takes the engine's text once and then answers from
 * memory. The functions in LibraryBrowser share no state: they take lists and return new ones, so
 * the catalogue itself keeps its order.
 */
#include "LibraryBrowserModel.h"

#include "../Utils/Log.h"

#include <algorithm>

namespace korimbale
{

AvailablePluginCache& AvailablePluginCache::shared()
{
    static AvailablePluginCache cache;
    return cache;
}

std::vector<AvailablePluginInfo> AvailablePluginCache::load (const ZorviEngineManager& engineManager)
{
    // The optional is tested, not the list, so a catalogue that was read and is empty is not
    // parsed again.
    if (catalogue)
        return *catalogue;
    // A call that arrives while the parse is running gets an empty list instead of starting a
    // second parse.
    if (isLoading)
        return {};
    const auto& text = engineManager.cachedAvailablePluginsJSON();
    if (! text)
        return {};
    isLoading = true;
    catalogue = AvailablePluginInfo::parseCatalogue (*text);
    isLoading = false;
    return *catalogue;
}

namespace LibraryBrowser
{
namespace
{
juce::String lowered (const std::string& s)
{
    return utf8 (s).toLowerCase();
}

// A strict "comes before", as sorting needs: names that differ only in case come before neither.
bool ordered (const std::string& a, const std::string& b)
{
    return utf8 (a).compareIgnoreCase (utf8 (b)) < 0;
}

// The engine's further effects have the maker of its nine and some of their
// names (Chorus, Phaser, Delay): a group of their own, right after the
// maker's, keeps the two apart as the add menu does by its category.
std::string groupName (const AvailablePluginInfo& plugin)
{
    const auto maker = plugin.manufacturer.empty() ? std::string ("Unknown") : plugin.manufacturer;
    if (plugin.type == builtInType && plugin.category == moreEffectsCategory)
        return maker + " \xe2\x80\x93 " + moreEffectsCategory;
    return maker;
}
} // namespace

// Groups are matched by exact name but sorted without regard to case, so "abc" and "ABC" stay two
// groups, in the order they first appeared.
std::vector<ManufacturerGroup> groupByManufacturer (const std::vector<AvailablePluginInfo>& catalogue)
{
    std::vector<ManufacturerGroup> groups;
    for (const auto& plugin : catalogue)
    {
        const auto name = groupName (plugin);
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const ManufacturerGroup& g) { return g.manufacturer == name; });
        if (group == groups.end())
        {
            groups.push_back ({ name, {} });
            // Adding a group may move the vector's storage, so the iterator is taken anew.
            group = std::prev (groups.end());
        }
        group->plugins.push_back (plugin);
    }
    std::stable_sort (groups.begin(), groups.end(), [] (const auto& a, const auto& b) { return ordered (a.manufacturer, b.manufacturer); });
    for (auto& g : groups)
        std::stable_sort (g.plugins.begin(), g.plugins.end(), [] (const auto& a, const auto& b) { return ordered (a.name, b.name); });
    return groups;
}

std::vector<AvailablePluginInfo> matchingPlugins (const std::vector<AvailablePluginInfo>& catalogue, const std::string& query)
{
    const auto q = lowered (query);
    std::vector<AvailablePluginInfo> found;
    for (const auto& p : catalogue)
        if (lowered (p.name).contains (q) || lowered (p.manufacturer).contains (q) || lowered (p.category).contains (q))
            found.push_back (p);
    return found;
}

std::vector<SavedStructure> matchingStructures (const std::vector<SavedStructure>& structures, const std::string& query)
{
    const auto q = lowered (query);
    std::vector<SavedStructure> found;
    for (const auto& s : structures)
    {
        // Name and labels feed one flag, so a structure is listed once however many of its
        // sections match.
        bool hit = lowered (s.name).contains (q);
        for (const auto& section : s.sections)
            hit = hit || lowered (section.label).contains (q);
        if (hit)
            found.push_back (s);
    }
    return found;
}

std::string sectionSummary (const SavedStructure& structure)
{
    std::string summary;
    // The arrow goes before each label but the first: "Verse" and "Chorus" give "Verse → Chorus",
    // and no sections give an empty text.
    for (std::size_t i = 0; i < structure.sections.size(); ++i)
        summary += (i == 0 ? "" : " \xe2\x86\x92 ") + structure.sections[i].label;
    return summary;
}

std::optional<std::string> pluginListMessage (bool catalogueRead, bool catalogueEmpty)
{
    // Tested first because a catalogue that was not read is empty as well and would otherwise be
    // reported as having no plug-ins.
    if (! catalogueRead)
        return std::string ("Loading plugins...");
    if (catalogueEmpty)
        return std::string ("No plug-ins found");
    return std::nullopt;
}

std::string trimmedName (const std::string& typed)
{
    const auto first = typed.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = typed.find_last_not_of (" \t");
    // In "  My song " first is 2 and last is 8, so 7 characters are kept; the inner space stays.
    return typed.substr (first, last - first + 1);
}
} // namespace LibraryBrowser

} // namespace korimbale
