#pragma once
// What the program's command line asks before anything starts: a request
// for its usage is answered and the program ends, having made no folder,
// installed nothing and opened no window.
#include <string>
#include <vector>

namespace korimbale::CommandLine
{
/** True when an argument is "--help" or "-h" (before any "--" that ends the options). */
bool asksForUsage (const std::vector<std::string>& arguments);

/** The usage text, ending with a new line. */
std::string usage (const std::string& programName);
} // namespace korimbale::CommandLine
