// The one JSON writer: number format and layouts.
#include "core/EngineJson.h"

#include <gtest/gtest.h>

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
