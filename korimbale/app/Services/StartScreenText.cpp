/*
 * Formats the start screen's version line, from given texts or the build's macros, and session
 * dates in local time.
 */
#include "StartScreenText.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <juce_core/juce_core.h>

#ifndef KORIMBALE_VERSION
// The empty fallbacks let the file compile without these macros; with both empty the version line
// reads "v ?".
#define KORIMBALE_VERSION ""
#endif
#ifndef KORIMBALE_BUILD_NUMBER
#define KORIMBALE_BUILD_NUMBER ""
#endif

namespace korimbale
{

std::string appVersionString (const std::string& shortVersion, const std::string& build)
{
    if (! shortVersion.empty() && ! build.empty() && build != shortVersion)
        return "v " + shortVersion + " (" + build + ")";
    if (! shortVersion.empty())
        return "v " + shortVersion;
    if (! build.empty())
        return "v " + build;
    return "v ?";
}

std::string applicationShortVersion()
{
    return KORIMBALE_VERSION;
}

std::string appVersionString()
{
    return appVersionString (KORIMBALE_VERSION, KORIMBALE_BUILD_NUMBER);
}

std::string sessionDateText (Date date)
{
    // Rounds down: half a second before 1970 becomes -1, where a plain cast would give 0.
    const auto seconds = (std::time_t) std::floor (date.unixSeconds());
    std::tm local {};
    localtime_r (&seconds, &local);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf (text, sizeof (text), "%d/%d/%d %d:%02d%s", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, hour12, local.tm_min,
                   local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

} // namespace korimbale
