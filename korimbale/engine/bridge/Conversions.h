#pragma once
// How values cross between the bridge's standard types and the engine's:
// texts, arrays, optional numbers and text answers, and the guard that keeps
// every exception on the engine's side.
#include "ZorviEngineBindings.h"

#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi::bridge
{
using Text = ZorviEngineBindings::Text;
using TextResult = ZorviEngineBindings::TextResult;

/** A text argument as the engine takes it: owned UTF-8 bytes, valid for the
    whole engine call, handed over as const char* or const std::string&. */
class EngineText
{
public:
    explicit EngineText (Text t) : text (t ? std::string (*t) : std::string()) {}

    operator const char*() const noexcept { return text.c_str(); }
    operator const std::string&() const noexcept { return text; }

private:
    std::string text;
};

/** An absent text becomes "" (the rule for every text without a guard). */
inline EngineText in (Text t) { return EngineText (t); }

/** A name that the engine takes as "no name" (a null pointer) when the
    text is absent or empty. */
class OptionalEngineName
{
public:
    explicit OptionalEngineName (Text t) : present (t && ! t->empty()),
                                           text (present ? std::string (*t) : std::string()) {}

    operator const char*() const noexcept { return present ? text.c_str() : nullptr; }

private:
    bool present;
    std::string text;
};

inline OptionalEngineName nameOrNone (Text t) { return OptionalEngineName (t); }

/** A text the engine takes as it came: an absent text is a null pointer,
    an empty one the empty text (the analysis family's rule). */
class NullableEngineText
{
public:
    explicit NullableEngineText (Text t) : present (t.has_value()),
                                           text (present ? std::string (*t) : std::string()) {}

    operator const char*() const noexcept { return present ? text.c_str() : nullptr; }

private:
    bool present;
    std::string text;
};

inline NullableEngineText orNull (Text t) { return NullableEngineText (t); }

/** A text answer: the engine's bytes, or absent when they are not UTF-8. */
TextResult text (std::string bytes);
/** An answer the engine gives as a pointer: null becomes "". */
TextResult text (const char* bytes);

/** A number read as an integer: its integer part (NaN reads 0, and values
    beyond the int range read as its ends). */
int integerOf (double number) noexcept;

std::vector<int> integers (const ZorviEngineBindings::Numbers&);
std::vector<float> floats (const ZorviEngineBindings::Numbers&);
std::optional<int> optionalInteger (const ZorviEngineBindings::OptionalNumber&) noexcept;
std::optional<float> optionalFloat (const ZorviEngineBindings::OptionalNumber&) noexcept;

/** One line on the platform log (standard error). */
void logLine (const std::string& line) noexcept;

/** Runs body; anything it throws is logged and answered with failure. */
template <typename Result, typename Body>
Result guarded (const char* method, Result failure, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        logLine (std::string ("ZorviEngineBindings: ") + method + " failed: " + e.what());
    }
    catch (...)
    {
        logLine (std::string ("ZorviEngineBindings: ") + method + " failed");
    }
    return failure;
}

template <typename Body>
void guardedVoid (const char* method, Body&& body) noexcept
{
    try
    {
        body();
    }
    catch (const std::exception& e)
    {
        logLine (std::string ("ZorviEngineBindings: ") + method + " failed: " + e.what());
    }
    catch (...)
    {
        logLine (std::string ("ZorviEngineBindings: ") + method + " failed");
    }
}

/** Logs, once per method, that its engine operation is not in this build. */
void logAwaited (const char* method, const char* awaitedIssue) noexcept;
} // namespace zorvi::bridge
