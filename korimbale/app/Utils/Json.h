#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korimbale::json
{

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

/** Why a document did not decode; the key names the field that failed. */
struct DecodeError
{
    enum class Kind
    {
        keyNotFound,
        valueNotFound,
        typeMismatch,
        dataCorrupted
    };

    Kind kind;
    std::string key;
    std::string description;

    /** For logs: the kind, the key and the description. */
    std::string message() const;
};

/** Thrown inside a decoder and caught at its entry (see decodeWith); never
    leaves the decoding functions. */
struct DecodeFailure : std::runtime_error
{
    explicit DecodeFailure (DecodeError e) : std::runtime_error (e.message()),
                                             error (std::move (e)) {}
    DecodeError error;
};

[[noreturn]] void fail (DecodeError::Kind kind, std::string key, std::string description);

/** A decoded value, or the error that stopped the decode; never a partial value. */
template <typename T>
class Decoded
{
public:
    Decoded (T v) : result (std::move (v)) {}
    Decoded (DecodeError e) : result (std::move (e)) {}

    bool ok() const noexcept { return std::holds_alternative<T> (result); }
    explicit operator bool() const noexcept { return ok(); }

    const T& value() const& { return std::get<T> (result); }
    T& value() & { return std::get<T> (result); }
    T&& value() && { return std::get<T> (std::move (result)); }
    const T* operator->() const { return &std::get<T> (result); }
    const DecodeError& error() const { return std::get<DecodeError> (result); }

    std::optional<T> toOptional() const { return ok() ? std::optional<T> (value()) : std::nullopt; }

private:
    std::variant<T, DecodeError> result;
};

template <typename T, typename Fn>
Decoded<T> decodeWith (Fn&& decode)
{
    try
    {
        return Decoded<T> (decode());
    }
    catch (const DecodeFailure& failure)
    {
        return Decoded<T> (failure.error);
    }
}

/** Parses JSON text; none when it is not JSON. Never throws. */
std::optional<Json> parse (std::string_view text) noexcept;

/** The same, and none as soon as objects and arrays nest deeper than
    `maximumDepth` (the outermost value is depth 1): copying or destroying a
    deeply nested value recurses once per level, so text from outside is
    refused before such a value is ever built. */
std::optional<Json> parse (std::string_view text, int maximumDepth) noexcept;

/** The same, and none as soon as the text holds more than `maximumValues`
    values (every object, array, member and element counts): a short
    answer that may arrive in a large body (beside its audio, say) is never
    built as a value of millions of parts. */
std::optional<Json> parse (std::string_view text, int maximumDepth, std::size_t maximumValues) noexcept;

/** Parses JSON text, with a data-corrupted error when it is not JSON. */
Decoded<Json> parseDocument (std::string_view text);

/** Strict reading of one JSON object of the application's own records: a
    required key must be present with a value of its type; an optional key may
    be missing or null, but a value of another type fails. Every failure names
    the key. Integers accept JSON numbers of integral value only; floats any
    number; flags only JSON booleans; texts only strings. */
class ObjectReader
{
public:
    /** Fails with a type mismatch (naming `context`) when the value is no object. */
    explicit ObjectReader (const Json& value, std::string context = {});

    const Json& object() const noexcept { return obj; }
    bool contains (const char* key) const;

    const Json& required (const char* key) const;
    /** Null when the key is missing or its value is null. */
    const Json* optional (const char* key) const;

    std::string string (const char* key) const;
    std::optional<std::string> optionalString (const char* key) const;
    std::int64_t integer (const char* key) const;
    std::optional<std::int64_t> optionalInteger (const char* key) const;
    double number (const char* key) const;
    std::optional<double> optionalNumber (const char* key) const;
    float floatNumber (const char* key) const;
    std::optional<float> optionalFloat (const char* key) const;
    bool flag (const char* key) const;
    std::optional<bool> optionalFlag (const char* key) const;

    static std::string asString (const Json& v, const std::string& key);
    static std::int64_t asInteger (const Json& v, const std::string& key);
    static double asNumber (const Json& v, const std::string& key);
    static float asFloat (const Json& v, const std::string& key);
    static bool asFlag (const Json& v, const std::string& key);

private:
    std::string qualified (const char* key) const;
    template <typename T>
    std::optional<T> optionalOf (const char* key, T (*as) (const Json&, const std::string&)) const;

    const Json& obj;
    std::string context;
};

/** Writes the value under the key when it is present; an absent optional
    field is left out, never written as null. */
template <typename Object, typename T>
void putIfPresent (Object& out, const char* key, const std::optional<T>& value)
{
    if (value.has_value())
        out[key] = *value;
}

/** The elements of the array under the key that decode as Record (through
    Record::fromJson); the others are left out, each on its own, and counted
    in the answer. A missing key or a value that is no array gives nothing. */
template <typename Record>
int decodeEachElement (const Json& object, const char* key, std::vector<Record>& into)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_array())
        return 0;
    int skipped = 0;
    for (const auto& element : *found)
    {
        if (auto record = Record::fromJson (element))
            into.push_back (std::move (record).value());
        else
            ++skipped;
    }
    return skipped;
}

/** The JSON number for a 32-bit float: the double of the float's shortest
    decimal text, so 0.37f is written 0.37 and not 0.3700000047683716. */
double floatForJson (float value);

struct WriteOptions
{
    /** Spaces per level; negative for the compact form. */
    int indent = -1;
    /** When set, every non-integral number is rounded to at most this many
        fractional digits before it is written (then written shortest). */
    std::optional<int> maxFractionDigits;
};

/** The one writer of JSON text: numbers shortest round trip (or limited by
    the options), key order as the value holds it, invalid UTF-8 replaced. */
std::string write (const OrderedJson& value, const WriteOptions& options = {});
std::string write (const Json& value, const WriteOptions& options = {});

} // namespace korimbale::json
