/*
 * Turns bridge values into engine values and back, and writes the log lines. Numbers arrive as
 * doubles and are narrowed here, with integerOf as the one rule for ints, while text answers are
 * checked as UTF-8 before they leave.
 */
#include "Conversions.h"

#include "daw/model/Utf8Text.h"

#include <cstdint>
#include <cstdio>

namespace zorvi::bridge
{
TextResult text (std::string bytes)
{
    if (! daw::isWellFormedUtf8 (bytes))
        return std::nullopt;
    return TextResult (std::move (bytes));
}

// Null becomes "", which is well-formed, so the answer is present and empty, not absent.
TextResult text (const char* bytes)
{
    return text (std::string (bytes != nullptr ? bytes : ""));
}

int integerOf (double number) noexcept
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    // Otherwise 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT_MAX.
    if (std::isnan (number))
        return 0;
    if (number >= (double) INT_MAX)
        return INT_MAX;
    if (number <= (double) INT_MIN)
        return INT_MIN;
    return (int) number; // toward zero
}

std::vector<int> integers (const ZorviEngineBindings::Numbers& numbers)
{
    std::vector<int> v;
    v.reserve (numbers.size());
    for (double d : numbers)
        v.push_back (integerOf (d));
    return v;
}

std::vector<float> floats (const ZorviEngineBindings::Numbers& numbers)
{
    std::vector<float> v;
    v.reserve (numbers.size());
    for (double d : numbers)
        v.push_back ((float) d);
    return v;
}

std::optional<int> optionalInteger (const ZorviEngineBindings::OptionalNumber& n) noexcept
{
    return n ? std::optional<int> (integerOf (*n)) : std::nullopt;
}

std::optional<float> optionalFloat (const ZorviEngineBindings::OptionalNumber& n) noexcept
{
    return n ? std::optional<float> ((float) *n) : std::nullopt;
}

void logLine (const std::string& line) noexcept
{
    std::fputs (line.c_str(), stderr);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
}

void logAwaited (const char* method, const char* awaitedIssue) noexcept
{
    // Building the line may allocate and throw, which in a noexcept function would end the
    // program.
    try
    {
        logLine (std::string ("ZorviEngineBindings: ") + method + " answers its failure value: the engine operation comes with "
                 + awaitedIssue);
    }
    catch (...)
    {
    }
}
} // namespace zorvi::bridge
