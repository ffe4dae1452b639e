#include "AppProperties.h"

#include "../Utils/Log.h"

namespace korimbale
{

AppProperties::AppProperties (json::Json e) : entries (e.is_object() ? std::move (e) : json::Json::object()) {}

std::optional<std::string> AppProperties::nonEmptyText (const std::string& key) const
{
    const auto found = entries.find (key);
    if (found == entries.end() || ! found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

bool AppProperties::contains (const std::string& key) const
{
    return entries.contains (key);
}

AppProperties AppProperties::loadFrom (const std::vector<juce::File>& files)
{
    auto merged = json::Json::object();
    for (const auto& file : files)
    {
        if (! file.existsAsFile())
            continue;
        const auto parsed = json::parse (file.loadFileAsString().toStdString());
        if (! parsed.has_value() || ! parsed->is_object())
        {
            logLine ("AppProperties: Ignoring " + file.getFullPathName() + " (not a JSON object)");
            continue;
        }
        merged.update (*parsed);
    }
    return AppProperties (std::move (merged));
}

std::vector<juce::File> AppProperties::standardFiles (const PlatformPaths& paths)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return { program.getParentDirectory().getSiblingFile ("share").getChildFile ("korimbale").getChildFile ("properties.json"),
             paths.applicationConfigDirectory().getChildFile ("properties.json") };
}

const AppProperties& AppProperties::shared()
{
    static const AppProperties properties = loadFrom (standardFiles (PlatformPaths::shared()));
    return properties;
}

} // namespace korimbale
