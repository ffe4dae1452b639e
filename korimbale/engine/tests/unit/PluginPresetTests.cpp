// The preset list of hosted plug-ins and choosing a preset, against plug-ins
// of a format made here: what each reports of its programs, how it answers
// a switch, whether it reports a rate before it is prepared, and the MIDI it
// is given; and the synthesiser whose patches come from folders, over a
// fixture folder of patch files.
#include "StemTestSupport.h"

#include "core/EngineJson.h"
#include "hosting/PluginTargets.h"
#include "hosting/PresetFolders.h"

#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginManager.h"

#include <map>
#include <mutex>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
/** How one probe plug-in answers. */
struct Behaviour
{
    // What getNumPrograms answers. It is independent of the names and of the programs the probe
    // goes to, so a probe can report none and still have 128 that work.
    int reportedPrograms = 0;
    /** What it names a program, whichever it is on. */
    std::map<int, juce::String> names;
    /** What it names a program only while it is on it. */
    std::map<int, juce::String> namesWhileOn;
    /** It goes to the programs below this when asked; to no other. */
    int goesToProgramsBelow = 0;
    /** Whether a new instance reports the rate it was made with. */
    bool reportsItsRate = true;
};

/** What the instances of one probe plug-in were asked, all of them. */
struct Record
{
    // Held around the MIDI list, which processBlock fills and the test empties.
    std::mutex lock;
    // Rate and block size of each prepareToPlay, in order; empty as long as no instance has been
    // prepared.
    std::vector<std::pair<double, int>> preparedAt;
    // Counts every request to change program, also those the probe does not follow.
    int switches = 0;
    // Shared by all instances of the plug-in, and set back to 0 by each new one.
    int current = 0;
    std::vector<std::string> midi;

    // Hands over the messages and leaves the list empty, so each call tells only what came since
    // the last one.
    std::vector<std::string> takeMidi()
    {
        const std::scoped_lock l (lock);
        return std::exchange (midi, {});
    }
};

// A plug-in that makes no sound: it answers from its Behaviour and writes what it is asked into
// the Record. The test shares that Record, so it can still read it after a temporary instance is
// gone.
class ProbeInstance final : public juce::AudioPluginInstance
{
public:
    ProbeInstance (juce::PluginDescription d, const Behaviour& b, std::shared_ptr<Record> r, double rate, int block)
        : description (std::move (d)),
          behaviour (b),
          record (std::move (r))
    {
        // A new instance starts on program 0, which is what the tests mean by the program it
        // started on.
        record->current = 0;
        // Without this call JUCE reports a sample rate of 0 until prepareToPlay sets one, which is
        // how a probe without a rate looks from outside.
        if (behaviour.reportsItsRate)
            setRateAndBufferSizeDetails (rate, block);
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }
    void prepareToPlay (double rate, int block) override
    {
        record->preparedAt.emplace_back (rate, block);
        setRateAndBufferSizeDetails (rate, block);
    }
    void releaseResources() override {}
    // Notes controllers and program changes as text, in the order they come; notes and other
    // messages are passed over, so they cannot disturb a comparison.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        const std::scoped_lock l (record->lock);
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            if (message.isController())
                record->midi.push_back ("channel " + std::to_string (message.getChannel()) + " controller " + std::to_string (message.getControllerNumber())
                                        + " = " + std::to_string (message.getControllerValue()));
            else if (message.isProgramChange())
                record->midi.push_back ("channel " + std::to_string (message.getChannel()) + " program " + std::to_string (message.getProgramChangeNumber()));
        }
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return behaviour.reportedPrograms; }
    int getCurrentProgram() override { return record->current; }
    // The request is counted before it is judged. With goesToProgramsBelow at 10, asking for 12
    // adds a switch and leaves the current program as it was.
    void setCurrentProgram (int j) override
    {
        ++record->switches;
        if (j >= 0 && j < behaviour.goesToProgramsBelow)
            record->current = j;
    }
    // A name given only while on the program comes before the general one. An empty text means the
    // program has no name: with "Keys" for program 1 in namesWhileOn alone, asking from program 0
    // gives nothing, and asking after a switch to 1 gives "Keys".
    const juce::String getProgramName (int j) override
    {
        if (const auto on = behaviour.namesWhileOn.find (j); on != behaviour.namesWhileOn.end() && record->current == j)
            return on->second;
        const auto named = behaviour.names.find (j);
        return named != behaviour.names.end() ? named->second : juce::String();
    }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::PluginDescription description;
    Behaviour behaviour;
    std::shared_ptr<Record> record;
};

/** Plug-ins identified as "probe:" and a name. */
class ProbeFormat final : public juce::AudioPluginFormat
{
public:
    // Keyed by the whole identifier, "probe:" included, as install writes it and
    // createPluginInstance looks it up.
    std::map<juce::String, std::pair<Behaviour, std::shared_ptr<Record>>> plugins;

    // JUCE picks the format for a description by this name and then by
    // fileMightContainThisPluginType, so it has to equal the pluginFormatName that install sets.
    juce::String getName() const override { return "VST"; }
    // Scanning finds nothing; a probe becomes known only when install adds its description to the
    // list.
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String& id) override { return id.startsWith ("probe:"); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id.fromFirstOccurrenceOf (":", false, false); }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    // JUCE refuses to create an instance synchronously on the message thread for a format that
    // answers true here, and these tests run on that thread.
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    // Calls back before it returns, with an instance or with an error text. The instance copies
    // the behaviour but shares the record, so everything made under one identifier writes to the
    // same place.
    void createPluginInstance (const juce::PluginDescription& d, double rate, int block, PluginCreationCallback done) override
    {
        const auto found = plugins.find (d.fileOrIdentifier);
        if (found == plugins.end())
            done (nullptr, "no such probe");
        else
            done (std::make_unique<ProbeInstance> (d, found->second.first, found->second.second, rate, block), {});
    }
};

// An engine on a null device whose documents and system data folders lie in a temporary folder, so
// the patches found are those a test puts there. Tests install probes, ask for their presets and
// read the records.
struct PluginPresets : ::testing::Test
{
    // Declared first because the members below are built from its path; it is also the last to be
    // destroyed.
    TempFolder tmp;
    PrivateDataHome home { tmp.dir.getChildFile ("data") };
    juce::File documents = tmp.dir.getChildFile ("documents"), systemData = tmp.dir.getChildFile ("share");
    std::unique_ptr<ZorviEngine> engine;
    // Owned by the engine's format manager once SetUp has added it, so it is valid only as long as
    // the engine is.
    ProbeFormat* format = nullptr;

    void SetUp() override
    {
        auto options = nullDeviceOptions (tmp.dir);
        // Both folders are set before the engine is made, and neither exists yet: a test that
        // writes no patch sees the case of missing folders.
        options.userDocumentsFolder = documents;
        options.systemDataFolder = systemData;
        engine = std::make_unique<ZorviEngine> (options);
        ASSERT_TRUE (engine->newSession());
        auto probes = std::make_unique<ProbeFormat>();
        // The pointer is kept before release, because addFormat takes ownership and the tests
        // still have to fill the plug-in map.
        format = probes.get();
        pluginManager().pluginFormatManager.addFormat (probes.release());
    }

    void TearDown() override
    {
        // The engine goes while its folders are still there; messages left over from its end are
        // then handled before the temporary folder is deleted.
        engine.reset();
        pumpMessagesFor (5);
    }

    daw::PluginManager& pluginManager() { return engine->getEngine()->getPluginManager(); }

    /** A known plug-in of that name that answers so. */
    std::shared_ptr<Record> install (const juce::String& name, const Behaviour& behaviour)
    {
        // The identifier is both the key in the format's map and the link from the known plug-in
        // to its behaviour; the two have to stay the same text.
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = "VST";
        d.fileOrIdentifier = "probe:" + name;
        d.manufacturerName = "Probe";
        d.isInstrument = true;
        d.numInputChannels = 0;
        d.numOutputChannels = 2;
        // Derived from the name, so that probes of different names count as different plug-ins.
        d.uniqueId = name.hashCode();
        auto record = std::make_shared<Record>();
        format->plugins[d.fileOrIdentifier] = { behaviour, record };
        pluginManager().knownPluginList.addType (d);
        return record;
    }

    json presets (const char* name)
    {
        const auto text = engine->getPluginPresets (name);
        // Parsing without exceptions gives a discarded value for bad text. That is no array, so
        // the check below fails and shows the text.
        auto list = json::parse (text, nullptr, false);
        EXPECT_TRUE (list.is_array()) << text;
        return list;
    }

    // Keeps only index and name, for comparing lists whose other fields do not matter.
    static std::vector<std::pair<int, std::string>> entries (const json& list)
    {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& e : list)
            out.emplace_back (e["index"].get<int>(), e["name"].get<std::string>());
        return out;
    }

    /** A new audio track holding the plug-in, played by the graph. */
    std::string trackWith (const std::string& plugin)
    {
        // EXPECT rather than ASSERT, since an ASSERT can only stand in a function that returns
        // void.
        EXPECT_TRUE (engine->newAudioTrack());
        const auto tracks = daw::getAudioTracks (*engine->getEdit());
        // The new track is taken to be the last in the Edit.
        const auto id = zorvi::idText (*tracks.getLast());
        EXPECT_TRUE (engine->addPluginToTrack (id.c_str(), plugin));
        return id;
    }

    // Drives the null device by hand, block by block, so a test decides exactly when the graph
    // processes and can look at the records in between.
    void runBlocks (int n)
    {
        auto* device = engine->getDeviceManager()->getNullDevice();
        ASSERT_NE (device, nullptr);
        juce::AudioBuffer<float> out (device->getNumDeviceOutputs(), engine->getDeviceManager()->getBlockSize());
        for (int i = 0; i < n; ++i)
        {
            out.clear();
            device->processBlock (nullptr, out);
        }
    }

    /** A patch file (its content does not matter to the list). */
    static void patch (const juce::File& folder, const juce::String& name)
    {
        // Makes missing parent folders too, so a test can name a deep folder at once.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("patch"));
    }
};
} // namespace

//==============================================================================
TEST_F (PluginPresets, EveryProgramIsNamedByTheFirstNameItGivesAndKeepsItsProgram)
{
    Behaviour named;
    named.reportedPrograms = 5;
    named.names = { { 0, "Init" }, { 2, "Pad" }, { 3, "Lead" }, { 4, "Bass" } };
    named.goesToProgramsBelow = 5;
    // In both cases program 1 has no name when asked from program 0. This one tells it once the
    // program is current; the other never does and gets "Unnamed" in the list.
    auto quiet = named;
    quiet.namesWhileOn = { { 1, "Keys" } };
    const struct
    {
        const char* plugin;
        Behaviour behaviour;
        const char* second;
    } cases[] = { { "Named", named, "Unnamed" }, { "Named once on it", quiet, "Keys" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plugin);
        const auto record = install (c.plugin, c.behaviour);
        // Only program 1 calls for a switch, as the other four give their names from where the
        // probe stands.
        EXPECT_EQ (entries (presets (c.plugin)),
                   (std::vector<std::pair<int, std::string>> { { 0, "Init" }, { 1, c.second }, { 2, "Pad" }, { 3, "Lead" }, { 4, "Bass" } }));
        EXPECT_EQ (record->switches, 2) << "to the program without a name, then back";
        EXPECT_EQ (record->current, 0) << "the program it started on";
    }
}

TEST_F (PluginPresets, APluginThatReportsNoProgramsIsProbedProgramByProgram)
{
    // Reports no programs, as do all the probes here, so the list has to be found by trying. The
    // gap at 3 is a single miss and does not end the search, which stops after program 127.
    Behaviour everyOne;
    everyOne.goesToProgramsBelow = 128;
    for (int j = 0; j < 128; ++j)
        if (j != 3)
            everyOne.names[j] = "P" + juce::String (j);
    // Programs 0 to 9 give ten entries, then 10 to 29 are the twenty misses that end the search:
    // 30 switches.
    Behaviour tenThenNothing;
    tenThenNothing.goesToProgramsBelow = 10;
    for (int j = 0; j < 10; ++j)
        tenThenNothing.names[j] = "T" + juce::String (j);
    // Never leaves program 0, yet names three programs: three hits and then twenty misses make 23
    // switches.
    Behaviour namesWithoutGoing;
    namesWithoutGoing.names = { { 0, "Start" }, { 1, "One" }, { 2, "Two" } };
    // Follows only a switch to program 0. One hit and twenty misses make 21 switches, and the name
    // of the starting program must not be listed again for the programs it does not go to.
    Behaviour showsItsFirstNameEverywhere;
    showsItsFirstNameEverywhere.goesToProgramsBelow = 1;
    showsItsFirstNameEverywhere.names = { { 0, "Start" } };

    const struct
    {
        const char* plugin;
        Behaviour behaviour;
        size_t count;
        int switches;
    } cases[] = {
        // Each program it goes to and names is an entry, numbered as its program; 3 has no name.
        { "Every one", everyOne, 127, 128 },
        // Twenty probes in a row without a name end the search.
        { "Ten then nothing", tenThenNothing, 10, 30 },
        // A name it gives a program without going there counts, unless it is the one it started on.
        { "Names without going", namesWithoutGoing, 3, 23 },
        { "Its first name everywhere", showsItsFirstNameEverywhere, 1, 21 },
        { "Nothing", {}, 0, 20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plugin);
        const auto record = install (c.plugin, c.behaviour);
        const auto list = presets (c.plugin);
        ASSERT_EQ (list.size(), c.count) << list.dump();
        // One more than the probes of the table, for the switch back: "Nothing" makes 20 + 1 = 21,
        // even though it names nothing.
        EXPECT_EQ (record->switches, c.switches + 1) << "the probes, then back to where it was";
        EXPECT_EQ (record->current, 0);
        for (const auto& e : list)
            EXPECT_EQ (e.size(), 2u) << "index and name only";
    }
    const auto all = entries (presets ("Every one"));
    EXPECT_EQ (all[2], (std::pair<int, std::string> { 2, "P2" }));
    EXPECT_EQ (all[3], (std::pair<int, std::string> { 4, "P4" })) << "the index is the program number: 3 is left out";
    EXPECT_EQ (all.back(), (std::pair<int, std::string> { 127, "P127" }));
    EXPECT_EQ (entries (presets ("Names without going")),
               (std::vector<std::pair<int, std::string>> { { 0, "Start" }, { 1, "One" }, { 2, "Two" } }));

    // The plug-in reports no programs, so none of them can be chosen.
    const auto track = trackWith ("Every one");
    // Choosing goes by the count the plug-in reports, not by the list: the list has 127 entries,
    // but the count is 0, so even index 0 is refused.
    EXPECT_FALSE (engine->setPluginPreset (track.c_str(), "Every one", 0));
}

TEST_F (PluginPresets, ATemporaryInstanceWithoutARateIsPreparedAt44100And512)
{
    Behaviour withoutRate;
    withoutRate.reportsItsRate = false;
    withoutRate.reportedPrograms = 1;
    withoutRate.names = { { 0, "Only" } };
    auto withRate = withoutRate;
    withRate.reportsItsRate = true;
    const auto prepared = install ("Without a rate", withoutRate);
    const auto left = install ("With a rate", withRate);
    // The text is compared whole, so the order of the keys counts too; ordered_json keeps them as
    // the engine wrote them, where plain json would sort them.
    EXPECT_EQ (presets ("Without a rate").dump(), R"([{"index":0,"name":"Only"}])");
    // A single entry: the instance is prepared once, before its programs are read.
    EXPECT_EQ (prepared->preparedAt, (std::vector<std::pair<double, int>> { { 44100.0, 512 } }));
    EXPECT_EQ (presets ("With a rate").size(), 1u);
    EXPECT_TRUE (left->preparedAt.empty()) << "one that reports its rate is left as it is";
}

TEST_F (PluginPresets, TheSynthesisersPatchesComeFromItsFoldersInBanks)
{
    Behaviour own;
    own.reportedPrograms = 2;
    own.names = { { 0, "Own 0" }, { 1, "Own 1" } };
    own.goesToProgramsBelow = 2;
    // The first two names are told as the synthesiser's, the third is not. All three have programs
    // of their own, so a list of patches can be told from a list of programs.
    install ("Surge XT", own);
    install ("surgext (LV2)", own);
    install ("Surge", own);

    // Nothing in any folder: its own programs.
    EXPECT_EQ (presets ("Surge XT").dump(), R"([{"index":0,"name":"Own 0"},{"index":1,"name":"Own 1"}])");

    const auto programs = documents.getChildFile ("Surge XT/Patches/MIDI Programs");
    patch (programs, "a.fxp");
    patch (programs, "B.surge");
    patch (programs, "c.txt");
    patch (programs.getChildFile ("Leads"), "x.fxp");
    // Files directly in the folder form bank 0, and each sub-folder the next bank. The program
    // number starts again at 0 in every bank while the index runs on, so "x" is index 2 but bank
    // 1, program 0. "a" comes before "B" because case is ignored; sorted by character code, "B"
    // would be first.
    const auto expected = R"([{"index":0,"name":"a","bank":0,"program":0},{"index":1,"name":"B","bank":0,"program":1},)"
                          R"({"index":2,"name":"x","bank":1,"program":0}])";
    EXPECT_EQ (presets ("Surge XT").dump(), expected) << "c.txt is no patch";
    EXPECT_EQ (presets ("surgext (LV2)").dump(), expected) << "the name is told ignoring case";
    EXPECT_EQ (presets ("Surge").size(), 2u) << "another name: its programs";

    // The user's folder has patches: the system-wide one is not read.
    patch (systemData.getChildFile ("Surge XT/MIDI Programs"), "system.fxp");
    // The system-wide patch has just been written, so an unchanged list shows that the folders are
    // not merged.
    EXPECT_EQ (presets ("Surge XT").dump(), expected);
    // Without them, the system-wide folder's "MIDI Programs" of its own.
    ASSERT_TRUE (documents.getChildFile ("Surge XT").deleteRecursively());
    EXPECT_EQ (presets ("Surge XT").dump(), R"([{"index":0,"name":"system","bank":0,"program":0}])");

    // At most 128 a folder, the first in sorted order; a sub-folder without
    // patches keeps its bank number; sub-folders sorted ignoring case.
    ASSERT_TRUE (systemData.getChildFile ("Surge XT").deleteRecursively());
    // This time the folder lies directly below "Surge XT", without "Patches" between: the user's
    // patches are found in this place too.
    const auto many = documents.getChildFile ("Surge XT/MIDI Programs");
    // Padded to three digits so that the order as text is the order of the numbers. The files p128
    // and p129 are the two beyond the limit of 128.
    for (int i = 0; i < 130; ++i)
        patch (many, juce::String::formatted ("p%03d.fxp", i));
    patch (many.getChildFile ("a empty"), "readme.txt");
    patch (many.getChildFile ("B bank"), "y.vstpreset");
    // The extension in capitals shows that it is matched ignoring case.
    patch (many.getChildFile ("c bank"), "Z.FXB");
    const auto list = presets ("Surge XT");
    // The number equals that of the files written above only by chance: it is 128 from the folder
    // itself, plus "y", plus "Z".
    ASSERT_EQ (list.size(), 130u);
    EXPECT_EQ (list[127].dump(), R"({"index":127,"name":"p127","bank":0,"program":127})");
    // "a empty" holds no patch but still takes bank 1, so "B bank" is 2 and "c bank" is 3. Leaving
    // empty folders out of the count would shift every later bank.
    EXPECT_EQ (list[128].dump(), R"({"index":128,"name":"y","bank":2,"program":0})");
    EXPECT_EQ (list[129].dump(), R"({"index":129,"name":"Z","bank":3,"program":0})");
}

TEST_F (PluginPresets, ChoosingAPatchSendsBankSelectAndProgramChangeToThatPluginAlone)
{
    Behaviour own;
    // Two programs of its own, against five patches on disk: a, b and c in bank 0, x and y in bank
    // 1. Indices 0 and 1 therefore choose programs, and 2 to 4 choose patches.
    own.reportedPrograms = 2;
    own.names = { { 0, "Own 0" }, { 1, "Own 1" } };
    own.goesToProgramsBelow = 2;
    const auto synth = install ("Surge XT", own);
    // A second instrument that plays in the same graph, to show that the messages do not reach it.
    const auto other = install ("Listener", own);
    const auto programs = documents.getChildFile ("Surge XT/Patches/MIDI Programs");
    for (const auto* name : { "a.fxp", "b.fxp", "c.fxp" })
        patch (programs, name);
    patch (programs.getChildFile ("Leads"), "x.fxp");
    patch (programs.getChildFile ("Leads"), "y.fxp");

    const auto track = trackWith ("Surge XT");
    const auto listening = trackWith ("Listener");
    // Playing, as in the program: the plug-ins process every block.
    daw::getTransport (*engine->getEdit()).ensureContextAllocated (false);
    // The graph is put in place by messages and used by blocks, so both are run in turn until each
    // plug-in has been prepared.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        runBlocks (1);
        return ! synth->preparedAt.empty() && ! other->preparedAt.empty();
    })) << "both play in the graph";
    runBlocks (2);
    // Drops whatever MIDI arrived while the graph started, so that later comparisons see only what
    // choosing a preset sends.
    synth->takeMidi();

    // Below its own program count, its programs.
    ASSERT_TRUE (engine->setPluginPreset (track.c_str(), "Surge XT", 1));
    EXPECT_EQ (synth->current, 1);
    runBlocks (1);
    // A choice below the program count goes through setCurrentProgram and sends no MIDI.
    EXPECT_TRUE (synth->takeMidi().empty());

    // Above it, the patch at that place of the list: bank 0 is a program change alone.
    ASSERT_TRUE (engine->setPluginPreset (track.c_str(), "Surge XT", 2));
    EXPECT_TRUE (synth->takeMidi().empty()) << "played by the graph: the messages wait for its next block";
    runBlocks (1);
    // Index 2 is "c", program 2 of bank 0.
    EXPECT_EQ (synth->takeMidi(), (std::vector<std::string> { "channel 1 program 2" }));
    ASSERT_TRUE (engine->setPluginPreset (track.c_str(), "Surge XT", 4));
    runBlocks (1);
    // Index 4 is "y", program 1 of bank 1. Controllers 0 and 32 carry the coarse and fine part of
    // the bank number and have to come first, since a bank select takes effect with the program
    // change that follows it.
    EXPECT_EQ (synth->takeMidi(), (std::vector<std::string> { "channel 1 controller 0 = 1", "channel 1 controller 32 = 0", "channel 1 program 1" }));
    EXPECT_TRUE (other->takeMidi().empty()) << "no other instrument hears it";

    // The list holds 3 + 2 = 5 patches, so 4 is the last index and 5 the first to be refused.
    EXPECT_FALSE (engine->setPluginPreset (track.c_str(), "Surge XT", 5)) << "past the patches";
    EXPECT_FALSE (engine->setPluginPreset (listening.c_str(), "Listener", 2)) << "another plug-in past its programs";
    runBlocks (1);
    // A refused choice must leave nothing waiting for the next block.
    EXPECT_TRUE (synth->takeMidi().empty());
}

TEST_F (PluginPresets, MidiForAnInstanceNotPlayingIsProcessedAtOnceInABlockOfItsOwn)
{
    Behaviour withoutRate;
    // Without a rate of its own, the instance has to be prepared before it can process the
    // messages.
    withoutRate.reportsItsRate = false;
    const auto record = install ("Idle", withoutRate);
    auto& pm = pluginManager();
    // Made by the plug-in manager and put on no track, so no graph ever processes it. The
    // description is known because install has just added it.
    auto plugin = pm.createNewPlugin (*engine->getEdit(), "vst", *zorvi::findKnownDescription (pm, "Idle"));
    ASSERT_NE (plugin, nullptr);
    plugin->initialiseFully();
    auto* external = dynamic_cast<daw::ExternalPlugin*> (plugin.get());
    ASSERT_NE (external, nullptr);
    ASSERT_TRUE (external->sendMidiToInstance ({ juce::MidiMessage::controllerEvent (1, 0, 3), juce::MidiMessage::programChange (1, 9) }));
    // No block was run by the test: the messages had already been processed when
    // sendMidiToInstance returned.
    EXPECT_EQ (record->takeMidi(), (std::vector<std::string> { "channel 1 controller 0 = 3", "channel 1 program 9" }));
    // Both messages needed only one preparation, at the same 44100 and 512 that a temporary
    // instance gets for its presets.
    EXPECT_EQ (record->preparedAt, (std::vector<std::pair<double, int>> { { 44100.0, 512 } }));
    EXPECT_FALSE (external->sendMidiToInstance ({ juce::MidiMessage::createSysExMessage ("long", 4) })) << "only short messages";
}

TEST (PatchFolders, TheDocumentsFolderIsWhatXdgUserDirNamesElseDocumentsBelowHome)
{
    TempFolder tmp;
    // Kept so that they can be put back at the end; other tests in this process read the same
    // environment.
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto config = tmp.dir.getChildFile ("config");
    ASSERT_TRUE (config.createDirectory());
    ::setenv ("HOME", tmp.dir.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    // The case without a table has to come first, as the later ones write the file and it then
    // stays. The last one names the home folder itself, which does not count as a documents
    // folder, so "Documents" is the answer.
    const struct
    {
        const char* table;
        const char* expected;
    } cases[] = { { nullptr, "Documents" }, { "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "Papers" }, { "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "Documents" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.table != nullptr ? c.table : "no table");
        if (c.table != nullptr)
            ASSERT_TRUE (config.getChildFile ("user-dirs.dirs").replaceWithText (c.table));
        // The environment stays the same while the table changes, so an answer remembered from an
        // earlier case would fail here.
        EXPECT_EQ (zorvi::presets::userDocumentsFolder(), tmp.dir.getChildFile (c.expected));
    }
    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    // An empty text stands for a variable that was not set. It is removed again rather than left
    // set to nothing.
    if (oldConfig.isEmpty())
        ::unsetenv ("XDG_CONFIG_HOME");
    else
        ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
}
