/*
 * Checks that textOccurrences gives each text its running count among its equals, first on short
 * rows and then on a list long enough to crowd its table.
 */
#include "Utils/TextOccurrences.h"

#include <gtest/gtest.h>

#include <string>

using namespace korimbale;

TEST (TextOccurrences, EachTextCountsTheEqualOnesUpToIt)
{
    struct Row
    {
        std::vector<std::string_view> texts;
        std::vector<std::uint32_t> want;
    };
    const Row rows[] = {
        { {}, {} },
        { { "a" }, { 1 } },
        { { "a", "b", "a", "a", "b" }, { 1, 1, 2, 3, 2 } },
        { { "", "", "x", "" }, { 1, 2, 1, 3 } },
        { { "60_1.000000_100", "60_1.000000_100#2", "60_1.000000_100" }, { 1, 1, 2 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (textOccurrences (row.texts), row.want);
}

TEST (TextOccurrences, ManyTextsThatShareTheTableStayApart)
{
    // Enough texts that many land on taken places of the table and probe on.
    std::vector<std::string> texts;
    // Each of 1250 values comes four times: index 2600 holds "100" for the third time, and 2600 /
    // 1250 + 1 is 3.
    for (int i = 0; i < 5000; ++i)
        texts.push_back (std::to_string (i % 1250));
    // The views point into the strings, so they are made once the list has stopped growing.
    const std::vector<std::string_view> views (texts.begin(), texts.end());
    const auto counts = textOccurrences (views);
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ (counts[i], i / 1250 + 1) << texts[i];
}
