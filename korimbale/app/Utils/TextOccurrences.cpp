/*
 * Numbers equal texts in a single pass over an open-addressing hash table, whose slots refer to
 * the first text of each kind by index.
 */
#include "TextOccurrences.h"

#include <functional>

namespace korimbale
{

std::vector<std::uint32_t> textOccurrences (const std::vector<std::string_view>& texts)
{
    std::vector<std::uint32_t> result (texts.size(), 1);
    if (texts.size() < 2)
        return result;
    struct Slot
    {
        std::size_t firstPlusOne = 0; // 0: empty
        std::uint32_t count = 0;
    };
    // A power of two lets the mask replace a modulo; at most half full, the table always has an
    // empty slot to end a probe.
    std::size_t size = 16;
    while (size < texts.size() * 2)
        size <<= 1;
    std::vector<Slot> slots (size);
    const auto mask = size - 1;
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (auto h = std::hash<std::string_view> {}(texts[i]) & mask;; h = (h + 1) & mask)
        {
            auto& slot = slots[h];
            if (slot.firstPlusOne == 0)
            {
                slot = { i + 1, 1 };
                break;
            }
            if (texts[slot.firstPlusOne - 1] == texts[i])
            {
                // For a, b, a the results are 1, 1, 2.
                result[i] = ++slot.count;
                break;
            }
        }
    return result;
}

} // namespace korimbale
