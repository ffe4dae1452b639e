/*
 * Runs the library browser's models and the session rename on small hand-built data and checks
 * what they return, with no window involved. The plug-in tests follow a catalogue from the
 * engine's JSON through parsing, dragging, grouping and searching. The structure and rename tests
 * work on real files in a temporary folder, so they check what is on disk as well as what the
 * calls return. Where an engine is needed, a fake one stands in: its answers are set before the
 * manager is started, and its queue is run by hand.
 */
#include "Services/SavedStructureStore.h"
#include "Services/SessionFiles.h"
#include "Session/SessionRename.h"
#include "ViewModels/LibraryBrowserModel.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Leaves the channel counts unset and defaults to a VST3 effect. Tests that care about the format
// or the category pass their own.
AvailablePluginInfo plugin (std::string name, std::string manufacturer, std::string type = "VST3", std::string category = "Effect")
{
    AvailablePluginInfo p;
    p.name = std::move (name);
    p.manufacturer = std::move (manufacturer);
    p.type = std::move (type);
    p.category = std::move (category);
    return p;
}

// Lays the sections end to end, 8 apart: three labels give 0 to 8, 8 to 16 and 16 to 24. The fixed
// date keeps the result independent of the clock.
SavedStructure structure (std::string name, std::vector<std::string> labels)
{
    std::vector<SavedStructureSection> sections;
    double t = 0;
    for (auto& l : labels)
    {
        sections.emplace_back (l, t, t + 8);
        t += 8;
    }
    return SavedStructure::create (std::move (name), std::move (sections), Date::fromUnixSeconds (0));
}

// Joins name and manufacturer so that namesakes can be told apart in a failure. The format is left
// out, so two formats of one plug-in read the same.
std::vector<std::string> names (const std::vector<AvailablePluginInfo>& list)
{
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back (p.name + "/" + p.manufacturer);
    return out;
}
} // namespace

TEST (PluginCatalogue, TheEnginesListIsReadWithItsDefaults)
{
    // Seven entries go in: two have no usable name and one repeats the built-in Reverb, which
    // leaves Reverb, Synth, Gate and the LV2 Reverb in their original order.
    const auto catalogue = AvailablePluginInfo::parseCatalogue (
        R"([{"name":"Reverb","type":"Built-In","manufacturer":"Zorvi Labs","category":"Effect","isInstrument":false,"numInputChannels":2,"numOutputChannels":2},)"
        R"({"name":"","type":"VST3"},{"type":"LV2"},{"name":"Synth","isInstrument":true},{"name":"Gate","type":"LV2"},)"
        R"({"name":"Reverb","type":"Built-In","manufacturer":"Zorvi Labs","category":"Effect"},{"name":"Reverb","type":"LV2","manufacturer":"Zorvi Labs","category":"Effect"}])");
    ASSERT_EQ (catalogue.size(), 4u) << "nameless entries and a second entry of one identifier go";
    EXPECT_EQ (catalogue[0].numInputChannels, 2);
    // Synth names neither type nor category: the type falls back to a fixed word, the category to
    // the instrument flag. Gate has no such flag and ends as "Other".
    EXPECT_EQ (catalogue[1].type, "Unknown");
    EXPECT_EQ (catalogue[1].category, "Instrument");
    EXPECT_EQ (catalogue[2].category, "Other");
    // An absent channel count stays absent and is not turned into zero.
    EXPECT_FALSE (catalogue[2].numInputChannels.has_value());
    EXPECT_EQ (catalogue[3].id(), "LV2|Effect|Zorvi Labs|Reverb") << "same name, other format: its own entry";
    // An object in place of the list and text that does not parse both give an empty list, so a
    // caller cannot tell either from an engine without plug-ins.
    EXPECT_TRUE (AvailablePluginInfo::parseCatalogue ("{}").empty());
    EXPECT_TRUE (AvailablePluginInfo::parseCatalogue ("not json").empty());

    // The format is compared without regard to case, and both spellings of Audio Unit shorten to
    // one label.
    const std::pair<const char*, const char*> labels[] = { { "VST3", "VST3" }, { "vst3", "VST3" }, { "LV2", "LV2" }, { "AudioUnit", "AU" }, { "au", "AU" }, { "VST", "VST" }, { "Built-In", "Built-In" } };
    for (const auto& [type, label] : labels)
        EXPECT_EQ (plugin ("x", "m", type).formatLabel(), label) << type;
}

TEST (PluginCatalogue, ADraggedPluginIsKnownByItsIdentifier)
{
    // All three share a name and differ only in manufacturer or format, so a lookup by name alone
    // would find the first one each time.
    const std::vector<AvailablePluginInfo> catalogue { plugin ("Echo", "Acme"), plugin ("Echo", "Zed"), plugin ("Echo", "Acme", "LV2") };
    const auto item = PluginDragItem::of (catalogue[1]);
    const auto decoded = PluginDragItem::decode (item.encode());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, item);
    // The result points into the list passed in, so that list must outlive it and must not be
    // changed while the pointer is in use.
    EXPECT_EQ (decoded->resolve (catalogue), &catalogue[1]);
    EXPECT_EQ (PluginDragItem::of (catalogue[2]).resolve (catalogue), &catalogue[2]);
    const auto byName = PluginDragItem::decode (R"({"pluginName":"Echo"})");
    ASSERT_TRUE (byName.has_value());
    EXPECT_EQ (byName->resolve (catalogue), &catalogue[0]) << "a payload with only a name finds the first of that name";
    // The last payload has an identifier but no name and is refused too: a name is required even
    // when the identifier would do for the lookup.
    for (const char* bad : { "", "[]", R"({"pluginName":""})", R"({"pluginId":"x"})" })
        EXPECT_FALSE (PluginDragItem::decode (bad).has_value()) << bad;
    const PluginDragItem gone { "VST3|Effect|Gone|X", "X" };
    EXPECT_EQ (gone.resolve (catalogue), nullptr) << "an identifier no entry has finds nothing, not a namesake";
}

TEST (PluginCatalogue, GroupsByManufacturerAndSearch)
{
    const std::vector<AvailablePluginInfo> catalogue { plugin ("Echo", "Zed"), plugin ("delay", "Acme"), plugin ("Echo", "beta"),
                                                       plugin ("Chorus", ""), plugin ("Echo", "beta", "LV2"), plugin ("Verb", "acme", "VST3", "Reverb") };
    // Groups are ordered without regard to case, which puts beta before Zed. The plug-in with no
    // manufacturer goes under "Unknown", sorted among the others like any name.
    std::vector<std::string> groups;
    for (const auto& g : LibraryBrowser::groupByManufacturer (catalogue))
        groups.push_back (g.manufacturer + ":" + std::to_string (g.plugins.size()));
    EXPECT_EQ (groups.size(), 5u) << "acme and Acme stay apart";
    EXPECT_EQ (groups[2], "beta:2");
    EXPECT_EQ (groups[3], "Unknown:1");
    EXPECT_EQ (groups[4], "Zed:1");
    const auto beta = LibraryBrowser::groupByManufacturer (catalogue)[2];
    EXPECT_EQ (beta.plugins[0].type, "VST3") << "equal names keep catalogue order";

    // The search ignores case and keeps catalogue order; the last two are the VST3 and the LV2
    // entry of the same plug-in.
    EXPECT_EQ (names (LibraryBrowser::matchingPlugins (catalogue, "ECHO")), (std::vector<std::string> { "Echo/Zed", "Echo/beta", "Echo/beta" }));
    EXPECT_EQ (names (LibraryBrowser::matchingPlugins (catalogue, "reverb")), (std::vector<std::string> { "Verb/acme" })) << "category is searched";
    EXPECT_TRUE (LibraryBrowser::matchingPlugins (catalogue, "vst3").empty()) << "the format is not searched";
    EXPECT_TRUE (LibraryBrowser::matchingPlugins (catalogue, "unknown").empty()) << "the group name is not searched";

    // The first matches by a section label and the second by its name. The order of the list is
    // kept, so a match in the name is not ranked higher.
    const std::vector<SavedStructure> structures { structure ("Song A", { "Intro", "reverb part" }), structure ("Reverb ideas", {}), structure ("Other", { "Verse" }) };
    const auto found = LibraryBrowser::matchingStructures (structures, "REVERB");
    ASSERT_EQ (found.size(), 2u);
    EXPECT_EQ (found[0].name, "Song A");
    EXPECT_EQ (LibraryBrowser::sectionSummary (structure ("s", { "Intro", "Verse", "Chorus" })), "Intro \xe2\x86\x92 Verse \xe2\x86\x92 Chorus");
    EXPECT_EQ (LibraryBrowser::sectionSummary (structure ("s", {})), "");
}

TEST (PluginCatalogue, AnEmptyCatalogueSaysSoAndAnUnreadOneWaitsForTheEngine)
{
    // The first flag says whether a list has been read, the second whether it is empty. Until one
    // has been read, the emptiness means nothing.
    EXPECT_EQ (LibraryBrowser::pluginListMessage (false, true), "Loading plugins...");
    EXPECT_EQ (LibraryBrowser::pluginListMessage (true, true), "No plug-ins found");
    EXPECT_FALSE (LibraryBrowser::pluginListMessage (true, false).has_value());

    test::EngineManagerFixture engine;
    engine.fake->on.getAvailablePlugins = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"name":"Gate","type":"LV2"}])"));
    AvailablePluginCache cache;
    ZorviEngineManager unstarted (engine.entryPoints (false), engine.services());
    engine.queue.runPending();
    // Loading from an engine that is not running gives an empty list but must not store it, or the
    // browser would take "not read yet" for "no plug-ins".
    EXPECT_TRUE (cache.load (unstarted).empty());
    EXPECT_FALSE (cache.plugins().has_value()) << "nothing kept before the engine gave its list";
    auto& started = engine.start();
    engine.queue.runPending();
    // The same cache is asked again, which shows that the earlier empty answer did not stick.
    ASSERT_EQ (cache.load (started).size(), 1u);
    EXPECT_EQ (cache.plugins()->front().formatLabel(), "LV2");
}

TEST (SavedStructureList, TheStoreKeepsItsFileInStepWithTheList)
{
    test::TemporaryFolder folder;
    const auto file = folder.path().getChildFile ("Korimbale/saved_structures.json");
    std::string firstId;
    {
        // Each store lives in its own block, so the next one can know only what the previous one
        // wrote to the file. Nothing has written the file yet, and the store starts empty.
        SavedStructureStore store (file);
        EXPECT_TRUE (store.structures->empty());
        const auto a = structure ("A", { "Intro" });
        store.add (a.name, a.sections);
        store.add ("B", {});
        firstId = store.structures->front().id;
        store.rename (firstId, "Bridge mix");
        // An identifier that no structure has is ignored: the list still holds two entries when it
        // is read back.
        store.rename ("00000000-0000-0000-0000-000000000000", "nothing");
    }
    {
        SavedStructureStore store (file);
        ASSERT_EQ (store.structures->size(), 2u);
        EXPECT_EQ (store.structures->front().name, "Bridge mix");
        ASSERT_NE (store.find (firstId), nullptr);
        // Identifiers are read back from the file unchanged, so one taken from the first store
        // still finds its structure here.
        store.remove (firstId);
        EXPECT_EQ (store.find (firstId), nullptr);
    }
    // A third read shows that the removal reached the file too.
    EXPECT_EQ (SavedStructureStore (file).structures->size(), 1u);

    test::LogCapture logs;
    // This is valid JSON of the wrong shape. The log capture has to exist before the store,
    // because loading happens in the store's constructor.
    file.replaceWithText ("[{\"id\": 3}]");
    SavedStructureStore broken (file);
    EXPECT_TRUE (broken.structures->empty());
    EXPECT_TRUE (logs.contains ("SavedStructureStore: Failed to load: "));
    EXPECT_EQ (file.loadFileAsString(), "[{\"id\": 3}]") << "a file that does not load is left alone";
    EXPECT_EQ (LibraryBrowser::trimmedName ("  \tBridge mix \t"), "Bridge mix");
    EXPECT_EQ (LibraryBrowser::trimmedName ("   "), "");
}

TEST (SessionRenameFromTitle, TheFileFolderAndSidecarMoveAndTheEngineIsTold)
{
    test::EngineManagerFixture engine;
    const auto sessions = engine.folder.path().getChildFile ("Sessions");
    const auto file = sessions.getChildFile ("Take.dravoedit");
    // Creates the missing parent folders as well, so Sessions exists before the files below are
    // written into it.
    sessions.getChildFile ("Take/Audio").createDirectory();
    sessions.getChildFile ("Take/Audio/a.wav").replaceWithText ("x");
    sessions.getChildFile ("Take.dravoedit.metadata.json").replaceWithText ("{}");
    // The absolute path is taken before the move and put into both the file and the engine's
    // session, so a reference left behind would still show the old folder.
    const auto oldWav = sessions.getChildFile ("Take/Audio/a.wav").getFullPathName().toStdString();
    file.replaceWithText ("<EDIT><AUDIOCLIP source=\"" + juce::String (oldWav) + "\"/></EDIT>");
    // Takes the name that the rename below is going to ask for.
    sessions.getChildFile ("My Song.dravoedit").replaceWithText ("<EDIT/>");

    std::string loaded;
    engine.fake->on.getSession = [&] { return std::optional<std::string> ("<EDIT><AUDIOCLIP source=\"" + oldWav + "\"/></EDIT>"); };
    engine.fake->on.loadEdit = [&] (ZorviEngineBindings::Text xml) {
        loaded = std::string (*xml);
        return true;
    };
    auto& manager = engine.start();
    engine.queue.runPending();

    SessionInfo renamed;
    // The typed name is cleaned first: the outer blanks go, the colon becomes a space and the
    // question mark leaves nothing behind. That gives "My Song", which is taken, so a number is
    // added.
    ASSERT_TRUE (SessionRename::renameSessionFile (SessionInfo::forFile (file), "  My:Song? ", &manager, renamed).wasOk());
    EXPECT_EQ (renamed.name, "My Song 1") << "the free name after the taken one";
    EXPECT_TRUE (sessions.getChildFile ("My Song 1.dravoedit").existsAsFile());
    EXPECT_TRUE (sessions.getChildFile ("My Song 1/Audio/a.wav").existsAsFile());
    EXPECT_TRUE (sessions.getChildFile ("My Song 1.dravoedit.metadata.json").existsAsFile());
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (sessions.getChildFile ("Take").exists());
    EXPECT_EQ (engine.fake->lastCall ("setEditFilePath")->args[0], sessions.getChildFile ("My Song 1.dravoedit").getFullPathName().toStdString());
    EXPECT_NE (loaded.find ("My Song 1/Audio/a.wav"), std::string::npos) << "the engine's sources follow the folder";

    SessionInfo same;
    // "My Song 1:" cleans to the name the session already has. The count of engine calls is taken
    // first to show that nothing is sent to the engine.
    const auto calls = engine.fake->calls().size();
    ASSERT_TRUE (SessionRename::renameSessionFile (renamed, "My Song 1:", &manager, same).wasOk());
    EXPECT_EQ (same.url, renamed.url) << "the name the session has already changes nothing";
    EXPECT_EQ (engine.fake->calls().size(), calls);

    SessionInfo failed;
    const auto gone = SessionInfo::forFile (sessions.getChildFile ("Gone.dravoedit"));
    EXPECT_TRUE (SessionRename::renameSessionFile (gone, "Other", &manager, failed).failed());
    // Even on failure the output is filled in, with the session as it was.
    EXPECT_EQ (failed.url, gone.url);
}
