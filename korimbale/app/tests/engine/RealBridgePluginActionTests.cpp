// The assistant's plug-in actions through the real bridge and engine on the
// null device, with the engine's own effects: what each answer reports is
// compared with what the engine's chains and parameters hold afterwards.
#include "Assistant/AIResponseParser.h"
#include "ViewModels/Actions/PluginRules.h"
#include "ViewModels/LibraryBrowserModel.h"
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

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
    // The category names the chorus, which is there already ("flanger" is
    // in no plug-in's name: "modulation" now names the ring modulator).
    r = one ({ { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "flanger" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.details["skipped"], true) << r.details.dump();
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
