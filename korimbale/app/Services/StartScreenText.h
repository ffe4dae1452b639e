#pragma once

#include "../Models/Date.h"

#include <string>

namespace korimbale
{

/** The version line under the name: "v 1.4.2 (318)", "v 1.4.2" (no build
    or the same as the version), "v 318" (no version), "v ?" (neither). */
std::string appVersionString (const std::string& shortVersion, const std::string& build);

/** This program's short version ("1.4.2"); empty when the build names none. */
std::string applicationShortVersion();

/** The version line of this program (its version and build number). */
std::string appVersionString();

/** "M/d/yyyy h:mma" in local time with the fixed texts AM and PM, so
    21:05 on 7 March 2025 reads 3/7/2025 9:05PM. */
std::string sessionDateText (Date date);
} // namespace korimbale
