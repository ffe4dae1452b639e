// The plug-in and automation families through the bridge alone, on the real
// engine: a chain built, described, set, automated and taken apart again.
#include "RealBridgeFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zorvi::bridge::test
{
namespace
{
using B = ZorviEngineBindings;
using nlohmann::json;

struct HostingBridge : RealEngineBridge
{
    // Finds the id of the track just made by reading the end of the timeline's track array, since
    // newAudioTrack() only tells whether it worked. The array must hold a track: back() has no
    // meaning on an empty one.
    std::string lastTrackId()
    {
        const auto timeline = parsed (bridge.getTimeline());
        return timeline["tracks"].back()["track_id"].get<std::string>();
    }
};
} // namespace

TEST_F (HostingBridge, AChainIsBuiltDescribedAutomatedAndTakenApart)
{
    // Fatal checks, because everything below works on the id of this track.
    ASSERT_TRUE (bridge.newSession());
    ASSERT_TRUE (bridge.newAudioTrack());
    const auto track = lastTrackId();

    EXPECT_TRUE (bridge.addPluginToTrack (track.c_str(), "Delay"));
    EXPECT_TRUE (bridge.addPluginToTrackWithParameters (track.c_str(), "Reverb", R"({"room size": 0.8})"));
    const auto chain = parsed (bridge.pluginsForTrack (track.c_str()));
    // Fatal, since chain[0] is read next.
    ASSERT_EQ (chain.size(), 2u);
    EXPECT_EQ (chain[0]["name"], "Delay");
    const std::string delay = chain[0]["id"];

    EXPECT_TRUE (bridge.updatePluginParameters (track.c_str(), delay.c_str(), R"({"feedback": -9})"));
    // The value went in as the JSON integer -9 and is compared with -9.0. The JSON library
    // compares both kinds of number by value, and -9 is exact in binary, so plain equality will
    // do.
    EXPECT_EQ (parsed (bridge.getPluginParametersForTrack (track.c_str(), delay.c_str()))["feedback"], -9.0);
    // The plug-in's name stands here where the line above passes an id. 0.8 has no exact binary
    // form, and a float holds it as about 0.80000001, hence the tolerance.
    EXPECT_NEAR (parsed (bridge.getPluginParametersForTrack (track.c_str(), "Reverb"))["room size"].get<double>(), 0.8, 1e-6);
    EXPECT_EQ (parsed (bridge.getPluginStateInformation (track.c_str(), delay.c_str()))["pluginId"], delay);
    // The expected value is a text that is present and reads [], which is not equal to an absent
    // result.
    EXPECT_EQ (bridge.getPluginPresets ("Delay"), B::TextResult ("[]"));

    EXPECT_TRUE (bridge.bypassPlugin (track.c_str(), delay.c_str()));
    EXPECT_TRUE (bridge.isBypassed (track.c_str(), delay.c_str()));
    EXPECT_TRUE (bridge.enablePlugin (track.c_str(), delay.c_str()));
    // The delay goes from index 0 to index 1, the last place in a chain of two.
    EXPECT_TRUE (bridge.movePlugin (track.c_str(), delay.c_str(), 1));
    EXPECT_EQ (parsed (bridge.pluginsForTrack (track.c_str()))[1]["id"], delay);

    // An absent and an empty plug-in name both mean any plug-in of the track.
    EXPECT_TRUE (bridge.addAutomatablePoint (1.0f, -3.0f, track.c_str(), "Feedback", std::nullopt));
    EXPECT_TRUE (bridge.addAutomatablePoint (2.0f, -6.0f, track.c_str(), "Feedback", ""));
    // Both points sit in the delay's curve, though neither call above named the plug-in.
    EXPECT_EQ (bridge.getAutomationCurveData (track.c_str(), "Feedback", "Delay"), B::TextResult ("[[1.0,-3.0,0.0],[2.0,-6.0,0.0]]"));
    EXPECT_EQ (bridge.getAutomatablePointCount (track.c_str(), "Feedback", std::nullopt), 2);
    // Indexes count from 0, so this changes the second point, from (2.0, -6.0) to (2.5, -12.0).
    EXPECT_TRUE (bridge.setAutomatablePointValue (1, 2.5f, -12.0f, track.c_str(), "Feedback", "Delay"));
    EXPECT_EQ (bridge.getAutomatablePointValue (1, track.c_str(), "Feedback", "Delay"), -12.0f);
    EXPECT_FALSE (bridge.removeAutomatablePoint (2, track.c_str(), "Feedback", "Delay")) << "no point 2";
    EXPECT_TRUE (bridge.removeAutomatablePoint (0, track.c_str(), "Feedback", "Delay"));
    EXPECT_EQ (bridge.getAutomatablePointCount (track.c_str(), "Feedback", "Delay"), 1);
    EXPECT_TRUE (bridge.clearAutomatablePoints (track.c_str(), "Feedback", "Delay"));
    // An unknown parameter gives an empty list, not a missing result.
    EXPECT_EQ (bridge.getAutomationCurveData (track.c_str(), "Nothing", std::nullopt), B::TextResult ("[]"));
    EXPECT_TRUE (bridge.setAutomatableParameterValue (-15.0f, track.c_str(), "Feedback", "Delay"));
    EXPECT_EQ (bridge.getAutomatableParameterValue (track.c_str(), "Feedback", "Delay"), -15.0f);
    bridge.toggleWriteAutomationMode();
    EXPECT_TRUE (bridge.isWritingAutomation());
    bridge.setReadingAutomation (false);
    EXPECT_FALSE (bridge.isReadingAutomation());
    EXPECT_TRUE (parsed (bridge.getAutomatableParameters (true)).contains ("mix"));

    // The view answers the size of the delay's own editor, and of the
    // chorus's, which is larger; a track without the plug-in has nothing to
    // edit.
    const auto view = bridge.createPluginUI (track.c_str(), "Delay");
    ASSERT_NE (view, nullptr);
    EXPECT_GT (view->width, 2);
    EXPECT_GT (view->height, 2);
    // This has to come before the chorus is added on the next line.
    EXPECT_EQ (bridge.createPluginUI (track.c_str(), "Chorus"), nullptr);
    EXPECT_TRUE (bridge.addPluginToTrack (track.c_str(), "Chorus"));
    const auto chorus = bridge.createPluginUI (track.c_str(), "Chorus");
    ASSERT_NE (chorus, nullptr);
    EXPECT_GT (chorus->width, view->width);
    EXPECT_GT (chorus->height, view->height);
    // Removal takes a name here and an id for the delay below.
    EXPECT_TRUE (bridge.removePluginFromTrack (track.c_str(), "Chorus"));

    EXPECT_TRUE (bridge.removePluginFromTrack (track.c_str(), delay.c_str()));
    EXPECT_TRUE (bridge.removePluginFromTrack (track.c_str(), "Reverb"));
    EXPECT_EQ (bridge.pluginsForTrack (track.c_str()), B::TextResult ("[]"));
    EXPECT_EQ (bridge.pluginsForTrack ("no such track"), B::TextResult ("[]"));
    EXPECT_FALSE (bridge.addPluginToTrack ("no such track", "Delay"));
}
} // namespace zorvi::bridge::test
