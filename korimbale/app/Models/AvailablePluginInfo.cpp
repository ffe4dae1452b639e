/*
 * Turns the engine's plug-in list into catalogue entries and carries a dragged entry as JSON from
 * its row to a receiver. Both rest on id(): parseCatalogue drops repeats by it, a drag item stores
 * it, and resolve compares it with the catalogue's ids. A field of the wrong kind is read like an
 * absent one, so it does not cost the rest of the list.
 */
#include "AvailablePluginInfo.h"

#include "../Utils/Json.h"

#include <set>

namespace korimbale
{
namespace
{
std::string lower (std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return s;
}

std::string textOr (const json::Json& o, const char* key, std::string fallback)
{
    return o.contains (key) && o[key].is_string() ? o[key].get<std::string>() : fallback;
}

std::optional<int> integerOf (const json::Json& o, const char* key)
{
    if (! o.contains (key) || ! o[key].is_number())
        return std::nullopt;
    const auto d = o[key].get<double>();
    // The range is tested before the casts, because converting a double that the target type
    // cannot hold is undefined. The negated form also refuses NaN. 2.0 gives 2, while 2.5 gives
    // none.
    if (! (d > -2147483648.0 && d < 2147483648.0) || d != (double) (long long) d)
        return std::nullopt;
    return (int) d;
}
} // namespace

std::string AvailablePluginInfo::id() const
{
    return type + "|" + category + "|" + manufacturer + "|" + name;
}

std::string AvailablePluginInfo::formatLabel() const
{
    const auto t = lower (type);
    if (t == "audiounit" || t == "au")
        return "AU";
    if (t == "vst3")
        return "VST3";
    if (t == "vst")
        return "VST";
    if (t == "lv2")
        return "LV2";
    return type;
}

std::vector<AvailablePluginInfo> AvailablePluginInfo::parseCatalogue (std::string_view text)
{
    std::vector<AvailablePluginInfo> catalogue;
    const auto parsed = json::parse (text);
    if (! parsed || ! parsed->is_array())
        return catalogue;
    std::set<std::string> seen;
    for (const auto& entry : *parsed)
    {
        if (! entry.is_object())
            continue;
        AvailablePluginInfo info;
        info.name = textOr (entry, "name", {});
        if (info.name.empty())
            continue;
        info.type = textOr (entry, "type", "Unknown");
        info.manufacturer = textOr (entry, "manufacturer", {});
        info.description = textOr (entry, "description", {});
        info.isInstrument = entry.contains ("isInstrument") && entry["isInstrument"].is_boolean() && entry["isInstrument"].get<bool>();
        // `isInstrument` must be read before this, as it picks the default category.
        info.category = textOr (entry, "category", info.isInstrument ? "Instrument" : "Other");
        info.numInputChannels = integerOf (entry, "numInputChannels");
        info.numOutputChannels = integerOf (entry, "numOutputChannels");
        // Description and channel counts are not part of the id, so entries differing just there
        // count as repeats. The id is built before the entry is moved from.
        if (seen.insert (info.id()).second)
            catalogue.push_back (std::move (info));
    }
    return catalogue;
}

std::string PluginDragItem::encode() const
{
    json::OrderedJson o;
    o["pluginId"] = pluginId;
    o["pluginName"] = pluginName;
    return o.dump();
}

std::optional<PluginDragItem> PluginDragItem::decode (std::string_view payload)
{
    const auto parsed = json::parse (payload);
    if (! parsed || ! parsed->is_object())
        return std::nullopt;
    const auto name = textOr (*parsed, "pluginName", {});
    if (name.empty())
        return std::nullopt;
    return PluginDragItem { textOr (*parsed, "pluginId", {}), name };
}

// The pointer leads into `catalogue` and holds while that vector is unchanged. An identifier
// without a match gives null, with no second try by name.
const AvailablePluginInfo* PluginDragItem::resolve (const std::vector<AvailablePluginInfo>& catalogue) const
{
    for (const auto& p : catalogue)
        if (pluginId.empty() ? p.name == pluginName : p.id() == pluginId)
            return &p;
    return nullptr;
}

} // namespace korimbale
