// The plug-in framework with the built-in types: creation by type name, the
// default plug-ins of a track, state kept in the Edit (save, load, undo),
// bypass, limits, automation curves followed on the audio side, meters,
// racks, latency, and elements the registry does not know.
#include "PluginTestSupport.h"

#include "daw/model/Identifiers.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/plugins/Rack.h"

#include <cmath>
#include <limits>

namespace
{

using namespace daw;
using daw::test::PluginTestEngine;

// A registered type of the tests: a fixed gain with a reported latency.
class HalfGainPlugin : public Plugin
{
public:
    // The name the registry finds the type by; the pluginElement calls below have to spell it the
    // same.
    static constexpr const char* xmlTypeName = "testHalfGain";
    explicit HalfGainPlugin (const PluginCreationInfo& i) : Plugin (i) {}
    // Announced from the most derived destructor, while the object is still whole: once it
    // returns, the overrides and members of this class are gone.
    ~HalfGainPlugin() override { notifyListenersOfDeletion(); }
    juce::String getName() const override { return "Half Gain"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { ++initialiseCalls; }
    void deinitialise() override { ++deinitialiseCalls; }
    void applyToBuffer (const PluginRenderContext& rc) override
    {
        for (int ch = 0; ch < rc.destBuffer->getNumChannels(); ++ch)
            rc.destBuffer->applyGain (ch, rc.bufferStartSample, rc.bufferNumSamples, 0.5f);
    }
    double getLatencySeconds() override { return 0.005; }
    // Counting the calls lets a test see when the base class passes initialise and deinitialise on
    // and when it holds them back.
    int initialiseCalls = 0, deinitialiseCalls = 0;
};

// Holds the type and no id. The plug-in made from it turns out with a valid id, which is also
// written to its state.
juce::ValueTree pluginElement (const char* type)
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, type } });
}

class PluginFramework : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before the Edit exists, and on the manager that reload uses too, so that
        // saved elements of this type can be made into plug-ins again.
        env.manager->createBuiltInType<HalfGainPlugin>();
        edit = env.newEdit();
        track = daw::test::addTrack (*edit);
        ASSERT_NE (track, nullptr);
    }

    // env is declared first because the Edit refers to its engine; in reverse order, the track and
    // the Edit are destroyed before it.
    PluginTestEngine env;
    std::unique_ptr<Edit> edit;
    AudioTrack::Ptr track;
};

//==============================================================================
TEST (FaderLaw, PositionsAndDecibels)
{
    struct Row
    {
        float position, dB;
    };
    // The law is dB = 20 * ln (position) + 6: 0.5 gives about -7.86 dB and 1 gives +6. The
    // logarithm has no finite value at 0, so that position stands for the floor of -100 dB. The
    // same rows check both directions.
    for (auto r : { Row { 1.0f, 6.0f }, Row { unityFaderPosition, 0.0f }, Row { 0.5f, 20.0f * std::log (0.5f) + 6.0f },
                    Row { 0.0f, -100.0f } })
    {
        EXPECT_NEAR (volumeFaderPositionToDB (r.position), r.dB, 1e-4f) << r.position;
        EXPECT_NEAR (decibelsToVolumeFaderPosition (r.dB), r.position, 1e-5f) << r.dB;
    }
    EXPECT_NEAR (volumeFaderPositionToGain (unityFaderPosition), 1.0f, 1e-5f);
    // Exactly zero, where converting -100 dB as an ordinary level would leave 0.00001.
    EXPECT_EQ (volumeFaderPositionToGain (0.0f), 0.0f);
    EXPECT_EQ (decibelsToVolumeFaderPosition (20.0f), 1.0f); // above +6 dB is the top of the fader
    EXPECT_EQ (dbStringToDb ("-inf"), -100.0f);
    EXPECT_FLOAT_EQ (dbStringToDb ("-6.5 dB"), -6.5f);

    struct PanRow
    {
        float pan, left, right;
    };
    // The side panned towards stays at 1 and the other falls in a straight line: pan 0.5 leaves 1
    // - 0.5 = 0.5 on the left. A pan of -3 is limited to -1.
    for (auto r : { PanRow { 0.0f, 1.0f, 1.0f }, PanRow { -1.0f, 1.0f, 0.0f }, PanRow { 1.0f, 0.0f, 1.0f },
                    PanRow { 0.5f, 0.5f, 1.0f }, PanRow { -3.0f, 1.0f, 0.0f } })
    {
        float l, rr;
        getPanGains (r.pan, l, rr);
        EXPECT_FLOAT_EQ (l, r.left) << r.pan;
        EXPECT_FLOAT_EQ (rr, r.right) << r.pan;
    }
}

TEST_F (PluginFramework, RegistryCreatesByTypeNameAndRefusesUnknownTypes)
{
    for (auto* type : { "volume", "level", "vca", "testHalfGain" })
    {
        auto p = env.manager->createNewPlugin (*edit, type, {});
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->state[IDs::type].toString(), juce::String (type));
        EXPECT_TRUE (p->itemID.isValid());
        EXPECT_EQ (EditItemID::fromID (p->state), p->itemID);
        EXPECT_FALSE (p->state.getParent().isValid()); // outside any list
    }
    EXPECT_EQ (env.manager->createNewPlugin (*edit, "noSuchType", {}), nullptr);
    EXPECT_TRUE (PluginManager::isExternalType ("vst"));
    EXPECT_TRUE (PluginManager::isExternalType ("LV2"));
    EXPECT_FALSE (PluginManager::isExternalType ("volume"));

    // Two new plug-ins never share an id.
    auto a = env.manager->createNewPlugin (*edit, "vca", {});
    auto b = env.manager->createNewPlugin (*edit, "vca", {});
    EXPECT_NE (a->itemID, b->itemID);
}

TEST_F (PluginFramework, ATrackHasVolumeAndMeterAndEffectsGoBeforeThem)
{
    auto& list = getPluginList (*track);
    ASSERT_EQ (list.size(), 2);
    EXPECT_NE (dynamic_cast<VolumeAndPanPlugin*> (list[0]), nullptr);
    EXPECT_NE (dynamic_cast<LevelMeterPlugin*> (list[1]), nullptr);
    EXPECT_EQ (getVolumePlugin (*track), list[0]);
    EXPECT_EQ (getLevelMeterPlugin (*track), list[1]);
    // The boundary is the index of the first default plug-in at the end of the list: 0 while the
    // list has no effects, 1 once one is in front. Inserting there keeps effects ahead of the
    // volume and in the order they were added.
    EXPECT_EQ (list.getInsertionBoundary(), 0);
    EXPECT_EQ (list[0]->getOwnerTrack(), track.get());

    auto fx = list.insertPlugin (pluginElement ("testHalfGain"), list.getInsertionBoundary());
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (list.indexOf (fx.get()), 0);
    EXPECT_EQ (list.getInsertionBoundary(), 1);
    // The list's order is that of the elements in the track's state, so the effect must stand
    // before the volume, now at index 1, there too.
    EXPECT_EQ (track->state.indexOf (fx->state) < track->state.indexOf (list[1]->state), true);

    // One object per element, whoever asks.
    EXPECT_EQ (getPluginCache (*edit).getPluginFor (fx->itemID), fx);
    EXPECT_EQ (getPluginCache (*edit).getOrCreatePluginFor (fx->state), fx);

    // Removal is undoable and brings the same object back.
    edit->getUndoManager().beginNewTransaction();
    // fx still holds the object after removal, which leaves it without an owner list; undo puts
    // the element back, and the list must take up this same object, not a second one for the same
    // id.
    fx->removeFromParent();
    EXPECT_EQ (list.size(), 2);
    EXPECT_EQ (fx->getOwnerList(), nullptr);
    edit->getUndoManager().undo();
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0], fx.get());
}

TEST_F (PluginFramework, SettingsLiveInTheEditAndSurviveSaveLoadAndUndo)
{
    auto* vol = getVolumePlugin (*track);
    ASSERT_NE (vol, nullptr);
    edit->getUndoManager().beginNewTransaction();
    vol->setVolumeDb (-6.0f);
    vol->setPan (-0.25f);
    auto fx = getPluginList (*track).insertPlugin (pluginElement ("testHalfGain"), 0);
    fx->setEnabled (false);
    // Ids are saved with the Edit, so the same id finds the matching plug-in in the loaded copy,
    // through that copy's own cache.
    const auto fxID = fx->itemID;

    auto loaded = env.reload (*edit);
    ASSERT_NE (loaded, nullptr);
    auto tracks = getAudioTracks (*loaded);
    ASSERT_EQ (tracks.size(), 1);
    auto* vol2 = getVolumePlugin (*tracks[0]);
    ASSERT_NE (vol2, nullptr);
    EXPECT_NEAR (vol2->getVolumeDb(), -6.0f, 1e-4f);
    EXPECT_FLOAT_EQ (vol2->getPan(), -0.25f);
    auto fx2 = getPluginCache (*loaded).getPluginFor (fxID);
    ASSERT_NE (fx2, nullptr);
    EXPECT_FALSE (fx2->isEnabled());
    EXPECT_EQ (fx2->getName(), juce::String ("Half Gain"));

    // Undo takes the values back, and the parameters follow.
    edit->getUndoManager().beginNewTransaction();
    // From a new transaction, undo goes back one step to -6 dB; in the earlier one it would also
    // take away the pan and the inserted plug-in.
    vol->setVolumeDb (3.0f);
    edit->getUndoManager().undo();
    EXPECT_NEAR (vol->getVolumeDb(), -6.0f, 1e-4f);
    // The parameter counts in fader positions, not dB: -6 dB is e to the power -0.6, about 0.549.
    EXPECT_NEAR (vol->volParam->getCurrentValue(), decibelsToVolumeFaderPosition (-6.0f), 1e-6f);
}

TEST_F (PluginFramework, PanHasADeadZoneAndLimits)
{
    auto* vol = getVolumePlugin (*track);
    struct Row
    {
        float in, out;
    };
    // Values within 0.005 of the centre, the edge included, become exactly 0, and those beyond the
    // ends stop at -1 or 1. A pan of 0.3 passes unchanged.
    for (auto r : { Row { 0.004f, 0.0f }, Row { -0.005f, 0.0f }, Row { 0.3f, 0.3f }, Row { -3.0f, -1.0f }, Row { 7.0f, 1.0f } })
    {
        vol->setPan (r.in);
        EXPECT_FLOAT_EQ (vol->getPan(), r.out) << r.in;
    }
    vol->setPan (0.3f);
    // Comparisons with NaN are false, so limiting by comparison alone would not catch it.
    vol->setPan (std::nanf (""));
    EXPECT_FLOAT_EQ (vol->getPan(), 0.3f); // not a number changes nothing
}

TEST_F (PluginFramework, ParametersRefuseValuesThatAreNotFinite)
{
    auto* vol = getVolumePlugin (*track);
    vol->volParam->setParameter (0.5f, juce::sendNotification);
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { std::nanf (""), inf, -inf })
    {
        vol->volParam->setParameter (bad, juce::sendNotification);
        // Both ways of setting a value are tried, since a normalised value that is not finite
        // would stay so through a scaling to the parameter's range.
        vol->volParam->setNormalisedParameter (bad, juce::sendNotification);
        EXPECT_FLOAT_EQ (vol->volParam->getCurrentValue(), 0.5f) << bad;
    }
    // Nothing of it reached the Edit: a reload reads the value set before.
    auto loaded = env.reload (*edit);
    ASSERT_NE (loaded, nullptr);
    auto* vol2 = getVolumePlugin (*getAudioTracks (*loaded)[0]);
    ASSERT_NE (vol2, nullptr);
    EXPECT_FLOAT_EQ (vol2->volParam->getCurrentValue(), 0.5f);
}

TEST_F (PluginFramework, VolumeAndPanProcessWithTheFaderLawAndBypassPassesAudio)
{
    auto* vol = getVolumePlugin (*track);
    vol->setVolumeDb (-6.0f);
    vol->setPan (0.5f);

    // 4800 samples are 0.1 s at 48 kHz. The first block's samples are not checked; by the second,
    // the gain has reached its target.
    juce::AudioBuffer<float> buf (2, 4800);
    // First block settles the smoothing from where initialise left it.
    daw::test::fillConstant (buf, 1.0f);
    ASSERT_TRUE (daw::test::processBlock (*vol, buf));
    daw::test::fillConstant (buf, 1.0f);
    ASSERT_TRUE (daw::test::processBlock (*vol, buf));
    const float g = juce::Decibels::decibelsToGain (-6.0f);
    // Volume and pan multiply: left is about 0.501 * 0.5 = 0.251, right stays at 0.501.
    EXPECT_NEAR (buf.getSample (0, 100), g * 0.5f, 1e-4f);
    EXPECT_NEAR (buf.getSample (1, 100), g, 1e-4f);

    vol->setEnabled (false);
    EXPECT_TRUE (vol->isBypassed());
    daw::test::fillConstant (buf, 1.0f);
    // A bypassed plug-in answers false and leaves the buffer alone, so the caller can tell that
    // nothing was processed.
    EXPECT_FALSE (daw::test::processBlock (*vol, buf));
    EXPECT_FLOAT_EQ (buf.getSample (0, 100), 1.0f);
    EXPECT_FLOAT_EQ (buf.getSample (1, 100), 1.0f);
    EXPECT_FALSE ((bool) vol->state[IDs::enabled]);
}

TEST_F (PluginFramework, InitialiseRunsOnceUntilTheFormatChanges)
{
    auto p = getPluginList (*track).insertPlugin (pluginElement ("testHalfGain"), 0);
    auto* half = dynamic_cast<HalfGainPlugin*> (p.get());
    ASSERT_NE (half, nullptr);
    // Initialising is counted: the three calls here, the one with a new rate included, need three
    // deinitialise calls before the plug-in lets go. The change of rate runs initialise again
    // without a deinitialise in between.
    half->baseClassInitialise ({ 48000.0, 256, {} });
    half->baseClassInitialise ({ 48000.0, 256, {} });
    EXPECT_EQ (half->initialiseCalls, 1);
    half->baseClassInitialise ({ 44100.0, 256, {} });
    EXPECT_EQ (half->initialiseCalls, 2);
    EXPECT_DOUBLE_EQ (half->sampleRate, 44100.0);
    half->baseClassDeinitialise();
    half->baseClassDeinitialise();
    EXPECT_EQ (half->deinitialiseCalls, 0); // still initialised once more
    half->baseClassDeinitialise();
    EXPECT_EQ (half->deinitialiseCalls, 1);
    EXPECT_FALSE (half->isInitialised());
}

TEST_F (PluginFramework, ListsRefuseMoreThanTheEditLimits)
{
    auto& master = getMasterPluginList (*edit);
    const int limit = env.engine.getEngineBehaviour().getEditLimits().maxNumMasterPlugins;
    for (int i = 0; i < limit; ++i)
        ASSERT_NE (master.insertPlugin (pluginElement ("testHalfGain"), -1), nullptr) << i;
    EXPECT_FALSE (master.canInsertPlugin());
    // At the limit, insertion answers null and leaves the list as it was, so callers have to check
    // the result.
    EXPECT_EQ (master.insertPlugin (pluginElement ("testHalfGain"), -1), nullptr);
    EXPECT_EQ (master.size(), limit);
    EXPECT_TRUE (master.isMasterList());
    EXPECT_TRUE (master[0]->isInMasterList());

    auto& list = getPluginList (*track);
    const int trackLimit = env.engine.getEngineBehaviour().getEditLimits().maxPluginsOnTrack;
    for (int i = 0; i < trackLimit; ++i)
        ASSERT_NE (list.insertPlugin (pluginElement ("testHalfGain"), 0), nullptr);
    EXPECT_EQ (list.insertPlugin (pluginElement ("testHalfGain"), 0), nullptr);
    EXPECT_EQ (list.size(), trackLimit + 2); // the default plug-ins don't count

    // An element that makes no plug-in is refused before it enters the Edit.
    const int children = master.getParentState().getNumChildren();
    auto& other = getPluginList (*daw::test::addTrack (*edit));
    EXPECT_EQ (other.insertPlugin (pluginElement ("noSuchType"), 0), nullptr);
    EXPECT_EQ (master.getParentState().getNumChildren(), children);
}

TEST_F (PluginFramework, UnknownElementsStayIntactThroughSaveAndLoad)
{
    // A session from a build that had a type this one lacks.
    juce::ValueTree foreign (IDs::PLUGIN, { { IDs::type, "fromTheFuture" }, { "secret", "keep me" } });
    foreign.appendChild (juce::ValueTree ("CUSTOM", { { "x", 1 } }), nullptr);
    // No plug-in object is made for this type to give the element an id, so it gets one by hand.
    edit->createNewItemID().writeID (foreign, nullptr);
    // Put straight into the track's state, because insertPlugin refuses a type the registry does
    // not know.
    track->state.addChild (foreign, 0, nullptr);

    auto& list = getPluginList (*track);
    EXPECT_EQ (list.size(), 2); // no object for it
    auto loaded = env.reload (*edit);
    auto t = getAudioTracks (*loaded)[0];
    auto kept = t->state.getChildWithProperty (IDs::type, "fromTheFuture");
    ASSERT_TRUE (kept.isValid());
    EXPECT_EQ (kept["secret"].toString(), juce::String ("keep me"));
    EXPECT_TRUE (kept.getChildWithName ("CUSTOM").isValid());
    EXPECT_EQ (getPluginList (*t).size(), 2);
}

TEST_F (PluginFramework, ParametersFollowTheirCurveOnTheAudioSide)
{
    auto* vol = getVolumePlugin (*track);
    auto& curve = vol->volParam->getCurve();
    curve.addPoint (TimePosition::fromSeconds (0.0), 0.2f, 0.0f);
    curve.addPoint (TimePosition::fromSeconds (1.0), 0.6f, 0.0f);
    EXPECT_TRUE (vol->volParam->hasAutomationPoints());

    struct Row
    {
        double t;
        float v;
    };
    // Between points the value runs straight: at 0.25 s it is 0.2 + 0.25 * 0.4 = 0.3. Before the
    // first point and after the last, the nearest point's value holds.
    for (auto r : { Row { -1.0, 0.2f }, Row { 0.0, 0.2f }, Row { 0.25, 0.3f }, Row { 0.5, 0.4f }, Row { 2.0, 0.6f } })
    {
        vol->volParam->updateToFollowCurve (TimePosition::fromSeconds (r.t));
        EXPECT_NEAR (vol->volParam->getCurrentValue(), r.v, 1e-5f) << r.t;
        EXPECT_NEAR (vol->volParam->getValueAt (TimePosition::fromSeconds (r.t)), r.v, 1e-5f) << r.t;
    }

    // A curved segment plays what the model's curve says.
    curve.clear();
    curve.addPoint (TimePosition::fromSeconds (0.0), 0.0f, 0.7f);
    curve.addPoint (TimePosition::fromSeconds (1.0), 1.0f, 0.0f);
    for (double t : { 0.1, 0.37, 0.8 })
        EXPECT_NEAR (vol->volParam->getValueAt (TimePosition::fromSeconds (t)),
                     curve.getValueAt (TimePosition::fromSeconds (t)), 0.01f)
            << t;

    // Processing while playing follows the curve; stopped it does not.
    curve.clear();
    EXPECT_FALSE (vol->volParam->hasAutomationPoints());
    // A single point holds its value at other times too, so the curve says 0 at 0.5 s.
    curve.addPoint (TimePosition::fromSeconds (0.0), 0.0f, 0.0f);
    juce::AudioBuffer<float> buf (2, 480);
    // The slider is set to a value other than the curve's, so that following and not following
    // give different results.
    vol->setSliderPos (unityFaderPosition);
    daw::test::fillConstant (buf, 1.0f);
    daw::test::processBlock (*vol, buf, nullptr, 0.5, false);
    EXPECT_FLOAT_EQ (vol->getSliderPos(), unityFaderPosition);
    daw::test::processBlock (*vol, buf, nullptr, 0.5, true);
    EXPECT_FLOAT_EQ (vol->volParam->getCurrentValue(), 0.0f);

    struct Counter : AutomatableParameter::Listener
    {
        void currentValueChanged (AutomatableParameter&) override { ++values; }
        void curveHasChanged (AutomatableParameter&) override { ++curves; }
        int values = 0, curves = 0;
    } counter;
    vol->volParam->addListener (&counter);
    // A change made while processing waits until it is dispatched here; a listener added after the
    // change still hears of it.
    getPluginCache (*edit).dispatchPendingParameterChanges(); // the change made on the audio side
    EXPECT_EQ (counter.values, 1);
    vol->volParam->dispatchPendingValueChange();
    EXPECT_EQ (counter.values, 1); // told once
    curve.addPoint (TimePosition::fromSeconds (2.0), 0.5f, 0.0f);
    EXPECT_GE (counter.curves, 1);
    // counter lives on this stack frame and the parameter outlives it, so it has to be taken off
    // first.
    vol->volParam->removeListener (&counter);
}

TEST (LevelMeasurer, ClientsKeepThePeakUntilRead)
{
    LevelMeasurer m;
    LevelMeasurer::Client a, b;
    ASSERT_TRUE (m.addClient (a));
    ASSERT_TRUE (m.addClient (b));
    EXPECT_TRUE (m.addClient (a)); // once only
    EXPECT_EQ (m.getNumClients(), 2);

    juce::AudioBuffer<float> buf (2, 64);
    buf.clear();
    buf.setSample (0, 10, 0.5f);
    buf.setSample (1, 20, -0.25f);
    // Levels are absolute: -0.25 counts as 0.25, about -12 dB. The quieter block that follows must
    // not lower what a client holds until it reads.
    m.processBuffer (buf, 0, 64);
    buf.clear();
    buf.setSample (0, 3, 0.1f);
    m.processBuffer (buf, 0, 64);

    EXPECT_NEAR (a.getAndClearAudioLevel (0).dB, juce::Decibels::gainToDecibels (0.5f), 1e-4f);
    EXPECT_NEAR (a.getAndClearAudioLevel (1).dB, juce::Decibels::gainToDecibels (0.25f), 1e-4f);
    EXPECT_FLOAT_EQ (a.getAndClearAudioLevel (0).dB, -100.0f);                       // cleared by the read
    EXPECT_NEAR (b.getAudioLevel (0), juce::Decibels::gainToDecibels (0.5f), 1e-4f); // the other client still has it
    EXPECT_EQ (a.getNumChannelsUsed(), 2);

    // RMS mode: a full-scale sine reads -3 dB instead of its 0 dB peak.
    m.setMode (LevelMeasurer::Mode::RMS);
    juce::AudioBuffer<float> sine (1, 4800);
    // 100 Hz at 48 kHz is 480 samples a cycle, so 4800 samples hold ten whole cycles and the RMS
    // is 1 / sqrt (2), or -3.01 dB.
    for (int i = 0; i < 4800; ++i)
        sine.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / 48000.0));
    // b still holds the 0.5 peak, because getAudioLevel reads without clearing.
    b.reset();
    m.processBuffer (sine, 0, 4800);
    EXPECT_NEAR (b.getAndClearAudioLevel (0).dB, -3.0103f, 0.01f);
    m.setMode (LevelMeasurer::Mode::peak);
    m.processBuffer (sine, 0, 4800);
    EXPECT_NEAR (b.getAndClearAudioLevel (0).dB, 0.0f, 0.01f);
    a.reset();

    // a was cleared just before and buf still has its 0.1 peak, so a level above -100 dB would
    // show that a removed client is still fed.
    m.removeClient (a);
    m.processBuffer (buf, 0, 64);
    EXPECT_FLOAT_EQ (a.getAudioLevel (0), -100.0f);
    EXPECT_FALSE (m.hasClient (a));
    EXPECT_EQ (a.getAndClearAudioLevel (99).dB, -100.0f);
}

TEST_F (PluginFramework, TheTrackMeterMeasuresWhatPassesThrough)
{
    auto* meter = getLevelMeterPlugin (*track);
    LevelMeasurer::Client client;
    meter->measurer.addClient (client);
    juce::AudioBuffer<float> buf (2, 256);
    daw::test::fillConstant (buf, 0.5f);
    daw::test::processBlock (*meter, buf);
    EXPECT_NEAR (client.getAndClearAudioLevel (1).dB, -6.0206f, 1e-3f);
    EXPECT_FLOAT_EQ (buf.getSample (0, 0), 0.5f); // untouched
    // The client is a local and the meter lives on with the Edit, so it must be taken off before
    // the test returns.
    meter->measurer.removeClient (client);
}

TEST_F (PluginFramework, RacksMixWetAndDryAndReportTheirLatency)
{
    auto& racks = getPluginCache (*edit).getRackList();
    auto type = racks.addNewRack ("My Rack");
    ASSERT_NE (type, nullptr);
    // Two in a row give 0.5 * 0.5 = 0.25 on the wet path and 2 * 0.005 = 0.01 s of latency.
    ASSERT_NE (type->getPluginList().insertPlugin (pluginElement ("testHalfGain"), -1), nullptr);
    ASSERT_NE (type->getPluginList().insertPlugin (pluginElement ("testHalfGain"), -1), nullptr);
    type->addConnection ({}, 0, type->getPlugins()[0]->itemID, 0);

    // The track gets an instance that points to the rack type; the plug-ins belong to the type,
    // and the instance holds the wet and dry gains.
    auto inst = getPluginList (*track).insertPlugin (RackInstance::create (*type), 0);
    auto* rack = dynamic_cast<RackInstance*> (inst.get());
    ASSERT_NE (rack, nullptr);
    EXPECT_EQ (rack->getName(), juce::String ("My Rack"));
    EXPECT_NEAR (rack->getLatencySeconds(), 0.01, 1e-9);
    EXPECT_EQ (type->getConnections().size(), 1u);

    struct Row
    {
        float wet, dry, expected;
    };
    // The output is wet * 0.25 + dry: 0.75 and 0.25 give 0.1875 + 0.25 = 0.4375.
    for (auto r : { Row { 1.0f, 0.0f, 0.25f }, Row { 0.75f, 0.25f, 0.75f * 0.25f + 0.25f }, Row { 0.0f, 1.0f, 1.0f } })
    {
        rack->wetGain->setParameter (r.wet, juce::sendNotification);
        rack->dryGain->setParameter (r.dry, juce::sendNotification);
        juce::AudioBuffer<float> buf (2, 128);
        daw::test::fillConstant (buf, 1.0f);
        daw::test::processBlock (*rack, buf);
        EXPECT_NEAR (buf.getSample (0, 64), r.expected, 1e-6f) << r.wet;
        EXPECT_NEAR (buf.getSample (1, 64), r.expected, 1e-6f) << r.wet;
    }

    // The rack's inner plug-ins are among the Edit's parameters' owners.
    auto all = getAllAutomatableParameters (*edit);
    EXPECT_TRUE (all.contains (rack->wetGain.get()));
    EXPECT_TRUE (all.contains (getVolumePlugin (*track)->volParam.get()));
    EXPECT_TRUE (all.contains (getMasterVolumePlugin (*edit)->panParam.get()));

    // Saved and read back: the instance finds its rack type again.
    rack->wetGain->setParameter (0.75f, juce::sendNotification);
    auto loaded = env.reload (*edit);
    auto t = getAudioTracks (*loaded)[0];
    auto* rack2 = getPluginList (*t).findFirstPluginOfType<RackInstance>();
    ASSERT_NE (rack2, nullptr);
    ASSERT_NE (rack2->type, nullptr);
    EXPECT_EQ (rack2->type->getPlugins().size(), 2);
    EXPECT_FLOAT_EQ (rack2->wetGain->getCurrentValue(), 0.75f);

    // An instance whose rack type is missing plays nothing of it and says so.
    auto orphan = getPluginList (*track).insertPlugin (juce::ValueTree (IDs::PLUGIN, { { IDs::type, "rack" }, { "rackType", "987654" } }), 0);
    // The instance is still made, with a null type, so code that uses type has to check it.
    ASSERT_NE (orphan, nullptr);
    EXPECT_EQ (dynamic_cast<RackInstance*> (orphan.get())->type, nullptr);
    juce::AudioBuffer<float> buf (2, 64);
    daw::test::fillConstant (buf, 1.0f);
    daw::test::processBlock (*orphan, buf); // wet 1, dry 0, nothing inside: passes the input
    EXPECT_FLOAT_EQ (buf.getSample (0, 0), 1.0f);
}

TEST_F (PluginFramework, DeletionIsAnnouncedToListeners)
{
    struct Watcher : SelectableListener
    {
        void selectableObjectChanged (Selectable*) override { ++changes; }
        // The listener takes itself off during the callback, while the object can still be called.
        void selectableObjectAboutToBeDeleted (Selectable* s) override
        {
            deleted = true;
            s->removeSelectableListener (this);
        }
        int changes = 0;
        bool deleted = false;
    } watcher;

    {
        auto p = env.manager->createNewPlugin (*edit, "testHalfGain", {});
        p->addSelectableListener (&watcher);
        p->setEnabled (false);
        EXPECT_EQ (watcher.changes, 1);
        // p still holds the plug-in here, so this purge must leave it; the second purge, after the
        // block has let go, is the one that deletes it.
        getPluginCache (*edit).purgeUnusedPlugins();
    }
    getPluginCache (*edit).purgeUnusedPlugins();
    EXPECT_TRUE (watcher.deleted);
}

} // namespace

namespace
{

using namespace daw;

// A UI behaviour that makes plain components for plug-in windows.
struct CountingUI : UIBehaviour
{
    // The caller owns the returned component; the two fields record what was asked for.
    std::unique_ptr<juce::Component> createPluginWindow (PluginWindowState& s) override
    {
        ++made;
        lastPlugin = s.getPlugin();
        return std::make_unique<juce::Component>();
    }
    int made = 0;
    Plugin* lastPlugin = nullptr;
};

TEST (PluginWindows, ShownThroughTheUIBehaviourAndClosedWithThePlugin)
{
    auto ui = std::make_unique<CountingUI>();
    // ui is moved into the engine, so this plain pointer is the way back to its counters, good for
    // as long as the engine keeps it.
    auto* uiPtr = ui.get();
    Engine engine ("WindowTests", std::move (ui));
    auto manager = std::make_shared<PluginManager>();
    manager->initialise();
    engine.setPluginManager (manager);
    auto edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
    auto track = daw::test::addTrack (*edit);
    auto* vol = getVolumePlugin (*track);

    auto& ws = vol->getWindowState();
    EXPECT_FALSE (ws.isWindowShowing());
    EXPECT_TRUE (ws.showWindowExplicitly());
    EXPECT_TRUE (ws.showWindowExplicitly()); // already showing: no second window
    EXPECT_EQ (uiPtr->made, 1);
    EXPECT_EQ (uiPtr->lastPlugin, vol);
    ws.closeWindowExplicitly();
    EXPECT_FALSE (ws.isWindowShowing());
    EXPECT_TRUE (ws.wasExplicitlyClosed());

    // A window still open when its plug-in goes is closed first.
    juce::Component::SafePointer<juce::Component> window;
    {
        auto p = manager->createNewPlugin (*edit, "vca", {});
        p->getWindowState().showWindowExplicitly();
        // SafePointer becomes null when the component is deleted, which shows the window's end
        // after p and its window state are gone.
        window = p->getWindowState().getWindow();
        ASSERT_NE (window, nullptr);
    }
    getPluginCache (*edit).purgeUnusedPlugins();
    EXPECT_EQ (window, nullptr);

    // vol and ws came from the cache released here and are not used after this.
    releasePluginCache (*edit);
    EXPECT_EQ (getPluginList (*track).size(), 2); // a fresh cache over the same Edit
}

} // namespace
