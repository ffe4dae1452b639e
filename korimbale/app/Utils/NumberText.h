#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** The standard text of a double: the shortest decimal that reads back as the
    same value, with at least one digit after the point ("5.0", "1.5",
    "0.0001"), in exponent form below 1e-4 and from 2^53 up ("1e-05",
    "9.007199254740992e+15"); "nan", "inf" and "-inf" otherwise. */
std::string shortestText (double value);

/** The same for a 32-bit float (exponent form from 2^24 up). */
std::string shortestText (float value);

/** A double read from the whole text in the C locale, whatever the process
    locale; none when the text is empty, starts with white space or has
    anything after the number. */
std::optional<double> parseDouble (std::string_view text);

/** The same for a 32-bit float, read as a float (not rounded from a double). */
std::optional<float> parseFloat (std::string_view text);

/** A number written in plain decimal: an optional sign, digits with an
    optional fraction (at least one digit in all), an optional exponent of
    decimal digits. No "nan", "inf", hexadecimal or white space. */
bool isPlainDecimal (std::string_view text);

/** A double from plain decimal text (`isPlainDecimal`) in the C locale, when
    it is finite (so "1e309" is none); none otherwise. */
std::optional<double> parseFiniteDecimal (std::string_view text);

/** The same for a 32-bit float (so "1e39" is none). */
std::optional<float> parseFiniteDecimalFloat (std::string_view text);

/** A signed 64-bit integer from an optional sign and decimal digits only,
    within range; none otherwise. */
std::optional<std::int64_t> parseInteger (std::string_view text);

} // namespace korimbale
