#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace korimbale
{

/** For each text, its place among the equal texts up to it: 1 for the first
    of each kind, 2 for the next equal one, and so on. One pass over the
    texts with a table of their places, no node per text (note lists hold
    thousands of ids). */
std::vector<std::uint32_t> textOccurrences (const std::vector<std::string_view>& texts);

/** The same over items, each read as a text by `textOf`. */
template <typename Items, typename TextOf>
std::vector<std::uint32_t> textOccurrences (const Items& items, TextOf textOf)
{
    std::vector<std::string_view> texts;
    texts.reserve (std::size (items));
    for (const auto& item : items)
        texts.push_back (textOf (item));
    return textOccurrences (texts);
}

} // namespace korimbale
