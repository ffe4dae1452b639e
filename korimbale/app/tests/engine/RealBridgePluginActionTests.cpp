// The assistant's plug-in actions through the real bridge and engine on the
// null device, with the engine's own effects: what each answer reports is
// compared with what the engine's chains and parameters hold afterwards.
#include "Assistant/AIResponseParser.h"
#include "Assistant/ConversationPrompts.h"
#include "ViewModels/Actions/PluginRules.h"
#include "ViewModels/LibraryBrowserModel.h"
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using namespace korimbale;

namespace
{
struct RealBridgePluginActions : test::RealBridgeSessionFixture
{
    RealBridgePluginActions() { sendsSessionContext = false; }

    void SetUp() override
    {
        RealBridgeSessionFixture::SetUp();
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }, 5000));
        engine->setTrackName (trackId(), "Vocals");
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1 && vm->tracks.get()[0].name == "Vocals"; }, 5000));
    }

    std::string trackId() const { return std::to_string (vm->tracks.get()[0].engineTrackId); }

    std::vector<ActionResult> run (const std::string& reply) { return runActions (AIResponseParser::extractActions (reply)); }

    ActionResult one (json::Json parameters)
    {
        const auto results = runActions ({ AIAction { AIAction::ActionType::pluginOperation, std::move (parameters), 1.0 } });
        EXPECT_EQ (results.size(), 1u);
        return results.empty() ? ActionResult() : results[0];
    }

    json::Json chain() { return json::parse (engine->pluginsForTrack (trackId()).value_or ("[]")).value_or (json::Json::array()); }

    json::Json held (const std::string& pluginId)
    {
        return json::parse (engine->getPluginParametersForTrack (trackId(), pluginId).value_or ("{}")).value_or (json::Json::object());
    }
};
} // namespace

TEST_F (RealBridgePluginActions, AReverbWithSettingsIsAddedWithTheValuesTheEngineThenHolds)
{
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
    ASSERT_TRUE (r.details["appliedParameters"].contains ("room size")) << r.details.dump();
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
    EXPECT_TRUE (again.success) << again.message;
    EXPECT_EQ (chain().size(), 1u);
    EXPECT_NEAR (held (id)["wet level"].get<double>(), 0.25, 1e-6);
    EXPECT_NE (again.message.find ("Dry Level"), std::string::npos) << "the refused value is named: " << again.message;
}

TEST_F (RealBridgePluginActions, AReadOfAMissingPlugInAddsItOnlyWhenItCanBeRead)
{
    auto read = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "Delay" } });
    ASSERT_TRUE (read.success) << read.message;
    EXPECT_EQ (read.details["addedToRead"], true);
    EXPECT_EQ (chain().size(), 1u);
    const auto current = json::parse (read.details["currentParameters"].get<std::string>());
    ASSERT_TRUE (current && ! current->empty());
    EXPECT_EQ (*current, held (read.details["pluginId"].get<std::string>()));

    // A plug-in the engine cannot make: the read fails and the chain stays.
    const auto before = chain();
    auto missing = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "No Such Processor" } });
    EXPECT_FALSE (missing.success);
    EXPECT_EQ (chain(), before);
}

TEST_F (RealBridgePluginActions, RemoveListAndSelectByIdAndANameThatIsThereAddsNothing)
{
    ASSERT_TRUE (one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Chorus" } }).success);
    auto second = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Phaser" } });
    ASSERT_TRUE (second.success) << second.message;
    const auto phaser = second.details["pluginId"].get<std::string>();

    auto r = one ({ { "operation", "list_plugins" }, { "trackIdentifier", "1" } });
    EXPECT_EQ (r.message, "Vocals has: Chorus, Phaser");
    r = one ({ { "operation", "select_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "phaser" } });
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
        ++own;
        const auto name = entry["name"].get<std::string>();
        SCOPED_TRACE (name);
        auto added = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", name } });
        ASSERT_TRUE (added.success) << added.message;
        EXPECT_EQ (added.details["pluginName"], name);
        const auto c = chain();
        ASSERT_EQ (c.size(), 1u) << c.dump();
        EXPECT_EQ (c[0]["id"], added.details["pluginId"]);
        const auto values = held (added.details["pluginId"].get<std::string>());
        const auto defaults = added.details.value ("audibilityDefaults", json::Json::object());
        for (const auto& [paramId, value] : defaults.items())
        {
            ASSERT_TRUE (values.contains (paramId)) << paramId << " in " << values.dump();
            EXPECT_NEAR (values[paramId].get<double>(), value.get<double>(), 1e-6) << paramId << ": the default is what the engine holds";
        }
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
    ASSERT_EQ (builtInGroups.size(), 2u);
    const auto& nine = builtInGroups["Zorvi Labs"];
    const auto& more = builtInGroups["Zorvi Labs \xe2\x80\x93 More Effects"];
    EXPECT_EQ (nine.size(), 9u);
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
        if (! description->contains ("parameters") || (*description)["parameters"].empty())
            continue;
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
    std::getline (lines, line);
    while (std::getline (lines, line) && line.rfind ("- ", 0) == 0)
    {
        const auto colon = line.find (": ");
        ASSERT_NE (colon, std::string::npos) << line;
        const auto plugin = line.substr (2, colon - 2);
        SCOPED_TRACE (plugin);
        taughtPlugins.insert (plugin);
        // Every quoted key of the line, each set to its own default (or its lowest value).
        std::map<std::string, double> defaults;
        for (const auto& d : context.pluginParameters[plugin]["parameters"])
            defaults[d.value ("paramId", std::string())] = d.value ("defaultValue", json::Json()).is_number() ? d["defaultValue"].get<double>() : d.value ("minValue", 0.0);
        json::Json settings = json::Json::object();
        for (std::size_t at = line.find ('"', colon); at != std::string::npos; at = line.find ('"', line.find ('"', at + 1) + 1))
        {
            const auto end = line.find ('"', at + 1);
            ASSERT_NE (end, std::string::npos) << line;
            const auto key = line.substr (at + 1, end - at - 1);
            ASSERT_TRUE (defaults.count (key)) << key << " is no parameter of " << plugin;
            settings[key] = defaults[key];
        }
        ASSERT_FALSE (settings.empty()) << line;
        const auto added = one ({ { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "1" }, { "pluginName", plugin }, { "pluginSettings", settings } });
        EXPECT_TRUE (added.success) << added.message;
        EXPECT_FALSE (added.details.contains ("unmappedKeys")) << added.details.dump();
        EXPECT_FALSE (added.details.contains ("notApplied")) << added.details.dump();
        const auto held = added.details.value ("appliedParameters", json::Json::object());
        EXPECT_EQ (held.size(), settings.size()) << "the engine holds every one: " << held.dump();
        for (const auto& e : chain())
            (void) one ({ { "operation", "remove_plugin" }, { "trackIdentifier", "1" }, { "pluginName", e["id"].is_string() ? e["id"].get<std::string>() : e["id"].dump() } });
        ASSERT_TRUE (chain().empty());
    }
    EXPECT_EQ (taughtPlugins, withParameters) << "every built-in with parameters is taught";
}
