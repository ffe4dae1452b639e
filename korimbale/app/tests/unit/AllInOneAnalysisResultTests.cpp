// Reading an analysis text: each field from the first of its keys that holds
// a value of its type, malformed chords and segments left out, and no result
// for a text that is not a JSON object.
#include "Models/AllInOneAnalysisResult.h"

#include <gtest/gtest.h>

#include <string>

using namespace korimbale;

namespace
{
/** A result as one line, so a table can say what it expects. */
std::string describe (const std::optional<AllInOneAnalysisResult>& r)
{
    // An absent result gives "none", which stays distinct from an object with no known field; that
    // one still gives "raw".
    if (! r)
        return "none";
    std::string s;
    // std::to_string prints six decimals, so the trailing zeros go first and then a bare point:
    // 120.5 runs "120.500000" to "120.5", and 8 runs "8.000000" to "8." to "8". Zero keeps its
    // leading digit because the erase stops at the point.
    const auto number = [] (double v) {
        auto t = std::to_string (v);
        t.erase (t.find_last_not_of ('0') + 1);
        if (! t.empty() && t.back() == '.')
            t.pop_back();
        return t;
    };
    if (r->bpm)
        s += "bpm=" + number (*r->bpm) + " ";
    if (r->key)
        s += "key=" + *r->key + " ";
    if (r->timeSignature)
        s += "ts=" + *r->timeSignature + " ";
    if (r->loudness)
        s += "loudness=" + number (*r->loudness) + " ";
    if (r->peak)
        s += "peak=" + number (*r->peak) + " ";
    // An empty list and a missing one read differently here: a present but empty list prints
    // "chords[] ", a missing one prints nothing. The segments below follow the same rule.
    if (r->chords)
    {
        s += "chords[";
        for (const auto& c : *r->chords)
            s += c.name + "@" + number (c.startTime) + ";";
        s += "] ";
    }
    if (r->segments)
    {
        s += "segments[";
        for (const auto& g : *r->segments)
            s += g.label + ":" + number (g.startTime) + "-" + number (g.endTime) + ";";
        s += "] ";
    }
    return s + (r->rawJSON ? "raw" : "no raw");
}
} // namespace

TEST (AllInOneAnalysisResult, ReadsEachFieldFromTheFirstKeyThatFitsAndNothingFromWhatIsNoObject)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Two outcomes look alike but differ. Chords whose entries are all malformed still count as
    // present and give "chords[]", while a segments array holding no object, such as [1], is
    // passed over so that sections gets its turn. Numbers written as texts count as missing, so
    // "start":"1" costs the chord its place.
    const Case cases[] = {
        { "a full answer",
          R"({"bpm":120.5,"key":"A minor","timeSignature":"4/4","loudness":-9,"peak":-0.3,)"
          R"("chords":[{"name":"Am","start":0},{"chord":"C","time":2.5}],)"
          R"("segments":[{"label":"intro","start":0,"end":8},{"name":"verse","startTime":8,"endTime":24}]})",
          "bpm=120.5 key=A minor ts=4/4 loudness=-9 peak=-0.3 chords[Am@0;C@2.5;] segments[intro:0-8;verse:8-24;] raw" },
        { "the engine's answer: segments only", R"({"segments":[{"end":9.75,"label":"intro","start":0.0}]})", "segments[intro:0-9.75;] raw" },
        { "the engine's error object", R"({"error":"Clip not found"})", "raw" },
        { "empty segments", R"({"segments":[]})", "segments[] raw" },
        { "sections under their other names", R"({"sections":[{"name":"verse","startTime":1,"endTime":2}]})", "segments[verse:1-2;] raw" },
        { "segments not an array of objects: sections instead", R"({"segments":[1],"sections":[{"label":"bridge","start":3,"end":4}]})",
          "segments[bridge:3-4;] raw" },
        { "numbers as texts are absent", R"({"bpm":"120","loudness":"-14","chords":[{"name":"C","start":"1"}]})", "chords[] raw" },
        { "the other key names", R"({"time_signature":"4/4","lufs":-14,"true_peak":-1})", "ts=4/4 loudness=-14 peak=-1 raw" },
        { "a chord without a start is dropped", R"({"chords":[{"chord":"Am","time":0.5},{"name":"C"}]})", "chords[Am@0.5;] raw" },
        { "a segment without an end is dropped", R"({"segments":[{"label":"a","start":0},{"label":"b","start":1,"end":2}]})",
          "segments[b:1-2;] raw" },
        { "truePeak before true_peak", R"({"truePeak":-2,"true_peak":-1})", "peak=-2 raw" },
        { "an array", "[]", "none" },
        { "a number", "42", "none" },
        { "an empty text", "", "none" },
        { "not JSON", "{\"segments\": [", "none" },
        { "nested past the limit", std::string (200, '[') + std::string (200, ']'), "none" },
    };
    for (const auto& c : cases)
    {
        const auto r = AllInOneAnalysisResult::parse (c.text);
        EXPECT_EQ (describe (r), c.expected) << c.what;
        // Only a text that parsed has a raw copy to compare, and it must equal the input character
        // for character, with its key order and number spelling kept.
        if (r)
        {
            EXPECT_EQ (*r->rawJSON, c.text) << c.what;
        }
    }

    // The error is read by a separate call: parse accepts the same kind of object as a result
    // without fields, so a caller learns of the failure only here.
    EXPECT_EQ (AllInOneAnalysisResult::errorText (R"({"error":"Audio too short for structure analysis"})"),
               "Audio too short for structure analysis");
    EXPECT_EQ (AllInOneAnalysisResult::errorText (R"({"segments":[]})"), std::nullopt);
    // An error that is not a text counts as no error text, and so does input that cannot be
    // parsed.
    EXPECT_EQ (AllInOneAnalysisResult::errorText (R"({"error":7})"), std::nullopt);
    EXPECT_EQ (AllInOneAnalysisResult::errorText ("not json"), std::nullopt);
}
