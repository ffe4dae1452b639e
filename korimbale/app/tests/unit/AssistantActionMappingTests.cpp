/*
 * Splits of an action line into family, action word, target and up to five further fields are
 * turned into an AIAction, and the resulting JSON parameters are checked key by key. Tables of Row
 * values run through expectKeys, which calls map to build the action and then compares names,
 * values and number kinds. The later tests call the parser or the number readers directly, to pin
 * the family match and what counts as a number. Two of them switch the process-wide numeric
 * locale, so they must save it first and restore it before they end.
 */
#include "Assistant/AIResponseParser.h"
#include "Utils/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

using namespace korimbale;
using Field = AIResponseParser::Field;

namespace
{
// One action line already cut at its bars, with the parameters it must give. The pointers refer to
// string literals in the tables, so a Row owns none of its text except what params holds.
struct Row
{
    const char* family;
    const char* action;
    const char* target;
    // A field that is left out differs from one that is written but empty: { "" } gives an empty
    // text, {} gives no field at all. std::nullopt marks a gap before a later field, as in the
    // paste_clip_at_bars_beats row.
    std::vector<Field> params;
    /** Every key besides "operation"; "5" expects a whole number, "5.0" a real. */
    const char* expected;
};

// Works on a copy of the fields so that the table's row stays as written for the trace and the
// comparison.
std::optional<AIAction> map (const Row& row)
{
    auto p = row.params;
    // Pads with absent fields up to the five the call takes, so p[0] to p[4] are valid for a row
    // with fewer. A row with { "3" } passes "3" and four absent fields; a sixth field would be cut
    // off here.
    p.resize (5);
    return AIResponseParser::createActionFromComponents (row.family, row.action, row.target, p[0], p[1], p[2], p[3], p[4]);
}

// The JSON library compares 5 and 5.0 as equal and names both "number", so the kind has to be
// asked for separately. Here 5 gives "integer" and 5.0 gives "number".
std::string kindOf (const json::Json& value)
{
    if (value.is_number_integer())
        return "integer";
    return value.type_name();
}

// Checks one row completely. An ASSERT that fails leaves only this function, so the calling loop
// still goes on to the next row.
void expectKeys (const Row& row)
{
    SCOPED_TRACE (std::string (row.family) + "|" + row.action + "|" + row.target);
    const auto action = map (row);
    ASSERT_TRUE (action.has_value());
    // The type's raw value must be the very family text the row gave, which ties the enum and the
    // wire name together in both directions.
    EXPECT_EQ (AIAction::rawValue (action->type), row.family);
    EXPECT_EQ (action->confidence, 0.9);
    // A copy that can be changed: "operation" is taken out below, and the index operator used on
    // it is the one for non-const objects.
    auto parameters = action->parameters;
    ASSERT_TRUE (parameters.contains ("operation"));
    // The word is kept as it was written, letter case included: "Create_Midi_Track" comes back
    // with its capitals, and the empty word of the session row stays an empty text.
    EXPECT_EQ (parameters["operation"], row.action);
    parameters.erase ("operation");

    const auto expected = json::Json::parse (row.expected);
    // Whole-object equality catches a key too many as well as one missing, so a row with "{}"
    // proves that a field was dropped. Number kinds slip through here and are left to the loop
    // below.
    EXPECT_EQ (parameters, expected) << "got " << parameters.dump();
    for (const auto& [key, value] : expected.items())
    {
        // Asks with contains first, because indexing a missing key would insert a null and change
        // the object under test.
        const auto kind = parameters.contains (key) ? kindOf (parameters[key]) : std::string ("missing");
        EXPECT_EQ (kind, kindOf (value)) << key;
    }
}
} // namespace

TEST (AssistantActionMapping, TrackMixingAndPluginWords)
{
    // A number field that does not read leaves its key out instead of becoming zero: "-6" gives
    // volumeValue -6.0, while " -6" with its leading space gives the track alone. Fields a word
    // has no use for are ignored, so create_midi_track keeps quantity 1 in spite of "5" and "7".
    const Row rows[] = {
        { "mixing_operation", "adjust_volume", "1", { "decrease", "3" }, R"({"trackIdentifier":"1","adjustmentType":"decrease","adjustmentValue":3.0})" },
        { "mixing_operation", "adjust_all_volumes", "midi", { "increase", "x" }, R"({"trackType":"midi","adjustmentType":"increase"})" },
        { "mixing_operation", "set_volume", "2", { "-6" }, R"({"trackIdentifier":"2","volumeValue":-6.0})" },
        { "mixing_operation", "set_volume", "2", { " -6" }, R"({"trackIdentifier":"2"})" },
        { "track_operation", "Create_Midi_Track", "5", { "7" }, R"({"quantity":1})" },
        { "track_operation", "set_track_color", "1", { "" }, R"({"trackIdentifier":"1"})" },
        { "track_operation", "set_track_color", "1", { "#FF0000" }, R"({"trackIdentifier":"1","colorHex":"#FF0000"})" },
        { "track_operation", "delete_all_tracks", "audio", {}, R"({"trackType":"audio"})" },
        { "mixing_operation", "pan_track", "3", { "left", "50%" }, R"({"trackIdentifier":"3","panDirection":"left","panAmount":"50%"})" },
        { "plugin_operation", "add_effect", "1", { "Reverb", "" }, R"({"trackIdentifier":"1","pluginName":"Reverb"})" },
        { "mixing_operation", "add_plugin", "1", { "EQ" }, R"({"trackIdentifier":"1","pluginName":"EQ"})" },
        { "plugin_operation", "add_plugin_with_settings", "2", { "EQ", R"({"Mid gain 1": -3})" }, R"({"trackIdentifier":"2","pluginName":"EQ","pluginSettings":{"Mid gain 1":-3}})" },
        // Settings that do not read as a JSON object set no settings; their
        // text is kept beside the keys, so the answer can say they did not read.
        { "plugin_operation", "add_plugin_with_settings", "2", { "EQ", "[1, 2]" }, R"({"trackIdentifier":"2","pluginName":"EQ","pluginSettingsUnread":"[1, 2]"})" },
        { "plugin_operation", "add_plugin_with_settings", "2", { "EQ", "{gain: -3" }, R"({"trackIdentifier":"2","pluginName":"EQ","pluginSettingsUnread":"{gain: -3"})" },
        { "plugin_operation", "add_plugin_with_settings", "2", { "EQ", R"({"hiGain": 3, "hiFreq": 10000)" }, R"({"trackIdentifier":"2","pluginName":"EQ","pluginSettingsUnread":"{\"hiGain\": 3, \"hiFreq\": 10000"})" },
        { "plugin_operation", "add_plugin_with_settings", "2", { "EQ", "" }, R"({"trackIdentifier":"2","pluginName":"EQ"})" },
        { "plugin_operation", "add_plugin_with_settings", "2", { "EQ" }, R"({"trackIdentifier":"2","pluginName":"EQ"})" },
        { "plugin_operation", "set_plugin_preset", "1", { "Dravo", "3" }, R"({"trackIdentifier":"1","pluginId":"Dravo","presetIndex":3})" },
        // A field that is no whole number is the preset's name.
        { "plugin_operation", "set_plugin_preset", "1", { "Dravo", "3.0" }, R"({"trackIdentifier":"1","pluginId":"Dravo","presetIndex":"3.0"})" },
        { "plugin_operation", "set_plugin_preset", "1", { "Dravo", "Warm Pad" }, R"({"trackIdentifier":"1","pluginId":"Dravo","presetIndex":"Warm Pad"})" },
    };
    for (const auto& row : rows)
        expectKeys (row);
}

TEST (AssistantActionMapping, TempoClipCursorAndLoopShapes)
{
    // The word bar_beat, in any letter case, shifts the meaning of the fields after it. For
    // set_cursor, "15" with "3" is second 15.0 on track 3, but "BAR_BEAT" with "15" and "3" is bar
    // 15, beat 3 and no track. Bars and beats that are absent fall back to 1, and the words by
    // position fall back to track "1".
    const Row rows[] = {
        { "tempo_operation", "set_tempo", "128", {}, R"({"tempoValue":128.0})" },
        { "tempo_operation", "set_tempo", "128 bpm", {}, "{}" },
        { "tempo_operation", "set_tempo", "", {}, "{}" },
        { "undo_operation", "undo", "anything", { "x" }, "{}" },
        { "clip_operation", "count_clips", "", {}, R"({"target":""})" },
        { "clip_operation", "paste_clip_at_bars_beats", "9", { std::nullopt, "2" }, R"({"barValue":9,"beatValue":1,"trackIdentifier":"2"})" },
        { "clip_operation", "separate_stems", "", { "3" }, R"({"clipId":"","trackIdentifier":"3"})" },
        { "clip_operation", "separate_stems", "", {}, R"({"clipId":"","trackIdentifier":""})" },
        { "timeline_operation", "set_cursor", "15", { "3" }, R"({"timeValue":15.0,"trackIdentifier":"3"})" },
        { "timeline_operation", "set_cursor", "BAR_BEAT", { "15", "3" }, R"({"barValue":15,"beatValue":3})" },
        { "clip_operation", "cut_clip_at_time", "bar_beat", { "2" }, R"({"trackIdentifier":"2"})" },
        { "loop_operation", "set_loop_start", "bar_beat", {}, R"({"barValue":1,"beatValue":1})" },
        { "loop_operation", "set_loop_end", "7.5", { "4" }, R"({"timeValue":7.5})" },
        { "clip_operation", "copy_all_clips_range", "bar_beat", { "5", "1", "9", "1" }, R"({"startBarValue":5,"startBeatValue":1,"endBarValue":9,"endBeatValue":1})" },
        { "clip_operation", "cut_all_clips_range", "bar_beat", { "5", "1", "9", "1" }, R"({"endTimeValue":5.0})" },
        { "clip_operation", "split_clip_range", "bar_beat", {}, R"({"startBarValue":1,"startBeatValue":1,"endBarValue":1,"endBeatValue":1})" },
        { "clip_operation", "split_clip_range", "12.5", {}, R"({"startTimeValue":12.5,"endTimeValue":0.0})" },
        { "clip_operation", "select_clip_range", "bar_beat", { "1", "2", "3", "4", "5" }, R"({"startBarValue":1,"startBeatValue":2,"endBarValue":3,"endBeatValue":4,"trackIdentifier":"5"})" },
        { "loop_operation", "set_loop_range", "4", { "8", "2" }, R"({"startTimeValue":4.0,"endTimeValue":8.0})" },
        { "clip_operation", "select_clip_by_position", "2", {}, R"({"position":2,"trackIdentifier":"1"})" },
        { "clip_operation", "cut_clips_by_position_range", "2", { "x" }, R"({"startPosition":2,"trackIdentifier":"1"})" },
        { "clip_operation", "copy_clips_by_position_range", "+2", { "4", "3" }, R"({"startPosition":2,"endPosition":4,"trackIdentifier":"3"})" },
    };
    for (const auto& row : rows)
        expectKeys (row);
}

TEST (AssistantActionMapping, MarkerSectionMidiAndGenericWords)
{
    // Defaults depend on the word. A marker without a place starts at 0.0 with length 8.0, or at
    // bar 1 with four bars under bar_beat; no_ripple leaves the key out for delete_section but
    // writes false for copy_section_to. Under session_operation the generic keys stop at param2,
    // so the third field "c" is dropped.
    const Row rows[] = {
        { "marker_operation", "add_marker", "Chorus", {}, R"({"markerName":"Chorus","positionValue":0.0,"lengthValue":8.0})" },
        { "marker_operation", "add_marker", "Chorus", { "bar_beat" }, R"({"markerName":"Chorus","barValue":1,"beatValue":1,"lengthBars":4})" },
        { "marker_operation", "remove_marker", "m1", {}, R"({"clipId":"m1"})" },
        { "marker_operation", "edit_marker", "m1", { "Verse", "soon" }, R"({"clipId":"m1","newName":"Verse"})" },
        { "marker_operation", "edit_marker", "m1", { "Verse", "16", "x" }, R"({"clipId":"m1","newName":"Verse","positionValue":16.0})" },
        { "marker_operation", "edit_marker", "m1", { "Verse", "Bar_Beat" }, R"({"clipId":"m1","newName":"Verse","barValue":1,"beatValue":1,"lengthBars":4})" },
        { "marker_operation", "create_arrangement", "intro,verse", {}, R"({"structure":"intro,verse"})" },
        { "arrangement_operation", "delete_section", "Bridge", { "no_ripple" }, R"({"sectionName":"Bridge"})" },
        { "arrangement_operation", "delete_section", "Bridge", { "RIPPLE" }, R"({"sectionName":"Bridge","ripple":true})" },
        { "arrangement_operation", "copy_section_to", "Verse", { "to", "Outro" }, R"({"sectionName":"Verse","toSection":"Outro"})" },
        { "arrangement_operation", "copy_section_to", "Verse", { "bar_beat", "9", "1", "no_ripple" }, R"({"sectionName":"Verse","barValue":9,"beatValue":1,"ripple":false})" },
        { "arrangement_operation", "repeat_section", "Verse", { "two" }, R"({"sectionName":"Verse"})" },
        { "arrangement_operation", "insert_section", "Solo", { "before", "Outro", "8" }, R"({"sectionName":"Solo","beforeSection":"Outro","lengthBars":8})" },
        { "arrangement_operation", "enable_clips_in_section", "Verse", { "trackidentifier", "2" }, R"({"sectionName":"Verse","trackIdentifier":"2"})" },
        { "arrangement_operation", "extend_section", "Verse", { "-2" }, R"({"sectionName":"Verse","barsDelta":-2})" },
        { "midi_operation", "create_midi", "a bass line", { "funk", "120", "E minor" }, R"({"description":"a bass line","style":"funk","tempo":"120","key":"E minor"})" },
        { "midi_operation", "get_soundfont_layout", "", {}, R"({"target":""})" },
        { "session_operation", "", "", { "a", "b", "c" }, R"({"target":"","param1":"a","param2":"b"})" },
    };
    for (const auto& row : rows)
        expectKeys (row);
}

// The same word and fields under two families give equal parameters and differ in type alone. The
// family is matched with its letter case, unlike bar_beat, so the capitals in the last check yield
// no action.
TEST (AssistantActionMapping, TheFamilyComesOnlyFromAnExactRawValue)
{
    const auto underMixing = AIResponseParser::createActionFromComponents ("mixing_operation", "add_plugin", "1", "EQ");
    const auto underPlugin = AIResponseParser::createActionFromComponents ("plugin_operation", "add_plugin", "1", "EQ");
    ASSERT_TRUE (underMixing && underPlugin);
    EXPECT_EQ (underMixing->parameters, underPlugin->parameters);
    EXPECT_NE (underMixing->type, underPlugin->type);
    EXPECT_FALSE (AIResponseParser::createActionFromComponents ("MIXING_OPERATION", "set_volume", "1", "-6").has_value());
}

TEST (AssistantActionMapping, StrictConversionsInTheCLocale)
{
    // Whatever the process locale says, "2.5" is two and a half and "2,5" no number.
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied before the next setlocale call, because the text the pointer refers to may be
    // overwritten by that call.
    const std::string saved = previous != nullptr ? previous : "C";
    // Where this locale is not installed the call returns null and changes nothing; the
    // expectations below are the same under either locale, so the test still holds.
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");

    // An empty optional means the text must be refused. Blanks on either side count as part of the
    // text, so " 2" and "2 " are no numbers, and neither is the empty text.
    const std::pair<const char*, std::optional<float>> floats[] = {
        { "2.5", 2.5f }, { "-1e2", -100.0f }, { "2,5", std::nullopt }, { " 2", std::nullopt }, { "2 ", std::nullopt }, { "", std::nullopt }
    };
    for (const auto& [text, expected] : floats)
        EXPECT_EQ (parseFloat (text), expected) << '"' << text << '"';
    // Compared without tolerance: the result has to be the float nearest to 0.1, the same one the
    // literal gives.
    EXPECT_EQ (parseFloat ("0.1"), 0.1f);

    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECTs, which do not return on failure, so this line is still reached.
    std::setlocale (LC_NUMERIC, saved.c_str());
}

// Checks each refused text on three routes: a target, a parameter field and the reader itself. A
// finite decimal may have a sign, a bare leading or trailing point and an exponent, but no other
// letters.
TEST (AssistantActionMapping, NumbersAreFiniteDecimalsOnly)
{
    // Neither "nan", "inf", an overflowing exponent nor hexadecimal ("0x1p4" read as 16) is a number of an action line.
    for (const char* text : { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e309", "-1e309", "0x1p4", "0x10", "0X10", "1e", "1e+", ".", "+", "1.2.3", "1_000" })
    {
        SCOPED_TRACE (text);
        // The key must be absent, not zero or infinite, so a tempo that does not read leaves empty
        // parameters.
        expectKeys ({ "tempo_operation", "set_tempo", text, {}, "{}" });
        expectKeys ({ "mixing_operation", "set_volume", "2", { text }, R"({"trackIdentifier":"2"})" });
        EXPECT_FALSE (parseFiniteDecimal (text).has_value());
    }
    // A float key refuses what overflows a float, too.
    expectKeys ({ "mixing_operation", "adjust_volume", "1", { "decrease", "1e39" }, R"({"trackIdentifier":"1","adjustmentType":"decrease"})" });
    // 1e39 fits a double, whose limit is near 1.8e308, but not a float, whose limit is near
    // 3.4e38. 1e309 in the list above is beyond both.
    EXPECT_FALSE (parseFiniteDecimalFloat ("1e39").has_value());

    // These values are exact in binary, so plain equality is enough: "2.5E-1" is 0.25, "5." is 5.0
    // and "+2" is 2.0.
    const std::pair<const char*, double> decimals[] = { { "128", 128.0 }, { "-6.5", -6.5 }, { "+2", 2.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "1e3", 1000.0 }, { "2.5E-1", 0.25 } };
    for (const auto& [text, value] : decimals)
        EXPECT_EQ (parseFiniteDecimal (text), value) << text;
    expectKeys ({ "tempo_operation", "set_tempo", "1e2", {}, R"({"tempoValue":100.0})" });

    // The same in a locale whose decimal mark is a comma.
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ (parseFiniteDecimal ("2.5"), 2.5);
    EXPECT_FALSE (parseFiniteDecimal ("2,5").has_value());
    std::setlocale (LC_NUMERIC, saved.c_str());
}
