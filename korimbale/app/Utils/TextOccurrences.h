#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korimbale
{

/** For each text, its place among the equal texts up to it: 1 for the first
    of each kind, 2 for the next equal one, and so on. One pass over the
    texts with a table of their places, no node per text (note lists hold
    thousands of ids). */
std::vector<std::uint32_t> textOccurrences (const std::vector<std::string_view>& texts);

} // namespace korimbale
