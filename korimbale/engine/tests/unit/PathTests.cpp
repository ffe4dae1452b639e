// Tracks, plug-ins and parameters found from path texts.
#include "EngineTestSupport.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/Rack.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

namespace
{
// Each test gets a fixture of its own, so racks, deleted tracks and a changed offset in one test
// never reach the next.
struct Paths : ::testing::Test, NullEngineFixture
{
    // Reads the tracks anew at each call, in Edit order, and that order decides which stem alias
    // names which track.
    juce::Array<daw::AudioTrack*> audio() { return daw::getAudioTracks (edit()); }

    // A rack named "FX" holding a "spectrumProbe" and a "gate", as the last plug-in of a track.
    daw::RackInstance* addRack (daw::Track& t)
    {
        // The rack type goes into the Edit's rack list and gets its two plug-ins first; what lands
        // on the track is an instance that refers to that type.
        auto type = daw::getPluginCache (edit()).getRackList().addNewRack ("FX");
        type->getPluginList().insertPlugin (daw::getPluginCache (edit()).createNewPlugin ("spectrumProbe", {}), -1, nullptr);
        type->getPluginList().insertPlugin (daw::getPluginCache (edit()).createNewPlugin ("gate", {}), -1, nullptr);
        // The master's plug-ins are kept in a list of the Edit, not on the master track, so the
        // master needs a case of its own.
        auto& list = t.isMasterTrack() ? daw::getMasterPluginList (edit()) : daw::getPluginList (t);
        // The plug-in list keeps the instance alive; the pointer returned here owns nothing. It is
        // null if the insertion gives no rack, so callers assert it.
        return dynamic_cast<daw::RackInstance*> (list.insertPlugin (daw::RackInstance::create (*type), -1).get());
    }
};
} // namespace

TEST_F (Paths, AliasesNameTheMasterAndTheStemTracksIgnoringCase)
{
    const auto tracks = audio();
    ASSERT_EQ (tracks.size(), 4);
    struct Case
    {
        const char* path;
        daw::Track* want;
    };
    // Empty components are dropped, so "/vocals/" and "vocals//" both come down to "vocals", and
    // "///" to nothing at all. An alias has to match whole: "vocal" is not taken as a beginning of
    // "vocals".
    const Case cases[] = {
        { "master", edit().getMasterTrack() },
        { "MIX", edit().getMasterTrack() },
        { "main", edit().getMasterTrack() },
        { "all", edit().getMasterTrack() },
        { "vocals", tracks[0] },
        { "VOCALS", tracks[0] },
        { "Stem1", tracks[0] },
        { "/vocals/", tracks[0] },
        { "vocals//", tracks[0] },
        { "music", tracks[1] },
        { "stem3", tracks[2] },
        { "bass", tracks[3] },
        { "vocal", nullptr },
        { "", nullptr },
        { "///", nullptr },
        { "1008", nullptr },
        { "Aux1", nullptr },
    };
    for (auto& c : cases)
        EXPECT_EQ (engine->GetTrackFromPath (c.path), c.want) << c.path;
    EXPECT_EQ (engine->GetTrackFromPath (nullptr), nullptr);

    EXPECT_EQ (engine->GetAudioTrackFrom ("master"), nullptr) << "the master is no stem track";
    EXPECT_EQ (engine->GetAudioTrackFrom ("drums"), tracks[2]);
}

TEST_F (Paths, StemAliasesFollowTheOffsetEvenWhenCached)
{
    // A fifth track leaves room to shift the stems by two: vocals moves to 0 + 2 = 2 and drums to
    // 2 + 2 = 4, the last one, while bass would be 3 + 2 = 5, past the end, and so names nothing.
    edit().insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr, true);
    const auto tracks = audio();
    ASSERT_EQ (tracks.size(), 5);
    EXPECT_EQ (engine->GetTrackFromPath ("vocals"), tracks[0]); // cached now
    engine->stemSession().stemTrackOffset = 2;
    EXPECT_EQ (engine->GetTrackFromPath ("vocals"), tracks[2]) << "a cached entry never answers an old track";
    EXPECT_EQ (engine->GetTrackFromPath ("drums"), tracks[4]);
    EXPECT_EQ (engine->GetTrackFromPath ("bass"), nullptr);
}

TEST_F (Paths, PluginsByShortNameNameOrTypeAndIdAndThroughRacks)
{
    auto* vocals = audio()[0];
    auto* vol = daw::getVolumePlugin (*vocals);
    ASSERT_NE (vol, nullptr);
    // The plug-in's type, a hyphen and its item ID: a form that still tells plug-ins apart when
    // they share a name.
    const auto typeAndId = ("volume-" + vol->itemID.toString()).toStdString();
    for (auto path : { std::string ("vocals/VolPan"), std::string ("vocals/volpan"), std::string ("vocals/Volume & Pan Plugin"), typeAndId.substr (0, 0) + "vocals/" + typeAndId })
        EXPECT_EQ (engine->GetPluginFromPath (path.c_str()), vol) << path;

    auto* rack = addRack (*vocals);
    ASSERT_NE (rack, nullptr);
    EXPECT_EQ (engine->GetPluginFromPath ("vocals/FX"), rack);
    // The third component is looked up among the plug-ins of the rack's type, not among those of
    // the track.
    auto* inner = engine->GetPluginFromPath ("vocals/FX/gate");
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getPluginType(), "gate");
    // The probe is found by its name, "Spectrum Probe".
    auto* probe = engine->GetPluginFromPath ("vocals/any/spectrum probe");
    ASSERT_NE (probe, nullptr);
    EXPECT_EQ (probe->getPluginType(), "spectrumProbe");
    EXPECT_EQ (engine->GetPluginFromPath ("vocals/VolPan/gate"), nullptr) << "no descent below a plug-in that is no rack";
    EXPECT_EQ (engine->GetPluginFromPath ("vocals"), nullptr) << "one component names no plug-in";
    EXPECT_EQ (engine->GetPluginFromPath ("nowhere/VolPan"), nullptr);

    auto* master = addRack (*edit().getMasterTrack());
    ASSERT_NE (master, nullptr);
    // No rack is called "any": the word stands for a rack whatever its name. The lookup also has
    // to search the Edit's master list, where addRack put this one.
    EXPECT_EQ (engine->GetPluginFromPath ("master/any/gate")->getPluginType(), "gate");
}

TEST_F (Paths, PathsThatDifferOnlyInSlashesShareAnEntryButJoinedTextsDoNot)
{
    auto* vocals = audio()[0];
    auto* rack = addRack (*vocals);
    ASSERT_NE (rack, nullptr);
    // This lookup comes first so that the cache holds the entry which the paths below could
    // wrongly hit.
    auto* gate = engine->GetPluginFromPath ("vocals/FX/gate");
    ASSERT_NE (gate, nullptr);
    EXPECT_EQ (engine->GetPluginFromPath ("/vocals//FX/gate/"), gate);
    // "vocalsFXgate" has the same characters without slashes: it names nothing.
    EXPECT_EQ (engine->GetPluginFromPath ("vocalsFXgate"), nullptr);
    // A cache key made by joining the components without a separator would be "vocalsFXgate" for
    // this path and for "vocals/FX/gate" alike, and would answer the gate.
    EXPECT_EQ (engine->GetPluginFromPath ("vocals/FXgate"), nullptr);
}

TEST_F (Paths, ParametersAndCachedObjectsThatLeaveTheEdit)
{
    auto* vocals = audio()[0];
    auto* vol = daw::getVolumePlugin (*vocals);
    auto* p = engine->GetAutomatableFromPath ("vocals/VolPan/volume");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p, vol->volParam.get());
    EXPECT_EQ (engine->GetAutomatableFromPath ("vocals/VolPan/PAN"), vol->panParam.get());
    EXPECT_EQ (engine->GetAutomatableFromPath ("vocals/VolPan"), nullptr) << "two components name no parameter";
    EXPECT_EQ (engine->GetAutomatableFromPath ("vocals/VolPan/nothing"), nullptr);

    auto* rack = addRack (*vocals);
    // Looked up while the rack is still there, as is the plug-in below, so that both caches hold
    // an entry to go stale.
    auto* wet = engine->GetAutomatableFromPath ("vocals/FX/wet level");
    ASSERT_NE (wet, nullptr);
    ASSERT_NE (engine->GetPluginFromPath ("vocals/FX"), nullptr);

    // The rack leaves the Edit: neither cache answers it any more.
    rack->removeFromParent();
    EXPECT_EQ (engine->GetPluginFromPath ("vocals/FX"), nullptr);
    EXPECT_EQ (engine->GetAutomatableFromPath ("vocals/FX/wet level"), nullptr);

    // The track leaves the Edit: its alias moves on to the next track.
    auto* next = audio()[1];
    // Puts the alias in the cache before the track goes. The next track was fetched earlier, while
    // it still had index 1; after the deletion it is the first, which is where "vocals" points.
    ASSERT_EQ (engine->GetTrackFromPath ("vocals"), vocals);
    edit().deleteTrack (vocals);
    EXPECT_EQ (engine->GetTrackFromPath ("vocals"), next);
}
