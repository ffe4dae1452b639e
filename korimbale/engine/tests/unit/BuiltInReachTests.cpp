// Every built-in type a person can reach: listed among the available
// plug-ins (the nine first, then the others in a category of their own),
// added to a track of the engine on the null device by what the catalogue
// lists, heard on a test signal, and saved and reopened with its values.
#include "StemTestSupport.h"

#include "core/EngineJson.h"
#include "hosting/PluginTargets.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <cmath>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// What each type does to a 220 Hz sine at half of full scale at its
// defaults: the ones marked false leave its level as it is (flat equalisers, a
// centred filter knob, a compressor, gate and limiter it does not reach, a
// pitch shift of 0 once its latency is made up for, a sampler with no notes
// to play, which lets the track's audio through).
struct Reach
{
    const char* name;
    const char* type;
    bool changesAtDefaults;
};

const Reach everyBuiltIn[] {
    { "Reverb", "reverb", true },
    { "Delay", "delay", true },
    { "Chorus", "chorus", true },
    { "Phaser", "phaser", true },
    { "Compressor", "compressor", false },
    { "Pitch Shifter", "pitchShifter", false },
    { "Low/High-Pass Filter", "lowpass", false },
    { "Equaliser", "4bandEq", false },
    { "Sampler", "sampler", false },
    { "Gate", "gate", false },
    { "Limiter", "limiter", false },
    { "DJ EQ", "djeq", false },
    { "DJ Filter", "djfilter", false },
    { "3-Band Equaliser", "3bandEq", false },
    { "8-Band Equaliser", "8bandEq", false },
    { "Chorus", "chorusEffect", true },
    { "Phaser", "phaser2", true },
    { "Delay", "stereoDelay", true },
    { "Zorvi Stutter", "ZorviStutterWrapperPlugin", true },
    { "Ring Modulation", "RingModulationWrapperPlugin", true },
    { "SimpleMBComp", "SimpleMBCompWrapperPlugin", false },
    { "Zorvi_Distortion", "ZorviDistortionWrapperPlugin", true },
    { "CHOW Distortion", "ChowDistortionWrapperPlugin", true },
};

struct ReachFixture : StemFixture
{
    static constexpr double seconds = 1.0;

    juce::AudioBuffer<float> playTrack (daw::AudioTrack& t)
    {
        // Only this track is heard.
        for (auto* other : daw::getAudioTracks (edit()))
            other->setMute (other != &t);
        auto& transport = daw::getTransport (edit());
        transport.stop();
        transport.setPosition ({});
        transport.restartPlayback(); // the new chain and mutes now, not when the change message comes
        auto* dev = engine->getDeviceManager()->getNullDevice();
        const int block = engine->getDeviceManager()->getBlockSize();
        juce::AudioBuffer<float> out (2, block);
        dev->processBlock (nullptr, out); // the new graph and the seek
        transport.play (false);
        // What is heard from the start: the graph's latency (the slowest
        // track's, muted ones too) dropped from the front.
        const int latency = transport.getCurrentPlaybackContext()->getGraphLatencySamples();
        const int length = (int) (0.5 * engine->getDeviceManager()->getSampleRate());
        const int blocks = (length + latency) / block + 1;
        juce::AudioBuffer<float> all (2, blocks * block);
        for (int b = 0; b < blocks; ++b)
        {
            out.clear();
            dev->processBlock (nullptr, out);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, b * block, out, ch, 0, block);
        }
        transport.stop();
        juce::AudioBuffer<float> heard (2, length);
        for (int ch = 0; ch < 2; ++ch)
            heard.copyFrom (ch, 0, all, ch, latency, length);
        return heard;
    }
};

double rms (const juce::AudioBuffer<float>& b, int from)
{
    double sum = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / (2.0 * std::max (1, b.getNumSamples() - from)));
}

double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    juce::AudioBuffer<float> d (a);
    for (int ch = 0; ch < 2; ++ch)
        d.addFrom (ch, 0, b, ch, 0, b.getNumSamples(), -1.0f);
    return juce::Decibels::gainToDecibels (rms (d, from), -200.0) - juce::Decibels::gainToDecibels (rms (b, from), -200.0);
}
} // namespace

TEST_F (ReachFixture, EveryBuiltInTypeIsListedAddedHeardAndSavedWithItsValues)
{
    // Listed: the nine first and in their order, then the others.
    const auto available = json::parse (engine->getAvailablePlugins());
    ASSERT_GE (available.size(), std::size (everyBuiltIn));
    std::vector<std::string> ids;
    for (size_t i = 0; i < std::size (everyBuiltIn); ++i)
    {
        const auto& e = available[i];
        SCOPED_TRACE (everyBuiltIn[i].type);
        EXPECT_EQ (e["name"], everyBuiltIn[i].name);
        EXPECT_EQ (e["type"], "Built-In");
        EXPECT_EQ (e["manufacturer"], "Zorvi Labs");
        EXPECT_EQ (e["category"], i < 9 ? (i == 8 ? "Instrument" : "Effect") : "More Effects");
        ids.push_back (zorvi::catalogueIdentifier ("Built-In", e["category"].get<std::string>(), "Zorvi Labs",
                                                   e["name"].get<std::string>())
                           .toStdString());
    }

    // A plain track with the signal, heard as it is.
    const auto signal = writeStem ("reach", "sine.wav", 44100.0, seconds, 220.0f);
    auto addSignalTrack = [&]() -> daw::AudioTrack* {
        EXPECT_TRUE (engine->newAudioTrack());
        auto* t = audioTrack (numAudioTracks() - 1);
        t->insertWaveClip ("sine", signal, { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (seconds)), {} });
        return t;
    };
    const auto dry = playTrack (*addSignalTrack());
    const int settled = dry.getNumSamples() / 2;
    ASSERT_GT (rms (dry, settled), 0.1);

    struct Set
    {
        juce::String type;
        std::vector<std::pair<juce::String, float>> values;
    };
    std::vector<Set> set;
    for (size_t i = 0; i < std::size (everyBuiltIn); ++i)
    {
        const auto& r = everyBuiltIn[i];
        SCOPED_TRACE (r.type);
        auto* t = addSignalTrack();
        const auto track = zorvi::idText (*t);
        ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), ids[i]));
        auto& list = daw::getPluginList (*t);
        daw::Plugin* added = nullptr;
        for (auto* p : list.getPlugins())
            if (p->getPluginType() == juce::String (r.type) || p->state["type"].toString() == r.type)
                added = p;
        ASSERT_NE (added, nullptr) << "the catalogue's entry makes its own type";

        const auto wet = playTrack (*t);
        const double change = differenceDb (wet, dry, settled);
        EXPECT_GT (rms (wet, settled), 1e-3) << "not silent";
        if (r.changesAtDefaults)
            EXPECT_GT (change, -40.0) << "the sound changes";
        else // at its level (a filter's crossover may turn its phase)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (wet, settled)), juce::Decibels::gainToDecibels (rms (dry, settled)), 0.5);

        Set s { r.type, {} };
        for (auto* a : added->getAutomatableParameters())
        {
            a->setNormalisedParameter (0.34f, juce::sendNotification);
            s.values.emplace_back (a->paramID, a->getCurrentValue());
        }
        set.push_back (std::move (s));
    }

    const auto file = tmp.dir.getChildFile ("Reach.tracktionedit");
    engine->setEditFilePath (file.getFullPathName().toRawUTF8());
    ASSERT_TRUE (engine->saveSession());
    ASSERT_TRUE (engine->newSession());
    ASSERT_TRUE (engine->loadEdit (file.loadFileAsString().toRawUTF8()));
    const auto tracks = daw::getAudioTracks (edit());
    ASSERT_EQ (tracks.size(), (int) std::size (everyBuiltIn) + 1);
    for (size_t i = 0; i < set.size(); ++i)
    {
        SCOPED_TRACE (set[i].type);
        auto plugins = daw::getPluginList (*tracks[(int) i + 1]).getPlugins();
        daw::Plugin* back = nullptr;
        for (auto* p : plugins)
            if (p->state["type"].toString() == set[i].type)
                back = p;
        ASSERT_NE (back, nullptr);
        for (const auto& [id, value] : set[i].values)
        {
            auto* a = back->getAutomatableParameterByID (id);
            ASSERT_NE (a, nullptr) << id;
            EXPECT_EQ (a->getCurrentValue(), value) << id;
        }
    }
}

TEST_F (ReachFixture, ANameAloneMeansTheNineAndTheOthersByTheirOwnNames)
{
    ASSERT_TRUE (engine->newAudioTrack());
    const auto track = zorvi::idText (*audioTrack (0));
    struct Case
    {
        const char* asked;
        const char* type;
    };
    for (auto c : { Case { "Chorus", "chorus" }, Case { "delay", "delay" }, Case { "3-Band Equaliser", "3bandEq" },
                    Case { "limiter", "limiter" }, Case { "DJ Filter", "djfilter" }, Case { "CHOW Distortion", "ChowDistortionWrapperPlugin" },
                    Case { "Built-In|More Effects|Zorvi Labs|Delay", "stereoDelay" }, Case { "eq", "4bandEq" } })
    {
        SCOPED_TRACE (c.asked);
        ASSERT_TRUE (engine->addPluginToTrack (track.c_str(), c.asked));
        auto& list = daw::getPluginList (*audioTrack (0));
        const auto boundary = list.getInsertionBoundary();
        ASSERT_GT (boundary, 0);
        EXPECT_EQ (list[boundary - 1]->state["type"].toString(), juce::String (c.type));
        list[boundary - 1]->removeFromParent();
    }
}
