#pragma once

// The entry points the fuzzers drive, shared with the test that replays the
// inputs kept in fuzz/regression: one function per target takes the bytes of
// one input, hands them to the engine the way a caller would, and checks
// what must hold afterwards whatever the input was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::fuzz
{

struct Result
{
    /** The engine took the input (false: it refused it). */
    bool accepted = false;
    /** Empty, or what went wrong: a finding. */
    std::string violation;
};

struct Target
{
    const char* name;
    /** Where its kept inputs are, under fuzz/regression. */
    const char* regressionFolder;
    const char* whatItDoes;
    Result (*run) (const std::uint8_t* data, std::size_t size);
};

const std::vector<Target>& allTargets();

/** Lets go of the engines the targets made: call before JUCE shuts down. */
void releaseTargetEngines();
const Target* findTarget (std::string_view name);

} // namespace korimbale::fuzz
