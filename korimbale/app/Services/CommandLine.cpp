/*
 * Recognises a request for the help text and builds that text; neither function prints or exits,
 * which is left to the caller.
 */
#include "CommandLine.h"

namespace korimbale::CommandLine
{

bool asksForUsage (const std::vector<std::string>& arguments)
{
    for (const auto& a : arguments)
    {
        // Arguments after "--" are not read as options: "-- --help" gives false, while "--help --"
        // has already returned true.
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

std::string usage (const std::string& programName)
{
    // An empty name would leave a gap after "Usage:".
    const auto name = programName.empty() ? std::string ("Korimbale") : programName;
    // The help spellings listed here must match those asksForUsage compares.
    return "Usage: " + name + " [--uitesting] [FILE...]\n"
                              "\n"
                              "Opens the sessions (.dravoedit) and session packages (.dravopack) named,\n"
                              "or the start screen when none is. A Korimbale already running takes the\n"
                              "files and this one ends.\n"
                              "\n"
                              "Options:\n"
                              "  -h, --help     show this text and end\n"
                              "  --uitesting    the test mode: the start screen's test buttons and the\n"
                              "                 probe socket in $XDG_RUNTIME_DIR\n";
}

} // namespace korimbale::CommandLine
