#pragma once
// One writer for every JSON document the engine hands out. Floating-point
// numbers are written in their shortest round-trip form, limited to
// `maxFractionDigits` digits after the decimal point (longer ones are rounded
// to exactly that many, trailing zeros kept). The limit is an argument of each
// call, never a process-wide setting.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zorvi
{
using ordered_json = nlohmann::ordered_json;

enum class JsonLayout
{
    compact, // {"a":1,"b":2}
    spaced,  // {"a": 1, "b": 2}
    indented // one member per line, four blanks a level, "a": 1
};

std::string writeJson (const ordered_json&, int maxFractionDigits = 15, JsonLayout = JsonLayout::compact);

/** For documents written straight into a buffer: one number, and one string
    with its quotes, appended as writeJson writes them. */
void appendJsonNumber (std::string& out, double value, int maxFractionDigits = 15);

/** The same number written at `out`, answering the end of what it wrote:
    at most `jsonNumberRoom` characters, for a limit of up to
    `maxBufferedFractionDigits` fraction digits (a larger one counts as that). */
constexpr int maxBufferedFractionDigits = 17;
constexpr int jsonNumberRoom = 64;
char* writeJsonNumber (char* out, double value, int maxFractionDigits = 15);
/** A value held as a float (a waveform's peak): its shortest text that a
    reader taking it as a double and narrowing it to a float gets back
    exactly, in the writer's form (a whole number ends in ".0", no exponent).
    About half the characters of the double it widens to. */
void appendJsonFloat (std::string& out, float value);
void appendJsonString (std::string& out, std::string_view text);
void appendJsonInteger (std::string& out, long long value);

/** One number as the writer writes it. */
std::string formatJsonNumber (double value, int maxFractionDigits = 15);

/** The number a reader of the written text gets back: the value itself when
    it fits the limit, else the value rounded to it. Non-finite values (which
    are written as null) are answered as they are. */
double readBackAsWritten (double value, int maxFractionDigits = 15);
} // namespace zorvi
