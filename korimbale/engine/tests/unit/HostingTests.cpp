// Plug-in hosting with the engine's own plug-ins: chains edited by name and
// id on a track and the master, the documents, parameter updates, automation
// of plug-in parameters, and the filter racks, stem effects and pitch.
#include "StemTestSupport.h"

#include "core/EngineJson.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"
#include "daw/plugins/Rack.h"
#include "daw/plugins/ReverbPlugin.h"
#include "daw/plugins/SamplerPlugin.h"

#include <climits>
#include <map>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// The tree is a PRESET holding one RACK, which in turn holds one Delay, written out as XML text.
// The tests look the loaded rack up under the name they pass with it, such as "Echo", and not
// under "Preset rack". Those that reach into the rack count on the Delay being its only plug-in.
std::string rackData()
{
    juce::ValueTree preset ("PRESET");
    juce::ValueTree rack ("RACK", { { "name", "Preset rack" } });
    rack.appendChild (daw::DelayPlugin::create(), nullptr);
    preset.appendChild (rack, nullptr);
    return preset.toXmlString().toStdString();
}

// The tests here expect two audio tracks and use them both by track id and as stems: track 0
// answers to "vocals" or stem 0, track 1 to stem 1. Each chain is looked at from two sides, the
// engine's JSON documents and the plug-in list itself, so a document that disagrees with the
// session shows up.
struct HostingFixture : StemFixture
{
    void SetUp() override
    {
        // The base set-up comes first because the loop below already calls the engine. A failed
        // assertion here ends the set-up, and GoogleTest then skips the test body, so no test runs
        // with a track missing.
        StemFixture::SetUp();
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE (engine->newAudioTrack());
    }

    // The track is dereferenced unchecked, so i must be the index of an existing track. The text
    // is made anew at each call, which lets a test ask again after it has loaded a session.
    std::string trackId (int i = 0) { return zorvi::idText (*audioTrack (i)); }

    // Finds the list behind the same target text that the engine calls take, so a test can compare
    // object identity and positions with what the documents say. The master is matched in any
    // letter case, a track only by its exact id text.
    daw::PluginList& listOf (const std::string& target)
    {
        if (juce::String (target).equalsIgnoreCase ("master"))
            return daw::getMasterPluginList (edit());
        for (auto* t : daw::getAudioTracks (edit()))
            if (zorvi::idText (*t) == target)
                return daw::getPluginList (*t);
        // A reference has to be returned even when nothing matches. The miss is recorded as a
        // failure that does not stop the test, and the master's list stands in so that the caller
        // can go on.
        ADD_FAILURE() << "no track " << target;
        return daw::getMasterPluginList (edit());
    }

    // Asks the engine afresh at each call and returns a parsed copy, so a result kept by a test
    // does not follow later edits of the chain.
    json chain (const std::string& target)
    {
        const auto text = juce::String (target).equalsIgnoreCase ("master") ? engine->pluginsForMaster()
                                                                            : engine->pluginsForTrack (target.c_str());
        // With exceptions turned off, text that is no JSON gives a discarded value instead of a
        // throw. That value is no array, so the next check fails and prints the text that was
        // received.
        auto j = json::parse (text, nullptr, false);
        EXPECT_TRUE (j.is_array()) << text;
        return j;
    }

    // Takes the first match in chain order: with two plug-ins of one name on the target, this is
    // the id of the earlier one. A miss is recorded as a failure and answers an empty id.
    std::string idOfNamed (const std::string& target, const std::string& name)
    {
        for (auto& e : chain (target))
            if (e["name"] == name)
                return e["id"];
        ADD_FAILURE() << name << " not on " << target;
        return {};
    }
};
} // namespace

//==============================================================================
TEST_F (HostingFixture, ChainsAreEditedByNameAndIdOnTracksAndTheMaster)
{
    // The second and third pass work on the same master list, spelled in two letter cases, so each
    // pass has to start from a chain without the plug-ins of the one before.
    for (auto target : { trackId(), std::string ("master"), std::string ("MASTER") })
    {
        SCOPED_TRACE (target);
        auto& list = listOf (target);
        // Whatever else a list starts with is removed, so that the added plug-ins sit at indexes
        // 0, 1 and 2. The volume and meter plug-ins stay because the position checks below measure
        // against them.
        for (auto* p : list.getPlugins())
            if (dynamic_cast<daw::VolumeAndPanPlugin*> (p) == nullptr && dynamic_cast<daw::LevelMeterPlugin*> (p) == nullptr)
                p->deleteFromParent();

        struct Added
        {
            const char* request;
            const char* name;
        };
        // The requests differ from the names on purpose: "REVERB" is found in another letter case,
        // and "my delay" finds Delay although the name is only part of the request.
        for (auto a : { Added { "REVERB", "Reverb" }, Added { "my delay", "Delay" }, Added { "Chorus", "Chorus" } })
            ASSERT_TRUE (engine->addPluginToTrack (target.c_str(), a.request)) << a.request;
        // Reads the chain's document again at each call, so every comparison below sees the order
        // as it is at that moment.
        auto names = [&] {
            std::vector<std::string> r;
            for (auto& e : chain (target))
                r.push_back (e["name"]);
            return r;
        };
        EXPECT_EQ (names(), (std::vector<std::string> { "Reverb", "Delay", "Chorus" }));
        if (target != "master" && target != "MASTER")
        {
            // Three added plug-ins take indexes 0 to 2, so the boundary is 3, and the plug-in at
            // that index must be the fader itself.
            const int boundary = list.getInsertionBoundary();
            EXPECT_EQ (boundary, 3) << "new plug-ins go before the track's volume, pan and meter";
            EXPECT_NE (dynamic_cast<daw::VolumeAndPanPlugin*> (list[boundary]), nullptr);
        }

        // The id is read once and used to the end of the pass, across bypassing and moving. The
        // calls below switch between id and name to show that both reach the same plug-in.
        const auto delayId = idOfNamed (target, "Delay");
        EXPECT_FALSE (engine->isBypassed (target.c_str(), delayId));
        EXPECT_TRUE (engine->bypassPlugin (target.c_str(), delayId));
        EXPECT_TRUE (engine->bypassPlugin (target.c_str(), "Delay")) << "bypassing twice still answers true";
        EXPECT_TRUE (engine->isBypassed (target.c_str(), "Delay"));
        // Index 1 is Delay, which still stands between Reverb and Chorus here. Bypassing shows in
        // the document as "enabled" being false, and the plug-in keeps its place in the chain.
        EXPECT_FALSE (chain (target)[1]["enabled"].get<bool>());
        EXPECT_TRUE (engine->enablePlugin (target.c_str(), "Delay"));
        EXPECT_FALSE (engine->isBypassed (target.c_str(), delayId));

        // Moving keeps the plug-in itself, with its settings.
        auto* delay = list[1];
        // The value must differ from the default of -6 dB. A move that deleted the plug-in and
        // made a new one would bring back -6, and the check after the move would catch it.
        dynamic_cast<daw::DelayPlugin*> (delay)->feedbackDb->setParameter (-12.0f, juce::sendNotificationSync);
        EXPECT_TRUE (engine->movePlugin (target.c_str(), delayId, 0));
        // Compares the pointer, not the name: the object that stood at index 1 is the one that now
        // stands at 0. The order has become Delay, Reverb, Chorus.
        EXPECT_EQ (list[0], delay);
        EXPECT_FLOAT_EQ (dynamic_cast<daw::DelayPlugin*> (list[0])->feedbackDb->getCurrentValue(), -12.0f);
        EXPECT_TRUE (engine->movePlugin (target.c_str(), "Delay", 0)) << "already there";
        // Valid destinations run from 0 to size - 1, so the size itself is the first index
        // refused. Moving a plug-in to the place it already has counts as success.
        EXPECT_FALSE (engine->movePlugin (target.c_str(), "Delay", list.size())) << "past the end";
        EXPECT_FALSE (engine->movePlugin (target.c_str(), "Delay", -1));
        // On a track the last index belongs to the default plug-ins, so the request succeeds but
        // is held back: with three added plug-ins the boundary is 3 and Delay comes to rest at 2,
        // right after Chorus.
        EXPECT_TRUE (engine->movePlugin (target.c_str(), "Delay", list.size() - 1));
        EXPECT_EQ (names(), (std::vector<std::string> { "Reverb", "Chorus", "Delay" }));
        if (target != "master" && target != "MASTER")
        {
            EXPECT_EQ (list.indexOf (delay), list.getInsertionBoundary() - 1) << "never past the fader";
        }

        // Removes once by id and once by name. The second removal of "Reverb" must answer false,
        // so a caller can tell a removal from a request that found nothing.
        EXPECT_TRUE (engine->removePluginFromTrack (target.c_str(), delayId));
        EXPECT_TRUE (engine->removePluginFromTrack (target.c_str(), "Reverb"));
        EXPECT_FALSE (engine->removePluginFromTrack (target.c_str(), "Reverb")) << "gone";
        EXPECT_EQ (names(), (std::vector<std::string> { "Chorus" }));
        EXPECT_TRUE (engine->removePluginFromTrack (target.c_str(), "Chorus"));
    }
}

TEST_F (HostingFixture, RefusedChainEditsChangeNothing)
{
    // The whole session as XML is the reference for every case below. An add that was refused but
    // left a plug-in, a parameter value or a new track behind would change this text.
    const auto before = edit().toXmlString();
    struct Case
    {
        const char* what;
        std::function<bool()> call;
    };
    const auto track = trackId();
    // The lambdas hold references to the fixture and to the track text, and run only in the loop
    // below while both are alive. Building the table makes no engine call.
    const std::vector<Case> cases {
        { "a track id that is no number", [&] { return engine->addPluginToTrack ("abc", "Reverb"); } },
        { "track id 0", [&] { return engine->addPluginToTrack ("0", "Reverb"); } },
        { "an unknown track", [&] { return engine->addPluginToTrack ("987654", "Reverb"); } },
        { "no track id", [&] { return engine->addPluginToTrack ("", "Reverb"); } },
        { "an empty name", [&] { return engine->addPluginToTrack (track.c_str(), ""); } },
        { "a name nothing knows, nothing scanned", [&] { return engine->addPluginToTrack (track.c_str(), "Zzyzx"); } },
        { "a parameter document that is no object",
          [&] { return engine->addPluginToTrack (track.c_str(), "Delay", std::string ("[1]")); } },
        { "a parameter document that is no JSON", [&] { return engine->addPluginToTrack (track.c_str(), "Delay", std::string ("{")); } },
        { "removing an unknown plug-in", [&] { return engine->removePluginFromTrack (track.c_str(), "Reverb"); } },
        { "bypassing an unknown plug-in", [&] { return engine->bypassPlugin (track.c_str(), "12345"); } },
        { "moving a default plug-in", [&] { return engine->movePlugin (track.c_str(), "Volume & Pan Plugin", 0); } },
    };
    // EXPECT lets the remaining cases run after one fails, and the label names the one that did.
    // The single comparison at the end covers them all together.
    for (auto& c : cases)
        EXPECT_FALSE (c.call()) << c.what;
    EXPECT_FALSE (engine->isBypassed (track.c_str(), "Reverb")) << "a missing plug-in reads as not bypassed";
    EXPECT_EQ (edit().toXmlString(), before);
}

TEST_F (HostingFixture, IdsAreMatchedBeforeNames)
{
    const auto track = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), "Reverb"));
    // The reverb has to exist first, since its id is needed to name the rack.
    const auto reverbId = idOfNamed (track, "Reverb");
    // A rack whose name is the reverb's id text, listed before the reverb.
    auto rack = engine->createAndInsertFilter (reverbId.c_str(), rackData().c_str());
    ASSERT_NE (rack, nullptr);
    // Index 0 matters: a search that compared id and name entry by entry would meet the rack first
    // and remove it. Only a search through all ids before any name reaches the reverb behind it.
    ASSERT_NE (daw::getPluginList (*audioTrack (0)).insertPlugin (rack, 0, nullptr), nullptr);

    EXPECT_TRUE (engine->removePluginFromTrack (track.c_str(), reverbId));
    // One plug-in must be left. Checking the size first also shows that the rack was not removed
    // along with the reverb.
    EXPECT_EQ (chain (track).size(), 1u);
    EXPECT_EQ (chain (track)[0]["type"], "rack") << "the id named the reverb, not the rack named like it";
}

TEST_F (HostingFixture, TheListsIdentifierNamesOneOfSameNamedPlugins)
{
    // Another maker's "Reverb" beside the built-in one: a name is ambiguous,
    // the identifier of the available-plug-in list is not.
    juce::PluginDescription other;
    other.name = "Reverb";
    other.pluginFormatName = "VST3";
    other.manufacturerName = "Other Maker";
    other.category = "Fx";
    // The path lies in the test's own temporary folder and no file is made there, so the list
    // knows the plug-in but loading it has to fail.
    other.fileOrIdentifier = tmp.dir.getChildFile ("missing.vst3").getFullPathName();
    ASSERT_TRUE (engine->getEngine()->getPluginManager().knownPluginList.addType (other));

    // Builds each identifier from a list entry as type, category, manufacturer and name joined by
    // bars, so the built-in reverb becomes "Built-In|Effect|Zorvi Labs|Reverb". Keying by
    // manufacturer keeps the two reverbs apart.
    std::map<std::string, std::string> idOfMaker;
    for (auto& e : json::parse (engine->getAvailablePlugins()))
        if (e["name"] == "Reverb")
            idOfMaker[e["manufacturer"].get<std::string>()] = e["type"].get<std::string>() + "|" + e["category"].get<std::string>() + "|"
                                                              + e["manufacturer"].get<std::string>() + "|" + e["name"].get<std::string>();
    // This has to stop the test: the lookups below use the map's operator[], which would quietly
    // make an empty identifier for a maker that is absent.
    ASSERT_EQ (idOfMaker.size(), 2u) << engine->getAvailablePlugins();

    const auto track = trackId();
    // The identifier picks one plug-in exactly. When that one fails to load, the engine must not
    // fall back to the built-in of the same name.
    EXPECT_FALSE (engine->addPluginToTrack (track.c_str(), idOfMaker["Other Maker"])) << "the other maker's bundle does not load";
    EXPECT_TRUE (chain (track).empty()) << "and nothing else was added in its place";
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), idOfMaker["Zorvi Labs"]));
    ASSERT_EQ (chain (track).size(), 1u);
    EXPECT_EQ (chain (track)[0]["name"], "Reverb");
    // The class is checked as well as the name, because both makers' plug-ins are called "Reverb".
    // Index 0 is the added plug-in, since additions go before the track's own.
    EXPECT_NE (dynamic_cast<daw::ReverbPlugin*> (daw::getPluginList (*audioTrack (0))[0]), nullptr);
    EXPECT_FALSE (engine->addPluginToTrack (track.c_str(), "VST3|Fx|Nobody|Reverb")) << "an identifier the list does not hold";
}

//==============================================================================
TEST_F (HostingFixture, DocumentsOfAChainAndItsPlugins)
{
    const auto track = trackId();
    EXPECT_EQ (engine->pluginsForTrack (track.c_str()), "[]") << "a new track's own plug-ins are not listed";
    EXPECT_EQ (engine->pluginsForMaster(), "[]");
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), "Delay"));
    const auto id = idOfNamed (track, "Delay");

    // Compared as text, so the order of the keys and the spelling of the numbers are part of what
    // is tested. 0.30000001192092896 is the float 0.3 widened to a double. The id differs from run
    // to run and is spliced in.
    EXPECT_EQ (engine->pluginsForTrack (track.c_str()),
               R"([{"id":")" + id + R"(","name":"Delay","type":"delay","enabled":true,"shortName":"Delay","parameters":[)"
                   + R"({"name":"Feedback","value":-6.0,"defaultValue":-6.0,"minValue":-30.0,"maxValue":0.0},)"
                   + R"({"name":"Mix proportion","value":0.30000001192092896,"defaultValue":0.30000001192092896,"minValue":0.0,"maxValue":1.0}]}])");
    // The short form for one plug-in: an object of current values only, keyed by the parameter
    // names in lower case, without ranges or defaults.
    EXPECT_EQ (engine->getPluginParameters (track.c_str(), id), R"({"feedback":-6.0,"mix proportion":0.30000001192092896})");

    const auto state = json::parse (engine->getPluginStateInformation (track.c_str(), "Delay"));
    EXPECT_EQ (state["pluginName"], "Delay");
    EXPECT_EQ (state["pluginId"], id);
    // The JSON document carries the XML as a string, so it takes two parsers to get to the
    // plug-in's state.
    const auto tree = juce::ValueTree::fromXml (juce::String (state["stateData"].get<std::string>()));
    EXPECT_EQ (tree["type"].toString(), "delay") << "a built-in's state is its element as XML";

    // Chorus has no parameters: no "parameters" key in the chain.
    ASSERT_TRUE (engine->addPluginToTrack ("Master", "Chorus"));
    const auto master = json::parse (engine->pluginsForMaster());
    ASSERT_EQ (master.size(), 1u);
    EXPECT_FALSE (master[0].contains ("parameters"));
    // The track call accepts the master's name too and must give the same chain as the call made
    // for the master.
    EXPECT_EQ (master, json::parse (engine->pluginsForTrack ("Master")));

    // Nothing scanned: the built-ins alone, each as the table gives it.
    const auto available = json::parse (engine->getAvailablePlugins());
    // Has to stop the test when the list is empty, because the next line reads the first entry.
    ASSERT_FALSE (available.empty());
    EXPECT_EQ (available[0].dump(), R"({"name":"Reverb","type":"Built-In","manufacturer":"Zorvi Labs","description":"Built-in Reverb",)"
                                    R"("category":"Effect","isInstrument":false,"numInputChannels":2,"numOutputChannels":2})");
    for (auto& e : available)
        EXPECT_EQ (e["type"], "Built-In");

    // All answers are fetched while the table is built, before the first comparison. Calls that
    // answer a list fall back to [] and those that answer an object to {}, so a caller can parse
    // the result without a special case.
    struct Failure
    {
        const char* what;
        std::string answer, expected;
    };
    for (auto& f : { Failure { "chain of a bad id", engine->pluginsForTrack ("abc"), "[]" },
                     Failure { "values of an unknown plug-in", engine->getPluginParameters (track.c_str(), std::string ("Nope")), "{}" },
                     Failure { "state of an unknown plug-in", engine->getPluginStateInformation (track.c_str(), "Nope"), "{}" },
                     Failure { "description without a name", engine->getPluginParameters (""), "{}" },
                     Failure { "presets of a built-in", engine->getPluginPresets ("Reverb"), "[]" } })
        EXPECT_EQ (f.answer, f.expected) << f.what;
    EXPECT_FALSE (engine->setPluginPreset (track.c_str(), "Delay", 0)) << "a built-in has no presets";
    EXPECT_FALSE (engine->setPluginPreset (track.c_str(), "Delay", -1));
}

TEST_F (HostingFixture, TheParametersOfASessionsPluginWithoutACatalogueEntryAreReadFromThePluginItself)
{
    // The lane-mode menu asks by the chain's name: a built-in Delay is in no
    // catalogue, so its list comes from the plug-in in the session; one not
    // in the session yet from a passing instance of it, the same list.
    const auto track = trackId();
    // Checks the shape of a description and returns its parameter names in order. Parsing may
    // throw here, which GoogleTest reports as a failure. A description without "parameters" gives
    // an empty list, which the comparisons below then reject.
    const auto names = [] (const std::string& answer) {
        const auto doc = json::parse (answer);
        std::vector<std::string> out;
        EXPECT_EQ (doc["pluginName"], "Delay") << answer;
        for (const auto& p : doc.value ("parameters", json::array()))
        {
            out.push_back (p["name"].get<std::string>());
            EXPECT_TRUE (p["paramId"].is_string()) << p.dump();
            EXPECT_TRUE (p["minValue"].is_number() && p["maxValue"].is_number()) << p.dump();
        }
        return out;
    };
    const std::vector<std::string> delay { "Feedback", "Mix proportion" };
    // With one argument the call describes a plug-in by name, with its ranges and parameter ids.
    // With a track and a plug-in, as in other tests, it reads current values.
    EXPECT_EQ (names (engine->getPluginParameters ("Delay")), delay) << "not in the session yet";
    EXPECT_EQ (json::parse (engine->pluginsForTrack (track.c_str())).size(), 0u) << "the passing instance is in no chain";
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), "Delay"));
    EXPECT_EQ (names (engine->getPluginParameters ("Delay")), delay);
    EXPECT_EQ (engine->getPluginParameters ("Nothing Like It"), "{}") << "a name the session, the catalogue and the engine's own effects lack";
}

TEST_F (HostingFixture, TheSamplerIsAddedByNameAndItsSoundsTravelWithTheSession)
{
    const auto track = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), "sampler"));
    const auto chained = chain (track);
    ASSERT_EQ (chained.size(), 1u);
    EXPECT_EQ (chained[0]["name"], "Sampler");
    EXPECT_EQ (chained[0]["type"], "sampler");
    auto* sampler = daw::getPluginList (*audioTrack (0)).findFirstPluginOfType<daw::SamplerPlugin>();
    ASSERT_NE (sampler, nullptr);
    // Comparing with the boundary shows that the sampler, like the effects, is placed before the
    // fader, so the track's volume acts on what it plays.
    EXPECT_LT (daw::getPluginList (*audioTrack (0)).indexOf (sampler), daw::getPluginList (*audioTrack (0)).getInsertionBoundary());

    const auto tone = writeStem ("Samples", "tone.wav", 44100, 0.5);
    // addSound answers an error text, so an empty string is success. The length 0.25, gain -6 and
    // key 57 are values the checks after the reload can recognise.
    ASSERT_EQ (sampler->addSound (tone.getFullPathName(), "tone", 0.0, 0.25, -6.0f, 57), "");
    const auto state = json::parse (engine->getPluginStateInformation (track.c_str(), "Sampler"));
    const auto tree = juce::ValueTree::fromXml (juce::String (state["stateData"].get<std::string>()));
    // Each sound is a child of the plug-in's state that names its file by path. The session
    // therefore refers to the audio and does not contain it.
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["source"].toString(), tone.getFullPathName());

    // The session goes out as text and is loaded from nothing but that text, so whatever is found
    // afterwards was saved. The sampler pointer from before the load is not used again; the
    // plug-in is looked up anew.
    ASSERT_TRUE (engine->loadEdit (engine->getSession().c_str()));
    auto* loaded = daw::getPluginList (*audioTrack (0)).findFirstPluginOfType<daw::SamplerPlugin>();
    ASSERT_NE (loaded, nullptr);
    ASSERT_EQ (loaded->getNumSounds(), 1);
    EXPECT_EQ (loaded->getSoundName (0), "tone");
    EXPECT_DOUBLE_EQ (loaded->getSoundLength (0), 0.25);
    EXPECT_FLOAT_EQ (loaded->getSoundGainDb (0), -6.0f);
    EXPECT_EQ (loaded->getKeyNote (0), 57);
    // Readable because the tone file still lies where its saved path points. Moving or deleting it
    // before the load would break this check.
    EXPECT_TRUE (loaded->isSoundReadable (0));
}

TEST_F (HostingFixture, ParameterUpdatesApplyEachValueInItsOwnRange)
{
    const auto track = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), "Delay"));
    auto values = [&] { return json::parse (engine->getPluginParameters (track.c_str(), std::string ("Delay"))); };

    // One document mixes both accepted spellings, "Feedback" as displayed and "mix proportion" in
    // lower case, with entries that match no parameter. The call succeeds because some value was
    // set; the unknown entries are passed over.
    EXPECT_TRUE (engine->updatePluginParameters (track.c_str(), "Delay",
                                                 R"({"Feedback": -12, "mix proportion": 0.5, "unknown": 1, "text": "x", "flag": true})"));
    EXPECT_DOUBLE_EQ (values()["feedback"].get<double>(), -12.0);
    EXPECT_DOUBLE_EQ (values()["mix proportion"].get<double>(), 0.5);

    // Feedback runs from -30 to 0, so -100 is set as -30 and still counts as success.
    EXPECT_TRUE (engine->updatePluginParameters (track.c_str(), "Delay", R"({"feedback": -100})"));
    EXPECT_DOUBLE_EQ (values()["feedback"].get<double>(), -30.0) << "held inside the parameter's range";

    // In each of these documents nothing can be set, either because it is no JSON object or
    // because it holds no known name with a number. The answer is then false.
    for (auto* doc : { "", "[1]", "{", R"({"nope": 1})", R"({"Feedback": "loud"})" })
        EXPECT_FALSE (engine->updatePluginParameters (track.c_str(), "Delay", doc)) << doc;
    EXPECT_FALSE (engine->updatePluginParameters (track.c_str(), "Delay", R"({"FEEDBACK": -1})")) << "exact names only";
    EXPECT_DOUBLE_EQ (values()["feedback"].get<double>(), -30.0);

    // A number no float holds is refused whole: nothing of the document is set.
    for (auto* doc : { R"({"mix proportion": 0.75, "Feedback": 1e39})", R"({"mix proportion": 0.75, "Feedback": -1e39})",
                       R"({"mix proportion": 0.75, "Feedback": 1e400})" })
        EXPECT_FALSE (engine->updatePluginParameters (track.c_str(), "Delay", doc)) << doc;
    // The mix of 0.75 comes first in each refused document. Applying entries one by one would have
    // set it before reaching the bad number, so a mix still at 0.5 shows that the whole document
    // is checked before the first write.
    EXPECT_DOUBLE_EQ (values()["feedback"].get<double>(), -30.0);
    EXPECT_DOUBLE_EQ (values()["mix proportion"].get<double>(), 0.5);
    // 3.0e38 lies just under the largest float, about 3.4e38. It passes the number check and is
    // then held to the top of the range, 1.0, where 1e39 is refused outright.
    EXPECT_TRUE (engine->updatePluginParameters (track.c_str(), "Delay", R"({"mix proportion": 3.0e38})")) << "the largest floats are numbers";
    EXPECT_DOUBLE_EQ (values()["mix proportion"].get<double>(), 1.0);
    // The size is taken before the refused add, since the plug-in might be made before its values
    // are found to be bad. Equal sizes show that it did not stay in the chain.
    const auto chainSize = json::parse (engine->pluginsForTrack (trackId (1).c_str())).size();
    EXPECT_FALSE (engine->addPluginToTrack (trackId (1).c_str(), "Delay", std::string (R"({"feedback": 1e39})")));
    EXPECT_EQ (json::parse (engine->pluginsForTrack (trackId (1).c_str())).size(), chainSize) << "a refused add leaves nothing behind";

    // A freshly added built-in takes its names in any case.
    ASSERT_TRUE (engine->addPluginToTrack (trackId (1).c_str(), "Delay", std::string (R"({"FEEDBACK": -3, "Mix Proportion": 0.25})")));
    // Adding and updating differ in their name rules: "FEEDBACK" is taken with an add and was
    // refused as an update above.
    const auto second = json::parse (engine->getPluginParameters (trackId (1).c_str(), std::string ("Delay")));
    EXPECT_DOUBLE_EQ (second["feedback"].get<double>(), -3.0);
    EXPECT_DOUBLE_EQ (second["mix proportion"].get<double>(), 0.25);
}

// The filter's mode is a word its state keeps, not an automatable
// parameter: the documents describe, report and set it beside the frequency.
TEST_F (HostingFixture, TheFiltersModeIsAWordDescribedReadSetAndSaved)
{
    const auto description = json::parse (engine->getPluginParameters ("Low/High-Pass Filter"));
    ASSERT_TRUE (description.contains ("parameters")) << description.dump();
    const auto& described = description["parameters"];
    ASSERT_EQ (described.size(), 2u) << described.dump();
    EXPECT_EQ (described[0]["paramId"], "frequency");
    // A word parameter lists its allowed "values" in place of a minimum and a maximum, so a reader
    // of the description has to handle both kinds of entry.
    EXPECT_EQ (described[1], json::parse (R"({"name":"Mode","paramId":"mode","values":["lowpass","highpass"],"defaultValue":"lowpass"})"));

    const auto track = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), "Low/High-Pass Filter"));
    auto* filter = listOf (track).findFirstPluginOfType<daw::LowPassPlugin>();
    ASSERT_NE (filter, nullptr);
    const auto id = filter->itemID.toString().toStdString();
    auto values = [&] { return json::parse (engine->getPluginParameters (track.c_str(), id)); };
    EXPECT_EQ (values()["mode"], "lowpass");

    // One document may set a word and a number together. The order of the keys here is not the
    // order of the description.
    ASSERT_TRUE (engine->updatePluginParameters (track.c_str(), id, R"({"mode": "highpass", "frequency": 120})"));
    EXPECT_EQ (values()["mode"], "highpass");
    EXPECT_DOUBLE_EQ (values()["frequency"].get<double>(), 120.0);
    EXPECT_FALSE (filter->isLowPass()) << "what plays is what the document reports";

    // Only its own words, in any letter case; anything else leaves it as it is.
    for (auto* doc : { R"({"mode": "bandpass"})", R"({"mode": 1})", R"({"mode": true})", R"({"MODE": "lowpass"})" })
        EXPECT_FALSE (engine->updatePluginParameters (track.c_str(), id, doc)) << doc;
    // "MODE" was refused along with the bad words: an update takes the key as "mode" or "Mode"
    // only. The freedom of letter case is for the value, not the key.
    EXPECT_EQ (values()["mode"], "highpass");
    ASSERT_TRUE (engine->updatePluginParameters (track.c_str(), id, R"({"Mode": "LowPass"})"));
    EXPECT_EQ (filter->mode.get(), "lowpass") << "stored in the filter's own spelling";
    // Hyphen, space, underscore and outer blanks are ignored when the word is compared, so "High
    // Pass" and " high_pass " both become "highpass". Setting "lowpass" at the end of each round
    // makes sure that the next spelling has to cause the change itself.
    for (auto* doc : { R"({"mode": "high-pass"})", R"({"mode": "High Pass"})", R"({"mode": " high_pass "})" })
    {
        ASSERT_TRUE (engine->updatePluginParameters (track.c_str(), id, doc)) << doc;
        EXPECT_EQ (filter->mode.get(), "highpass") << doc;
        ASSERT_TRUE (engine->updatePluginParameters (track.c_str(), id, R"({"mode": "lowpass"})"));
    }
    // Ignoring separators does not mean matching a part: "high pass filter" has a word too many
    // and is refused.
    EXPECT_FALSE (engine->updatePluginParameters (track.c_str(), id, R"({"mode": "high pass filter"})"));
    ASSERT_TRUE (engine->addPluginToTrack (trackId (1).c_str(), "Low/High-Pass Filter", std::string (R"({"MODE": "highpass"})")));
    EXPECT_EQ (listOf (trackId (1)).findFirstPluginOfType<daw::LowPassPlugin>()->mode.get(), "highpass") << "a new built-in takes its names in any case";

    // A word the filter does not know plays low-pass and is reported so.
    filter->mode = "bandpass";
    // The line above writes the property directly, past the check that updates go through. The
    // document reports the mode that plays and not the word that is stored.
    EXPECT_EQ (values()["mode"], "lowpass");

    // The session keeps the word.
    ASSERT_TRUE (engine->updatePluginParameters (track.c_str(), id, R"({"mode": "highpass"})"));
    ASSERT_TRUE (engine->loadEdit (engine->getSession().c_str()));
    // Track and filter are both looked up again, because the pointer taken earlier belongs to the
    // session before the load.
    auto* loaded = listOf (trackId()).findFirstPluginOfType<daw::LowPassPlugin>();
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->mode.get(), "highpass");
    EXPECT_EQ (json::parse (engine->getPluginParameters (trackId().c_str(), loaded->itemID.toString().toStdString()))["mode"], "highpass");
}

//==============================================================================
TEST_F (HostingFixture, AutomationCurvesOfPluginParameters)
{
    const auto track = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), "Delay"));
    const char* fb = "feedback";

    EXPECT_EQ (engine->getAutomationCurveData (track.c_str(), "Feedback", "Delay"), "[]");
    // Arguments are time in seconds, then value. The later point is added first, so the curve read
    // below also shows that points are kept in order of time.
    EXPECT_TRUE (engine->addAutomatablePoint (3.0f, -3.0f, track.c_str(), fb, "delay"));
    EXPECT_TRUE (engine->addAutomatablePoint (1.5f, -12.0f, track.c_str(), "FEEDBACK", nullptr)) << "any plug-in of the track";
    // The point at 1.5 s was added second but comes first, and so is index 0 in the calls that
    // follow. Parameter and plug-in names are matched in any letter case.
    EXPECT_EQ (engine->getAutomationCurveData (track.c_str(), "Feedback", "DELAY"), "[[1.5,-12.0,0.0],[3.0,-3.0,0.0]]");
    EXPECT_EQ (engine->getAutomatablePointCount (track.c_str(), fb, "Delay"), 2);

    // Sets time and value together, with the time in seconds: point 0 goes from 1.5 s to 2.0 s and
    // from -12 to -6.
    EXPECT_TRUE (engine->setAutomatablePointValue (0, 2.0f, -6.0f, track.c_str(), fb, "Delay"));
    EXPECT_FLOAT_EQ (engine->getAutomatablePointValue (0, track.c_str(), fb, "Delay"), -6.0f);
    // Unlike the calls around it, this one takes beats. At 120 bpm a beat lasts half a second, so
    // 8 beats put the point at 4 s. The getter answers seconds, so passing its result straight
    // back would move the point.
    EXPECT_TRUE (engine->setAutomatablePointOffset (1, 8.0f, track.c_str(), fb, "Delay"));
    EXPECT_FLOAT_EQ (engine->getAutomatablePointOffset (1, track.c_str(), fb, "Delay"), 4.0f) << "8 beats at 120 bpm, answered in seconds";
    EXPECT_TRUE (engine->setAutomatablePointValue (7, 1.0f, 1.0f, track.c_str(), fb, "Delay")) << "an index past the points changes nothing";
    EXPECT_EQ (engine->getAutomationCurveData (track.c_str(), "Feedback", "Delay"), "[[2.0,-6.0,0.0],[4.0,-3.0,0.0]]");

    // With two points the valid indexes are 0 and 1, so 2 is the first one refused. The extreme
    // integers would show an index calculation that overflows. Setting a point past the end
    // answers true, but removing one has to answer false.
    for (int index : { -1, 2, 7, INT_MIN, INT_MAX })
    {
        EXPECT_FALSE (engine->removeAutomatablePoint (index, track.c_str(), fb, "Delay")) << "no point " << index << ": no success";
        EXPECT_EQ (engine->getAutomatablePointCount (track.c_str(), fb, "Delay"), 2) << index;
    }
    EXPECT_TRUE (engine->removeAutomatablePoint (0, track.c_str(), fb, "Delay"));
    EXPECT_EQ (engine->getAutomatablePointCount (track.c_str(), fb, "Delay"), 1);
    EXPECT_EQ (engine->getAutomationCurveData (track.c_str(), "Feedback", "Delay"), "[[4.0,-3.0,0.0]]") << "point 0 went, point 1 stayed";
    // The remaining point has moved down from index 1 to 0. Code that removes several points by
    // index has to go from the highest to the lowest.
    EXPECT_FALSE (engine->removeAutomatablePoint (1, track.c_str(), fb, "Delay")) << "the last index is now 0";
    EXPECT_TRUE (engine->clearAutomatablePoints (track.c_str(), fb, "Delay"));
    EXPECT_EQ (engine->getAutomatablePointCount (track.c_str(), fb, "Delay"), 0);

    // The track's own fader, by the short name of its volume and pan.
    EXPECT_TRUE (engine->addAutomatablePoint (1.0f, 0.5f, track.c_str(), "volume", "volpan"));
    // The fader is a plug-in of the track like the others here, so its curve is reached with the
    // same calls, again in any letter case.
    EXPECT_EQ (engine->getAutomatablePointCount (track.c_str(), "Volume", "VOLPAN"), 1);

    struct Miss
    {
        const char *what, *track, *param, *plugin;
    };
    // "master" is refused here although the chain calls accept it. The failing part may be the
    // track, the parameter or the plug-in, and the answers are the same: an empty curve, false and
    // a count of 0.
    for (auto m : { Miss { "the master by name", "master", "Feedback", "Delay" }, Miss { "an unknown track", "99999", "Feedback", "Delay" },
                    Miss { "a parameter the plug-in lacks", track.c_str(), "Room Size", "Delay" },
                    Miss { "a plug-in the track lacks", track.c_str(), "Feedback", "Reverb" } })
    {
        EXPECT_EQ (engine->getAutomationCurveData (m.track, m.param, m.plugin), "[]") << m.what;
        EXPECT_FALSE (engine->addAutomatablePoint (1.0f, 0.0f, m.track, m.param, m.plugin)) << m.what;
        EXPECT_EQ (engine->getAutomatablePointCount (m.track, m.param, m.plugin), 0) << m.what;
    }

    // The setter takes beats and the getter answers seconds: 8 beats at 120 bpm are 4 s.
    engine->setCurentTimelineValue (8.0f);
    EXPECT_FLOAT_EQ (engine->getCurentTimelineValue(), 4.0f);
    EXPECT_FALSE (engine->isWritingAutomation());
    // Switching writing on leaves reading on, so the two modes are separate states and can hold at
    // once.
    engine->toggleWriteAutomationMode();
    EXPECT_TRUE (engine->isWritingAutomation());
    EXPECT_TRUE (engine->isReadingAutomation());
    engine->setReadingAutomation (false);
    EXPECT_FALSE (engine->isReadingAutomation());

    // Each parameter is written as name, minimum, maximum and id joined by colons, with six
    // decimals and a comma after each, the last one included. Splitting at commas therefore gives
    // an empty piece at the end.
    EXPECT_EQ (engine->getAutomatableParametersForEffect ("Delay"),
               "Feedback:-30.000000:0.000000:feedback,Mix proportion:0.000000:1.000000:mix proportion,");
    EXPECT_EQ (engine->getAutomatableParametersForEffect ("Nothing"), "");
}

TEST_F (HostingFixture, WetLevelPointsMoveTheirDryPartner)
{
    // The path is the stem, then the name the filter gets: the rack is put on the vocals track and
    // found there as "Echo".
    engine->enableFilter ("vocals/Echo", rackData().c_str());
    const auto vocals = trackId (0);
    // Both curves need points at the same indexes, since the pairing is checked from one point to
    // the point of the same index in the other curve.
    for (auto* name : { "wet level", "dry level" })
    {
        ASSERT_TRUE (engine->addAutomatablePoint (1.0f, 0.5f, vocals.c_str(), name, "Echo"));
        ASSERT_TRUE (engine->addAutomatablePoint (2.0f, 0.5f, vocals.c_str(), name, "Echo"));
    }
    // Point 1 of the dry curve follows in time and value: it moves from 2.0 s to 2.5 s and becomes
    // 1 - 0.8 = 0.2. The comparison allows a tolerance because that difference is not exact in
    // floats.
    EXPECT_TRUE (engine->setAutomatablePointValue (1, 2.5f, 0.8f, vocals.c_str(), "wet level", "Echo"));
    EXPECT_NEAR (engine->getAutomatablePointValue (1, vocals.c_str(), "dry level", "Echo"), 0.2f, 1e-6);
    EXPECT_FLOAT_EQ (engine->getAutomatablePointOffset (1, vocals.c_str(), "dry level", "Echo"), 2.5f);
    EXPECT_TRUE (engine->setAutomatablePointValue (0, 1.0f, 0.9f, vocals.c_str(), "Wet level", "Echo"));
    EXPECT_NEAR (engine->getAutomatablePointValue (0, vocals.c_str(), "dry level", "Echo"), 0.5f, 1e-6) << "only \"wet level\" couples";
    // Clearing is coupled as well: emptying the wet curve takes the dry points with it.
    EXPECT_TRUE (engine->clearAutomatablePoints (vocals.c_str(), "wet level", "Echo"));
    EXPECT_EQ (engine->getAutomatablePointCount (vocals.c_str(), "dry level", "Echo"), 0);

    // A reverb's wet and dry levels are no pair.
    ASSERT_TRUE (engine->addPluginToTrack (vocals.c_str(), "Reverb"));
    for (auto* name : { "wet level", "dry level" })
        ASSERT_TRUE (engine->addAutomatablePoint (1.0f, 0.5f, vocals.c_str(), name, "Reverb"));
    // Were the pairing made by parameter name alone, the dry point would now be 0.2. It stays at
    // 0.5, and clearing the wet curve below leaves it in place too.
    EXPECT_TRUE (engine->setAutomatablePointValue (0, 1.0f, 0.8f, vocals.c_str(), "wet level", "Reverb"));
    EXPECT_FLOAT_EQ (engine->getAutomatablePointValue (0, vocals.c_str(), "dry level", "Reverb"), 0.5f);
    EXPECT_TRUE (engine->clearAutomatablePoints (vocals.c_str(), "wet level", "Reverb"));
    EXPECT_EQ (engine->getAutomatablePointCount (vocals.c_str(), "dry level", "Reverb"), 1);
}

//==============================================================================
TEST_F (HostingFixture, FilterMixEnableAndDisableKeepTheRack)
{
    // Counted before the first call, since the checks below look at how many rack types each call
    // adds and not at the total.
    const int rackTypes = daw::getPluginCache (edit()).getRackList().size();
    engine->enableFilter ("guitar/Echo", rackData().c_str());
    EXPECT_EQ (daw::getPluginCache (edit()).getRackList().size(), rackTypes) << "a filter for no track leaves no rack type behind";

    engine->enableFilter ("vocals/Echo", rackData().c_str());
    EXPECT_EQ (daw::getPluginCache (edit()).getRackList().size(), rackTypes + 1);
    struct Mix
    {
        float asked, wet;
    };
    // The mix is held between 0 and 1, and the dry level is what remains: 1.7 gives wet 1 and dry
    // 0, 0.3 gives wet 0.3 and dry 0.7. The row with 0.3 must stay last, because the check after
    // disabling expects that value.
    for (auto m : { Mix { 1.7f, 1.0f }, Mix { -0.2f, 0.0f }, Mix { 0.3f, 0.3f } })
    {
        engine->setFilterMix (m.asked, "vocals/Echo");
        EXPECT_FLOAT_EQ (engine->getFilterMix ("vocals/Echo"), m.wet) << m.asked;
        EXPECT_FLOAT_EQ (engine->getFilterMix (0, "Echo"), m.wet);
        EXPECT_FLOAT_EQ (engine->getAutomatableParameterValue (trackId (0).c_str(), "dry level", "Echo"), 1.0f - m.wet);
    }

    // Disabled by stem index and checked by path, and enabled again the other way round: both
    // forms must reach the same filter.
    engine->disableFilter (0, "Echo");
    EXPECT_FALSE (engine->isEnabledFilter ("vocals/Echo"));
    EXPECT_FLOAT_EQ (engine->getFilterMix ("vocals/Echo"), 0.3f) << "a disabled filter keeps its settings";
    engine->enableFilter ("vocals/Echo", rackData().c_str());
    EXPECT_TRUE (engine->isEnabledFilter (0, "Echo"));
    // Enabling a filter that is already there switches its rack on again. Building a second one
    // from the data would lose the mix and double the effect.
    EXPECT_EQ (daw::getPluginList (*audioTrack (0)).getPluginsOfType<daw::RackInstance>().size(), 1);

    // In write mode the mix becomes two curve points at the playhead.
    engine->toggleWriteAutomationMode();
    // The playhead is set before the mix, because the new points take their time from it.
    transport().setPosition (daw::TimePosition::fromSeconds (2.0));
    engine->setFilterMix (0.6f, "vocals/Echo");
    // The value is the float 0.6 widened to a double, which is why the text shows
    // 0.6000000238418579.
    EXPECT_EQ (engine->getAutomationCurveData (trackId (0).c_str(), "wet level", "Echo"), "[[2.0,0.6000000238418579,0.0]]");
    EXPECT_EQ (engine->getAutomatablePointCount (trackId (0).c_str(), "dry level", "Echo"), 1);
    EXPECT_FLOAT_EQ (engine->getFilterMix ("vocals/Echo"), 0.6f) << "the value follows the curve at the playhead";
}

TEST_F (HostingFixture, StemEffectsInsideTheStemRack)
{
    engine->enableFilter ("vocals/Effects", rackData().c_str());
    EXPECT_TRUE (engine->isEnabledEffect (0, "Delay"));
    // This switches the Delay inside the rack, not the rack itself, which has its own calls for
    // the whole filter.
    engine->disableEffect (0, "Delay");
    EXPECT_FALSE (engine->isEnabledEffect (0, "Delay"));
    engine->enableEffect (0, "Delay");
    EXPECT_TRUE (engine->isEnabledEffect (0, "Delay"));
    EXPECT_FALSE (engine->isEnabledEffect (0, "delay")) << "short names are matched exactly";
    EXPECT_FALSE (engine->isEnabledEffect (1, "Delay")) << "the music stem has no rack";

    // lengthMs is not among the parameters the Delay's chain document lists, so it is reached
    // through this separate pair of calls.
    engine->setCachedParameterValue (0, 420.0f, "Delay", "lengthMs");
    EXPECT_FLOAT_EQ (engine->getCachedParameterValue (0, "Delay", "lengthMs"), 420.0f);

    // The forms that take a stem index name the plug-in before the parameter; the getter that
    // takes a track id has them the other way round. All are plain strings, so a swap compiles and
    // simply finds nothing.
    engine->setAutomatableParameterValue (0, 0.25f, "Effects", "wet level");
    EXPECT_FLOAT_EQ (engine->getAutomatableParameterValue (0, "Effects", "wet level"), 0.25f);

    // The parameters of an effect inside the rack, found the way enableEffect finds it.
    auto* rack = daw::getPluginList (*audioTrack (0)).findFirstPluginOfType<daw::RackInstance>();
    // Both pointers are used on the next line, so a missing rack or a rack without its type has to
    // stop the test here.
    ASSERT_TRUE (rack != nullptr && rack->type != nullptr);
    // The preset holds a single Delay, so index 0 is that effect. Reading the object directly
    // shows that the engine call reached the rack's Delay and not some other one.
    auto* delay = dynamic_cast<daw::DelayPlugin*> (rack->type->getPlugins()[0].get());
    ASSERT_NE (delay, nullptr);
    engine->setAutomatableParameterValue (0, -18.0f, "Delay", "Feedback");
    EXPECT_FLOAT_EQ (delay->feedbackDb->getCurrentValue(), -18.0f);
    EXPECT_FLOAT_EQ (engine->getAutomatableParameterValue (0, "Delay", "feedback"), -18.0f);
    // A stem without the effect answers 0, which is also a valid Feedback value, so the number
    // alone does not tell a miss from a setting.
    EXPECT_FLOAT_EQ (engine->getAutomatableParameterValue (1, "Delay", "Feedback"), 0.0f) << "the music stem has no rack";
    // A plug-in of that name on the stem's own track comes first.
    ASSERT_TRUE (engine->addPluginToTrack (trackId (0).c_str(), "Delay"));
    // Two Delays can now be meant. The one on the track takes -9 while the one in the rack keeps
    // -18, so adding a plug-in of the same name changes which effect this call reaches.
    engine->setAutomatableParameterValue (0, -9.0f, "Delay", "Feedback");
    EXPECT_FLOAT_EQ (delay->feedbackDb->getCurrentValue(), -18.0f);
    EXPECT_FLOAT_EQ (engine->getAutomatableParameterValue (trackId (0).c_str(), "Feedback", "Delay"), -9.0f);
}

TEST_F (HostingFixture, PitchOfATrackThroughItsPitchShifter)
{
    const auto track = trackId();
    // An unset pitch reads as 0. The next check makes sure that the question did not add a
    // shifter, since reading a value must not change the session.
    EXPECT_FLOAT_EQ (engine->getPitchValue (track.c_str()), 0.0f);
    EXPECT_EQ (daw::getPluginList (*audioTrack (0)).findFirstPluginOfType<daw::PitchShiftPlugin>(), nullptr) << "asking makes none";
    // The first value that is set makes the pitch shifter and enables it. It stands before the
    // fader, like the plug-ins that are added by name.
    engine->setPitchValue (track.c_str(), 5.0f);
    auto* shifter = daw::getPluginList (*audioTrack (0)).findFirstPluginOfType<daw::PitchShiftPlugin>();
    ASSERT_NE (shifter, nullptr);
    EXPECT_TRUE (shifter->isEnabled());
    EXPECT_FLOAT_EQ (engine->getPitchValue (track.c_str()), 5.0f);
    EXPECT_LT (daw::getPluginList (*audioTrack (0)).indexOf (shifter), daw::getPluginList (*audioTrack (0)).getInsertionBoundary());

    engine->toggleWriteAutomationMode();
    transport().setPosition (daw::TimePosition::fromSeconds (1.0));
    // In write mode the value becomes a curve point at the playhead, so the position has to be set
    // first. The curve is found under the parameter "Semitones" of the plug-in "Pitch".
    engine->setPitchValue (track.c_str(), 3.0f);
    EXPECT_EQ (engine->getAutomationCurveData (track.c_str(), "Semitones", "Pitch"), "[[1.0,3.0,0.0]]");
    // An id that is no number names no track. The call returns nothing to check, so the test reads
    // the first track again to see that its pitch is still 3.
    engine->setPitchValue ("abc", 2.0f);
    EXPECT_FLOAT_EQ (engine->getPitchValue (track.c_str()), 3.0f);
}
