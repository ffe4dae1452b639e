/*
 * Checks the conversions between values and text that stored documents rely on: numbers, JSON,
 * dates and UUIDs. The number texts come first because the JSON writer's output depends on them.
 * Writing is tested as exact text, and reading as either a value or a definite refusal, with the
 * JSON reader reporting which key failed and why. The cases share no state and can run in any
 * order.
 */
#include "Models/Date.h"
#include "Utils/Json.h"
#include "Utils/NumberText.h"
#include "Utils/Uuid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korimbale;

TEST (NumberText, TheStandardShortestTextOfADouble)
{
    // The change to exponent form is pinned from both ends: 0.0001 is written plainly and 0.00001
    // is not, 1e15 is plain and 2^53 (9007199254740992) is not. A whole number keeps ".0", so it
    // still reads as a fraction type. Comparing texts instead of values lets the table hold NaN,
    // which equals nothing, and tell -0.0 from 0.0.
    const std::pair<double, const char*> cases[] = {
        { 5.5, "5.5" },
        { 5.0, "5.0" },
        { 32.0, "32.0" },
        { 0.1, "0.1" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 120.0, "120.0" },
        { -7.25, "-7.25" },
        { 0.0001, "0.0001" },
        { 0.00001, "1e-05" },
        { 1.5e-7, "1.5e-07" },
        { 1e15, "1000000000000000.0" },
        { 9007199254740992.0, "9.007199254740992e+15" },
        { 1e16, "1e+16" },
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { std::numeric_limits<double>::infinity(), "inf" },
        { -std::numeric_limits<double>::infinity(), "-inf" },
        { std::nan (""), "nan" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (shortestText (value), text) << value;
}

TEST (NumberText, FloatsAreWrittenAsTheFloatReads)
{
    // Widened to double, 0.37f is about 0.37000000477, and the shortest double text would show
    // those digits. The float overload has to work on the float itself. Its exponent form also
    // starts earlier, here at 2^24.
    EXPECT_EQ (shortestText (0.37f), "0.37");
    EXPECT_EQ (shortestText (1.0f), "1.0");
    EXPECT_EQ (shortestText (16777216.0f), "1.6777216e+07");
    // JSON numbers are doubles, so the float is first turned into the double that has the same
    // short text. Without that step the document would carry the widening noise.
    EXPECT_DOUBLE_EQ (json::floatForJson (0.37f), 0.37);
    EXPECT_EQ (json::write (json::Json (json::floatForJson (0.37f))), "0.37");
}

TEST (NumberText, ParseDoubleReadsTheWholeTextInTheCLocale)
{
    // The whole text must be used up: a space on either side or a decimal comma gives no value. A
    // leading plus and a hexadecimal number are accepted, so "0x10" is 16.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "2.5", 2.5 },
        { "-3", -3.0 },
        { "+1.5", 1.5 },
        { "1e3", 1000.0 },
        { "0x10", 16.0 },
        { "", std::nullopt },
        { " 1", std::nullopt },
        { "1 ", std::nullopt },
        { "1,5", std::nullopt },
        { "abc", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (parseDouble (text), expected) << '"' << text << '"';
}

TEST (NumberText, ParseIntegerTakesASignAndDecimalDigitsOnly)
{
    // Both ends of the 64-bit range are accepted, and one more than the maximum gives no value
    // instead of wrapping. Unlike the reading of doubles, "0x10" and "1e3" are refused.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        { "64", 64 },
        { "+7", 7 },
        { "-7", -7 },
        { "9223372036854775807", INT64_MAX },
        { "-9223372036854775808", INT64_MIN },
        { "9223372036854775808", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { " 1", std::nullopt },
        { "1e3", std::nullopt },
        { "0x10", std::nullopt },
        { "7.0", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (parseInteger (text), expected) << '"' << text << '"';
}

TEST (JsonWriter, KeepsTheKeyOrderAndLimitsFractionsOnlyWhenAsked)
{
    json::OrderedJson doc;
    doc["z"] = 1.0 / 3.0;
    doc["a"] = 2;
    doc["m"] = json::OrderedJson::array ({ 0.12345, 7 });
    // Insertion order z, a, m must survive, which a sorted object type would break.
    EXPECT_EQ (json::write (doc), R"({"z":0.3333333333333333,"a":2,"m":[0.12345,7]})");
    // The 3 limits fraction digits everywhere, nested arrays included: 1/3 becomes 0.333 and
    // 0.12345 becomes 0.123, while the integers 2 and 7 stay as they are.
    EXPECT_EQ (json::write (doc, { -1, 3 }), R"({"z":0.333,"a":2,"m":[0.123,7]})");
    // The byte 0xFF cannot occur in UTF-8; the three expected bytes are U+FFFD, the replacement
    // character.
    EXPECT_EQ (json::write (json::OrderedJson (std::string ("\xff"))), "\"\xEF\xBF\xBD\"") << "invalid UTF-8 is replaced, never thrown";
}

TEST (JsonReader, EveryFailureNamesTheKeyAndItsKind)
{
    const auto doc = *json::parse (R"({"text": 1, "int": 1.5, "flag": 1, "nothing": null, "big": 18446744073709551615})");
    const json::ObjectReader r (doc);
    // Runs one read and returns what it threw as a pair. If nothing is thrown, the key text "no
    // failure" makes the comparison fail, even where dataCorrupted is the expected kind.
    const auto kindOf = [] (auto&& read) {
        try
        {
            read();
        }
        catch (const json::DecodeFailure& f)
        {
            return std::make_pair (f.error.kind, f.error.key);
        }
        return std::make_pair (json::DecodeError::Kind::dataCorrupted, std::string ("no failure"));
    };
    using K = json::DecodeError::Kind;
    EXPECT_EQ (kindOf ([&] { r.string ("missing"); }), std::make_pair (K::keyNotFound, std::string ("missing")));
    EXPECT_EQ (kindOf ([&] { r.string ("text"); }), std::make_pair (K::typeMismatch, std::string ("text")));
    // A number of the wrong sort is corrupted data, not a type mismatch: 1.5 is no integer, and
    // 18446744073709551615 (2^64 - 1) does not fit a signed 64-bit one. A null under a required
    // key is a third kind, valueNotFound.
    EXPECT_EQ (kindOf ([&] { r.integer ("int"); }), std::make_pair (K::dataCorrupted, std::string ("int")));
    EXPECT_EQ (kindOf ([&] { r.flag ("flag"); }), std::make_pair (K::typeMismatch, std::string ("flag")));
    EXPECT_EQ (kindOf ([&] { r.number ("nothing"); }), std::make_pair (K::valueNotFound, std::string ("nothing")));
    EXPECT_EQ (kindOf ([&] { r.integer ("big"); }), std::make_pair (K::dataCorrupted, std::string ("big")));
    EXPECT_EQ (r.optionalString ("nothing"), std::nullopt);
    EXPECT_EQ (r.optionalString ("missing"), std::nullopt);
    EXPECT_EQ (kindOf ([&] { r.optionalString ("text"); }).first, K::typeMismatch) << "an optional key of the wrong type still fails";
    EXPECT_FALSE (json::parseDocument ("{not json").ok());
}

TEST (Dates, Iso8601ToWholeSecondsInUtc)
{
    const auto date = fromIso8601 ("2025-01-31T09:15:00Z");
    ASSERT_TRUE (date.has_value());
    EXPECT_DOUBLE_EQ (date->unixSeconds(), 1738314900.0);
    EXPECT_EQ (toIso8601 (*date), "2025-01-31T09:15:00Z");
    // Dates count from 2001-01-01 UTC, not from the Unix epoch, hence the two zero checks that
    // follow.
    EXPECT_EQ (toIso8601 (Date { date->secondsSinceReferenceDate + 0.75 }), "2025-01-31T09:15:00Z") << "the fraction is dropped";
    EXPECT_EQ (toIso8601 (Date { 0.0 }), "2001-01-01T00:00:00Z");
    EXPECT_EQ (toIso8601 (Date::fromUnixSeconds (0.0)), "1970-01-01T00:00:00Z");
    // An offset is applied and then forgotten: 10:15 at +01:00 is the same instant as 09:15Z, so
    // the two dates compare equal.
    EXPECT_EQ (fromIso8601 ("2025-01-31T10:15:00+01:00"), date);
    EXPECT_EQ (toIso8601 (*fromIso8601 ("2024-02-29T23:59:59Z")), "2024-02-29T23:59:59Z");

    // Refused are a fraction, a missing zone, a space for the "T", a day February does not have,
    // hour 24 and a bare Unix number.
    for (const auto* bad : { "2025-01-31T09:15:00.5Z", "2025-01-31T09:15:00", "2025-01-31 09:15:00Z", "2025-02-30T00:00:00Z",
                             "2025-01-31T24:00:00Z", "1738314900", "" })
        EXPECT_FALSE (fromIso8601 (bad).has_value()) << bad;
}

TEST (Uuids, NewOnesAreUpperCaseInTheDashedLayout)
{
    const auto id = newUuidText();
    EXPECT_EQ (id.size(), 36u);
    EXPECT_EQ (canonicalUuidText (id), id);
    EXPECT_NE (newUuidText(), id);
    // Canonical form only changes the case; a missing dash is not put back but makes the text
    // invalid.
    EXPECT_EQ (canonicalUuidText ("0a1b2c3d-0000-4000-8000-abcdefabcdef"), "0A1B2C3D-0000-4000-8000-ABCDEFABCDEF");
    EXPECT_FALSE (canonicalUuidText ("0a1b2c3d00004000-8000-abcdefabcdef").has_value());
    EXPECT_FALSE (canonicalUuidText ("not a uuid").has_value());
}
