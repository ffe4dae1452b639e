// The command line's request for the usage, answered before anything starts.
#include "Services/CommandLine.h"

#include <gtest/gtest.h>

using namespace korimbale;

// An argument has to be exactly "--help" or "-h", at any place before a "--". After that mark it
// is a plain name, and so is a path that merely contains the word.
TEST (CommandLine, HelpOrItsShortFormAsksForTheUsageAndNothingElseDoes)
{
    const struct
    {
        std::vector<std::string> arguments;
        bool asks;
    } cases[] = {
        { { "--help" }, true },
        { { "-h" }, true },
        { { "--uitesting", "--help" }, true },
        { { "/m/Song.dravoedit", "-h" }, true },
        { {}, false },
        { { "--uitesting" }, false },
        { { "/m/--help.dravoedit" }, false },
        { { "--", "--help" }, false },
        { { "--helpful" }, false },
    };
    // back() on an empty list is undefined, hence the separate text for no arguments.
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::asksForUsage (c.arguments), c.asks) << (c.arguments.empty() ? "" : c.arguments.back());

    // Searching backwards from position 0 can match just at the start, so this tests a prefix.
    const auto text = CommandLine::usage ("Korimbale");
    EXPECT_EQ (text.rfind ("Usage: Korimbale [--uitesting] [FILE...]\n", 0), 0u);
    EXPECT_NE (text.find ("--help"), std::string::npos);
    EXPECT_EQ (text.back(), '\n');
}
