/*
 * Reads JSON text strictly into typed values and writes values back as text. An ObjectReader
 * getter finds its key through required or optional and hands the value to one of the static
 * converters, which checks type and range. Failures in this reader are thrown by fail as
 * DecodeFailure, to be turned into a Decoded error by decodeWith; the parse functions instead
 * report bad text as an empty result. Both write overloads share writeImpl, so the options act
 * alike on sorted and ordered objects.
 */
#include "Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace korimbale::json
{
namespace
{
const char* kindName (DecodeError::Kind kind)
{
    switch (kind)
    {
        case DecodeError::Kind::keyNotFound:
            return "keyNotFound";
        case DecodeError::Kind::valueNotFound:
            return "valueNotFound";
        case DecodeError::Kind::typeMismatch:
            return "typeMismatch";
        case DecodeError::Kind::dataCorrupted:
            return "dataCorrupted";
    }
    return "unknown";
}

const char* typeName (const Json& v)
{
    return v.type_name();
}

// Never returns, which is why asInteger can end in this call without a return statement.
[[noreturn]] void mismatch (const std::string& key, const char* expected, const Json& found)
{
    fail (DecodeError::Kind::typeMismatch, key, std::string ("Expected to decode ") + expected + " but found " + typeName (found) + " instead.");
}

// Walks the value in place and recurses into arrays and objects; integers, texts and flags stay as
// they are. With 2 digits, 1.23456 is scaled to 123.456, rounded to 123 and stored as 1.23.
template <typename J>
void roundNumbers (J& value, int digits)
{
    if (value.is_number_float())
    {
        const auto v = value.template get<double>();
        if (std::isfinite (v))
        {
            const auto scale = std::pow (10.0, digits);
            const auto rounded = std::round (v * scale) / scale;
            // Scaling can overflow: 1e300 with 17 digits becomes infinite. Such a number keeps its
            // old value, since dump would write an infinity as null.
            if (std::isfinite (rounded))
                value = rounded;
        }
    }
    else if (value.is_structured())
    {
        for (auto& child : value)
            roundNumbers (child, digits);
    }
}

template <typename J>
std::string writeImpl (const J& value, const WriteOptions& options)
{
    if (options.maxFractionDigits.has_value())
    {
        // The rounding changes values in place, so it works on a copy and the caller's value stays
        // untouched. Without a digit limit no copy is made.
        auto copy = value;
        roundNumbers (copy, std::clamp (*options.maxFractionDigits, 0, 17));
        return copy.dump (options.indent, ' ', false, nlohmann::detail::error_handler_t::replace);
    }
    // The replace handler keeps dump from throwing on invalid UTF-8, which is what its default
    // handler does. The false before it leaves non-ASCII characters unescaped.
    return value.dump (options.indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}
} // namespace

std::string DecodeError::message() const
{
    return std::string (kindName (kind)) + " \"" + key + "\": " + description;
}

void fail (DecodeError::Kind kind, std::string key, std::string description)
{
    throw DecodeFailure (DecodeError { kind, std::move (key), std::move (description) });
}

std::optional<Json> parse (std::string_view text) noexcept
{
    try
    {
        // The last argument turns off parse exceptions, so a syntax error comes back as a
        // discarded value. The catch below is still needed for failures such as running out of
        // memory, because an exception leaving a noexcept function ends the process.
        auto parsed = Json::parse (text.begin(), text.end(), nullptr, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return parsed;
    }
    catch (...)
    {
        return std::nullopt;
    }
}

std::optional<Json> parse (std::string_view text, int maximumDepth) noexcept
{
    // A private type thrown only to leave the parser early; the catch below turns it into an empty
    // result.
    struct TooDeep
    {
    };
    try
    {
        // The parser tells each value's depth as it starts; the throw ends the parse there.
        const Json::parser_callback_t deepest = [maximumDepth] (int depth, Json::parse_event_t event, Json&) {
            // The depth is the number of containers already open, so the outermost one starts at 0
            // and the test needs >=. With a limit of 2, [[1]] passes and [[[1]]] stops at its
            // third bracket. Plain values are not tested for depth.
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= maximumDepth)
                throw TooDeep {};
            return true;
        };
        auto parsed = Json::parse (text.begin(), text.end(), deepest, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return parsed;
    }
    catch (...)
    {
        return std::nullopt;
    }
}

std::optional<Json> parse (std::string_view text, int maximumDepth, std::size_t maximumValues) noexcept
{
    struct TooLarge
    {
    };
    try
    {
        // The counter lives outside the callback and is captured by reference, so copies of the
        // callback made by the parser all share it.
        std::size_t values = 0;
        const Json::parser_callback_t bounded = [maximumDepth, maximumValues, &values] (int depth, Json::parse_event_t event, Json&) {
            using E = Json::parse_event_t;
            const bool starts = event == E::object_start || event == E::array_start;
            // Containers count once, at their start, and plain values at their value event; keys
            // and end events do not count. {"a":[1,2]} therefore holds four values: the object,
            // the array, 1 and 2. A limit of 3 stops the parse at the 2.
            if ((starts && depth >= maximumDepth) || ((starts || event == E::value) && ++values > maximumValues))
                throw TooLarge {};
            return true;
        };
        auto parsed = Json::parse (text.begin(), text.end(), bounded, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return parsed;
    }
    catch (...)
    {
        return std::nullopt;
    }
}

Decoded<Json> parseDocument (std::string_view text)
{
    if (auto parsed = parse (text))
        return Decoded<Json> (std::move (*parsed));
    return Decoded<Json> (DecodeError { DecodeError::Kind::dataCorrupted, {}, "The given data was not valid JSON." });
}

// The reader keeps a reference to the value, not a copy, so the value must outlive the reader and
// whatever required and optional return.
ObjectReader::ObjectReader (const Json& value, std::string contextKey) : obj (value),
                                                                         context (std::move (contextKey))
{
    if (! obj.is_object())
        mismatch (context, "a dictionary", obj);
}

std::string ObjectReader::qualified (const char* key) const
{
    // Gives the name used in errors: key "gain" in context "track" becomes "track.gain".
    return context.empty() ? std::string (key) : context + "." + key;
}

bool ObjectReader::contains (const char* key) const
{
    // True also for a key whose value is null, which optional reports as absent.
    return obj.contains (key);
}

const Json& ObjectReader::required (const char* key) const
{
    const auto found = obj.find (key);
    // A missing key and a null value fail with different kinds, and the missing case must come
    // first because found may be dereferenced only after it.
    if (found == obj.end())
        fail (DecodeError::Kind::keyNotFound, qualified (key), std::string ("No value associated with key \"") + key + "\".");
    if (found->is_null())
        fail (DecodeError::Kind::valueNotFound, qualified (key), std::string ("Expected a value for key \"") + key + "\" but found null instead.");
    return *found;
}

const Json* ObjectReader::optional (const char* key) const
{
    const auto found = obj.find (key);
    if (found == obj.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::string ObjectReader::asString (const Json& v, const std::string& key)
{
    if (! v.is_string())
        mismatch (key, "a string", v);
    return v.get<std::string>();
}

std::int64_t ObjectReader::asInteger (const Json& v, const std::string& key)
{
    if (v.is_number_integer())
    {
        // Integers from text without a minus sign are stored as unsigned, so they can exceed the
        // signed range. Without this test 9223372036854775808 would come out negative.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > (std::uint64_t) std::numeric_limits<std::int64_t>::max())
            fail (DecodeError::Kind::dataCorrupted, key, "The number does not fit in a 64-bit integer.");
        return v.get<std::int64_t>();
    }
    // A number written with a fraction or exponent passes when its value is whole: 3.0 gives 3 and
    // 1e3 gives 1000, while 2.5 fails as corrupted data rather than as a type mismatch.
    if (v.is_number_float())
    {
        const auto d = v.get<double>();
        // The two limits are exact in a double; the upper one is one past the range.
        if (std::isfinite (d) && std::trunc (d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return (std::int64_t) d;
        fail (DecodeError::Kind::dataCorrupted, key, "The number is not an integer that fits in 64 bits.");
    }
    mismatch (key, "an integer", v);
}

double ObjectReader::asNumber (const Json& v, const std::string& key)
{
    // Integers are accepted too; beyond 2^53 the conversion to double may round them.
    if (! v.is_number())
        mismatch (key, "a number", v);
    return v.get<double>();
}

float ObjectReader::asFloat (const Json& v, const std::string& key)
{
    const auto d = asNumber (v, key);
    // A finite double beyond the float range, such as 1e39, is refused before the cast, whose
    // result would be undefined. Infinity and NaN pass through, and very small values may become
    // 0.
    if (std::isfinite (d) && std::abs (d) > (double) std::numeric_limits<float>::max())
        fail (DecodeError::Kind::dataCorrupted, key, "The number does not fit in a 32-bit float.");
    return (float) d;
}

bool ObjectReader::asFlag (const Json& v, const std::string& key)
{
    if (! v.is_boolean())
        mismatch (key, "a flag", v);
    return v.get<bool>();
}

// Takes one of the static converters as a function pointer, so an optional getter accepts the same
// values as its required twin. Only a missing or null key gives none; a wrong type still throws
// from the converter.
template <typename T>
std::optional<T> ObjectReader::optionalOf (const char* key, T (*as) (const Json&, const std::string&)) const
{
    if (const auto* v = optional (key))
        return as (*v, qualified (key));
    return std::nullopt;
}

std::string ObjectReader::string (const char* key) const
{
    return asString (required (key), qualified (key));
}

std::optional<std::string> ObjectReader::optionalString (const char* key) const
{
    return optionalOf<std::string> (key, &ObjectReader::asString);
}

std::int64_t ObjectReader::integer (const char* key) const
{
    return asInteger (required (key), qualified (key));
}

std::optional<std::int64_t> ObjectReader::optionalInteger (const char* key) const
{
    return optionalOf<std::int64_t> (key, &ObjectReader::asInteger);
}

double ObjectReader::number (const char* key) const
{
    return asNumber (required (key), qualified (key));
}

std::optional<double> ObjectReader::optionalNumber (const char* key) const
{
    return optionalOf<double> (key, &ObjectReader::asNumber);
}

float ObjectReader::floatNumber (const char* key) const
{
    return asFloat (required (key), qualified (key));
}

std::optional<float> ObjectReader::optionalFloat (const char* key) const
{
    return optionalOf<float> (key, &ObjectReader::asFloat);
}

bool ObjectReader::flag (const char* key) const
{
    return asFlag (required (key), qualified (key));
}

std::optional<bool> ObjectReader::optionalFlag (const char* key) const
{
    return optionalOf<bool> (key, &ObjectReader::asFlag);
}

double floatForJson (float value)
{
    // Infinity and NaN have no decimal digits to shorten and are returned as they are.
    if (! std::isfinite (value))
        return (double) value;
    char buffer[32];
    // A plain cast would carry the float's binary error into the double: 0.1f would become
    // 0.10000000149011612. Going through the text "0.1" gives the double nearest to 0.1. The
    // shortest text of a float fits easily in 32 characters.
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value).ptr;
    double result = 0.0;
    std::from_chars (buffer, end, result);
    return result;
}

std::string write (const OrderedJson& value, const WriteOptions& options)
{
    return writeImpl (value, options);
}

std::string write (const Json& value, const WriteOptions& options)
{
    return writeImpl (value, options);
}

} // namespace korimbale::json
