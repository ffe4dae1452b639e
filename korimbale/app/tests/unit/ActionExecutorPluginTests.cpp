// The assistant's plug-in actions without an engine: their rules as tables
// (names, settings, audible defaults, presets, merging), and whole actions
// over the fake bridge playing a small plug-in host (chains with ids,
// parameter ranges, values it holds), so every answer can be compared with
// what that host then holds.
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/Actions/PluginRules.h"
#include "ViewModels/MixerViewModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korimbale;
using namespace korimbale::plugins;
using zorvi::bridge::testing::returns;

//==============================================================================
TEST (PluginActionRules, ARequestNamesOnePlugInOrAsksWhichNeverAPartOfIt)
{
    // Near names on purpose: a name inside another, two of one family, a
    // name that begins like another, one listed twice.
    const std::vector<std::string> catalogue { "Equaliser", "AUNBandEQ", "Low/High-Pass Filter", "Reverb", "Pitch Shifter", "Compressor",
                                               "Multiband Compressor", "LSP Delay", "Surge XT (VST3)", "Surge XT", "Valhalla Room", "Vintage Tremolo",
                                               "Delay", "Limiter", "Delay", "Spectraverb Pro", "Stereo Delay", "3-Band EQ", "8-Band EQ" };
    // One query and what must come back for it. In each row at most one of the three results is
    // filled: chosen when a single plug-in is meant, options when several fit equally well and the
    // person must be asked, near when the query is found only inside longer words. All three stay
    // empty when nothing resembles the query. The lists are compared in order, and that order is
    // the catalogue's, not the request's: "delay then reverb" gives Reverb before Delay.
    struct Case
    {
        const char* query;
        std::optional<std::string> chosen;
        std::vector<std::string> options;
        std::vector<std::string> near;
    };
    // The numbered groups run from the strictest fit to the loosest, and an earlier group settles
    // the matter before a later one is tried. "surge xt" equals one name once case is dropped, so
    // the "(VST3)" entry is not offered; plain "surge" equals none and stands in both, so both
    // become options. Delay is listed twice in the catalogue, yet it is chosen as one plug-in and
    // appears once among the "echo machine" options.
    const Case cases[] = {
        // 1. The exact name, in any letter case or but for spaces and punctuation;
        // it wins over every looser fit (Delay is also part of two others).
        { "COMPRESSOR", "Compressor", {}, {} },
        { "pitchshifter", "Pitch Shifter", {}, {} },
        { "Delay", "Delay", {}, {} },
        { "limiter", "Limiter", {}, {} },
        { "reverb", "Reverb", {}, {} },
        { "low high pass filter", "Low/High-Pass Filter", {}, {} },
        { "surge xt", "Surge XT", {}, {} },
        // 2. Catalogue names standing in the request as whole words.
        { "plate reverb", "Reverb", {}, {} },
        { "a big Reverb Pro X", "Reverb", {}, {} },
        { "ping stereo delay", "Stereo Delay", {}, {} }, // not the Delay inside it
        { "delay then reverb", std::nullopt, { "Reverb", "Delay" }, {} },
        { "surge xt synth", "Surge XT", {}, {} },
        // 3. The request's words in one name, joined or apart, at its word edges.
        { "valhalla", "Valhalla Room", {}, {} },
        { "multiband", "Multiband Compressor", {}, {} },
        { "shifter-pitch", "Pitch Shifter", {}, {} },
        { "spectraverb", "Spectraverb Pro", {}, {} },
        { "high pass", "Low/High-Pass Filter", {}, {} },
        { "surge", std::nullopt, { "Surge XT (VST3)", "Surge XT" }, {} },
        { "band eq", std::nullopt, { "3-Band EQ", "8-Band EQ" }, {} },
        // 4. The category the request names or implies.
        { "modulation", "Vintage Tremolo", {}, {} },
        { "echo machine", std::nullopt, { "LSP Delay", "Delay", "Stereo Delay" }, {} },
        { "compression", std::nullopt, { "Compressor", "Multiband Compressor", "Limiter" }, {} },
        // A part of a word is no name.
        { "Spectr", std::nullopt, {}, { "Spectraverb Pro" } },
        { "verb", std::nullopt, {}, { "Reverb", "Spectraverb Pro" } },
        { "eq + comp", std::nullopt, { "Equaliser", "AUNBandEQ", "Low/High-Pass Filter", "3-Band EQ", "8-Band EQ" }, {} },
        { "", std::nullopt, {}, {} },
        { "nothing like it", std::nullopt, {}, {} },
    };
    for (const auto& c : cases)
    {
        // The expectations below do not stop the loop, so the trace is what ties a failed
        // comparison to its query.
        SCOPED_TRACE (c.query);
        const auto choice = choosePluginFor (c.query, catalogue);
        EXPECT_EQ (choice.chosen, c.chosen);
        EXPECT_EQ (choice.options, c.options);
        EXPECT_EQ (choice.near, c.near);
    }
    // Automatic selection leaves the decision open when the list holds nothing but AU effects. The
    // next call shows that the test for these is finer than the first two letters: Auto-Tune also
    // begins with "Au" and is still picked.
    EXPECT_EQ (autoSelectPluginName ({ "AUNBandEQ", "AUGraphicEQ" }), std::nullopt) << "only other systems' effects: the person chooses";
    EXPECT_EQ (autoSelectPluginName ({ "Auto-Tune", "AUGraphicEQ" }), "Auto-Tune");
    // Being the sole candidate is not enough to be picked: a list holding just Equaliser also
    // gives nothing.
    EXPECT_EQ (autoSelectPluginName ({ "Equaliser" }), std::nullopt);

    // The name is trimmed before it is looked up, so the padded spelling still maps to Equaliser.
    // A name without a mapping comes back as it was given, as EQ Eight does, so a caller can pass
    // any name through this step.
    EXPECT_EQ (remapToBuiltInPlugin ("  AUNBandEQ "), "Equaliser");
    EXPECT_EQ (remapToBuiltInPlugin ("AUReverb2"), "Reverb");
    EXPECT_EQ (remapToBuiltInPlugin ("EQ Eight"), "EQ Eight");
    // The canonical form keeps the letters in lower case and drops the slash, hyphen and space.
    // Two spellings that differ in nothing else therefore compare equal.
    EXPECT_EQ (canonical ("Low/High-Pass Filter"), "lowhighpassfilter");
    EXPECT_TRUE (isPluginInCategory ("amplitube", "distortion"));
    // The category word itself is matched with its letter case, unlike plug-in names. A caller has
    // to pass it in lower case.
    EXPECT_FALSE (isPluginInCategory ("amplitube", "Distortion"));
    EXPECT_TRUE (sameName ("reverb", "Reverb"));
    EXPECT_FALSE (sameName ("Compressor", "Multiband Compressor")) << "an instance is its catalogue name, not a part of one";
    // Two empty names are not the same name. Without this rule a request with no name would match
    // an instance that reports none.
    EXPECT_FALSE (sameName ("", ""));
}

namespace
{
// Builds a numeric parameter in the shape the engine describes it. The default is the low end of
// the range, so a newly added fake Reverb starts with wet level 0 and hicut 20; later tests rely
// on these starting values to see what was changed.
json::Json definition (const char* id, const char* name, double min, double max)
{
    return { { "paramId", id }, { "name", name }, { "minValue", min }, { "maxValue", max }, { "defaultValue", min } };
}

// Two of the ids differ from their names on purpose: "decay" is shown as Decay Time and "hicut" as
// High-Cut. Results keyed by id can then be told apart from results that repeat the request's key.
// The ranges also differ widely, so a value limited to the wrong parameter's range would show.
const Definitions reverbDefinitions { definition ("room size", "Room Size", 0, 1), definition ("damping", "Damping", 0, 1),
                                      definition ("wet level", "Wet Level", 0, 1), definition ("dry level", "Dry Level", 0, 1),
                                      definition ("decay", "Decay Time", 0.1, 20), definition ("hicut", "High-Cut", 20, 20000) };
} // namespace

TEST (PluginActionRules, SettingsBecomeFiniteValuesInRangeByParameterId)
{
    struct Case
    {
        const char* name;
        const char* settings;
        // The expected values are keyed by parameter id, whatever spelling the request used. The
        // ordered type keeps the settings in the order they were written.
        json::OrderedJson values;
        // Four separate fates of a key that was not simply applied: unmapped names no parameter,
        // refused names one but carries no usable number, limited was moved to the nearest end of
        // the range and is still sent, shadowed points at an id an earlier key had set. Each list
        // holds the key as the request wrote it, such as "High-Cut" and not hicut.
        std::vector<std::string> unmapped, refused, limited, shadowed;
    };
    // A bad value costs its own key and leaves the others alone. With "-3dB", "nan", "200 Hz" and
    // "inf" refused, room size 0.4 still goes through, and "1e1" is read as 10. Limited values
    // keep their place among the values: decay 60 becomes 20, hicut 5 becomes 20, room size -1
    // becomes 0. In the wrapped form the "mix" beside "parameters" is not read as a setting, and a
    // pair whose paramId is a number is dropped without an entry in any list.
    const Case cases[] = {
        { "names, ids and spellings", R"({"room SIZE": 0.7, "High Cut": 8000, "DAMPING": "0.25 ", "decay time": 4})", { { "room size", 0.7 }, { "hicut", 8000.0 }, { "damping", 0.25 }, { "decay", 4.0 } }, {}, {}, {}, {} },
        { "flags and words", R"({"Wet Level": true, "Dry Level": "false"})", { { "wet level", 1.0 }, { "dry level", 0.0 } }, {}, {}, {}, {} },
        { "units, nan and inf are refused, the others apply",
          R"({"Wet Level": "-3dB", "Dry Level": "nan", "High-Cut": "200 Hz", "Damping": "inf", "Room Size": 0.4, "Decay": "1e1"})",
          { { "room size", 0.4 }, { "decay", 10.0 } },
          {},
          { "Wet Level", "Dry Level", "High-Cut", "Damping" },
          {},
          {} },
        { "out of range is limited", R"({"decay": 60, "hicut": 5, "room size": -1})", { { "decay", 20.0 }, { "hicut", 20.0 }, { "room size", 0.0 } }, {}, {}, { "decay", "hicut", "room size" }, {} },
        { "keys that name nothing", R"({"shimmer": 1, "Room Size": 0.5})", { { "room size", 0.5 } }, { "shimmer" }, {}, {}, {} },
        { "two keys on one id: the first in the model's order wins", R"({"Room Size": 0.9, "room size": 0.1, "roomsize": 0.2})", { { "room size", 0.9 } }, {}, {}, {}, { "room size", "roomsize" } },
        { "one pair", R"({"paramId": "damping", "value": 0.5})", { { "damping", 0.5 } }, {}, {}, {}, {} },
        { "a plug-in and its parameters", R"({"plugin": "Reverb", "parameters": {"Decay": 3}, "mix": 1})", { { "decay", 3.0 } }, {}, {}, {}, {} },
        { "a list of pairs", R"([{"paramId": "damping", "value": 0.1}, {"paramId": 2, "value": 1}])", { { "damping", 0.1 } }, {}, {}, {}, {} },
        { "an empty object", "{}", json::OrderedJson::object(), {}, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = preparePluginParametersForEngine (reverbDefinitions, c.settings);
        // Readable says that the text could be parsed, not that anything was found in it: the
        // empty object is readable and has no values.
        EXPECT_TRUE (p.readable);
        EXPECT_EQ (p.values, c.values) << p.values.dump();
        EXPECT_EQ (p.unmappedKeys, c.unmapped);
        std::vector<std::string> refused, limited, shadowed;
        // Just the keys are compared here. The wording given with a refusal is checked further
        // down through notAppliedText.
        for (const auto& r : p.refused)
            refused.push_back (r.key);
        for (const auto& l : p.limited)
            limited.push_back (l.key);
        for (const auto& s : p.shadowed)
            shadowed.push_back (s.key);
        EXPECT_EQ (refused, c.refused);
        EXPECT_EQ (limited, c.limited);
        EXPECT_EQ (shadowed, c.shadowed);
        // A limited value counts as mapped, a refused or shadowed key does not. Three spellings of
        // room size therefore count as one.
        EXPECT_EQ (p.mappedCount(), (int) c.values.size());
        // Numbers sent as text and flags have to be converted by this point. The fake host skips
        // values that are not numbers while still accepting the update, so an unconverted "0.25"
        // would be lost without a sign.
        for (const auto& [id, v] : p.values.items())
            EXPECT_TRUE (v.is_number() && std::isfinite (v.get<double>())) << id << " goes to the engine as a number";
    }
    const auto unread = preparePluginParametersForEngine (reverbDefinitions, "not json");
    EXPECT_FALSE (unread.readable);
    // Text that is not JSON leaves tooLong empty, which is how the two kinds of unreadable
    // settings are told apart.
    EXPECT_EQ (unread.tooLong, std::nullopt);
    EXPECT_EQ (unread.unreadableText(), "its settings could not be read");
    // Settings that are JSON, only longer than any read: the answer says how long.
    const std::string long300k = R"({"mode": ")" + std::string (300 * 1024, 'h') + R"("})";
    // The text is 300 * 1024 = 307200 letters plus 12 characters of JSON around them, 307212 bytes
    // in all. That is slightly more than 300 KB, and the answer rounds up to 301, so a size just
    // past a limit would not be reported as equal to it.
    const auto tooLong = preparePluginParametersForEngine (reverbDefinitions, long300k);
    EXPECT_FALSE (tooLong.readable);
    EXPECT_EQ (tooLong.tooLong, long300k.size());
    EXPECT_EQ (tooLong.unreadableText(), "its settings are too long to read (301 KB; at most 256 KB)");
    // Readable settings give an empty text, so a caller can append it without asking first.
    EXPECT_EQ (preparePluginParametersForEngine (reverbDefinitions, R"({"Room Size": 0.5})").unreadableText(), "");
    // A key that names a parameter is told by the parameter's name; one that names none as written.
    const auto refused = preparePluginParametersForEngine (reverbDefinitions, R"({"Wet Level": "-3dB", "x": 1, "HICUT": "bright"})");
    // Keys that name nothing come first and refused values after them, although the request had
    // "Wet Level" before "x". "HICUT" is told as high-cut because it was matched to a parameter,
    // whose name is then used; "x" stays in quotes as it was written.
    EXPECT_EQ (refused.notAppliedText(), R"("x" (names no parameter), wet level (-3dB is not a number), high-cut (bright is not a number))");

    // Keys are trimmed as well as lowered, so " Mix " and "mix" count as the same key. These sets
    // serve to ask whether the request gave a parameter itself.
    EXPECT_EQ (pluginSettingsKeysLowercased (std::string (R"({" Mix ": 1, "DECAY": 2})")), (std::set<std::string> { "mix", "decay" }));
    // A list has no keys of its own, and absent settings have none either. Both give an empty set
    // instead of an error.
    EXPECT_TRUE (pluginSettingsKeysLowercased (std::string ("[1]")).empty());
    EXPECT_TRUE (pluginSettingsKeysLowercased (std::nullopt).empty());
    EXPECT_EQ (numeric (json::Json ("2.5")), 2.5);
    // "nan" can be parsed as a floating-point number by common routines, so it has to be turned
    // away by name or by a finiteness check. Past this point a NaN would compare unequal to
    // everything, itself included.
    EXPECT_EQ (numeric (json::Json ("nan")), std::nullopt);

    const json::OrderedJson sent { { "gain", 3.0 }, { "freq", 440.0 }, { "q", 1.0 } };
    // The read-back is compared with a small tolerance because an engine may hold a value in lower
    // precision. The gain is off by 0.0009 and counts as held; the frequency is off by 1 and does
    // not.
    EXPECT_EQ (diffRequestedVsCurrentPluginParameters (sent, { { "gain", 3.0009 }, { "freq", 441.0 } }), (std::vector<std::string> { "freq", "q" }))
        << "an id the engine does not hold did not take";

    // LowShelf is a setting of an equaliser and Reverb is not one, so the hint points to
    // equalisers. It names them from the list passed in, which keeps it from sending the model to
    // a plug-in the person does not have.
    const auto hint = hintForInvalidEQSettings ("Reverb", { "LowShelf" }, { "Equaliser", "Low/High-Pass Filter", "Reverb" });
    // The hint is dereferenced in the next lines, so an empty one has to end the test here.
    ASSERT_TRUE (hint.has_value());
    EXPECT_NE (hint->find ("Equaliser"), std::string::npos) << *hint;
    EXPECT_NE (hint->find ("Low/High-Pass Filter"), std::string::npos) << *hint;
    EXPECT_EQ (hint->find ("AU"), std::string::npos) << "only plug-ins this catalogue has: " << *hint;
    // "mix" does not suggest an equaliser, so no hint is given even though the catalogue has one.
    EXPECT_FALSE (hintForInvalidEQSettings ("Reverb", { "mix" }, { "Equaliser" }));
}

// A filter whose mode is a word, as the engine describes it beside its
// frequency: the word is taken as text, in the spelling the filter knows.
// What a person reads of a parameter: its name in words, not its id, and a
// value in the units it plays in.
TEST (PluginActionRules, AParameterIsNamedAndItsValueWrittenAsAPersonReadsThem)
{
    // The id is kept beside the definition because it is the fallback: the spoken name comes from
    // the definition's name when there is a usable one.
    struct Name
    {
        const char* id;
        json::Json definition;
        const char* spoken;
    };
    // Names written as one word are split where the letter case changes and before digits, and
    // short forms are spelled out: midFreq1 becomes "mid frequency 1". Q, dB and LFO keep their
    // capitals while other words are lowered. A name of blanks counts as no name, so p7 is read
    // from its id, as is wetLevel, which has no definition at all.
    const Name names[] = {
        { "hiGain", { { "paramId", "hiGain" }, { "name", "hiGain" } }, "high gain" },
        { "loFreq", { { "paramId", "loFreq" }, { "name", "loFreq" } }, "low frequency" },
        { "midFreq1", { { "paramId", "midFreq1" }, { "name", "midFreq1" } }, "mid frequency 1" },
        { "hiQ", { { "paramId", "hiQ" }, { "name", "hiQ" } }, "high Q" },
        { "outputDb", { { "paramId", "outputDb" }, { "name", "outputDb" } }, "output dB" },
        { "room size", { { "paramId", "room size" }, { "name", "Room Size" } }, "room size" },
        { "mode", { { "paramId", "mode" }, { "name", "Mode" } }, "mode" },
        { "rate", { { "paramId", "rate" }, { "name", "LFO Rate" } }, "LFO rate" },
        { "p7", { { "paramId", "p7" }, { "name", "  " } }, "p 7" },
        { "wetLevel", json::Json(), "wet level" },
    };
    for (const auto& n : names)
        EXPECT_EQ (spokenParameterName (n.id, n.definition.is_null() ? nullptr : &n.definition), n.spoken) << n.id;

    // The unit is drawn from the definition, so each of these stands for one case: a frequency in
    // hertz, the same under a short name, a cutoff running from 0 to 1 that must not be called
    // hertz, a gain in decibels, and a level without a unit. The table below points at these
    // locals, so they have to outlive it.
    const auto frequency = definition ("frequency", "Frequency", 10, 22000);
    const auto hiFreq = definition ("hiFreq", "hiFreq", 20, 20000);
    const auto normalised = definition ("cutoff", "Cutoff", 0, 1);
    const auto gain = definition ("hiGain", "hiGain", -20, 20);
    const auto level = definition ("wet level", "Wet Level", 0, 1);
    struct Value
    {
        json::Json value;
        // Null stands for a parameter the engine did not describe; the value is then written
        // without a unit.
        const json::Json* definition;
        const char* shown;
    };
    // Whole and half thousands move to kilohertz, as 6000 and 1500 do, while 12345 stays in hertz.
    // A gain shows its sign, except for zero. The last value is what 0.8 becomes after being
    // stored as a 32-bit float and widened again; it must be shown as 0.8 and not with its
    // rounding error.
    const Value values[] = {
        { 150.0, &frequency, "150 Hz" },
        { 120.5, &frequency, "120.5 Hz" },
        { 6000.0, &frequency, "6 kHz" },
        { 1500.0, &hiFreq, "1.5 kHz" },
        { 12345.0, &hiFreq, "12345 Hz" },
        { 0.25, &normalised, "0.25" },
        { 3.0, &gain, "+3 dB" },
        { -2.5, &gain, "-2.5 dB" },
        { 0.0, &gain, "0 dB" },
        { 0.8, &level, "0.8" },
        { 12.0, &level, "12.0" },
        { "highpass", nullptr, "highpass" },
        { 0.800000011920929, nullptr, "0.8" },
    };
    for (const auto& v : values)
        EXPECT_EQ (spokenValue (v.value, v.definition), v.shown) << v.value.dump();

    const Definitions filterDefinitions { frequency, { { "paramId", "mode" }, { "name", "Mode" }, { "values", { "lowpass", "highpass" } }, { "defaultValue", "lowpass" } } };
    const json::Json held { { "frequency", 120.0 }, { "mode", "highpass" } };
    // Each setting is written with its spoken name and its value in units, joined by commas. The
    // second function keeps the settings whose values are words, which a sentence about numbers
    // would otherwise leave out.
    EXPECT_EQ (spokenSettings (held, filterDefinitions), "frequency 120 Hz, mode highpass");
    EXPECT_EQ (spokenWordSettings (held, filterDefinitions), "mode highpass");
    // The third argument holds the settings the answer has already mentioned. The mode there
    // equals the mode held, so it is dropped and the sentence does not say it twice.
    EXPECT_EQ (spokenWordSettings (held, filterDefinitions, { { "mode", "highpass" } }), "") << "a word the answer names already";
    EXPECT_EQ (spokenWordSettings (held, reverbDefinitions), "") << "no setting of words";
}

TEST (PluginActionRules, AChoiceSettingTakesOneOfItsWordsAsText)
{
    // A parameter with a "values" list takes one of those words, in place of a number between a
    // minimum and a maximum. The numeric frequency beside it shows that both kinds work within one
    // request.
    const Definitions filter { definition ("frequency", "Frequency", 10, 22000),
                               { { "paramId", "mode" }, { "name", "Mode" }, { "values", { "lowpass", "highpass" } }, { "defaultValue", "lowpass" } } };
    struct Case
    {
        const char* settings;
        json::OrderedJson values;
        std::vector<std::string> refused;
    };
    // Words are compared like names, without case, hyphen or surrounding blanks, and the spelling
    // from the list is what gets sent: "High-Pass" goes out as highpass. A number or a flag is
    // refused instead of being taken as a position in the list, so 1 does not quietly become the
    // second word. As with numbers, a refused mode leaves the frequency of 90 in place.
    const Case cases[] = {
        { R"({"frequency": 120, "mode": "highpass"})", { { "frequency", 120.0 }, { "mode", "highpass" } }, {} },
        { R"({"Mode": "High-Pass"})", { { "mode", "highpass" } }, {} },
        { R"({"mode": " LOWPASS "})", { { "mode", "lowpass" } }, {} },
        { R"({"mode": "bandpass", "frequency": 90})", { { "frequency", 90.0 } }, { "mode" } },
        { R"({"mode": 1})", json::OrderedJson::object(), { "mode" } },
        { R"({"mode": true})", json::OrderedJson::object(), { "mode" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings);
        const auto p = preparePluginParametersForEngine (filter, c.settings);
        EXPECT_EQ (p.values, c.values) << p.values.dump();
        std::vector<std::string> refused;
        for (const auto& r : p.refused)
            refused.push_back (r.key);
        EXPECT_EQ (refused, c.refused);
    }
    // The refusal lists the words that would have been accepted, so the next request can be right
    // without another question to the engine.
    EXPECT_EQ (preparePluginParametersForEngine (filter, R"({"mode": "bandpass"})").notAppliedText(),
               R"(mode (bandpass is not one of "lowpass" or "highpass"))");

    // What the model is shown it may set: the words, not a range.
    const auto valid = validParameters (filter);
    // The entries are indexed right after this, so a wrong size has to stop the test.
    ASSERT_EQ (valid.size(), 2u);
    // The default is left out of what the model is shown. It sees what it may set, and does not
    // take the default for the value now held.
    EXPECT_EQ (valid[1], (json::Json { { "paramId", "mode" }, { "name", "Mode" }, { "values", { "lowpass", "highpass" } } }));
    EXPECT_EQ (choiceValuesOf (filter[1]), (std::vector<std::string> { "lowpass", "highpass" }));
    // No list at all is reported for a numeric parameter, which is different from an empty list of
    // words.
    EXPECT_EQ (choiceValuesOf (filter[0]), std::nullopt);

    // A word sent is held when the engine holds that word.
    const json::OrderedJson sent { { "mode", "highpass" }, { "frequency", 120.0 } };
    // Words have no tolerance: the held word must equal the one sent. A parameter missing from the
    // read-back counts as not taken, just as for numbers, since its absence gives no proof that
    // the update arrived.
    EXPECT_TRUE (diffRequestedVsCurrentPluginParameters (sent, { { "mode", "highpass" }, { "frequency", 120.0 } }).empty());
    EXPECT_EQ (diffRequestedVsCurrentPluginParameters (sent, { { "mode", "lowpass" }, { "frequency", 120.0 } }), (std::vector<std::string> { "mode" }));
    EXPECT_EQ (diffRequestedVsCurrentPluginParameters (sent, { { "frequency", 120.0 } }), (std::vector<std::string> { "mode" }));
}

TEST (PluginActionRules, AudibleDefaultsOnlyForParametersThePlugInHas)
{
    // A mix that runs to 100 shows that the default follows the parameter's range: the same half
    // comes out as 50 here and as 0.5 where the range ends at 1.
    const Definitions percentMix { definition ("mix", "Dry/Wet Mix", 0, 100) };
    const Definitions delays { definition ("min", "Min Delay Time", 0.5, 2), definition ("max", "Max Delay Time", 0, 0.3), definition ("wet", "Wet Level", -100, 12) };
    struct Case
    {
        const char* plugin;
        const Definitions* defs;
        // The keys the request gave, in lower case, as pluginSettingsKeysLowercased produces them.
        // A parameter found here, by its id or by its name, is left to the request.
        std::set<std::string> given;
        json::OrderedJson defaults;
    };
    // The share of effect depends on the kind of plug-in: with a mix from 0 to 100 a reverb gets
    // 50, a delay 35 and a chorus 20. Both "mix" and "dry/wet mix" hold the default back, since
    // either may be what the request wrote. A wet level reaching from -100 to 12 is set to 0, not
    // to the middle of its range, while the one from 0 to 1 gets 0.5.
    const Case cases[] = {
        { "My Reverb", &percentMix, {}, { { "mix", 50.0 } } },
        { "Tape Delay", &percentMix, {}, { { "mix", 35.0 } } },
        { "Chorus", &percentMix, {}, { { "mix", 20.0 } } },
        { "My Reverb", &percentMix, { "dry/wet mix" }, json::OrderedJson::object() },
        { "My Reverb", &percentMix, { "mix" }, json::OrderedJson::object() },
        { "Hall Reverb", &delays, {}, { { "wet", 0.0 }, { "min", 0.5 }, { "max", 0.5 } } },
        { "Hall Reverb", &delays, { "max delay time" }, { { "wet", 0.0 }, { "min", 0.5 } } },
        // A reverb without delay-time parameters gets none.
        { "Reverb", &reverbDefinitions, {}, { { "wet level", 0.5 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plugin);
        EXPECT_EQ (audibilityDefaults (c.plugin, *c.defs, c.given), c.defaults);
    }
}

TEST (PluginActionRules, PresetsFitTheDescriptionOrStayAsTheyAre)
{
    // The entries vary in what they carry: several tag groups, a single group, or no tags at all.
    // The last one makes sure that an entry without tags keeps its place, because dropping it
    // would shift the program numbers of any that follow.
    const auto catalogue = *json::parse (R"([
        {"id": "warm-pad", "name": "Warm Pad", "engine": "synth", "tags": {"mood": ["soft"], "type": ["pad"]}},
        {"id": "analog-brass", "name": "Analog Brass", "engine": "synth", "tags": {"type": ["brass"]}},
        {"id": "sub", "name": "Sub", "engine": "synth", "tags": {"type": ["bass"]}},
        {"id": "kit", "name": "Kit", "engine": "drums"}])");
    const auto presets = presetEntriesFromCatalogue (std::vector<json::Json> (catalogue.begin(), catalogue.end()));
    ASSERT_EQ (presets.size(), 4u);
    EXPECT_EQ (presets[2].number, 2) << "a preset's place in the catalogue is its program number";
    // The tag groups are flattened into one list. Matching then looks at the words alone and does
    // not care whether "soft" was a mood or a type.
    EXPECT_EQ (presets[0].tags, (std::vector<std::string> { "soft", "pad" }));
    struct Case
    {
        const char* description;
        // No value means that no preset fits, and the caller must leave the instrument alone. It
        // must not be read as preset 0, which is a real preset.
        std::optional<int> chosen;
    };
    const Case cases[] = {
        { "warm analog pad", 0 },        // 2 + 2 + 3 against 2
        { "deep basses", 2 },            // the word holds the tag
        { "bas line", 2 },               // the tag holds the word
        { "ba", std::nullopt },          // words under 3 characters count for nothing
        { "a xylophone", std::nullopt }, // nothing fits: the preset stays as it is
        { "brass brass", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (inferBestPresetIndex (c.description, presets), c.chosen) << c.description;
    // Here each entry states its own number, unlike the catalogue where the position is the
    // number. The index 9999999999 is beyond a 32-bit int, so that entry is left out instead of
    // being cut down to some other preset's number.
    const auto listed = presetEntriesFromPresetList (R"([{"index": 0, "name": "Init"}, {"index": 7, "name": "Glass Keys"}, {"index": 9999999999, "name": "x"}])");
    ASSERT_EQ (listed.size(), 2u);
    // The answer is 7, the number Glass Keys states, and not 1, its place in the list.
    EXPECT_EQ (inferBestPresetIndex ("glass keys", listed), 7);
}

TEST (PluginActionRules, RepeatedAdditionsMergeWhereTheFirstStood)
{
    using T = AIAction::ActionType;
    // Builds the one kind of action that is merged. Settings are passed as any JSON value because
    // a model may send them as an object or as text holding an object, and both have to merge.
    const auto add = [] (const char* track, const char* plugin, json::Json settings, double confidence) {
        return AIAction { T::pluginOperation,
                          { { "operation", "add_plugin_with_settings" }, { "trackIdentifier", track }, { "pluginName", plugin }, { "pluginSettings", settings } },
                          confidence };
    };
    const AIAction solo { T::pluginOperation, { { "operation", "solo_track" }, { "trackIdentifier", "Drums" } }, 1.0 };
    const AIAction plain { T::pluginOperation, { { "operation", "add_plugin" }, { "trackIdentifier", "Drums" }, { "pluginName", "EQ" } }, 1.0 };
    // Six actions in which the first and third are the same addition, with an action for the same
    // track between them. The settings overlap in "b", once as an object and once as text, and the
    // confidences differ, so the result shows which side wins in each respect.
    const std::vector<AIAction> reply { add ("Drums", "EQ", { { "a", 1 }, { "b", 2 } }, 0.5), solo, add ("Drums", "EQ", json::Json (R"({"b": 3})"), 0.9),
                                        add ("drums", "EQ", { { "c", 1 } }, 0.7), plain, plain };
    const auto merged = mergeDuplicatePluginActions (reply);
    // Just one pair merges, so six become five. The indices below depend on it.
    ASSERT_EQ (merged.size(), 5u);
    EXPECT_EQ (merged[0].parameters["pluginSettings"], (json::Json { { "a", 1 }, { "b", 3 } })) << "text settings count, later ones win";
    // The merged action takes the higher of 0.5 and 0.9. A low confidence on the first part does
    // not drag down the whole.
    EXPECT_DOUBLE_EQ (merged[0].confidence, 0.9);
    EXPECT_EQ (merged[1], solo) << "the reply's order stays: the solo runs after the addition";
    EXPECT_EQ (merged[2], reply[3]) << "another spelling of the track is another group";
    // Plain additions carry no settings to combine. Two of them may well mean two instances, so
    // both remain.
    EXPECT_EQ (merged[3], plain);
    EXPECT_EQ (merged[4], plain);
    EXPECT_TRUE (mergeDuplicatePluginActions ({}).empty());
}

//==============================================================================
namespace
{
/** The fake bridge playing a plug-in host: a catalogue, types with their
    parameters, chains of instances with ids, and the values they hold. */
struct FakeHost
{
    // One plug-in in a chain. The id tells two instances of one type apart, and the values are
    // what the assertions read as the engine's own state.
    struct Instance
    {
        std::string id, name;
        // Starts as an empty object and not as null, so it reads back as "{}" even for a type
        // without parameters.
        json::Json values = json::Json::object();
        int preset = 0;
    };
    // What the host offers for adding. Some names, such as Equaliser, have no entry among the
    // types below; they can be added but have no parameters to describe. The two AU names and the
    // two compressors are there to make near matches possible.
    std::vector<std::string> catalogue { "Reverb", "Equaliser", "Low/High-Pass Filter", "Compressor", "Multiband Compressor", "AUNBandEQ",
                                         "AUGraphicEQ", "Dravo" };
    std::map<std::string, Definitions> types { { "Reverb", reverbDefinitions },
                                               { "Compressor", { definition ("threshold", "Threshold", 0.01, 1), definition ("ratio", "Ratio", 0, 0.95) } },
                                               { "Multiband Compressor", { definition ("bands", "Bands", 1, 4) } },
                                               { "Dravo", { definition ("preset_index", "Preset", 0, 226), definition ("cutoff", "Cutoff", 0, 1) } } };
    // Keyed by the engine's track id as text, such as "11", with "master" for the master track.
    // The order within a chain is the order of the slots.
    std::map<std::string, std::vector<Instance>> chains;
    // Starts well above the ids that tests place by hand, such as 7 or 50, so that a new instance
    // cannot be mistaken for one of them.
    int nextId = 100;
    // When set, updates are turned down as a whole while additions still work. This produces an
    // instance that is on the track without its settings.
    bool refuseUpdates = false;
    /** Types whose parameters only an instance in the session shows, as the engine's own effects. */
    std::set<std::string> describedOnlyWhenInSession;
    // The position here is the program number. The state handler below indexes its names and kinds
    // by the same position, so the three lists must be changed together or the loop there reads
    // past the end of an array.
    std::vector<std::string> dravoPresetIds { "init", "warm-pad", "sub-bass" };

    // Looks the track up without creating it, which the const method requires. An unknown track
    // therefore answers with an empty list, just as a track without plug-ins does.
    std::string chainText (const std::string& track) const
    {
        auto out = json::Json::array();
        if (const auto it = chains.find (track); it != chains.end())
            for (const auto& i : it->second)
                out.push_back ({ { "id", i.id }, { "name", i.name }, { "type", "vst" }, { "enabled", true } });
        return out.dump();
    }

    // Goes through the chain twice so that an id wins over a name wherever it stands; a single
    // pass could stop at an earlier instance by name. The pointer refers into the chain's vector
    // and holds until the chain is next added to or removed from. Asking for an unknown track
    // leaves an empty chain behind.
    Instance* find (const std::string& track, const std::string& idOrName)
    {
        for (auto& i : chains[track])
            if (i.id == idOrName)
                return &i;
        for (auto& i : chains[track])
            if (i.name == idOrName)
                return &i;
        return nullptr;
    }

    // Puts the host behind the bridge's handlers. Each handler captures this, so the host must
    // stay in place as long as the fake is used. Calling it again replaces whatever a test put
    // there, which is how one test returns to normal behaviour after overriding the addition.
    void install (zorvi::bridge::testing::FakeZorviEngineBindings& fake)
    {
        fake.on.getAvailablePlugins = [this] {
            auto out = json::Json::array();
            for (const auto& n : catalogue)
                out.push_back ({ { "name", n }, { "type", n == "Dravo" ? "VST3" : "Built-In" } });
            return std::optional<std::string> (out.dump());
        };
        fake.on.pluginsForTrack = [this] (auto track) { return std::optional<std::string> (chainText (std::string (track.value_or ("")))); };
        fake.on.pluginsForMaster = [this] { return std::optional<std::string> (chainText ("master")); };
        fake.on.getPluginParameters = [this] (auto name) {
            const std::string n (name.value_or (""));
            const auto it = types.find (n);
            if (it == types.end())
                return std::optional<std::string> ("{}");
            // Such a type answers with an empty description until some track holds an instance of
            // it. The code under test then has to add the plug-in first in order to learn what can
            // be set.
            if (describedOnlyWhenInSession.count (n) != 0)
            {
                bool inSession = false;
                for (const auto& [track, list] : chains)
                    for (const auto& i : list)
                        inSession = inSession || i.name == n;
                if (! inSession)
                    return std::optional<std::string> ("{}");
            }
            return std::optional<std::string> (json::Json { { "pluginName", n }, { "parameters", it->second } }.dump());
        };
        fake.on.addPluginToTrack = [this] (auto track, auto name) {
            const std::string n (name.value_or (""));
            // A name known to neither list is refused, so an addition under a name that was not
            // resolved to a catalogue entry fails here as it would in an engine.
            if (types.count (n) == 0 && std::find (catalogue.begin(), catalogue.end(), n) == catalogue.end())
                return false;
            Instance i { std::to_string (nextId++), n };
            // Every parameter starts at its default, so a later read-back is complete and not
            // limited to what was sent. For a catalogue name without a type, the lookup creates an
            // empty one and the instance starts with no values.
            for (const auto& d : types[n])
                i.values[d["paramId"].get<std::string>()] = d["defaultValue"];
            chains[std::string (track.value_or (""))].push_back (i);
            return true;
        };
        // An instance that is not found gives an empty object, not a missing answer. The caller
        // can tell that nothing is held but gets no error.
        fake.on.getPluginParametersForTrack = [this] (auto track, auto id) {
            auto* i = find (std::string (track.value_or ("")), std::string (id.value_or ("")));
            return std::optional<std::string> (i != nullptr ? i->values.dump() : "{}");
        };
        fake.on.updatePluginParameters = [this] (auto track, auto id, auto text) {
            auto* i = find (std::string (track.value_or ("")), std::string (id.value_or ("")));
            const auto doc = json::parse (text.value_or (""));
            // The whole update fails when the instance is missing, refusal is switched on, or the
            // text is not a JSON object. No value has been touched at this point.
            if (i == nullptr || refuseUpdates || ! doc || ! doc->is_object())
                return false;
            // Unknown keys and values that are not numbers are passed over, and the answer is
            // still true. Values are also stored without limiting. A test that looks at the held
            // values therefore sees exactly what was sent, and a true answer alone does not prove
            // that a setting arrived.
            for (const auto& [k, v] : doc->items())
                if (i->values.contains (k) && v.is_number())
                    i->values[k] = v;
            return true;
        };
        fake.on.removePluginFromTrack = [this] (auto track, auto id) {
            auto& list = chains[std::string (track.value_or (""))];
            const std::string wanted (id.value_or (""));
            // The first instance that fits by id or by name is taken. With two Reverbs, sending
            // the name would remove the first of them, so a caller that means one instance has to
            // send its id.
            const auto it = std::find_if (list.begin(), list.end(), [&] (const Instance& i) { return i.id == wanted || i.name == wanted; });
            if (it == list.end())
                return false;
            list.erase (it);
            return true;
        };
        fake.on.setPluginPreset = [this] (auto track, auto id, int n) {
            auto* i = find (std::string (track.value_or ("")), std::string (id.value_or ("")));
            // Three presets exist, so 0 to 2 are accepted and 9 is refused with the old preset
            // kept. The check also keeps the index used by the state handler within the list.
            if (i == nullptr || n < 0 || n >= (int) dravoPresetIds.size())
                return false;
            i->preset = n;
            return true;
        };
        fake.on.getPluginStateInformation = [this] (auto track, auto id) {
            auto* i = find (std::string (track.value_or ("")), std::string (id.value_or ("")));
            // Only the instrument has a state with presets in it. The effects answer with an empty
            // object.
            if (i == nullptr || i->name != "Dravo")
                return std::optional<std::string> ("{}");
            auto catalogueList = json::Json::array();
            const char* names[] = { "Init", "Warm Pad", "Sub Bass" };
            const char* kinds[] = { "basic", "pad", "bass" };
            for (std::size_t p = 0; p < dravoPresetIds.size(); ++p)
                catalogueList.push_back ({ { "id", dravoPresetIds[p] }, { "name", names[p] }, { "engine", "synth" }, { "tags", { { "type", { kinds[p] } } } } });
            // The catalogue travels as JSON text inside an XML attribute, and that XML travels as
            // a string inside the outer JSON. A reader has to unwrap all three layers to get at a
            // preset's name.
            juce::XmlElement root ("DRAVO_PARAMS");
            root.setAttribute ("presetCatalog", juce::String (catalogueList.dump()));
            // The state names the current preset by its id and not by its number. Reading a preset
            // back means finding this id in the catalogue and taking its position.
            root.setAttribute ("currentPresetId", juce::String (dravoPresetIds[(std::size_t) i->preset]));
            return std::optional<std::string> (
                json::Json { { "pluginName", "Dravo" }, { "pluginId", i->id }, { "stateData", root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString() } }.dump());
        };
    }
};

// The engine's ids 11 and 12 differ from the positions 1 and 2 on purpose. A request for track "1"
// or "vocals" has to be resolved to "11" before it reaches the bridge, and an unresolved one would
// end up in another chain.
const std::string twoTracks = R"({"tracks":[{"track_name":"Vocals","track_id":"11","clips":[]},)"
                              R"({"track_name":"Keys","track_id":"12","tags":["midi"],"clips":[]}]})";

// Runs whole actions against the host. The host comes first among the members, so it is destroyed
// after the mixer and the executor, whose calls end up in it.
struct PluginActions : test::EditViewModelFixture, ::testing::Test
{
    FakeHost host;
    std::unique_ptr<MixerViewModel> mixer;
    std::unique_ptr<ActionExecutor> executor;

    void SetUp() override
    {
        // The handlers are set before the tracks are bound and the mixer is made, so that whatever
        // these ask of the bridge is already answered by the host. The queue is then run to settle
        // pending work before a test begins.
        host.install (*fake);
        bound (twoTracks);
        mixer = makeMixer();
        queue.runPending();
        executor = std::make_unique<ActionExecutor> (manager.get(), mixer.get(), vm.get(), ActionExecutor::Services { queue, analytics });
    }

    // Starts the actions and moves the fake clock by hand until the results arrive. At most 1000
    // steps of 0.05 are made, 50 on the queue's clock, so an action that does not finish becomes a
    // failure and not a test that hangs. In that case an empty list is returned, which callers
    // must check before they index it.
    std::vector<ActionResult> run (std::vector<AIAction> actions)
    {
        std::optional<std::vector<ActionResult>> out;
        executor->executeActions (std::move (actions), std::nullopt)
            .start ([&out] (std::vector<ActionResult> r) { out = std::move (r); }, [] (std::exception_ptr) { FAIL() << "executeActions never throws"; });
        for (int i = 0; i < 1000 && ! out; ++i)
            queue.advance (0.05);
        EXPECT_TRUE (out.has_value());
        return out.value_or (std::vector<ActionResult>());
    }

    // For actions that give exactly one answer. A different count is reported, and an empty list
    // yields a default result so that the calling test can go on without reading past the end.
    ActionResult one (json::Json parameters)
    {
        const auto results = run ({ AIAction { AIAction::ActionType::pluginOperation, std::move (parameters), 0.9 } });
        EXPECT_EQ (results.size(), 1u);
        return results.empty() ? ActionResult() : results[0];
    }

    // The names in slot order, with repeats, which lets a test compare the whole chain in one step
    // and notice an extra or missing instance.
    std::vector<std::string> names (const std::string& track)
    {
        std::vector<std::string> out;
        for (const auto& i : host.chains[track])
            out.push_back (i.name);
        return out;
    }
};
} // namespace

TEST_F (PluginActions, TheDispatcherAnswersEveryOperationNameAsWritten)
{
    struct Case
    {
        json::Json parameters;
        bool success;
        const char* message;
    };
    // The rows also fix the order of the checks. The operation is looked at first, then the track,
    // then the plug-in; a blank track counts as missing. Operation names are neither trimmed nor
    // lowered, and true is not accepted as preset 1. The index 4294967296 is 2 to the power of 32
    // and would turn into 0 if cut to 32 bits, so it is refused with its full number before the
    // plug-in is looked for.
    const Case cases[] = {
        { { { "operation", "Add_Plugin" } }, false, "Unknown plugin operation: Add_Plugin" },
        { { { "operation", "add_plugin " } }, false, "Unknown plugin operation: add_plugin " },
        { { { "operation", 5 } }, false, "Missing operation parameter" },
        { json::Json::object(), false, "Missing operation parameter" },
        { { { "operation", "add_plugin" }, { "pluginName", "Reverb" } }, false, "Missing track identifier" },
        { { { "operation", "add_plugin" }, { "trackIdentifier", "1" } }, false, "Missing plugin name" },
        { { { "operation", "remove_plugin" }, { "trackIdentifier", "1" }, { "pluginName", 3 } }, false, "Missing plugin name" },
        { { { "operation", "get_plugin_parameters" }, { "trackIdentifier", "  " }, { "pluginName", "Reverb" } }, false, "Missing trackIdentifier" },
        { { { "operation", "list_plugins" }, { "trackIdentifier", "Drums" } }, false, "Track 'Drums' not found (the tracks are 1. Vocals, 2. Keys)" },
        { { { "operation", "set_plugin_preset" }, { "trackIdentifier", "2" }, { "pluginId", "Dravo" }, { "presetIndex", true } }, false, "Missing preset index" },
        { { { "operation", "set_plugin_preset" }, { "trackIdentifier", "2" }, { "pluginId", "Dravo" } }, false, "Missing preset index" },
        // A preset by its name: the instance is looked for first.
        { { { "operation", "set_plugin_preset" }, { "trackIdentifier", "2" }, { "pluginId", "Dravo" }, { "presetIndex", "Warm Pad" } }, false, "Failed to set preset for Dravo on Keys: Plugin 'Dravo' not found on Keys (it has no plug-ins)" },
        { { { "operation", "set_plugin_preset" }, { "trackIdentifier", "2" }, { "pluginId", "Dravo" }, { "presetIndex", 4294967296LL } }, false, "Refused preset index 4294967296: it is outside the range of preset numbers. Nothing was changed" },
        { { { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "zzz" } }, false, "No plugins found matching 'zzz'. Try a different name or check available plugins." },
        { { { "operation", "list_plugins" }, { "trackIdentifier", "MASTER" } }, true, "master track has: No plugins" },
    };
    for (const auto& c : cases)
    {
        auto r = one (c.parameters);
        EXPECT_EQ (r.success, c.success) << c.parameters.dump();
        EXPECT_EQ (r.message, c.message) << c.parameters.dump();
    }
    // None of the rows may reach the engine with a change. Refusals that came after a call would
    // pass the message checks above and fail here.
    EXPECT_FALSE (fake->called ("addPluginToTrack"));
    EXPECT_FALSE (fake->called ("setPluginPreset"));
}

TEST_F (PluginActions, AReverbWithALongDecayIsAddedWithTheValuesTheEngineHolds)
{
    // The two settings reach their ids by different ways: "Decay Time" through the parameter's
    // name and "0.8" as text that becomes a number. Both lie inside their ranges, so they must be
    // held unchanged.
    auto r = one ({ { "operation", "add_plugin_with_settings" },
                    { "trackIdentifier", "vocals" },
                    { "pluginName", "reverb" },
                    { "pluginSettings", { { "Decay Time", 12 }, { "room size", "0.8" } } } });
    ASSERT_TRUE (r.success) << r.message;
    ASSERT_EQ (host.chains["11"].size(), 1u);
    // This refers to an element of the chain itself, so it shows the live values. It would dangle
    // if another instance were added to this chain.
    const auto& added = host.chains["11"][0];
    EXPECT_EQ (added.name, "Reverb");
    EXPECT_EQ (r.details["pluginId"], added.id);
    EXPECT_EQ (r.details["trackId"], "11");
    EXPECT_EQ (added.values["decay"], 12.0);
    EXPECT_EQ (added.values["room size"], 0.8);
    EXPECT_EQ (r.details["appliedParameters"], (json::Json { { "decay", 12.0 }, { "room size", 0.8 } })) << "read back from the engine";
    // The wet level the request left alone is made audible, and reported as held.
    EXPECT_EQ (added.values["wet level"], 0.5);
    // Defaults the request did not ask for are reported apart from the applied settings, and the
    // message leaves them out. The half comes from a wet level that runs from 0 to 1.
    EXPECT_EQ (r.details["audibilityDefaults"], (json::Json { { "wet level", 0.5 } }));
    EXPECT_EQ (r.message, "Added Reverb to Vocals with settings: decay time 12.0, room size 0.8");
    // The answer carries the full description, not just the two parameters that were set, so a
    // following request can use the right ids.
    EXPECT_EQ (r.details["pluginParameters"].size(), reverbDefinitions.size());

    // A second request sets the instance that is there.
    auto again = one ({ { "operation", "add_plugin_with_settings" },
                        { "trackIdentifier", "1" },
                        { "pluginName", "Reverb" },
                        { "pluginSettings", { { "Damping", 0.3 }, { "shimmer", 1 }, { "Wet Level", "-3dB" }, { "High-Cut", 90000 } } } });
    EXPECT_TRUE (again.success) << again.message;
    ASSERT_EQ (host.chains["11"].size(), 1u) << "no second instance";
    EXPECT_EQ (host.chains["11"][0].values["damping"], 0.3);
    EXPECT_EQ (host.chains["11"][0].values["hicut"], 20000.0) << "limited to its range";
    EXPECT_EQ (host.chains["11"][0].values["wet level"], 0.5) << "a value with a unit is refused, not sent";
    EXPECT_NE (again.message.find (R"("shimmer" (names no parameter))"), std::string::npos) << again.message;
    EXPECT_NE (again.message.find ("wet level (-3dB is not a number)"), std::string::npos) << again.message;
    EXPECT_EQ (again.details["limitedParameters"][0]["used"], 20000.0);
    // The change is also reported to analytics. The check for the end comes before the event is
    // read, because that position holds no event.
    const auto changed = std::find_if (analytics.events.begin(), analytics.events.end(), [] (const auto& e) { return e.name == "plugin_parameter_changed"; });
    ASSERT_NE (changed, analytics.events.end());
    EXPECT_EQ (changed->properties["track_id"], "11");
    EXPECT_EQ (changed->properties["plugin_name"], "Reverb");
}

TEST_F (PluginActions, SettingsThatApplyToNothingAddNothingAndNameTheValidIds)
{
    // "size" is a part of Room Size and is still not accepted for it; parameter names, like
    // plug-in names, are not matched by parts. The type can be described without an instance, so
    // the settings are judged before anything is added and there is nothing to undo.
    auto r = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb" }, { "pluginSettings", { { "size", "huge" } } } });
    EXPECT_FALSE (r.success);
    EXPECT_TRUE (host.chains["11"].empty());
    EXPECT_EQ (r.message, "No valid parameters were provided for Reverb on Vocals. Reverb has no setting named \"size\". Reverb was not added.");
    EXPECT_NE (r.details.value ("nextStepHint", std::string()).find ("validParameters"), std::string::npos) << "what the model does next is in the details";
    EXPECT_EQ (r.details["validParameters"].size(), reverbDefinitions.size());

    // On an instance that is there, values that are no numbers change nothing and are named.
    host.chains["11"].push_back ({ "60", "Reverb", { { "wet level", 0.2 } } });
    auto nan = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb" }, { "pluginSettings", { { "Wet Level", "nan" } } } });
    EXPECT_FALSE (nan.success);
    EXPECT_EQ (nan.message, "No valid parameters were provided for Reverb on Vocals. Not applied: wet level (nan is not a number). Nothing was changed.");
    // Nothing in the test so far may have sent an update, neither the attempt without an instance
    // nor the one on the Reverb already there. Comparing the value alone would miss an update that
    // happened to write the same number.
    EXPECT_FALSE (fake->called ("updatePluginParameters"));
    EXPECT_EQ (host.chains["11"][0].values["wet level"], 0.2);
    host.chains["11"].clear();

    // A type whose parameters only an instance shows: added, prepared against it, and taken off again.
    host.describedOnlyWhenInSession = { "Compressor" };
    // The description is empty until a Compressor is on a track, so this one has to be added
    // before "knee" can be judged. It turns out to name no parameter, and the addition is undone.
    auto c = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "1" }, { "pluginName", "Compressor" }, { "pluginSettings", { { "knee", 2 } } } });
    EXPECT_FALSE (c.success);
    EXPECT_TRUE (host.chains["11"].empty()) << "the chain is as it was";
    EXPECT_NE (c.message.find ("Compressor was taken off again."), std::string::npos) << c.message;
}

TEST_F (PluginActions, ARefusedUpdateOfANewInstanceIsAFailureThatSaysSo)
{
    host.refuseUpdates = true;
    // The setting is valid, so the failure comes from the engine at the last step, after the
    // instance was added. Unlike settings that name nothing, this does not take the instance off
    // again, and the answer has to carry its id so that it can be set or removed later.
    auto r = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb" }, { "pluginSettings", { { "Damping", 0.9 } } } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Added Reverb to Vocals, but its settings were not applied: the engine refused damping");
    ASSERT_EQ (host.chains["11"].size(), 1u) << "the instance stays, and the answer says so";
    EXPECT_EQ (r.details["pluginId"], host.chains["11"][0].id);
}

TEST_F (PluginActions, AnAmbiguousNameAsksWhichAndAddsNothing)
{
    host.catalogue.push_back ("Tape Machine");
    host.catalogue.push_back ("Tape Echo");
    // "tape" is a whole word in both new names and equals neither, so there is no better fit to
    // choose by. The answer is a question with both options in catalogue order.
    auto r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "tape" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Which tape?");
    EXPECT_EQ (r.details["pendingSelection"], true);
    EXPECT_EQ (r.details["selectionType"], "plugin");
    ASSERT_EQ (r.details["pluginOptions"].size(), 2u);
    EXPECT_EQ (r.details["pluginOptions"][0]["name"], "Tape Machine");
    EXPECT_EQ (r.details["pluginOptions"][1]["name"], "Tape Echo");
    // Each option repeats the track as the request wrote it, "1" and not the engine's "11". The
    // person's choice can then be sent as a new request as it is.
    EXPECT_EQ (r.details["pluginOptions"][0]["trackIdentifier"], "1");

    // The start of two names is no name: nothing is picked, the near names are offered.
    r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "AU" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, R"(No plugins found matching 'AU'. Try a different name or check available plugins. Installed plug-ins with a similar name: ["AUNBandEQ", "AUGraphicEQ"]; none was added)");
    // The similar names are also given as data, in the same order as in the message, so they need
    // not be taken out of the text.
    EXPECT_EQ (r.details["similarPlugins"], (json::Json { "AUNBandEQ", "AUGraphicEQ" }));
    EXPECT_FALSE (fake->called ("addPluginToTrack"));
}

TEST_F (PluginActions, AnInstanceIsItsOwnNameNotAPartOfAnother)
{
    host.chains["11"].push_back ({ "50", "Multiband Compressor" });
    // The catalogue has both compressors and the track holds the multiband one. The exact name
    // must lead to an addition here, where a comparison by parts would report the plug-in as
    // already present.
    auto r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Compressor" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_FALSE (r.details.contains ("skipped")) << "the multiband one is another plug-in";
    EXPECT_EQ (names ("11"), (std::vector<std::string> { "Multiband Compressor", "Compressor" }));
    EXPECT_EQ (r.details["pluginId"], host.chains["11"][1].id) << "the new one, found by its new id";
    auto again = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "compressor" } });
    EXPECT_TRUE (again.success);
    // A repeated plain addition is a success that does nothing: the instance is there, as was
    // asked. The lower-case spelling shows that the comparison with the chain ignores case.
    EXPECT_EQ (again.details["skipped"], true);
    EXPECT_EQ (names ("11").size(), 2u);
}

TEST_F (PluginActions, AReadOfAMissingPlugInThatFailsLeavesTheChainAsItWas)
{
    // The engine takes the request but lists something else: nothing stays behind.
    fake->on.addPluginToTrack = [this] (auto track, auto) {
        // The call reports success, but the chain shows another name. The code has to look for the
        // new instance in the chain and cannot trust the answer alone; what it finds there under a
        // new id has to be removed again.
        host.chains[std::string (track.value_or (""))].push_back ({ "900", "Something Else" });
        return true;
    };
    auto r = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Could not add 'Reverb' to Vocals to inspect its parameters. Nothing was left on the track.");
    EXPECT_TRUE (host.chains["11"].empty());

    // A read that works says it added the plug-in.
    host.install (*fake);
    // The same read with the other parameter names: "target" stands for the track and "param1" for
    // the plug-in. Reading needs an instance, so the plug-in is added and, unlike in the failed
    // read, stays.
    auto read = one ({ { "operation", "get_plugin_parameters" }, { "target", "1" }, { "param1", "reverb" } });
    ASSERT_TRUE (read.success) << read.message;
    EXPECT_EQ (read.details["addedToRead"], true);
    EXPECT_NE (read.message.find ("it was not on the track, so it was added there"), std::string::npos);
    EXPECT_EQ (read.details["pluginParameters"].size(), reverbDefinitions.size());
    // The current values are JSON text inside the answer and have to be parsed before use. The
    // high-cut shows 20, the low end of its range, because the fake host starts every parameter
    // there.
    EXPECT_EQ (json::parse (read.details["currentParameters"].get<std::string>())->at ("hicut"), 20.0);
}

TEST_F (PluginActions, RemoveListAndSelectWorkOnOneInstanceById)
{
    // Ids 7 and 8 share a name, so the name alone cannot tell which is meant. The Equaliser shows
    // that the question lists the instances that fit and not the whole chain.
    host.chains["11"] = { { "7", "Reverb" }, { "8", "Reverb" }, { "9", "Equaliser" } };
    // Two instances of one name: the answer asks which, by id, and selects neither.
    auto r = one ({ { "operation", "select_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "reverb" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Which plug-in on Vocals: Reverb in slot 1 or Reverb in slot 2?");
    EXPECT_EQ (r.details["pluginIds"], (json::Json { "7", "8" })) << "the ids the model may name it by";
    EXPECT_FALSE (r.details.contains ("nextStepHint")) << "it is there; adding another is not the answer";
    // An id given in the field for the name picks its instance at once. This is how the question
    // above is answered.
    r = one ({ { "operation", "select_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "8" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.details["pluginIds"], (json::Json { "8" }));
    // "Reverb 2" is not taken to mean the second Reverb. It matches no instance, and the hint
    // about the next step appears because the plug-in is really not there.
    r = one ({ { "operation", "select_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb 2" } });
    EXPECT_FALSE (r.success);
    EXPECT_TRUE (r.details.contains ("nextStepHint"));

    // The second Reverb is removed by its id. The first one has the same name and stands before
    // it, so a removal that fell back to the name would leave id 8 and not 7.
    r = one ({ { "operation", "remove_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "8" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (host.chains["11"].size(), 2u);
    EXPECT_EQ (host.chains["11"][0].id, "7") << "the instance named by its id went, not the first of its name";
    EXPECT_FALSE (fake->called ("hidePluginUIForTrack")) << "no other instance's editor is closed by name";

    r = one ({ { "operation", "remove_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Delay" } });
    EXPECT_FALSE (r.success);
    // When a plug-in is not found, the answer says what the track does have, so the next request
    // can name one of those.
    EXPECT_EQ (r.message, R"(Failed to remove Delay from Vocals: Plugin 'Delay' not found on Vocals (it has ["Reverb", "Equaliser"]))");

    r = one ({ { "operation", "list_plugins" }, { "trackIdentifier", "1" } });
    EXPECT_EQ (r.message, "Vocals has: Reverb, Equaliser");
    EXPECT_EQ (r.details["pluginNames"], (json::Json { "Reverb", "Equaliser" }));
}

TEST_F (PluginActions, TheInstrumentTakesAPresetByNumberAndReadsItBack)
{
    host.chains["12"].push_back ({ "40", "Dravo" });
    auto r = one ({ { "operation", "set_plugin_preset" }, { "trackIdentifier", "2" }, { "pluginId", "Dravo" }, { "presetIndex", 2 } });
    ASSERT_TRUE (r.success) << r.message;
    // The bridge gets the track's id, the instance's id and the number, although the request gave
    // "2" and the name.
    EXPECT_EQ (fake->lastCall ("setPluginPreset")->args, (std::vector<std::string> { "12", "40", "2" })) << "the name resolved to its id";
    EXPECT_EQ (r.message, "Set preset 2 (Sub Bass) for Dravo on Keys") << "the plug-in and the track by their names, not the instance's id";
    EXPECT_EQ (r.details["pluginId"], "40");
    EXPECT_EQ (host.chains["12"][0].preset, 2);

    // The instance is given by its id this time, and the message still speaks of Dravo and Keys.
    // The host has presets 0 to 2, so it refuses 9 and keeps what it had.
    r = one ({ { "operation", "set_plugin_preset" }, { "trackIdentifier", "2" }, { "pluginId", "40" }, { "presetIndex", 9 } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.message, "Failed to set preset 9 for Dravo on Keys");
    EXPECT_EQ (host.chains["12"][0].preset, 2);

    // preset_index among other settings on the instrument: the preset, and the others named.
    r = one ({ { "operation", "add_plugin_with_settings" },
               { "trackIdentifier", "2" },
               { "pluginName", "Dravo" },
               { "pluginSettings", { { "preset_index", 1 }, { "cutoff", 0.2 }, { "filterResonance", 0.4 } } } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (host.chains["12"][0].preset, 1);
    // The preset goes through its own call. The cutoff, which the instrument has, and
    // filterResonance, which it does not describe, are both left out and both named, because
    // loading the preset decides how the instrument is set.
    EXPECT_EQ (r.message, "Set Dravo preset 1 (Warm Pad) on Keys (not applied, the preset sets them: cutoff and filter resonance)");

    // A preset that is no preset is refused in the person's words, not by the key the model wrote.
    const std::pair<json::Json, const char*> refused[] = {
        { { { "preset_index", 1e12 } }, "Refused preset 1000000000000: it is outside the range of preset numbers: nothing was changed on Keys" },
        { { { "preset_index", -2 } }, "Refused preset -2: it is outside the range of preset numbers: nothing was changed on Keys" },
        { { { "presetName", true } }, "Refused the preset true: it is no preset number or name: nothing was changed on Keys" },
        { { { "preset_index", 1.5 } }, "Refused the preset 1.5: it is no preset number or name: nothing was changed on Keys" },
    };
    // The rows cover a number too large, one below zero, a flag and a fraction. 1e12 is written
    // out as a whole number in the answer. Each attempt starts from preset 1, set by the step
    // before, so any change would be seen.
    for (const auto& [settings, message] : refused)
    {
        r = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "2" }, { "pluginName", "Dravo" }, { "pluginSettings", settings } });
        EXPECT_FALSE (r.success) << settings.dump();
        EXPECT_EQ (r.message, message) << settings.dump();
        EXPECT_EQ (host.chains["12"][0].preset, 1);
    }

    // "plugin" beside the preset names the instrument the settings are for: no
    // parameter the preset overrode, flat or around "parameters".
    const json::Json namedSettings[] = { { { "plugin", "Dravo" }, { "preset_index", 2 } },
                                         { { "plugin", "Dravo" }, { "parameters", { { "preset_index", 2 } } } } };
    for (const auto& settings : namedSettings)
    {
        SCOPED_TRACE (settings.dump());
        // Set back to 0 each time, so that ending at 2 shows that this form of the settings worked
        // and is not left over from the form before it.
        host.chains["12"][0].preset = 0;
        r = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "2" }, { "pluginName", "Dravo" }, { "pluginSettings", settings } });
        EXPECT_TRUE (r.success) << r.message;
        EXPECT_EQ (host.chains["12"][0].preset, 2);
        EXPECT_EQ (r.message, "Set Dravo preset 2 (Sub Bass) on Keys");
        // "plugin" describes what the settings are for. Listed among the ignored keys, it would
        // tell the person that a setting was lost when none was.
        EXPECT_FALSE (r.details.contains ("ignoredKeys")) << r.details.dump();
    }
}

TEST_F (PluginActions, APresetTheReplyChoseStaysWhenItsNotesArePlaced)
{
    // Selected tracks are counted from 0, so 1 is the second track, Keys. The notes name no track
    // and go to the selected one, the same track the instrument action addresses as "2".
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    vm->hasActiveSelection = true;
    fake->on.addMidiClipToTrack = returns (true);
    // The description fits the bass preset (2); the reply asked for the pad (1).
    const AIAction instrument { AIAction::ActionType::pluginOperation,
                                { { "operation", "add_plugin_with_settings" },
                                  { "trackIdentifier", "2" },
                                  { "pluginName", "Dravo" },
                                  { "pluginSettings", { { "preset_index", 1 } } } },
                                0.9 };
    // These notes bring their own step that looks for an instrument and a fitting preset. The
    // description would choose preset 2, so it would undo the first action if that step did not
    // know that the reply had already chosen.
    const AIAction notes { AIAction::ActionType::midiOperation,
                           { { "operation", "create_midi" },
                             { "midiNotes", json::Json::array ({ { { "pitch", 36 }, { "startTime", 0 }, { "velocity", 100 } } }) },
                             { "description", "a deep sub bass line" } },
                           0.9 };
    const auto results = run ({ instrument, notes });
    // All messages are gathered into one text and attached to the checks below, because placing
    // notes gives several results and a failure in one is hard to understand without the others.
    std::string all;
    for (const auto& r : results)
        all += std::string (r.success ? "[ok] " : "[failed] ") + r.message + "\n";
    // The fake host shows no clip for the notes it takes: only the steps before the placement must succeed.
    ASSERT_GE (results.size(), 2u) << all;
    EXPECT_TRUE (results[0].success) << all;
    EXPECT_TRUE (results[1].success) << all;
    ASSERT_EQ (names ("12"), (std::vector<std::string> { "Dravo" })) << all;
    EXPECT_EQ (host.chains["12"][0].preset, 1) << "the instrument step ran over the reply's preset:\n"
                                               << all;
    // One call is the preset the reply asked for. A second would mean that another preset was set
    // in passing, even if the final state happened to be right.
    EXPECT_EQ (fake->count ("setPluginPreset"), 1) << all;
    EXPECT_EQ (fake->count ("addMidiClipToTrack"), 1) << "the notes are sent all the same:\n"
                                                      << all;
}

TEST_F (PluginActions, GeneratedNotesGetTheInstrumentAndThePresetThatFitsThem)
{
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    vm->hasActiveSelection = true;
    fake->on.addMidiClipToTrack = returns (true);
    // No instrument is asked for and Keys has none, so the step before the notes has to add one.
    // The pitch plays no part in the choice of preset; the description does.
    const AIAction notes { AIAction::ActionType::midiOperation,
                           { { "operation", "create_midi" },
                             { "midiNotes", json::Json::array ({ { { "pitch", 36 }, { "startTime", 0 }, { "velocity", 100 } } }) },
                             { "description", "a deep sub bass line" } },
                           0.9 };
    const auto results = run ({ notes });
    // One action gives several results: the instrument is at index 1 and its preset at index 2.
    // The size is checked first because both are read below.
    ASSERT_GE (results.size(), 3u);
    EXPECT_TRUE (results[1].success) << results[1].message;
    ASSERT_EQ (names ("12"), (std::vector<std::string> { "Dravo" }));
    EXPECT_TRUE (results[2].success) << results[2].message;
    // The description contains both "sub" and "bass", which are the words of preset 2 and, for
    // bass, its tag. Init and Warm Pad share nothing with it.
    EXPECT_EQ (host.chains["12"][0].preset, 2) << "the preset tagged bass";
    EXPECT_EQ (results[2].message, "Set preset 2 (Sub Bass) for Dravo on Keys") << "what a person reads names the instrument and its track";

    // Nothing fits: the instrument keeps its preset.
    host.chains["12"][0].preset = 1;
    // "xylophone" matches no name or tag. The preset was put on 1 beforehand, so staying there
    // shows that it was neither set back to 0 nor left at the earlier choice of 2.
    const AIAction other { AIAction::ActionType::midiOperation,
                           { { "operation", "create_midi" },
                             { "midiNotes", json::Json::array ({ { { "pitch", 60 }, { "startTime", 0 }, { "velocity", 100 } } }) },
                             { "description", "xylophone" } },
                           0.9 };
    run ({ other });
    EXPECT_EQ (host.chains["12"][0].preset, 1);
    EXPECT_EQ (names ("12").size(), 1u) << "no second instrument";
}

TEST_F (PluginActions, DefinitionsAreReadAgainWhenTheCatalogueChanges)
{
    // The first read adds the Reverb and asks the engine for its parameters. The second finds the
    // instance and takes the parameters from memory, so the count stays at one.
    const auto read = [this] { return one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb" } }); };
    ASSERT_TRUE (read().success);
    ASSERT_TRUE (read().success);
    EXPECT_EQ (fake->count ("getPluginParameters"), 1) << "cached";
    host.catalogue.push_back ("New Thing");
    ASSERT_TRUE (read().success);
    EXPECT_EQ (fake->count ("getPluginParameters"), 1) << "the reverb's entry did not change";
    // The name is the same, but the type and the manufacturer differ from the entry seen before.
    // What is remembered therefore has to depend on the whole catalogue entry and not on the name,
    // or the old ranges would be used for another plug-in.
    fake->on.getAvailablePlugins = returns (std::optional<std::string> (R"([{"name": "Reverb", "type": "VST3", "manufacturer": "Other"}])"));
    ASSERT_TRUE (read().success);
    EXPECT_EQ (fake->count ("getPluginParameters"), 2) << "another reverb now: its parameters are read again";
}

TEST_F (PluginActions, AnAdditionWithSettingsIsReroutedAndTheMixingWordsReachTheSameActions)
{
    // An explicit null is no settings: a plain addition.
    auto r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Equaliser" }, { "pluginSettings", nullptr } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Added Equaliser to Vocals");
    // An empty map is settings: the addition with settings, which needs a key that applies.
    r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb" }, { "pluginSettings", json::Json::object() } });
    EXPECT_FALSE (r.success);
    // The result carries the rewritten action, so a reader of the answer sees which operation
    // really ran.
    EXPECT_EQ (r.action.parameters["operation"], "add_plugin_with_settings");
    // Searching from position 0 and expecting 0 checks that the message begins with this sentence;
    // the rest is left open.
    EXPECT_EQ (r.message.rfind ("No valid parameters were provided for Reverb on Vocals.", 0), 0u) << r.message;
    EXPECT_EQ (names ("11"), (std::vector<std::string> { "Equaliser" }));

    // The mixing family's words for the same: the answer carries the action as it came.
    const AIAction effect { AIAction::ActionType::mixingOperation, { { "operation", "add_effect" }, { "target", "1" }, { "param1", "reverb" } }, 0.8 };
    // "target" and "param1" have to be translated for the plug-in actions, which do the work. The
    // answer still holds the mixing action unchanged, so it can be matched with the one that was
    // sent.
    const auto results = run ({ effect });
    ASSERT_EQ (results.size(), 1u);
    EXPECT_TRUE (results[0].success) << results[0].message;
    EXPECT_EQ (results[0].action, effect);
    EXPECT_EQ (names ("11"), (std::vector<std::string> { "Equaliser", "Reverb" }));
    // The plain addition sets the audible default too, even though it was given no settings. The
    // fake Reverb would otherwise start with a wet level of 0.
    EXPECT_EQ (host.chains["11"][1].values["wet level"], 0.5) << "made audible at once";
}

TEST_F (PluginActions, AnEffectAddedWithAPresetNameTakesThatPresetOrSaysItWasNotApplied)
{
    fake->on.getPluginPresets = returns (std::optional<std::string> (R"([{"index":0,"name":"Init"},{"index":1,"name":"Warm Pad"}])"));
    struct Case
    {
        const char* preset;
        bool applied;
        // The ending of the message. What comes before it belongs to the addition and is not fixed
        // here.
        const char* tail;
    };
    for (auto c : { Case { "warm pad", true, " with preset 'warm pad'" }, Case { "Cold Room", false, " (preset 'Cold Room' not applied)" } })
    {
        SCOPED_TRACE (c.preset);
        // The track has to be empty for each case. A Reverb left from the first one would count as
        // already present, and the second case would not add anything.
        host.chains["11"].clear();
        const AIAction effect { AIAction::ActionType::mixingOperation,
                                { { "operation", "add_effect" }, { "target", "1" }, { "param1", "Reverb" }, { "param2", c.preset } },
                                0.8 };
        const auto results = run ({ effect });
        ASSERT_EQ (results.size(), 1u);
        const auto& r = results[0];
        ASSERT_TRUE (r.success) << r.message;
        EXPECT_EQ (r.action, effect);
        // The start of the ending is found by subtracting lengths. With a message shorter than the
        // tail the unsigned result would wrap round and substr would throw.
        ASSERT_GE (r.message.size(), std::string (c.tail).size());
        EXPECT_EQ (r.message.substr (r.message.size() - std::string (c.tail).size()), c.tail) << r.message;
        EXPECT_EQ (r.details["presetApplied"], c.applied);
        ASSERT_EQ (host.chains["11"].size(), 1u);
        // "warm pad" finds "Warm Pad" without regard to case and sets its index 1. An unknown
        // preset leaves the new Reverb at 0, and the addition still counts as a success.
        EXPECT_EQ (host.chains["11"][0].preset, c.applied ? 1 : 0) << "the engine holds the preset named, or none was set";
    }
}
