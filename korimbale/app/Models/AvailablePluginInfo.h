#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** One plug-in of the engine's catalogue (built-in, VST3 or LV2). */
struct AvailablePluginInfo
{
    std::string name;
    std::string type;
    std::string manufacturer;
    std::string description;
    std::string category;
    bool isInstrument = false;
    std::optional<int> numInputChannels;
    std::optional<int> numOutputChannels;

    /** The unique identifier: type, category, manufacturer and name joined by "|". */
    std::string id() const;
    /** "VST3", "LV2", "AU", "VST", else the type as it is. */
    std::string formatLabel() const;

    bool operator== (const AvailablePluginInfo&) const = default;

    /** The catalogue of the engine's list: entries without a name skipped,
        the first of equal ids kept, in the list's order; empty for text
        that is no list. */
    static std::vector<AvailablePluginInfo> parseCatalogue (std::string_view json);
};

/** What a plug-in row carries when dragged: the plug-in's unique identifier
    and its name, as JSON under the drag type below. Same-named plug-ins of
    different makers or formats stay apart by the identifier; the name alone
    is kept for receivers that know only names. */
struct PluginDragItem
{
    static constexpr const char* dragType = "com.korimbale.plugin-drag-item";

    std::string pluginId;
    std::string pluginName;

    static PluginDragItem of (const AvailablePluginInfo& plugin) { return { plugin.id(), plugin.name }; }

    bool operator== (const PluginDragItem&) const = default;

    std::string encode() const;
    /** None unless the payload is an object with a non-empty "pluginName"; "pluginId" may be absent. */
    static std::optional<PluginDragItem> decode (std::string_view payload);
    /** The catalogue entry the item names: by identifier, else (no identifier) the first of that name. */
    const AvailablePluginInfo* resolve (const std::vector<AvailablePluginInfo>& catalogue) const;
};

} // namespace korimbale
