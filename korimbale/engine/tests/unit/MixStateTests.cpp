// The mix state: the full and simple documents, the reader that applies
// them, the style-transfer snapshot and its removal, filter racks by path and
// by stem index, and the settings of the built-in effects.
#include "StemTestSupport.h"

#include "core/EngineJson.h"
#include "hosting/MixValues.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/Rack.h"

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// Rack data as the filter operations take it: a RACK element inside a preset.
std::string rackData (const juce::String& rackName = "Preset rack")
{
    juce::ValueTree preset ("PRESET");
    juce::ValueTree rack ("RACK", { { "name", rackName } });
    // One chorus is the rack's whole content, which is why the tests expect exactly one plug-in in
    // a filter made from this data. The rack's own name differs from the filter names used, so a
    // filter that kept it would be noticed.
    rack.appendChild (daw::ChorusPlugin::create(), nullptr);
    preset.appendChild (rack, nullptr);
    return preset.toXmlString().toStdString();
}

std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. If there is none, the failure is recorded and the
    // text comes back unchanged; ASSERT can't be used because the function returns a value.
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}

// Four audio tracks stand for the stems, addressed by index: 0 vocals, 1 music, 2 drums, 3 bass.
// The helpers look up tracks and racks on each call, so they show the state after the latest
// change.
struct MixFixture : StemFixture
{
    void SetUp() override
    {
        StemFixture::SetUp();
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (engine->newAudioTrack());
    }
    json parse (const std::string& text)
    {
        // With the last argument false, bad text gives a discarded value instead of an exception,
        // so the failure message can show the whole document.
        auto j = json::parse (text, nullptr, false);
        EXPECT_FALSE (j.is_discarded()) << text;
        return j;
    }
    daw::PluginList& stemList (int stem) { return daw::getPluginList (*audioTrack (stem)); }
    juce::Array<daw::RackInstance*> racksOn (int stem) { return stemList (stem).getPluginsOfType<daw::RackInstance>(); }
    daw::RackInstance* rackNamed (int stem, const juce::String& name)
    {
        // The first rack with exactly this name is returned, capitals included, or nullptr if
        // there is none. The tests use the null result to show that a filter is gone.
        for (auto* r : racksOn (stem))
            if (r->getName() == name)
                return r;
        return nullptr;
    }
    std::string id (int stem) { return zorvi::idText (*audioTrack (stem)); }
};
} // namespace

TEST (MixValues, FilterPathsOfStemIndexes)
{
    struct Case
    {
        int index;
        const char* want;
    };
    // Every index has a path: all negative ones mean the master and everything from 3 upwards
    // means the bass. -5 and 7 stand for the values beyond the named ones.
    for (auto c : { Case { -5, "mix/Reverb" }, Case { -1, "mix/Reverb" }, Case { 0, "vocals/Reverb" }, Case { 1, "music/Reverb" },
                    Case { 2, "drums/Reverb" }, Case { 3, "bass/Reverb" }, Case { 7, "bass/Reverb" } })
        EXPECT_EQ (zorvi::filterPathFor (c.index, "Reverb"), c.want) << c.index;
}

//==============================================================================
TEST_F (MixFixture, FiltersAreMadeFromRackDataFoundByPathAndRemoved)
{
    engine->enableFilter ("vocals/Echo", rackData().c_str());
    auto* echo = rackNamed (0, "Echo");
    ASSERT_NE (echo, nullptr) << "the rack carries the filter name";
    EXPECT_EQ (stemList (0)[stemList (0).size() - 1], echo) << "appended after every plug-in";
    // A new filter starts with three quarters wet and one quarter dry. The later test of the full
    // state relies on this 0.75 when it reads the wet level back.
    EXPECT_FLOAT_EQ (echo->wetGain->getCurrentValue(), 0.75f);
    EXPECT_FLOAT_EQ (echo->dryGain->getCurrentValue(), 0.25f);
    EXPECT_TRUE (echo->isEnabled());
    ASSERT_NE (echo->type, nullptr);
    EXPECT_EQ (echo->type->getPlugins().size(), 1) << "the rack data's plug-ins";

    // The filter is switched off first, so that the second call has something visible to do. That
    // call spells the path with other capitals and must still find the same rack, adding neither
    // an instance on the track nor a rack to the Edit's list.
    echo->setEnabled (false);
    const int racks = daw::getPluginCache (edit()).getRackList().size();
    engine->enableFilter ("VOCALS/echo", rackData().c_str());
    EXPECT_TRUE (echo->isEnabled()) << "an existing filter is only enabled";
    EXPECT_EQ (racksOn (0).size(), 1);
    EXPECT_EQ (daw::getPluginCache (edit()).getRackList().size(), racks);

    // This overload takes the stem index and the filter name separately.
    engine->enableFilter (-1, "Wide", rackData().c_str());
    EXPECT_EQ (daw::getMasterPluginList (edit()).getPluginsOfType<daw::RackInstance>().size(), 1) << "stem -1 is the master";
    engine->enableFilter (7, "Low", rackData().c_str());
    EXPECT_NE (rackNamed (3, "Low"), nullptr) << "a stem past the bass is the bass";

    engine->removeFilter ("vocals/Echo");
    EXPECT_EQ (rackNamed (0, "Echo"), nullptr);
    // The filter was made with index 7 and is removed with index 3: both lead to the bass.
    engine->removeFilter (3, "Low");
    EXPECT_EQ (rackNamed (3, "Low"), nullptr);
}

TEST_F (MixFixture, FilterDataOrPathsThatDontMakeAFilterChangeNothing)
{
    // The whole Edit is compared as XML, so a rack left in the Edit's list without an instance on
    // a track would be noticed too.
    const auto before = edit().toXmlString();
    struct Case
    {
        const char* what;
        const char* path;
        std::string data;
    };
    // The first two cases carry good data and fail by their path, which must have exactly two
    // components. The others have a good path and fail by their data.
    const std::vector<Case> cases {
        { "one component", "vocals", rackData() },
        { "three components", "vocals/a/b", rackData() },
        { "JSON data", "vocals/Echo", R"({"rack": 1})" },
        { "neither XML nor JSON", "vocals/Echo", "rack please" },
        { "XML without a rack", "vocals/Echo", "<PRESET><THING/></PRESET>" },
        { "a document type", "vocals/Echo", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><PRESET><RACK name=\"&a;\"/></PRESET>" },
        { "no data", "vocals/Echo", "" },
        // Names the lenient reader takes but that are no XML names: a session
        // holding them would not open again.
        { "an attribute name that is no XML name", "vocals/Echo", replaced (rackData(), "<RACK ", "<RACK 1st=\"y\" ") },
        { "an element name that is no XML name", "vocals/Echo", replaced (rackData(), "</RACK>", "<-x/></RACK>") },
    };
    for (auto& c : cases)
    {
        engine->enableFilter (c.path, c.data.c_str());
        EXPECT_EQ (edit().toXmlString(), before) << c.what;
    }
    engine->enableFilter ("guitar/Echo", rackData().c_str());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (racksOn (i).isEmpty()) << "an unknown track gets no filter";
    // "VolPan" is aimed at a plug-in that every stem has but that is no rack. If removal went by
    // name alone, it could take the track's fader.
    engine->removeFilter ("vocals/VolPan");
    EXPECT_NE (daw::getVolumePlugin (*audioTrack (0)), nullptr) << "only filter racks are removed by path";
}

//==============================================================================
TEST_F (MixFixture, SnippetAndHeaderOfTheFullState)
{
    // The values are chosen so that each derived field gets its own number. The original duration
    // is in milliseconds: 20000 ms over the loop's 10 s gives the total rate of 2.0.
    engine->stemSession().startSecondsOffset = 12.5f;
    engine->stemSession().originalDuration = 20000.0f;
    transport().setLoopRange (daw::TimeRange (daw::TimePosition::fromSeconds (3.0), daw::TimeDuration::fromSeconds (10.0)));
    const auto j = parse (engine->saveJson (false));
    const std::vector<std::string> keys { "zorvi_version", "original_bpm", "current_bpm", "playback_rate", "total_playback_rate",
                                          "start_seconds_offset", "duration", "nudge_position", "snippet", "mix",
                                          "vocals", "music", "drums", "bass" };
    // The parsed type keeps the keys in document order, so comparing the lists checks the order as
    // well as the names.
    std::vector<std::string> got;
    for (auto it = j.begin(); it != j.end(); ++it)
        got.push_back (it.key());
    EXPECT_EQ (got, keys);
    EXPECT_EQ (j["zorvi_version"], ZorviEngine::buildVersion);
    EXPECT_EQ (j["original_bpm"].get<double>(), -1000.0);
    EXPECT_EQ (j["current_bpm"].get<double>(), 120.0);
    EXPECT_EQ (j["duration"].get<double>(), 10.0);
    EXPECT_EQ (j["total_playback_rate"].get<double>(), 2.0);
    // The snippet is in milliseconds: 12.5 s offset gives 12500, and the loop's 10 s added gives
    // 22500. The loop's own start at 3 s does not enter into it.
    EXPECT_EQ (j["snippet"], json::parse ("[12500, 22500]"));
    EXPECT_EQ (j["mix"]["mute"], false);
    for (auto* stem : { "vocals", "music", "drums", "bass" })
    {
        // The stems have no clips in this test, so there is no audio file to name and the field is
        // an empty text, not a missing one.
        EXPECT_EQ (j[stem]["audio"], "") << stem;
        EXPECT_EQ (j[stem]["plugins"].size(), 2u) << "volume and level meter on " << stem;
        EXPECT_EQ (j[stem]["plugins"][0]["type"], daw::VolumeAndPanPlugin::xmlTypeName);
    }
}

TEST_F (MixFixture, FullStateDescribesPluginsAndRacksAndAppliesTheMastersBack)
{
    engine->enableFilter ("mix/Tape", rackData().c_str());
    auto* tape = daw::getMasterPluginList (edit()).findFirstPluginOfType<daw::RackInstance>();
    ASSERT_NE (tape, nullptr);
    auto* chorus = dynamic_cast<daw::ChorusPlugin*> (tape->type->getPlugins()[0].get());
    ASSERT_NE (chorus, nullptr);
    // The delay is put at index 0, before the rack. In the document the two part ways: racks are
    // listed under "filters", other plug-ins under "plugins", which is why each list has one entry
    // below.
    auto delayPlugin = daw::getMasterPluginList (edit()).insertPlugin (daw::DelayPlugin::create(), 0);
    auto* delay = dynamic_cast<daw::DelayPlugin*> (delayPlugin.get());
    ASSERT_NE (delay, nullptr);
    delay->mixProportion->setParameter (0.5f, juce::sendNotification);
    delay->mixProportion->getCurve().addPoint (daw::TimePosition::fromSeconds (1.0), 0.25f, 0.0f);
    chorus->depthMs = 7.0f;
    auto* volume = daw::getVolumePlugin (*audioTrack (2));
    // The same kind of change is made on a stem as on the master, so that the end of the test can
    // show that the reader treats the two differently.
    volume->volParam->setParameter (0.5f, juce::sendNotification);

    const auto saved = engine->saveJson (false);
    const auto j = parse (saved);
    ASSERT_EQ (j["mix"]["filters"].size(), 1u);
    const auto& rack = j["mix"]["filters"][0];
    EXPECT_EQ (rack["type"], daw::RackInstance::xmlTypeName);
    EXPECT_EQ (rack["pid"], (int) tape->itemID.getRawID());
    EXPECT_EQ (rack["id"], "Tape");
    EXPECT_EQ (rack["name"], tape->getShortName (9999).toStdString());
    EXPECT_TRUE (rack["connections"].is_array());
    ASSERT_EQ (rack["plugins"].size(), 1u);
    EXPECT_EQ (rack["plugins"][0]["type"], daw::ChorusPlugin::xmlTypeName);
    ASSERT_EQ (j["mix"]["plugins"].size(), 1u);
    const auto& d = j["mix"]["plugins"][0];
    EXPECT_EQ (d["type"], daw::DelayPlugin::xmlTypeName);
    // The parameter is searched for by name, so a document without it would pass the loop with
    // nothing checked. The flag rules that out.
    bool sawMix = false;
    for (auto& p : d["parameters"])
        if (p["name"] == delay->mixProportion->getParameterName().toStdString())
        {
            sawMix = true;
            EXPECT_EQ (p["value"].get<double>(), 0.5);
            EXPECT_EQ (p["curve"], json::parse ("[[1.0, 0.25, 0.0]]"));
        }
    EXPECT_TRUE (sawMix);
    // The identity is already given by the entry's "type" and "pid", and window positions are no
    // part of a mix. None of them may appear among the properties.
    for (auto& p : d["properties"])
        for (auto* skipped : { "id", "type", "enabled", "windowX", "windowY", "windowLocked" })
            EXPECT_NE (p["id"], skipped);
    const auto& drums = j["drums"]["plugins"][0];
    EXPECT_EQ (drums["type"], daw::VolumeAndPanPlugin::xmlTypeName);
    EXPECT_EQ (drums["parameters"][0]["value"].get<double>(), 0.5);

    // Change everything, then read the saved state back: the master's
    // plug-ins and racks are applied, the stems' plug-ins only described.
    tape->wetGain->setParameter (0.1f, juce::sendNotification);
    chorus->depthMs = 1.0f;
    delay->mixProportion->setParameter (0.9f, juce::sendNotification);
    delay->mixProportion->getCurve().clear();
    volume->volParam->setParameter (0.9f, juce::sendNotification);
    ASSERT_TRUE (engine->updateFromJson (saved, false));
    EXPECT_FLOAT_EQ (tape->wetGain->getCurrentValue(), 0.75f);
    EXPECT_FLOAT_EQ (chorus->depthMs.get(), 7.0f) << "a rack's own plug-ins are applied too";
    EXPECT_FLOAT_EQ (delay->mixProportion->getCurrentValue(), 0.5f);
    EXPECT_EQ (delay->mixProportion->getCurve().getNumPoints(), 1);
    // The fader was at 0.5 when the state was saved and at 0.9 before it was read. It stays at
    // 0.9, although the document holds the 0.5.
    EXPECT_FLOAT_EQ (volume->volParam->getCurrentValue(), 0.9f);
}

TEST_F (MixFixture, MasterRacksTakeOnlyTheEntryWithTheirOwnId)
{
    engine->enableFilter ("mix/Twin", rackData().c_str());
    auto* first = daw::getMasterPluginList (edit()).findFirstPluginOfType<daw::RackInstance>();
    ASSERT_NE (first, nullptr);
    // A second rack of the same type and name: a copy of the first.
    auto copy = daw::getMasterPluginList (edit()).insertPlugin (daw::RackInstance::create (*first->type), -1);
    auto* second = dynamic_cast<daw::RackInstance*> (copy.get());
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (second->getName(), first->getName());

    // The entry copies type, id and name from the rack itself. Two racks of one type therefore
    // differ in nothing but "pid" and the wet level.
    auto entry = [] (daw::RackInstance& r, float wet) {
        json e;
        e["type"] = "rack";
        e["pid"] = (int) r.itemID.getRawID();
        e["id"] = r.getName().toStdString();
        e["name"] = r.getShortName (9999).toStdString();
        e["parameters"] = json::array ({ { { "name", "wet level" }, { "value", wet } } });
        return e;
    };
    json doc;
    // The entries stand in the opposite order to the racks, so matching by position would swap the
    // 0.2 and the 0.4. The stranger comes last with 0.9 and would overwrite one of them if the
    // name were enough.
    doc["mix"]["filters"] = json::array ({ entry (*second, 0.2f), entry (*first, 0.4f) });
    auto stranger = entry (*first, 0.9f);
    stranger["pid"] = 999999;
    doc["mix"]["filters"].push_back (stranger);
    ASSERT_TRUE (engine->updateFromJson (doc.dump(), false));
    EXPECT_FLOAT_EQ (first->wetGain->getCurrentValue(), 0.4f);
    EXPECT_FLOAT_EQ (second->wetGain->getCurrentValue(), 0.2f);

    doc["mix"]["filters"] = json::array ({ stranger });
    ASSERT_TRUE (engine->updateFromJson (doc.dump(), false));
    EXPECT_FLOAT_EQ (first->wetGain->getCurrentValue(), 0.4f) << "another id is not applied even when type, id and name match";
}

TEST_F (MixFixture, ReaderAppliesCurvesAndPropertiesButNeverIdentity)
{
    auto plugin = daw::getMasterPluginList (edit()).insertPlugin (daw::DelayPlugin::create(), -1);
    auto* delay = dynamic_cast<daw::DelayPlugin*> (plugin.get());
    ASSERT_NE (delay, nullptr);
    auto& curve = delay->mixProportion->getCurve();
    // Two old points are there to be replaced. If the reader only added points, the first document
    // below would leave four instead of two.
    curve.addPoint (daw::TimePosition::fromSeconds (0.5), 0.1f, 0.0f);
    curve.addPoint (daw::TimePosition::fromSeconds (1.5), 0.2f, 0.0f);
    const auto idBefore = delay->state.getProperty ("id").toString();

    // The helper wraps one plug-in entry in a whole mix document and returns the reader's answer.
    // The type can be set apart from the pid, so that an entry with the right number but the wrong
    // type can be tried at the end.
    auto apply = [&] (json parameters, json properties, juce::String type = "delay") {
        json plug;
        plug["type"] = type.toStdString();
        plug["pid"] = (double) delay->itemID.getRawID(); // the number's value counts, not its JSON type
        plug["parameters"] = std::move (parameters);
        plug["properties"] = std::move (properties);
        json doc;
        doc["mix"]["plugins"] = json::array ({ plug });
        return engine->updateFromJson (doc.dump(), false);
    };
    const auto name = delay->mixProportion->getParameterName().toStdString();

    ASSERT_TRUE (apply (json::parse (R"([{"name": ")" + name + R"(", "value": 0.6,
                                         "curve": [[2.0, 0.3, 0.0], [3, 0.4, 0.5], [1.0, "x", 0.0], [4.0]]}])"),
                        json::array()));
    EXPECT_FLOAT_EQ (delay->mixProportion->getCurrentValue(), 0.6f);
    const auto points = curve.getPoints();
    // Four points go in. [1.0, "x", 0.0] has text for a value and [4.0] has no value at all, so
    // the ones at 2 s and 3 s remain. The whole number 3 is taken as a time like any other.
    ASSERT_EQ (points.size(), 2u) << "the curve is replaced; malformed points are skipped";
    EXPECT_NEAR (points[0].time.inSeconds(), 2.0, 1e-9);
    EXPECT_FLOAT_EQ (points[1].value, 0.4f);
    EXPECT_FLOAT_EQ (points[1].curve, 0.5f);

    // This entry has a curve but no value, so the two can be given independently. A curve that is
    // present but empty means no points, not that there is nothing to do.
    ASSERT_TRUE (apply (json::parse (R"([{"name": ")" + name + R"(", "curve": []}])"), json::array()));
    EXPECT_EQ (curve.getNumPoints(), 0) << "an empty curve clears it";

    ASSERT_TRUE (apply (json::array(), json::parse (R"([
        {"id": "length", "type": "int", "default": 300},
        {"id": "custom", "type": "float", "default": 1.5},
        {"id": "label", "type": "string", "default": "x"},
        {"id": "odd", "type": "unexpected", "default": "1"},
        {"id": "half", "type": "int", "default": 1.5},
        {"id": "id", "type": "string", "default": "77"},
        {"id": "type", "type": "string", "default": "volume"},
        {"id": "", "type": "int", "default": 1}])")));
    // The delay's length in milliseconds is kept in the property "length", so writing the property
    // sets the plug-in. "custom" and "label" belong to no setting and are stored in the state all
    // the same.
    EXPECT_EQ (delay->lengthMs.get(), 300);
    EXPECT_EQ ((double) delay->state.getProperty ("custom"), 1.5);
    EXPECT_EQ (delay->state.getProperty ("label").toString(), "x");
    EXPECT_FALSE (delay->state.hasProperty ("odd"));
    EXPECT_FALSE (delay->state.hasProperty ("half")) << "an int property takes only an integer";
    EXPECT_EQ (delay->state.getProperty ("id").toString(), idBefore) << "the id is never rewritten";
    EXPECT_EQ (delay->state.getProperty ("type").toString(), "delay") << "nor the type";

    // The pid is still the delay's and only the type is another. Both have to match, so the length
    // stays at 300 and does not become 10.
    ASSERT_TRUE (apply (json::array(), json::parse (R"([{"id": "length", "type": "int", "default": 10}])"), "chorus"));
    EXPECT_EQ (delay->lengthMs.get(), 300) << "an entry of another type is not this plug-in's";
}

TEST_F (MixFixture, PropertyNamesThatAreNoXmlNamesAreRefusedAndTheSessionStillOpens)
{
    auto plugin = daw::getMasterPluginList (edit()).insertPlugin (daw::DelayPlugin::create(), -1);
    ASSERT_NE (plugin, nullptr);
    // The document that once made a session unreadable, aimed at this
    // session's delay, with more names of both kinds.
    const auto fixture = juce::File (KORIMBALE_ENGINE_FIXTURES).getChildFile ("mix-state/check-mixstate-property-name-breaks-session.json");
    auto doc = parse (fixture.loadFileAsString().toStdString());
    // The fixture carries the id of a plug-in in another session. Without the right pid the reader
    // would pass over the entry, and the refusals below would prove nothing.
    doc["mix"]["plugins"][0]["pid"] = (int) plugin->itemID.getRawID();
    auto& properties = doc["mix"]["plugins"][0]["properties"];
    ASSERT_EQ (properties[0]["id"], "bad name");
    // A digit, a dash or a dot may not begin a name, while "a-b.c" and "X9" show that they may
    // follow. Spaces, markup characters, the equals sign, slash, colon, tab and letters beyond
    // ASCII are refused anywhere.
    const std::vector<std::string> refused { "bad name", "1st", "-x", ".x", "a<b", "a\"b", "a=b", "a:b", "caf\u00e9", "tab\there", "a/b" };
    const std::vector<std::string> taken { "good", "_x", "a-b.c", "X9" };
    // The loop begins at 1 because the fixture already holds the first name.
    for (size_t i = 1; i < refused.size(); ++i)
        properties.push_back ({ { "id", refused[i] }, { "type", "int" }, { "default", 1 } });
    for (auto& name : taken)
        properties.push_back ({ { "id", name }, { "type", "int" }, { "default", 2 } });

    ASSERT_TRUE (engine->updateFromJson (doc.dump(), false));
    auto has = [] (const juce::ValueTree& state, const std::string& name) {
        return state.hasProperty (juce::Identifier (juce::String::fromUTF8 (name.c_str())));
    };
    for (auto& name : refused)
        EXPECT_FALSE (has (plugin->state, name)) << name;
    // The accepted names carry 2 and the refused ones 1. All of them come in one document that the
    // reader accepts, so a bad name costs only its own property and not the rest.
    for (auto& name : taken)
        EXPECT_EQ ((int) plugin->state.getProperty (juce::Identifier (name.c_str())), 2) << name;

    ASSERT_TRUE (engine->loadEdit (engine->getSession().c_str())) << "the session still opens";
    // Loading replaces the Edit, so the delay has to be fetched from the new one; the earlier
    // pointer belongs to the old Edit. The values must have survived the way through the session's
    // text.
    auto* reloaded = daw::getMasterPluginList (edit()).findFirstPluginOfType<daw::DelayPlugin>();
    ASSERT_NE (reloaded, nullptr);
    for (auto& name : taken)
        EXPECT_EQ ((int) reloaded->state.getProperty (juce::Identifier (name.c_str())), 2) << name;
}

TEST_F (StemFixture, SimpleStateOfASessionWithoutStems)
{
    const std::string stem = R"({
        "mute": false,
        "volume": {},
        "pitch": 0.0,
        "filters": []
    })";
    // The document is compared as text, so indentation, key order and number format all count: the
    // total rate has three decimals, the others one. The 8 s duration reappears as 8000 ms in the
    // snippet. The version is written with dump() to get its quotation marks.
    const std::string want = "{\n    \"zorvi_version\": " + json (ZorviEngine::buildVersion).dump() + R"(,
    "original_bpm": -1000.0,
    "current_bpm": 120.0,
    "playback_rate": 1.0,
    "total_playback_rate": 0.000,
    "start_seconds_offset": 0.0,
    "duration": 8.0,
    "nudge_position": 0,
    "snippet": [
        0,
        8000
    ],
    "mix": {
        "filters": []
    },
    "vocals": )" + stem + ",\n    \"music\": "
                             + stem + ",\n    \"drums\": " + stem + ",\n    \"bass\": " + stem + "\n}";
    EXPECT_EQ (engine->getSimpleMixState(), want);
    // saveJson with true and getSimpleMixState give the same text, character for character.
    EXPECT_EQ (engine->saveJson (true), want);
}

TEST_F (MixFixture, SimpleStateOfStems)
{
    // Each stem gets a different departure from its defaults, so a value written under the wrong
    // stem would show up in the checks below.
    audioTrack (0)->setMute (true);
    // An Edit of 20 s with a fader point at 5 s: a quarter of the way in.
    placeClip (1, writeStem ("Stems", "long.wav", 8000, 20.0), 0.0, 20.0);
    auto* volume = daw::getVolumePlugin (*audioTrack (1));
    volume->volParam->setParameter (0.5f, juce::sendNotification);
    volume->volParam->getCurve().addPoint (daw::TimePosition::fromSeconds (5.0), 0.8f, 0.0f);
    auto shifter = stemList (1).insertPlugin (daw::PitchShiftPlugin::create(), -1);
    // The cast to a reference throws if the plug-in is of another type, so no null check is
    // needed.
    dynamic_cast<daw::PitchShiftPlugin&> (*shifter).semitones->setParameter (3.0f, juce::sendNotification);
    engine->enableFilter ("drums/Air", rackData().c_str());
    rackNamed (2, "Air")->wetGain->setParameter (0.7f, juce::sendNotification);

    const auto text = engine->getSimpleMixState();
    // The text itself is searched here because parsing would turn 0.700 into 0.7 and lose the
    // number of decimals.
    EXPECT_NE (text.find ("\"value\": 0.700"), std::string::npos) << "three decimals: " << text;
    const auto j = parse (text);
    EXPECT_EQ (j["vocals"]["mute"], true);
    EXPECT_EQ (j["music"]["mute"], false);
    // Automation times are fractions of the Edit's length, not seconds: 5 s of 20 s is 0.25. The
    // second number is the fader value at that point.
    EXPECT_EQ (j["music"]["volume"], json::parse ("{\"value\": 0.5, \"automation\": [[0.25, 0.8]]}"));
    EXPECT_EQ (j["music"]["pitch"].get<double>(), 3.0);
    EXPECT_EQ (j["vocals"]["pitch"].get<double>(), 0.0);
    EXPECT_EQ (j["drums"]["filters"], json::parse ("[{\"name\": \"Air\", \"wet-dry\": {\"value\": 0.7, \"automation\": []}}]"));
    EXPECT_EQ (j["bass"]["filters"], json::array());
    EXPECT_EQ (j["mix"]["filters"], json::array());
}

TEST_F (MixFixture, StyleTransferIsAppliedAndTakenOffAgain)
{
    auto shifter = stemList (0).insertPlugin (daw::PitchShiftPlugin::create(), -1);
    auto* semitones = dynamic_cast<daw::PitchShiftPlugin&> (*shifter).semitones.get();
    // This filter exists before the transfer and lies on a stem that the document does not
    // mention. It is there to show that removal goes by stem and name together.
    engine->enableFilter ("drums/Tape", rackData().c_str()); // the user's own filter of that name
    json doc;
    doc["start_seconds_offset"] = 4.5;
    doc["vocals"] = { { "mute", true }, { "pitch", 5 }, { "volume", 0.5 }, { "filters", json::array ({ { { "name", "Tape" }, { "xml", rackData() } } }) } };
    doc["music"] = { { "filters", json::array ({ { { "name", "Grit" } } }) } };

    ASSERT_TRUE (engine->updateFromJson (doc.dump(), true));
    EXPECT_FLOAT_EQ (engine->stemSession().startSecondsOffset, 4.5f);
    EXPECT_TRUE (audioTrack (0)->isMuted());
    EXPECT_FLOAT_EQ (semitones->getCurrentValue(), 5.0f);
    EXPECT_FLOAT_EQ (daw::getVolumePlugin (*audioTrack (0))->volParam->getCurrentValue(), 0.5f);
    EXPECT_NE (rackNamed (0, "Tape"), nullptr);
    EXPECT_TRUE (racksOn (1).isEmpty()) << "an entry without xml makes no filter";
    const auto snapshot = parse (engine->stemSession().lastMixStateText);
    // The snapshot mixes two things: values such as the mute as they were before the transfer, and
    // the names of the filters that the transfer asked for. The names tell the removal which racks
    // to take off. "Grit" is listed although no rack was made for it.
    EXPECT_EQ (snapshot["mix"], nullptr);
    EXPECT_EQ (snapshot["vocals"]["mute"], false);
    EXPECT_EQ (snapshot["vocals"]["filters"], json::parse (R"([{"name": "Tape"}])"));
    EXPECT_EQ (snapshot["music"]["filters"], json::parse (R"([{"name": "Grit"}])"));

    ASSERT_TRUE (engine->removeStyleTransferEffects());
    EXPECT_EQ (rackNamed (0, "Tape"), nullptr) << "the transfer's filter is gone";
    EXPECT_NE (rackNamed (2, "Tape"), nullptr) << "another stem's filter of the same name stays";
    EXPECT_FALSE (audioTrack (0)->isMuted()) << "the recorded mute is back";
    // The transfer set 5 semitones, and the shifter was at 0 when the snapshot was taken.
    EXPECT_FLOAT_EQ (semitones->getCurrentValue(), 0.0f) << "and the recorded pitch";
    EXPECT_FLOAT_EQ (daw::getVolumePlugin (*audioTrack (0))->volParam->getCurrentValue(), 0.5f)
        << "the snapshot's volume is an object, which the reader does not apply";

    // The mute is switched on again by hand. That the second call undoes it shows that the
    // snapshot is kept after it has been used.
    audioTrack (0)->setMute (true);
    ASSERT_TRUE (engine->removeStyleTransferEffects()) << "a second call applies the values again";
    EXPECT_FALSE (audioTrack (0)->isMuted());
    EXPECT_NE (rackNamed (2, "Tape"), nullptr);
}

TEST_F (MixFixture, DocumentsThatAreNoMixStateChangeNothing)
{
    // A marker takes the snapshot's place. The calls below ask for a style transfer, which would
    // normally record a new snapshot, so an unchanged marker shows that the refusal comes before
    // any recording.
    engine->stemSession().lastMixStateText = "kept";
    for (const char* text : { "", "{}", "not json", "{\"vocals\": " })
    {
        EXPECT_FALSE (engine->updateFromJson (text, true)) << text;
        EXPECT_EQ (engine->stemSession().lastMixStateText, "kept") << text;
    }
    auto* volume = daw::getVolumePlugin (*audioTrack (0));
    volume->volParam->setParameter (0.3f, juce::sendNotification);
    // This is a valid document whose values all have the wrong type. The reader accepts it and
    // passes over each of them, so the result is true although nothing moves.
    ASSERT_TRUE (engine->updateFromJson (R"({"vocals": {"volume": {"value": 0.9}, "mute": "yes", "pitch": "up"}})", false));
    EXPECT_FLOAT_EQ (volume->volParam->getCurrentValue(), 0.3f) << "a volume object is no fader value";
    EXPECT_FALSE (audioTrack (0)->isMuted());
    ASSERT_TRUE (engine->updateFromJson (R"({"vocals": {"volume": 0.5}})", false));
    EXPECT_FLOAT_EQ (volume->volParam->getCurrentValue(), 0.5f);

    engine->stemSession().lastMixStateText.clear();
    EXPECT_FALSE (engine->removeStyleTransferEffects()) << "no snapshot";
}

TEST_F (StemFixture, WithoutAnEditTheDocumentsHaveTheirEmptyForms)
{
    engine->destroySession();
    const auto full = json::parse (engine->saveJson (false));
    EXPECT_EQ (full["mix"], json::parse (R"({"mute": false, "filters": [], "plugins": []})"));
    // Without an Edit the full state leaves the stems out, while the simple one below still lists
    // all four with default values. Readers of the two documents can't treat them alike.
    EXPECT_FALSE (full.contains ("vocals"));
    EXPECT_EQ (full["duration"].get<double>(), 0.0);
    const auto simple = json::parse (engine->getSimpleMixState());
    for (auto* stem : { "vocals", "music", "drums", "bass" })
        EXPECT_EQ (simple[stem], json::parse (R"({"mute": false, "volume": {}, "pitch": 0.0, "filters": []})")) << stem;
    // The start offset belongs to the stem session and not to the Edit, so it is applied even now.
    // The mute has no track to go to and is passed over without making the call fail.
    ASSERT_TRUE (engine->updateFromJson (R"({"start_seconds_offset": 2.0, "vocals": {"mute": true}})", true));
    EXPECT_FLOAT_EQ (engine->stemSession().startSecondsOffset, 2.0f);
    // With no Edit there is no place for a filter. Both calls have to return without doing
    // anything, and the test has only to get past them.
    engine->enableFilter (0, "Echo", rackData().c_str());
    engine->removeFilter (0, "Echo");
}

//==============================================================================
TEST_F (MixFixture, CachedSettingsOfTheBuiltInEffects)
{
    auto& list = stemList (0);
    auto chorus = list.insertPlugin (daw::ChorusPlugin::create(), 0);
    auto phaser = list.insertPlugin (daw::PhaserPlugin::create(), 0);
    auto delay = list.insertPlugin (daw::DelayPlugin::create(), 0);
    auto filter = list.insertPlugin (daw::LowPassPlugin::create(), 0);
    // The settings are found by effect name in this list and not through the track. The four
    // variables above keep the plug-ins alive while the list holds plain pointers.
    juce::Array<daw::Plugin*> plugins { chorus.get(), phaser.get(), delay.get(), filter.get() };
    struct Case
    {
        const char* effect;
        const char* setting;
        float value, readBack;
    };
    // The delay's length is a whole number of milliseconds, so 250.7 is cut to 250, not rounded to
    // 251. The mode is a switch: 1 is on and 0.999 is still off. The 0.999 follows the 1, so it
    // really has to switch back.
    for (auto c : { Case { "Chorus", "depthMs", 7.5f, 7.5f }, Case { "Chorus", "speedHz", 2.0f, 2.0f }, Case { "Chorus", "width", 0.25f, 0.25f },
                    Case { "Chorus", "mixProportion", 0.8f, 0.8f }, Case { "Phaser", "depth", 0.4f, 0.4f }, Case { "Phaser", "rate", 3.0f, 3.0f },
                    Case { "Phaser", "feedbackGain", -0.5f, -0.5f }, Case { "Delay", "lengthMs", 250.7f, 250.0f },
                    Case { "HP/LP", "mode", 1.0f, 1.0f }, Case { "HP/LP", "mode", 0.999f, 0.0f } })
    {
        EngineHelpers::handleSetCachedParameterValue (plugins, c.value, c.effect, c.setting);
        EXPECT_FLOAT_EQ (EngineHelpers::handleGetCachedParameterValue (plugins, c.effect, c.setting), c.readBack) << c.effect << " " << c.setting;
    }
    // The last case of the loop left the mode at 0, so it is set once more before the stored text
    // is looked at.
    EngineHelpers::handleSetCachedParameterValue (plugins, 1.0f, "HP/LP", "mode");
    EXPECT_EQ (dynamic_cast<daw::LowPassPlugin&> (*filter).mode.get(), "highpass");
    EXPECT_EQ (dynamic_cast<daw::DelayPlugin&> (*delay).state.getProperty ("length").toString(), "250");

    // The settings tried next exist only in part: "feedbackGain" belongs to the phaser, "Flanger"
    // is not in the list, and "chorus" has the wrong capital. The Edit's XML shows that no
    // property was added for any of them.
    const auto before = list.edit.toXmlString();
    EngineHelpers::handleSetCachedParameterValue (plugins, 5.0f, "Chorus", "feedbackGain");
    EngineHelpers::handleSetCachedParameterValue (plugins, 5.0f, "Flanger", "depth");
    EngineHelpers::handleSetCachedParameterValue (plugins, 5.0f, "chorus", "depthMs");
    EngineHelpers::handleSetCachedParameterValue (plugins, std::nanf (""), "Chorus", "depthMs");
    EXPECT_EQ (list.edit.toXmlString(), before) << "unknown pairs, other spellings and NaN change nothing";
    EXPECT_EQ (EngineHelpers::handleGetCachedParameterValue (plugins, "Flanger", "depth"), 0.0f);
    // An effect that is in the list but lacks the setting reads as 0, like an effect that is
    // missing. A caller can't tell this from a setting that really is 0.
    EXPECT_EQ (EngineHelpers::handleGetCachedParameterValue (plugins, "Delay", "depthMs"), 0.0f);
}

TEST_F (MixFixture, PitchValueOfATrack)
{
    EXPECT_EQ (engine->getPitchValue (id (0).c_str()), 0.0f) << "no shifter";
    // Asking for the pitch must not insert a shifter, or merely showing a track would change the
    // Edit.
    EXPECT_TRUE (stemList (0).getPluginsOfType<daw::PitchShiftPlugin>().isEmpty()) << "and none is made";
    auto shifter = stemList (0).insertPlugin (daw::PitchShiftPlugin::create(), -1);
    dynamic_cast<daw::PitchShiftPlugin&> (*shifter).semitones->setParameter (-7.0f, juce::sendNotification);
    EXPECT_FLOAT_EQ (engine->getPitchValue (id (0).c_str()), -7.0f);
    // The folder has a genuine id, but it is no audio track. It reads as 0, as do ids that fit no
    // track, text that is no number and a null pointer.
    auto folder = edit().insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr);
    const auto folderId = zorvi::idText (*folder);
    for (const char* bad : { "", "abc", "999999", folderId.c_str() })
        EXPECT_EQ (engine->getPitchValue (bad), 0.0f) << bad;
    EXPECT_EQ (engine->getPitchValue (nullptr), 0.0f);
}
