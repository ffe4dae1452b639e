// The assistant's plug-in actions through the real bridge and engine on the
// null device, with the engine's own effects: what each answer reports is
// compared with what the engine's chains and parameters hold afterwards.
#include "Assistant/AIResponseParser.h"
#include "Assistant/ConversationPrompts.h"
#include "ViewModels/Actions/PluginRules.h"
#include "ViewModels/LibraryBrowserModel.h"
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

using namespace korimbale;

namespace
{
// Leaves a session holding one audio track named "Vocals". An action goes in either as the model's
// text, through run(), or as ready parameters, through one(). What it did is then read from the
// engine with chain() and held(), so an answer is checked against a second source and not against
// itself.
struct RealBridgePluginActions : test::RealBridgeSessionFixture
{
    // Set in the constructor because gtest calls SetUp() after construction, so the flag is
    // already in place when the base fixture's SetUp() runs.
    RealBridgePluginActions() { sendsSessionContext = false; }

    void SetUp() override
    {
        // The base goes first: manager, vm and engine are used from the next line on. A fatal
        // failure in SetUp() makes gtest skip the test body, so no test runs on a half-built
        // session.
        RealBridgeSessionFixture::SetUp();
        ASSERT_TRUE (manager->newAudioTrack());
        // The new track reaches the view model through the message loop. Without this wait
        // trackId() below could index an empty list.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }));
        engine->setTrackName (trackId(), "Vocals");
        // The name was set on the engine itself, so the view model is refreshed and waited for.
        // Answers such as "Vocals has: ..." and lookups by that name depend on it.
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1 && vm->tracks.get()[0].name == "Vocals"; }));
    }

    // Reads the first track without a check, so the track list must not be empty. The view model
    // holds the id as a number, while the engine calls here take text.
    std::string trackId() const { return std::to_string (vm->tracks.get()[0].engineTrackId); }

    // Takes the same path as a model's reply, parser included. The number of results depends on
    // what the parser found, so callers assert the size before they index.
    std::vector<ActionResult> run (const std::string& reply) { return runActions (AIResponseParser::extractActions (reply)); }

    // Skips the parser and hands over one structured action, for cases where the text format is
    // not what is tested.
    ActionResult one (json::Json parameters)
    {
        const auto results = runActions ({ AIAction { AIAction::ActionType::pluginOperation, std::move (parameters), 1.0 } });
        // EXPECT and not ASSERT, since gtest's fatal assertions need a function that returns void.
        // With no result the next line hands back a default-made one instead of indexing an empty
        // vector.
        EXPECT_EQ (results.size(), 1u);
        return results.empty() ? ActionResult() : results[0];
    }

    // Asks the engine anew at each call, so a copy kept from before an action works as a snapshot.
    // No answer and unreadable text both come out as an empty array, hence the size checks before
    // c[0] is used.
    json::Json chain() { return json::parse (engine->pluginsForTrack (trackId()).value_or ("[]")).value_or (json::Json::array()); }

    // The engine's current values for one instance, as an object keyed by parameter id. It looks
    // on the first track, and a missing or unreadable answer becomes an empty object.
    json::Json held (const std::string& pluginId)
    {
        return json::parse (engine->getPluginParametersForTrack (trackId(), pluginId).value_or ("{}")).value_or (json::Json::object());
    }
};
} // namespace

TEST_F (RealBridgePluginActions, AReverbWithSettingsIsAddedWithTheValuesTheEngineThenHolds)
{
    // Three kinds of value in one request: a plain number, a number written as text, and one
    // beyond the range. The fields between the bars are operation, track, plug-in and settings;
    // track 1 is "Vocals".
    const auto results = run (R"(ACTION: plugin_operation|add_plugin_with_settings|1|reverb|{"Room Size": 0.9, "Damping": "0.2", "Width": 7})");
    ASSERT_EQ (results.size(), 1u);
    auto r = results[0];
    ASSERT_TRUE (r.success) << r.message;
    const auto c = chain();
    ASSERT_EQ (c.size(), 1u) << c.dump();
    EXPECT_EQ (c[0]["name"], "Reverb");
    const auto id = r.details["pluginId"].get<std::string>();
    EXPECT_EQ (c[0]["id"], id);
    const auto values = held (id);
    ASSERT_FALSE (values.empty());
    for (const auto& [paramId, value] : r.details["appliedParameters"].items())
        EXPECT_NEAR (values[paramId].get<double>(), value.get<double>(), 1e-6) << paramId << ": the answer says what the engine holds";
    // Keeps the loop above from passing on an empty object. The request wrote "Room Size" and the
    // engine's id is "room size", so this also shows that the case of a key does not matter.
    ASSERT_TRUE (r.details["appliedParameters"].contains ("room size")) << r.details.dump();
    // Compared with a tolerance because the engine holds 32-bit numbers: 0.9 becomes about
    // 0.89999998, well within 1e-6 but not equal to the double.
    EXPECT_NEAR (values["room size"].get<double>(), 0.9, 1e-6);
    EXPECT_NEAR (values["damping"].get<double>(), 0.2, 1e-6);
    EXPECT_NEAR (values["width"].get<double>(), 1.0, 1e-6) << "limited to the parameter's range";
    ASSERT_TRUE (r.details.contains ("pluginParameters")) << r.details.dump();
    EXPECT_GE (r.details.at ("pluginParameters").size(), 6u) << "the answer names the parameters the model may set";

    // Parameters set on the instance that is there: no second one.
    auto again = one ({ { "operation", "add_plugin_with_settings" },
                        { "trackIdentifier", "Vocals" },
                        { "pluginName", "Reverb" },
                        { "pluginSettings", { { "wet level", 0.25 }, { "Dry Level", "-3dB" } } } });
    // One refused value does not fail the request: "wet level" is applied, "-3dB" is turned down,
    // and the message must then name the refused one by the engine's id.
    EXPECT_TRUE (again.success) << again.message;
    EXPECT_EQ (chain().size(), 1u);
    EXPECT_NEAR (held (id)["wet level"].get<double>(), 0.25, 1e-6);
    EXPECT_NE (again.message.find ("dry level (-3dB is not a number)"), std::string::npos) << "the refused value is named: " << again.message;
}

TEST_F (RealBridgePluginActions, AReadOfAMissingPlugInAddsItOnlyWhenItCanBeRead)
{
    auto read = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "Delay" } });
    ASSERT_TRUE (read.success) << read.message;
    EXPECT_EQ (read.details["addedToRead"], true);
    EXPECT_EQ (chain().size(), 1u);
    // currentParameters is JSON text inside the JSON answer, so it is parsed once more before it
    // can be compared with the engine's object.
    const auto current = json::parse (read.details["currentParameters"].get<std::string>());
    ASSERT_TRUE (current && ! current->empty());
    EXPECT_EQ (*current, held (read.details["pluginId"].get<std::string>()));

    // A plug-in the engine cannot make: the read fails and the chain stays.
    const auto before = chain();
    auto missing = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "No Such Processor" } });
    EXPECT_FALSE (missing.success);
    // Compares the whole chain, ids included, so removing the Delay and adding another in its
    // place would fail too, which a count alone would miss.
    EXPECT_EQ (chain(), before);
}

TEST_F (RealBridgePluginActions, RemoveListAndSelectByIdAndANameThatIsThereAddsNothing)
{
    ASSERT_TRUE (one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Chorus" } }).success);
    auto second = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Phaser" } });
    ASSERT_TRUE (second.success) << second.message;
    // The id is kept because the removal below passes it in the pluginName field, which takes an
    // id as well as a name.
    const auto phaser = second.details["pluginId"].get<std::string>();

    auto r = one ({ { "operation", "list_plugins" }, { "trackIdentifier", "1" } });
    EXPECT_EQ (r.message, "Vocals has: Chorus, Phaser");
    r = one ({ { "operation", "select_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "phaser" } });
    // The braces make an array of one element, so exactly one instance must be selected, and it
    // must be the Phaser although the name was written in lower case.
    EXPECT_EQ (r.details["pluginIds"], (json::Json { phaser }));
    r = one ({ { "operation", "remove_plugin" }, { "trackIdentifier", "1" }, { "pluginName", phaser } });
    EXPECT_TRUE (r.success) << r.message;
    ASSERT_EQ (chain().size(), 1u);
    EXPECT_EQ (chain()[0]["name"], "Chorus");

    // A name that matches nothing adds nothing.
    const auto before = chain();
    r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "zz-no-plugin-has-this" } });
    EXPECT_FALSE (r.success);
    EXPECT_EQ (chain(), before);
    // A category with several plug-ins ("flanger" is in no plug-in's name):
    // the person chooses among them, nothing is added by the order of a list.
    r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "flanger" } });
    EXPECT_FALSE (r.success) << r.message;
    EXPECT_EQ (r.message, "Which flanger?");
    // success is false for a question as it is for a failure; pendingSelection is what tells the
    // two apart. The names are compared as an array, so their order counts as well.
    EXPECT_EQ (r.details["pendingSelection"], true) << r.details.dump();
    EXPECT_EQ (r.details["matchingPlugins"], (json::Json { "Chorus", "Phaser", "Ring Modulation" })) << r.details.dump();
    EXPECT_EQ (chain(), before);
}

TEST_F (RealBridgePluginActions, EveryOwnEffectOfTheCatalogueIsAddedAndFoundUnderItsName)
{
    const auto catalogue = json::parse (engine->getAvailablePlugins().value_or ("[]"));
    ASSERT_TRUE (catalogue && catalogue->is_array());
    int own = 0;
    for (const auto& entry : *catalogue)
    {
        if (entry.value ("type", "") != "Built-In")
            continue;
        // Counts the effects really tried. The check after the loop needs more than five, so a
        // catalogue without built-in entries cannot pass by doing nothing.
        ++own;
        const auto name = entry["name"].get<std::string>();
        SCOPED_TRACE (name);
        auto added = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", name } });
        ASSERT_TRUE (added.success) << added.message;
        EXPECT_EQ (added.details["pluginName"], name);
        const auto c = chain();
        // Exactly one, which holds because each round ends by removing what it added. A plug-in
        // left over from one effect would make the next one fail here.
        ASSERT_EQ (c.size(), 1u) << c.dump();
        EXPECT_EQ (c[0]["id"], added.details["pluginId"]);
        const auto values = held (added.details["pluginId"].get<std::string>());
        // Not each effect has to report such defaults; when the field is absent the object is
        // empty and the loop below has nothing to compare.
        const auto defaults = added.details.value ("audibilityDefaults", json::Json::object());
        for (const auto& [paramId, value] : defaults.items())
        {
            ASSERT_TRUE (values.contains (paramId)) << paramId << " in " << values.dump();
            EXPECT_NEAR (values[paramId].get<double>(), value.get<double>(), 1e-6) << paramId << ": the default is what the engine holds";
        }
        // Removed by the id the answer gave, which also shows that this id is one the next action
        // can use.
        auto removed = one ({ { "operation", "remove_plugin" }, { "trackIdentifier", "1" }, { "pluginName", added.details["pluginId"] } });
        ASSERT_TRUE (removed.success) << removed.message;
        EXPECT_TRUE (chain().empty());
    }
    EXPECT_GT (own, 5);
}

TEST_F (RealBridgePluginActions, TheSearchFindsEveryBuiltInEffectByItsName)
{
    const auto text = engine->getAvailablePlugins().value_or ("[]");
    const auto names = plugins::catalogueNames (text);
    ASSERT_TRUE (names);
    // Several of these names lie inside one another: "Equaliser" is part of "3-Band Equaliser" and
    // "8-Band Equaliser". An exact name has to win over names that merely contain it.
    for (const char* name : { "Reverb", "Delay", "Chorus", "Phaser", "Compressor", "Pitch Shifter", "Low/High-Pass Filter",
                              "Equaliser", "Sampler", "Gate", "Limiter", "DJ EQ", "DJ Filter", "3-Band Equaliser", "8-Band Equaliser",
                              "Zorvi Stutter", "Ring Modulation", "SimpleMBComp", "Zorvi_Distortion", "CHOW Distortion" })
    {
        SCOPED_TRACE (name);
        // Asked for by its own name, the effect of that name and no other.
        EXPECT_EQ (plugins::choosePluginFor (name, *names).chosen, std::optional<std::string> (name));
    }
    // Added by the name the search found: the effect of that name, not one it resembles.
    auto added = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "3-Band Equaliser" } });
    ASSERT_TRUE (added.success) << added.message;
    // The type shows which effect the engine really made, where the name in an answer would just
    // repeat the request.
    EXPECT_EQ (chain()[0]["type"], "3bandEq") << chain().dump();
}

TEST_F (RealBridgePluginActions, TheLibraryShowsTheEnginesFurtherEffectsInAGroupOfTheirOwn)
{
    // Chorus, Phaser and Delay are both among the nine and among the further
    // effects: in one group a person could not tell which is which.
    const auto catalogue = AvailablePluginInfo::parseCatalogue (engine->getAvailablePlugins().value_or ("[]"));
    std::map<std::string, std::vector<std::string>> builtInGroups;
    for (const auto& group : LibraryBrowser::groupByManufacturer (catalogue))
        for (const auto& p : group.plugins)
            if (p.type == "Built-In")
                builtInGroups[group.manufacturer].push_back (p.name);
    // Asserted before the lookups below, because operator[] on a map adds an empty group for a
    // missing name and would change the count. References into a std::map stay valid when another
    // key is added, so nine survives the second lookup.
    ASSERT_EQ (builtInGroups.size(), 2u);
    const auto& nine = builtInGroups["Zorvi Labs"];
    // The escapes are the UTF-8 bytes of an en dash. The space after them also ends the last hex
    // escape, which would otherwise take in any hex digit that followed.
    const auto& more = builtInGroups["Zorvi Labs \xe2\x80\x93 More Effects"];
    EXPECT_EQ (nine.size(), 9u);
    // 9 and 14 make 23 entries; with Chorus, Phaser and Delay in both groups that is 20 different
    // names, as many as the search test above lists.
    EXPECT_EQ (more.size(), 14u);
    for (const auto* names : { &nine, &more })
        EXPECT_EQ (std::set<std::string> (names->begin(), names->end()).size(), names->size()) << "a name twice in one group";
    for (const char* shared : { "Chorus", "Phaser", "Delay" })
    {
        EXPECT_NE (std::find (nine.begin(), nine.end(), shared), nine.end()) << shared;
        EXPECT_NE (std::find (more.begin(), more.end(), shared), more.end()) << shared;
    }
}

// The action prompt teaches each plug-in the settings of its own parameter
// list: every one it names, for every built-in effect, is a setting the
// effect takes, applied and held by the engine.
TEST_F (RealBridgePluginActions, EverySettingTheActionPromptTeachesIsOneTheEffectTakes)
{
    const auto catalogue = json::parse (engine->getAvailablePlugins().value_or ("[]"));
    ASSERT_TRUE (catalogue && catalogue->is_array());
    MusicContext context;
    std::set<std::string> withParameters;
    for (const auto& entry : *catalogue)
    {
        if (entry.value ("type", "") != "Built-In" || entry.value ("name", "").empty())
            continue;
        const auto name = entry["name"].get<std::string>();
        const auto description = json::parse (engine->getPluginParameters (name).value_or ("{}"));
        ASSERT_TRUE (description.has_value()) << name;
        // Effects without parameters stay out of both the context and the expected set, since
        // there is nothing to teach for them.
        if (! description->contains ("parameters") || (*description)["parameters"].empty())
            continue;
        // Keyed by name, so a name that stands in the catalogue twice, such as Chorus, gives one
        // entry and one line to expect.
        context.pluginParameters[name] = *description;
        withParameters.insert (name);
    }
    ASSERT_GT (withParameters.size(), 5u);

    const auto prompt = assistant::actionSystemPrompt (context);
    EXPECT_EQ (prompt.find ("High-pass freq"), std::string::npos) << "a setting the Equaliser does not have";
    const auto from = prompt.find ("Plug-in parameters (");
    ASSERT_NE (from, std::string::npos) << prompt;
    std::set<std::string> taughtPlugins;
    std::istringstream lines (prompt.substr (from));
    std::string line;
    // Drops the rest of the heading line. The loop then reads on as long as a line starts with "-
    // ", so the first other line ends the list.
    std::getline (lines, line);
    while (std::getline (lines, line) && line.rfind ("- ", 0) == 0)
    {
        const auto colon = line.find (": ");
        ASSERT_NE (colon, std::string::npos) << line;
        // Cuts the name out between the dash and the colon: in "- Reverb: ..." the colon is at 8,
        // so six characters from position 2 give "Reverb".
        const auto plugin = line.substr (2, colon - 2);
        SCOPED_TRACE (plugin);
        taughtPlugins.insert (plugin);
        // Every quoted key of the line (the words of a choice stand in its
        // parentheses), each set to its own default (or its lowest value).
        std::map<std::string, json::Json> defaults;
        // A parameter with a list of values takes its default as it stands, even when that is a
        // word. One without a numeric default takes its minimum, or 0 when it has none.
        for (const auto& d : context.pluginParameters[plugin]["parameters"])
            defaults[d.value ("paramId", std::string())] = d.contains ("values")                                ? d["defaultValue"]
                                                           : d.value ("defaultValue", json::Json()).is_number() ? d["defaultValue"]
                                                                                                                : json::Json (d.value ("minValue", 0.0));
        json::Json settings = json::Json::object();
        // Counts open parentheses, so that in "mode" ("lowpass" or "highpass") the key, at depth
        // 0, is collected and the two words, at depth 1, are passed over.
        int depth = 0;
        for (std::size_t at = colon; at < line.size(); ++at)
        {
            if (line[at] == '(' || line[at] == ')')
                depth += line[at] == '(' ? 1 : -1;
            if (line[at] != '"')
                continue;
            const auto end = line.find ('"', at + 1);
            ASSERT_NE (end, std::string::npos) << line;
            if (depth == 0)
            {
                const auto key = line.substr (at + 1, end - at - 1);
                ASSERT_TRUE (defaults.count (key)) << key << " is no parameter of " << plugin;
                settings[key] = defaults[key];
            }
            // Goes on from the closing quote, which would otherwise be taken for the start of the
            // next key. It also keeps parentheses inside a quoted key from changing the depth.
            at = end;
        }
        ASSERT_FALSE (settings.empty()) << line;
        const auto added = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "1" }, { "pluginName", plugin }, { "pluginSettings", settings } });
        EXPECT_TRUE (added.success) << added.message;
        EXPECT_FALSE (added.details.contains ("unmappedKeys")) << added.details.dump();
        EXPECT_FALSE (added.details.contains ("notApplied")) << added.details.dump();
        const auto held = added.details.value ("appliedParameters", json::Json::object());
        // Success alone is not enough, as a request succeeds with some of its values refused. The
        // counts must match for each setting sent to have been applied.
        EXPECT_EQ (held.size(), settings.size()) << "the engine holds every one: " << held.dump();
        // Walks a copy of the chain taken at the start, so removing plug-ins does not disturb the
        // loop. The chain must be empty for the next effect to be added as a new instance.
        for (const auto& e : chain())
            (void) one ({ { "operation", "remove_plugin" }, { "trackIdentifier", "1" }, { "pluginName", e["id"].is_string() ? e["id"].get<std::string>() : e["id"].dump() } });
        ASSERT_TRUE (chain().empty());
    }
    EXPECT_EQ (taughtPlugins, withParameters) << "every built-in with parameters is taught";
}

namespace
{
/** A stereo WAV of one second of a low sine, then one second of a high one,
    both at half of full scale. */
void writeLowThenHigh (const juce::File& file, double lowHz, double highHz)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> buffer (2, (int) (2 * rate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The tone changes at sample 44100 of 88200. With whole-number frequencies both sines pass
        // through zero there, so the change makes no click that would put other frequencies into
        // the measurement.
        const auto hz = i < (int) rate ? lowHz : highHz;
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)));
    }
    juce::WavAudioFormat wav;
    // On success the writer owns the stream. The WAV is completed when the writer is destroyed at
    // the end of this function, so the file is whole once the function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

/** The peak of a sound file between two times, in dB of full scale; -200 when it cannot be read. */
double peakDbBetween (const juce::File& file, double from, double to)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return -200.0;
    // Times become samples at the file's own rate: 0.5 s at 44100 Hz is sample 22050.
    const auto start = (juce::int64) (from * reader->sampleRate), length = (juce::int64) ((to - from) * reader->sampleRate);
    // A file that ends before the span gives -200 too; the reader would otherwise fill the missing
    // part with silence.
    if (start + length > reader->lengthInSamples)
        return -200.0;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) length);
    reader->read (&buffer, 0, (int) length, start, true, true);
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
    // Pure silence is handled apart, because the logarithm of zero is minus infinity.
    return peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -200.0;
}

// Adds a second track with sound, so that a request naming "BGV" has to find a track other than
// the first. chain() and held() read the first track, hence the separate lookups here.
struct RealBridgeFilterRequest : RealBridgePluginActions
{
    juce::File exports;
    // Numbers the rendered files mix-0, mix-1 and so on, so a measurement cannot come from an
    // earlier render.
    int renders = 0;

    /** A second track, "BGV", playing 50 Hz for a second and then 3 kHz. */
    void addBackingVocals()
    {
        const auto audio = folder.child ("audio");
        audio.createDirectory();
        writeLowThenHigh (audio.getChildFile ("bgv.wav"), 50.0, 3000.0);
        ASSERT_TRUE (manager->addTracks ({ "bgv.wav" }, audio.getFullPathName().toStdString(), 0.0f, 0.0f));
        // Waits for the clip as well as the track: a render without the clip would have nothing to
        // measure.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && ! vm->clips->empty(); }));
        engine->setTrackName (id (1), "BGV");
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[1].name == "BGV"; }));
        exports = folder.child ("exports");
        exports.createDirectory();
    }

    /** The rendered mix's peak in the low second and in the high one (the
        first half of each second left for the filter to settle). */
    std::pair<double, double> renderedLowAndHighDb()
    {
        const auto name = "mix-" + std::to_string (renders++);
        std::vector<bool> outcomes;
        // The callback writes into a local vector by reference, so the wait below has to see it
        // called before this function returns. A vector, unlike a flag, also shows a second call.
        manager->renderMix (name, ".wav", exports.getFullPathName().toStdString(), [&] (bool ok) { outcomes.push_back (ok); });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! outcomes.empty(); }, 60000));
        EXPECT_EQ (outcomes, (std::vector<bool> { true }));
        const auto file = exports.getChildFile (name + ".wav");
        // Each span stops 0.05 s before its second ends, which keeps it clear of the change of
        // tone at 1 s and of the end of the audio at 2 s.
        return { peakDbBetween (file, 0.5, 0.95), peakDbBetween (file, 1.5, 1.95) };
    }

    // Looks the filter up by name and gives its id, or nothing when the track has none. It is
    // asked again after the session is reopened instead of reusing the earlier id.
    std::optional<std::string> filterOnBGV()
    {
        const auto c = json::parse (engine->pluginsForTrack (id (1)).value_or ("[]")).value_or (json::Json::array());
        for (const auto& e : c)
            if (e.value ("name", "") == "Low/High-Pass Filter")
                return e["id"].get<std::string>();
        return std::nullopt;
    }

    json::Json heldOnBGV (const std::string& pluginId)
    {
        return json::parse (engine->getPluginParametersForTrack (id (1), pluginId).value_or ("{}")).value_or (json::Json::object());
    }
};
} // namespace

// "High-pass the BGV at 120 Hz", as the model writes it: a high-pass filter
// the engine holds, plays, reports and keeps through a save.
TEST_F (RealBridgeFilterRequest, AHighPassAt120HzCutsTheLowsAndKeepsItsModeThroughASave)
{
    addBackingVocals();
    // The track as it plays without the filter.
    const auto plain = renderedLowAndHighDb();
    // Both tones must be clearly heard without the filter; the source peaks at half of full scale,
    // about -6 dB. This also rules out the -200 of an unreadable file, against which the later
    // comparisons would mean nothing.
    ASSERT_GT (plain.first, -20.0);
    ASSERT_GT (plain.second, -20.0);

    const auto results = run (R"(ACTION: plugin_operation|add_plugin_with_settings|BGV|Low/High-Pass Filter|{"frequency": 120, "mode": "highpass"})");
    ASSERT_EQ (results.size(), 1u);
    const auto& r = results[0];
    ASSERT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Added Low/High-Pass Filter to BGV with settings: frequency 120 Hz, mode highpass");

    const auto plugin = filterOnBGV();
    ASSERT_TRUE (plugin.has_value());
    EXPECT_EQ (r.details["pluginId"], *plugin);
    auto held = heldOnBGV (*plugin);
    EXPECT_EQ (held["mode"], "highpass") << held.dump();
    EXPECT_NEAR (held["frequency"].get<double>(), 120.0, 1e-3);

    // What plays: the 50 Hz second is cut, the 3 kHz one passes.
    const auto played = renderedLowAndHighDb();
    // 12 dB less is about a quarter of the amplitude, and the 0.5 dB allowed below is about 6
    // percent. The two checks together tell the modes apart: a low-pass at 120 Hz would keep the
    // 50 Hz tone and cut the 3 kHz one.
    EXPECT_LT (played.first, plain.first - 12.0) << "the lows are cut";
    EXPECT_NEAR (played.second, plain.second, 0.5) << "the highs pass";

    // The model was taught the mode and its words.
    bool taught = false;
    for (const auto& d : r.details["pluginParameters"])
        if (d.value ("paramId", "") == "mode")
            taught = d.value ("values", json::Json()) == json::Json ({ "lowpass", "highpass" });
    EXPECT_TRUE (taught) << r.details["pluginParameters"].dump();
    MusicContext context;
    context.pluginParameters["Low/High-Pass Filter"] = *json::parse (engine->getPluginParameters ("Low/High-Pass Filter").value_or ("{}"));
    const auto prompt = assistant::actionSystemPrompt (context);
    EXPECT_NE (prompt.find (R"(- Low/High-Pass Filter: "frequency" (10 to 22000), "mode" ("lowpass" or "highpass"))"), std::string::npos) << prompt;

    // The session keeps it: opened again, the filter is high-pass and plays so.
    const auto sessionFile = folder.child ("Sessions/BGV.dravoedit");
    sessionFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
    ASSERT_TRUE (manager->newSession());
    // The old tracks must be gone before the load. Otherwise the next wait, for two tracks with
    // "BGV" second, could be met by the session that was just saved.
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->empty(); }));
    ASSERT_TRUE (manager->loadSessionFromURL (sessionFile));
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[1].name == "BGV"; }));
    const auto reopened = filterOnBGV();
    ASSERT_TRUE (reopened.has_value());
    held = heldOnBGV (*reopened);
    EXPECT_EQ (held["mode"], "highpass") << held.dump();
    const auto playedAgain = renderedLowAndHighDb();
    // Measured against the render without the filter, so the reopened session has to show the full
    // cut by itself.
    EXPECT_LT (playedAgain.first, plain.first - 12.0);
    EXPECT_NEAR (playedAgain.second, plain.second, 0.5);

    // Read back as the model reads it.
    const auto read = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "BGV" }, { "pluginName", "Low/High-Pass Filter" } });
    ASSERT_TRUE (read.success) << read.message;
    EXPECT_EQ (json::parse (read.details["currentParameters"].get<std::string>())->at ("mode"), "highpass");
}

// Settings cut short in the line: no settings are read from it, the plug-in
// is not added to stand at its defaults, and the answer says so.
TEST_F (RealBridgePluginActions, SettingsThatDoNotReadAreNamedAndAddNothing)
{
    // The closing brace of the settings is missing. The two values before the break look usable,
    // yet neither may be taken.
    const auto results = run (R"(ACTION: plugin_operation|add_plugin_with_settings|Vocals|Equaliser|{"hiGain": 3, "hiFreq": 10000)");
    ASSERT_EQ (results.size(), 1u);
    const auto& r = results[0];
    EXPECT_FALSE (r.success) << "nothing the request set was applied";
    EXPECT_EQ (r.message, R"(Equaliser was not added to Vocals: its settings could not be read ({"hiGain": 3, "hiFreq": 10000))");
    EXPECT_EQ (r.message.find ("Parameter IDs returned"), std::string::npos);
    EXPECT_TRUE (chain().empty()) << chain().dump();
    EXPECT_TRUE (r.details.contains ("pluginParameters")) << "the model still gets the ids to set";

    // Again on an instance that is there: nothing is changed, and it says why.
    const auto added = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "Vocals" }, { "pluginName", "Equaliser" } });
    ASSERT_TRUE (added.success) << added.message;
    const auto c = chain();
    ASSERT_EQ (c.size(), 1u) << c.dump();
    // Taken before the broken request, so the last check can compare the whole set of values and
    // would notice hiGain moved to 3.
    const auto values = held (c[0]["id"].get<std::string>());
    const auto again = run (R"(ACTION: plugin_operation|add_plugin_with_settings|Vocals|Equaliser|{"hiGain": 3)");
    ASSERT_EQ (again.size(), 1u);
    EXPECT_FALSE (again[0].success);
    EXPECT_EQ (again[0].message, R"(Nothing was changed on Equaliser on Vocals: its settings could not be read ({"hiGain": 3))");
    EXPECT_EQ (chain().size(), 1u);
    EXPECT_EQ (held (c[0]["id"].get<std::string>()), values);
}

// The values an answer names are written as a person writes them: the
// engine holds 32-bit numbers, and 0.8 is "0.8".
TEST_F (RealBridgePluginActions, TheValuesAnAnswerNamesReadAsAPersonWritesThem)
{
    const auto added = run (R"(ACTION: plugin_operation|add_plugin_with_settings|Vocals|Reverb|{"Room Size": 0.8, "Damping": 0.35})");
    ASSERT_EQ (added.size(), 1u);
    ASSERT_TRUE (added[0].success) << added[0].message;
    // The settings come in the order of their ids, damping before room size, although the request
    // had them the other way round. Written out in full, the 32-bit 0.8 would read
    // 0.800000011920929.
    EXPECT_EQ (added[0].message, "Added Reverb to Vocals with settings: damping 0.35, room size 0.8");
    const auto updated = run (R"(ACTION: plugin_operation|add_plugin_with_settings|Vocals|Reverb|{"wet level": 0.3})");
    ASSERT_EQ (updated.size(), 1u);
    ASSERT_TRUE (updated[0].success) << updated[0].message;
    // The Reverb is already there, so the answer says "Updated" and names just the setting of this
    // request, not the two from before.
    EXPECT_EQ (updated[0].message, "Updated parameters for Reverb on Vocals: wet level 0.3");
}
