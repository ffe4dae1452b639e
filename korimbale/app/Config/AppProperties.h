#pragma once

#include "../Platform/PlatformPaths.h"
#include "../Utils/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korimbale
{

/** The application's property list: the backend base URL ("APIBaseURL"),
    the identity provider's settings ("Auth0Domain", "Auth0ClientId",
    "Auth0Audience") and the analytics project key. Read from
    properties.json in the application's share folder beside the program,
    then from the one in the user's configuration folder, whose entries win.
    It never holds a secret. */
class AppProperties
{
public:
    AppProperties() = default;
    explicit AppProperties (json::Json entries);

    /** The entry when it is a text that is not empty. */
    std::optional<std::string> nonEmptyText (const std::string& key) const;
    bool contains (const std::string& key) const;

    /** The largest properties file read, and how deep its JSON may nest. */
    static constexpr std::uint64_t maximumFileBytes = std::uint64_t (1) << 20;
    static constexpr int maximumDepth = 16;

    /** Merges the files that exist, in order. A file that cannot be read
        within the bounds above (no regular file, too large, no JSON object,
        nested deeper) is set aside under its name with the date, logged and
        named in a start-up notice, and passed over. */
    static AppProperties loadFrom (const std::vector<juce::File>& files);
    /** The share folder beside the program, then the user's configuration folder. */
    static std::vector<juce::File> standardFiles (const PlatformPaths& paths);

    static const AppProperties& shared();

private:
    json::Json entries = json::Json::object();
};

} // namespace korimbale
