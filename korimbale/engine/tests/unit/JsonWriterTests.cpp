// The one JSON writer: number format and layouts.
#include "core/EngineJson.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

TEST (JsonWriter, NumbersAreShortestRoundTripWithAtMostTheGivenFractionDigits)
{
    struct Case
    {
        double value;
        int digits;
        const char* want;
    };
    const Case cases[] = {
        { 0.0, 15, "0.0" },
        { 120.0, 15, "120.0" },
        { 0.5, 15, "0.5" },
        { -3.25, 15, "-3.25" },
        { (double) 0.1f, 15, "0.100000001490116" },
        { 128.0 / 44100.0 * 1000.0, 15, "2.902494331065760" },
        { 0.1, 15, "0.1" },
        { 1.0 / 3.0, 15, "0.333333333333333" },
        { 1.0 / 3.0, 3, "0.333" },
        { 2.0 / 3.0, 3, "0.667" },
        { 0.25, 3, "0.25" },
        { 1.0e-7, 15, "0.0000001" },
        { 1.0e-20, 15, "0.000000000000000" },
        { 1.0e20, 15, "1e+20" },
    };
    for (auto& c : cases)
        EXPECT_EQ (zorvi::formatJsonNumber (c.value, c.digits), c.want) << c.value << " @" << c.digits;
}

TEST (JsonWriter, DocumentsKeepKeyOrderEscapeTextAndChooseTheirLayout)
{
    zorvi::ordered_json j;
    j["z"] = 1;
    j["a"] = 0.1f;
    j["text"] = "quote \" and \\ and \n";
    j["list"] = { 1.5, true, nullptr };
    EXPECT_EQ (zorvi::writeJson (j), R"({"z":1,"a":0.100000001490116,"text":"quote \" and \\ and \n","list":[1.5,true,null]})");
    EXPECT_EQ (zorvi::writeJson (j, 3), R"({"z":1,"a":0.100,"text":"quote \" and \\ and \n","list":[1.5,true,null]})");

    zorvi::ordered_json f;
    f["success"] = false;
    f["error"] = "Exception: bad \"thing\"";
    EXPECT_EQ (zorvi::writeJson (f, 15, zorvi::JsonLayout::spaced), R"({"success": false, "error": "Exception: bad \"thing\""})");
    EXPECT_TRUE (nlohmann::json::accept (zorvi::writeJson (f, 15, zorvi::JsonLayout::spaced)));

    // The limit belongs to the call: a 3-digit document leaves the next one alone.
    (void) zorvi::writeJson (j, 3);
    EXPECT_EQ (zorvi::formatJsonNumber (1.0 / 3.0), "0.333333333333333");
}

TEST (JsonWriter, IndentedLayoutIsOneMemberALineWithFourBlanks)
{
    zorvi::ordered_json j;
    j["a"] = 1;
    j["list"] = { 0.1f, "x" };
    j["empty"] = zorvi::ordered_json::array();
    j["obj"] = { { "k", nullptr } };
    j["none"] = zorvi::ordered_json::object();
    EXPECT_EQ (zorvi::writeJson (j, 3, zorvi::JsonLayout::indented),
               "{\n    \"a\": 1,\n    \"list\": [\n        0.100,\n        \"x\"\n    ],\n    \"empty\": [],\n"
               "    \"obj\": {\n        \"k\": null\n    },\n    \"none\": {}\n}");
}

namespace
{
// The number format as a rule, from the library's two conversions: the
// shortest form when it has at most `digits` after the point (small numbers
// in scientific form written out in fixed form), else the fixed form with
// exactly `digits`.
std::string numberByTheRule (double value, int digits)
{
    if (! std::isfinite (value))
        return "null";
    char buf[512];
    auto res = std::to_chars (buf, buf + sizeof (buf), value);
    std::string shortest (buf, res.ptr);
    auto fixed = [&] (int n) {
        auto r = std::to_chars (buf, buf + sizeof (buf), value, std::chars_format::fixed, n);
        return std::string (buf, r.ptr);
    };
    if (const auto e = shortest.find_first_of ("eE"); e != std::string::npos)
    {
        const int exponent = std::stoi (shortest.substr (e + 1));
        if (exponent >= 0)
            return shortest;
        const auto mantissa = shortest.substr (0, e);
        const auto dot = mantissa.find ('.');
        const int mantissaFraction = dot == std::string::npos ? 0 : (int) (mantissa.size() - dot - 1);
        return fixed (std::min (mantissaFraction - exponent, digits));
    }
    const auto dot = shortest.find ('.');
    if (dot == std::string::npos)
        return shortest + ".0";
    return (int) (shortest.size() - dot - 1) <= digits ? shortest : fixed (digits);
}
} // namespace

// Documents hold millions of numbers (peaks are floats widened to double), so
// the writer has a path of its own for them; every number reads the same as
// by the rule: floats across their range, 16- and 24-bit samples, random
// doubles, and the values next to the cases it leaves to the general path
// (ties, powers of two, short decimals, the ends of its range).
TEST (JsonWriter, EveryNumberIsWrittenAsTheRuleSays)
{
    std::vector<double> values;
    for (std::uint32_t bits = 0x33000000u; bits < 0x41800000u; bits += 997u) // floats 3e-8 .. 16
        values.push_back ((double) std::bit_cast<float> (bits));
    for (int k = 1; k <= 65536; ++k) // 16-bit samples, exact decimals of 15 digits
        values.push_back (k / 32768.0);
    for (int k = 1; k < (1 << 23); k += 61) // 24-bit samples
        values.push_back (k / 8388608.0);
    std::mt19937_64 random (21);
    for (int i = 0; i < 50000; ++i)
    {
        values.push_back (std::uniform_real_distribution<double> (0.0, 1.0) (random));
        values.push_back (std::ldexp (std::uniform_real_distribution<double> (0.5, 1.0) (random),
                                      std::uniform_int_distribution<int> (-30, 6) (random)));
    }
    for (double v : { 0.0, 0.5, 0.25, 1.0, 2.0, 4.0, 0.1, 0.125, 0.0625, 0x1p-20, 0x1p-21, 3.9999999999999996, 0.0000005,
                      0.0000015, 0.9999999999999999, 0.49999999999999994, 1.0e-15, 5.0e-16, 0.3, 2.0 / 3.0 })
        for (double step : { -2.0, -1.0, 0.0, 1.0, 2.0 })
            values.push_back (v + step * std::nextafter (v, 8.0) - step * v);

    int mismatches = 0;
    for (double v : values)
        for (double signedValue : { v, -v })
            for (int digits : { 15, 17, 6, 3, 1 })
            {
                const auto got = zorvi::formatJsonNumber (signedValue, digits);
                const auto want = numberByTheRule (signedValue, digits);
                if (got != want && ++mismatches <= 10)
                    ADD_FAILURE() << std::hexfloat << signedValue << " @" << digits << ": " << got << " instead of " << want;
            }
    EXPECT_EQ (mismatches, 0);
}

// Notes are written into a buffer of their own: the buffered form writes the
// text the string form appends, within the room it promises, whatever the
// number (the ends of the range, the non-finite, every form the rule knows).
TEST (JsonWriter, TheBufferedNumberIsTheAppendedOneWithinItsRoom)
{
    std::vector<double> values { 0.0, -0.0, 1.0, 0.1, 1.0 / 3.0, 249.975, 3599.123456789, 1.0e-7, 1.0e-300, 5e-324, 1.0e16, 1.2345678901234568e20,
                                 -1.7976931348623157e308, 2.2250738585072014e-308, 123456789.123456789, std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN() };
    std::mt19937_64 random (7);
    for (int i = 0; i < 20000; ++i)
        values.push_back (std::bit_cast<double> (random()));
    for (int i = 0; i < 20000; ++i)
        values.push_back (std::ldexp (std::uniform_real_distribution<double> (0.5, 1.0) (random), std::uniform_int_distribution<int> (-60, 70) (random)));
    int mismatches = 0;
    for (double v : values)
        for (int digits : { 15, 17, 6, 3, 0 })
        {
            char buffer[zorvi::jsonNumberRoom + 1];
            const auto* end = zorvi::writeJsonNumber (buffer, v, digits);
            const std::string written (buffer, (size_t) (end - buffer));
            const auto appended = zorvi::formatJsonNumber (v, digits);
            if ((written != appended || written.size() > (size_t) zorvi::jsonNumberRoom) && ++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << v << " @" << digits << ": " << written << " instead of " << appended;
        }
    EXPECT_EQ (mismatches, 0);
}

// Peaks are floats and fill most of a large session's timeline: each is
// written as the shortest text a reader gets the same float back from (read
// as a double and narrowed, as the application reads them, or by the JSON
// library), in the writer's form, and never longer than the double's form.
// (Below the writer's fifteen fraction digits neither form keeps the value:
// there the float reads back as the double's form does.)
TEST (JsonWriter, AFloatReadsBackAsTheSameFloatInFewerCharacters)
{
    std::vector<float> values { 0.0f, 1.0f, 0.5f, 0.1f, 1.0f / 3.0f, 3.0517578e-05f, 1.0e-7f, 1.0e-20f, 0.99999994f, 123456.7f, 16777216.0f,
                                std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max() };
    for (int k = 1; k <= 32768; ++k) // 16-bit samples
        values.push_back ((float) (k / 32768.0));
    std::mt19937 random (5);
    while (values.size() < 200000)
    {
        const auto f = std::bit_cast<float> ((std::uint32_t) random());
        if (std::isfinite (f))
            values.push_back (f);
        values.push_back (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    }
    const auto readFloat = [] (const std::string& text, bool& whole) {
        double back = 0.0;
        const auto read = std::from_chars (text.data(), text.data() + text.size(), back);
        whole = read.ec == std::errc() && read.ptr == text.data() + text.size();
        return (float) back;
    };
    int mismatches = 0;
    size_t floatChars = 0, doubleChars = 0;
    for (float v : values)
        for (float signedValue : { v, -v })
        {
            std::string text;
            zorvi::appendJsonFloat (text, signedValue);
            const auto asDouble = zorvi::formatJsonNumber ((double) signedValue, 15);
            bool readWhole = false, doubleWhole = false;
            const auto back = readFloat (text, readWhole);
            const auto doubleBack = readFloat (asDouble, doubleWhole);
            const bool exact = std::bit_cast<std::uint32_t> (back) == std::bit_cast<std::uint32_t> (signedValue);
            const bool asExactAsTheDouble = exact || (doubleBack != signedValue && back == doubleBack);
            const bool byLibrary = (float) nlohmann::json::parse (text).get<double>() == back;
            const bool exponent = text.find_first_of ("eE") != std::string::npos;
            const bool writerForm = exponent == (asDouble.find_first_of ("eE") != std::string::npos) && (exponent || text.find ('.') != std::string::npos);
            if ((! readWhole || ! asExactAsTheDouble || ! byLibrary || ! writerForm || text.size() > asDouble.size()) && ++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << signedValue << ": " << text << " (the double's form " << asDouble << ")";
            if (std::abs (v) >= 1.0e-4f && std::abs (v) <= 1.0f) // what peaks are
            {
                floatChars += text.size();
                doubleChars += asDouble.size();
            }
        }
    EXPECT_EQ (mismatches, 0);
    EXPECT_LT (floatChars * 10, doubleChars * 7) << "a peak's text is about half its double's";

    std::string nonFinite;
    zorvi::appendJsonFloat (nonFinite, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (nonFinite, zorvi::formatJsonNumber (std::numeric_limits<double>::quiet_NaN()));
}
