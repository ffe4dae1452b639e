// The assistant's preset actions on the built instrument, hosted by the real
// engine on its null device: a preset set by number and one chosen for
// generated notes from their description change the program the instrument
// itself then holds (its saved state's current preset), and undo and redo
// take a choice back and make it again; through the assistant's pane, a
// reply's own preset outlives the instrument step of its notes, and one undo
// takes both back.
#include "Assistant/MusicContextRules.h"
#include "EngineBindings.h"
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/Actions/PluginRules.h"
#include "ViewModels/MixerViewModel.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "support/RealBridgePromptFixture.h"
#include "support/RealBridgeSessionFixture.h"
#include "tests/unit/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korimbale;

namespace
{
/** The null device with the built instrument scanned. */
ZorviEngine::Options withDravo (const test::TemporaryFolder& folder)
{
    const auto engineFolder = folder.child ("engine");
    engineFolder.createDirectory();
    auto options = zorvi::test::nullDeviceOptions (engineFolder);
    options.scanPlugins = true;
    options.pluginScanner = juce::File (KORIMBALE_PLUGIN_SCANNER);
    options.pluginScanTimeoutMs = 30000;
    options.pluginSearchPaths["VST3"] = juce::FileSearchPath (juce::File (KORIMBALE_DRAVO_VST3).getParentDirectory().getFullPathName());
    return options;
}

/** The instrument's catalogue and its program (its preset parameter's saved value), read from its own state. */
std::pair<std::vector<json::Json>, int> heldProgramOf (ZorviEngineBindings& engine, const std::string& trackId, const std::string& pluginId)
{
    const auto answer = engine.getPluginStateInformation (trackId, pluginId).value_or ("{}");
    const auto catalogue = MusicContextRules::presetCatalogFromStateAnswer (answer);
    EXPECT_TRUE (catalogue.has_value());
    const auto doc = json::parse (answer);
    const auto xml = MusicContextRules::unpackPluginStateXml ((*doc)["stateData"].get<std::string>());
    EXPECT_TRUE (xml.has_value());
    const auto root = juce::XmlDocument::parse (juce::String::fromUTF8 (xml->c_str()));
    EXPECT_NE (root, nullptr);
    int index = -1;
    if (root != nullptr)
        for (const auto* param : root->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "preset_index")
                index = (int) std::lround (param->getDoubleAttribute ("value", -1.0));
    return { catalogue.value_or (std::vector<json::Json>()), index };
}

/** A preset whose name, as the description of generated notes, infers that preset (and not `other`). */
std::optional<plugins::PresetEntry> presetItsNameInfers (const std::vector<json::Json>& catalogue, int other)
{
    const auto entries = plugins::presetEntriesFromCatalogue (catalogue);
    for (const auto& e : entries)
        if (e.number > 20 && e.number != other && plugins::inferBestPresetIndex (e.name, entries) == e.number)
            return e;
    return std::nullopt;
}

struct DravoPresetActions : test::RealBridgeSessionFixture
{
    DravoPresetActions()
    {
        teardownMessagesMs = 500;
        sendsSessionContext = false;
    }

    ZorviEngine::Options engineOptions() override { return withDravo (folder); }

    void SetUp() override
    {
        RealBridgeSessionFixture::SetUp();
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }));
    }

    std::string trackId() const { return std::to_string (vm->tracks.get()[0].engineTrackId); }

    std::pair<std::vector<json::Json>, int> heldProgram (const std::string& pluginId) { return heldProgramOf (*engine, trackId(), pluginId); }
};
} // namespace

TEST_F (DravoPresetActions, APresetByNumberAndOneInferredFromTheNotesChangeTheInstrumentsProgram)
{
    // Added with a preset: the instrument plain, then its preset.
    auto results = runActions ({ AIAction { AIAction::ActionType::pluginOperation,
                                            { { "operation", "add_plugin_with_settings" },
                                              { "trackIdentifier", "1" },
                                              { "pluginName", "dravo" },
                                              { "pluginSettings", { { "preset_index", 5 }, { "cutoff", 0.1 } } } },
                                            1.0 } });
    ASSERT_EQ (results.size(), 1u);
    ASSERT_TRUE (results[0].success) << results[0].message;
    const auto id = results[0].details["pluginId"].get<std::string>();
    auto [catalogue, held] = heldProgram (id);
    ASSERT_GT (catalogue.size(), 20u);
    EXPECT_EQ (held, 5);
    EXPECT_EQ (results[0].details["presetName"], catalogue[5]["name"]);
    EXPECT_NE (results[0].message.find ("cutoff"), std::string::npos) << "the setting the preset replaces is named: " << results[0].message;

    // By number.
    results = runActions ({ AIAction { AIAction::ActionType::pluginOperation,
                                       { { "operation", "set_plugin_preset" }, { "trackIdentifier", "1" }, { "pluginId", "Dravo" }, { "presetIndex", 12 } },
                                       1.0 } });
    ASSERT_TRUE (results.at (0).success) << results[0].message;
    EXPECT_EQ (heldProgram (id).second, 12);
    // The choice is in the undo history: one undo brings back the program
    // before it, one redo the choice again.
    ASSERT_TRUE (engine->undo());
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return heldProgram (id).second == 5; })) << "undo brings back the program before the choice";
    ASSERT_TRUE (engine->redo());
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return heldProgram (id).second == 12; })) << "redo makes the choice again";
    results = runActions ({ AIAction { AIAction::ActionType::pluginOperation,
                                       { { "operation", "set_plugin_preset" }, { "trackIdentifier", "1" }, { "pluginId", id }, { "presetIndex", 100000 } },
                                       1.0 } });
    EXPECT_FALSE (results.at (0).success);
    EXPECT_EQ (heldProgram (id).second, 12) << "a number past the catalogue changes nothing";

    // Generated notes described like one of the presets: the instrument
    // already there keeps its preset; on a track without one, the
    // instrument the step adds takes the preset that fits them.
    const auto fitting = presetItsNameInfers (catalogue, 12);
    ASSERT_TRUE (fitting.has_value());
    const auto notesDescribedAs = [this] (const std::string& description) {
        return runActions ({ AIAction { AIAction::ActionType::midiOperation,
                                        { { "operation", "create_midi" },
                                          { "midiNotes", json::Json::array ({ { { "pitch", 48 }, { "startTime", 0 }, { "velocity", 100 } } }) },
                                          { "description", description } },
                                        1.0 } });
    };
    const auto said = [] (const std::vector<ActionResult>& rs) {
        std::string all;
        for (const auto& r : rs)
            all += std::string (r.success ? "[ok] " : "[failed] ") + r.message + "\n";
        return all;
    };
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    vm->hasActiveSelection = true;
    results = notesDescribedAs (fitting->name);
    EXPECT_TRUE (std::all_of (results.begin(), results.end(), [] (const ActionResult& r) { return r.success; })) << said (results);
    EXPECT_EQ (heldProgram (id).second, 12) << "the notes replaced the instrument's preset:\n"
                                            << said (results);
    EXPECT_EQ (json::parse (engine->pluginsForTrack (trackId()).value_or ("[]"))->size(), 1u) << "no second instrument";

    ASSERT_TRUE (manager->newMidiTrack());
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; }));
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    results = notesDescribedAs (fitting->name);
    const auto second = std::to_string (vm->tracks.get()[1].engineTrackId);
    const auto chain = json::parse (engine->pluginsForTrack (second).value_or ("[]")).value_or (json::Json::array());
    ASSERT_EQ (chain.size(), 1u) << said (results);
    const auto added = chain[0]["id"].is_string() ? chain[0]["id"].get<std::string>() : chain[0]["id"].dump();
    EXPECT_EQ (heldProgramOf (*engine, second, added).second, fitting->number) << fitting->name << "\n"
                                                                               << said (results);
}

namespace
{
/** The same instrument reached through the assistant's pane: a reply of the
    messages provider, faked on 127.0.0.1, runs through the prompt view model. */
struct DravoPresetRequests : test::RealBridgePromptFixture
{
    DravoPresetRequests() { teardownMessagesMs = 500; }

    ZorviEngine::Options engineOptions() override { return withDravo (folder); }

    void SetUp() override
    {
        startPrompt();
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1 && mixer->tracks->size() == 1; }));
        connectPrompt();
    }

    std::string trackId() const { return id (0); }

    std::string dravoId() const
    {
        for (const auto& p : json::parse (engine->pluginsForTrack (trackId()).value_or ("[]")).value_or (json::Json::array()))
            if (p.is_object() && p.value ("name", std::string()).find ("Dravo") != std::string::npos)
                return p["id"].is_string() ? p["id"].get<std::string>() : p["id"].dump();
        return {};
    }

    int clipCount() const
    {
        const auto timeline = json::parse (engine->getTimeline().value_or ("{}")).value_or (json::Json::object());
        int n = 0;
        for (const auto& t : timeline.value ("tracks", json::Json::array()))
            n += (int) t.value ("clips", json::Json::array()).size();
        return n;
    }
};
} // namespace

TEST_F (DravoPresetRequests, AReplysPresetAndItsNotesAreKeptTogetherAndUndoneTogether)
{
    ask ("ACTION: plugin_operation|add_plugin_with_settings|1|Dravo|{\"preset_index\": 5}", "put the instrument on the keys");
    const auto plugin = dravoId();
    ASSERT_FALSE (plugin.empty()) << contents().back();
    auto [catalogue, held] = heldProgramOf (*engine, trackId(), plugin);
    ASSERT_EQ (held, 5) << contents().back();

    // Notes described like another preset, in the reply that chose preset 12:
    // the instrument step leaves the reply's choice alone.
    const auto fitting = presetItsNameInfers (catalogue, 12);
    ASSERT_TRUE (fitting.has_value());
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    vm->hasActiveSelection = true;
    ask ("A line on preset 12.\nACTION: plugin_operation|set_plugin_preset|1|Dravo|12\nACTION: midi_operation|create_midi|" + fitting->name
             + "\nMIDI_NOTES: {\"notes\": [{\"pitch\": 48, \"startTime\": 0, \"duration\": 0.5, \"velocity\": 100}], \"clipLength\": 2}",
         "a " + fitting->name + " line on preset 12");
    EXPECT_EQ (heldProgramOf (*engine, trackId(), plugin).second, 12) << "the notes' description (" << fitting->name << ") replaced it:\n"
                                                                      << contents().back();
    EXPECT_EQ (clipCount(), 1) << contents().back();

    // One engine undo: the notes gone and the program before the request back.
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return heldProgramOf (*engine, trackId(), plugin).second == 5; }))
        << "held " << heldProgramOf (*engine, trackId(), plugin).second;
    EXPECT_EQ (clipCount(), 0);
    EXPECT_EQ (dravoId(), plugin) << "the instrument added by the request before stays";
}

namespace
{
int presetNumberNamed (const std::vector<json::Json>& catalogue, const std::string& name)
{
    for (const auto& e : plugins::presetEntriesFromCatalogue (catalogue))
        if (e.name == name)
            return e.number;
    return -1;
}

/** The body of the last request the provider was sent. */
std::string lastSent (const test::FakeHttpServer& server)
{
    const auto sent = server.requests();
    return sent.empty() ? std::string() : sent.back().body;
}
} // namespace

TEST_F (DravoPresetRequests, APresetIsChosenByItsNameFromTheListThePromptHoldsAndNotesAloneKeepIt)
{
    ask ("ACTION: plugin_operation|add_plugin_with_settings|1|Dravo|{}", "put the dravo instrument on the keys");
    const auto plugin = dravoId();
    ASSERT_FALSE (plugin.empty()) << contents().back();
    const auto catalogue = heldProgramOf (*engine, trackId(), plugin).first;
    const int warm = presetNumberNamed (catalogue, "Warm Pad"), dark = presetNumberNamed (catalogue, "Cinematic Dark");
    ASSERT_GE (warm, 0);
    ASSERT_GE (dark, 0);

    // Asked for a sound: the action prompt lists the presets, and the reply's
    // preset named from it is the one the instrument then holds.
    ask ("ACTION: plugin_operation|set_plugin_preset|1|Dravo|warm pad", "give the keys a warm pad sound");
    const auto sent = lastSent (server);
    EXPECT_NE (sent.find ("Available Dravo Presets"), std::string::npos) << sent.substr (0, 2000);
    EXPECT_NE (sent.find ("Warm Pad (index: " + std::to_string (warm) + ")"), std::string::npos);
    EXPECT_EQ (heldProgramOf (*engine, trackId(), plugin).second, warm) << contents().back();
    EXPECT_EQ (contents().back().find ("I couldn't"), std::string::npos) << contents().back();

    // A name that fits no preset changes nothing and says so.
    ask ("ACTION: plugin_operation|set_plugin_preset|1|Dravo|Glass Harmonica 9000", "use the glass harmonica preset");
    EXPECT_EQ (heldProgramOf (*engine, trackId(), plugin).second, warm);
    EXPECT_NE (contents().back().find ("no preset named 'Glass Harmonica 9000'"), std::string::npos) << contents().back();

    // Notes alone, described like another preset: the instrument there keeps
    // the person's preset, and the reply says nothing of a new one. The
    // generation prompt carries the list too.
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    vm->hasActiveSelection = true;
    ask ("A dark line.\nACTION: midi_operation|create_midi|cinematic dark\n"
         "MIDI_NOTES: {\"notes\": [{\"pitch\": 48, \"startTime\": 0, \"duration\": 0.5, \"velocity\": 100}], \"clipLength\": 2}",
         "write a cinematic dark melody");
    EXPECT_NE (lastSent (server).find ("Available Dravo Presets"), std::string::npos) << lastSent (server).substr (0, 3000);
    EXPECT_EQ (heldProgramOf (*engine, trackId(), plugin).second, warm) << "the notes replaced the person's preset:\n"
                                                                        << contents().back();
    EXPECT_NE (heldProgramOf (*engine, trackId(), plugin).second, dark);
    EXPECT_EQ (clipCount(), 1) << contents().back();
    EXPECT_EQ (contents().back().find ("Cinematic Dark"), std::string::npos) << contents().back();
    EXPECT_EQ (json::parse (engine->pluginsForTrack (trackId()).value_or ("[]"))->size(), 1u) << "no second instrument";
}
