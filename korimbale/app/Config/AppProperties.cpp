/*
 * Merges JSON property files into one object and answers lookups by key on it. loadFrom reads its
 * files in the order given, so an entry in a later one replaces the same key of an earlier one,
 * and a file that fails costs only its own entries. shared does this once, on first use, with the
 * paths from standardFiles; a file changed afterwards does not alter its answers.
 */
#include "AppProperties.h"

#include "../Utils/Log.h"
#include "../Utils/RegularFile.h"
#include "../Utils/StartupNotices.h"

namespace korimbale
{

// A value that is no JSON object is replaced by an empty object, so entries is an object whatever
// was passed.
AppProperties::AppProperties (json::Json e) : entries (e.is_object() ? std::move (e) : json::Json::object()) {}

std::optional<std::string> AppProperties::nonEmptyText (const std::string& key) const
{
    const auto found = entries.find (key);
    // The type is tested before get_ref, which throws on a value of another type: {"APIBaseURL":
    // 5} gives none, as an absent key does.
    if (found == entries.end() || ! found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

bool AppProperties::contains (const std::string& key) const
{
    // Unlike nonEmptyText, this is also true for an entry that is empty or no text.
    return entries.contains (key);
}

AppProperties AppProperties::loadFrom (const std::vector<juce::File>& files)
{
    auto merged = json::Json::object();
    for (const auto& file : files)
    {
        if (! file.exists())
            continue;
        // Read within bounds: a file that is no regular file, too large or
        // nested without end would otherwise block or end every start.
        std::string bytes;
        juce::String why;
        if (const auto read = RegularFile::read (file, maximumFileBytes, bytes); read.failed())
            why = read.getErrorMessage();
        else if (const auto parsed = json::parse (bytes, maximumDepth); ! parsed.has_value() || ! parsed->is_object())
            why = "\"" + file.getFullPathName() + "\" is not a JSON object of at most " + juce::String (maximumDepth) + " levels";
        else
        {
            // Keys are replaced whole, not merged in depth: {"a": {"x": 1}} followed by {"a":
            // {"y": 2}} leaves {"a": {"y": 2}}.
            merged.update (*parsed);
            continue;
        }
        // The program starts without what it held; the file stays, beside.
        juce::File movedTo;
        const auto moved = RegularFile::setAside (file, juce::Time::getCurrentTime(), movedTo);
        const auto where = moved.wasOk() ? "It was moved aside to \"" + movedTo.getFullPathName() + "\"." : moved.getErrorMessage() + ".";
        logLine ("AppProperties: Ignoring " + file.getFullPathName() + ": " + why + ". " + where);
        StartupNotices::add ({ "A configuration file could not be read", (why + ". " + where + " Korimbale starts without its entries.").toStdString() });
    }
    return AppProperties (std::move (merged));
}

std::vector<juce::File> AppProperties::standardFiles (const PlatformPaths& paths)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // For a program at /opt/k/bin/app this is /opt/k/share/korimbale/properties.json. It comes
    // first so that the user's file can override it.
    return { program.getParentDirectory().getSiblingFile ("share").getChildFile ("korimbale").getChildFile ("properties.json"),
             paths.applicationConfigDirectory().getChildFile ("properties.json") };
}

const AppProperties& AppProperties::shared()
{
    static const AppProperties properties = loadFrom (standardFiles (PlatformPaths::shared()));
    return properties;
}

} // namespace korimbale
