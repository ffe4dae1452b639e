// Automation curves: points kept in order, values between them, edits with
// undo, and curves living inside plug-in elements they don't own.

#include "ModelTestSupport.h"
#include "daw/model/AutomationCurve.h"

namespace daw::test
{
namespace
{

// The members depend on each other in this order: the curve needs the plug-in's element, and that
// needs the track. The curve's element is made without undo, while edits to its points go through
// the Edit's undo manager, so undoing never removes the curve itself.
class ModelAutomationTest : public ModelTest
{
protected:
    AudioTrack::Ptr track = addTrack();
    juce::ValueTree plugin = track->getPluginStates()[0];
    AutomationCurve curve { AutomationCurve::getOrCreateCurveState (plugin, "volume", nullptr), &edit->getUndoManager() };
};

TEST_F (ModelAutomationTest, PointsStaySortedAndValuesFollowTheCurve)
{
    // With no points, the value passed in comes back unchanged.
    EXPECT_EQ (curve.getValueAt (TimePosition::fromSeconds (1.0), 0.7f), 0.7f); // no points

    // Added out of order on purpose: the point at 0 s comes second and must still end up at index
    // 0.
    curve.addPoint (TimePosition::fromSeconds (2.0), 1.0f, 1.0f);
    curve.addPoint (TimePosition::fromSeconds (0.0), 0.0f, 0.0f);
    curve.addPoint (TimePosition::fromSeconds (4.0), 0.5f, 0.0f);
    curve.addPoint (TimePosition::fromSeconds (6.0), 1.0f, 0.0f);
    ASSERT_EQ (curve.getNumPoints(), 4);
    EXPECT_DOUBLE_EQ (curve.getPoint (0).time.inSeconds(), 0.0);
    EXPECT_DOUBLE_EQ (curve.getPoint (1).time.inSeconds(), 2.0);

    struct Case
    {
        double t;
        float value;
    };
    // The value at 3 s, worked out: halfway in time gives 0.5^(1/4) = 0.841, and 1 - 0.5 × 0.841 =
    // 0.5796.
    const Case cases[] = {
        { -1.0, 0.0f }, // before the first point
        { 0.0, 0.0f },
        { 1.0, 0.5f }, // straight line
        { 1.5, 0.75f },
        { 2.0, 1.0f },
        { 3.0, 0.5796f }, // curve 1 from (2, 1) to (4, 0.5): 0.5^(1/4) of the way
        { 4.0, 0.5f },
        { 9.0, 1.0f }, // after the last point
    };
    for (const auto& c : cases)
        EXPECT_NEAR (curve.getValueAt (TimePosition::fromSeconds (c.t)), c.value, 1e-3) << c.t;

    // The bent segment stays between its ends and is not the straight line.
    const float bent = curve.getValueAt (TimePosition::fromSeconds (2.5));
    EXPECT_LT (bent, 1.0f);
    EXPECT_GT (bent, 0.5f);
    // A straight line would be at 1 - 0.25 × 0.5 = 0.875 here, a quarter of the way along.
    EXPECT_LT (bent, 0.875f);

    // The end of the region is left out: the point at 4 s lies right on it and isn't returned.
    EXPECT_EQ (curve.getPointsInRegion (TimeRange (TimePosition::fromSeconds (1.0), TimePosition::fromSeconds (4.0))),
               juce::Array<int> ({ 1 }));
    EXPECT_DOUBLE_EQ (curve.getLength().inSeconds(), 6.0);
}

TEST_F (ModelAutomationTest, EditsMoveShiftAndUndo)
{
    curve.addPoint (TimePosition::fromSeconds (1.0), 0.2f, 0.0f);
    curve.addPoint (TimePosition::fromSeconds (3.0), 0.8f, 0.0f);
    newStep (*edit);

    // Moving past a neighbour changes the index, so the new one is returned: the point from 1 s
    // now comes after the one at 3 s. An index kept from before the move would name the wrong
    // point.
    EXPECT_EQ (curve.movePoint (0, TimePosition::fromSeconds (5.0)), 1);
    EXPECT_DOUBLE_EQ (curve.getPoint (0).time.inSeconds(), 3.0);
    EXPECT_FLOAT_EQ (curve.getPoint (1).value, 0.2f);
    newStep (*edit);

    curve.shiftAllPoints (TimeDuration::fromSeconds (2.0));
    EXPECT_DOUBLE_EQ (curve.getPoint (0).time.inSeconds(), 5.0);
    newStep (*edit);

    curve.clear();
    EXPECT_EQ (curve.getNumPoints(), 0);

    auto& um = edit->getUndoManager();
    // Each newStep above closed an undo step, so the undos take back one edit at a time: first the
    // clear, then the shift, then the move.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (curve.getNumPoints(), 2);
    ASSERT_TRUE (um.undo());
    EXPECT_DOUBLE_EQ (curve.getPoint (0).time.inSeconds(), 3.0);
    ASSERT_TRUE (um.undo());
    EXPECT_DOUBLE_EQ (curve.getPoint (0).time.inSeconds(), 1.0);

    // A time that isn't finite has no place in the order, so the point is refused with -1.
    EXPECT_EQ (curve.addPoint (TimePosition::fromSeconds (std::numeric_limits<double>::infinity()), 1.0f, 0.0f), -1);
}

TEST_F (ModelAutomationTest, CurveLivesInsideThePluginAndSurvivesALoad)
{
    // Stands for a setting that belongs to the plug-in; the curve's edits and the load must leave
    // it alone.
    plugin.setProperty ("privateSetting", 3, nullptr);
    curve.addPoint (TimePosition::fromSeconds (1.0), 0.25f, -0.5f);

    EXPECT_EQ (AutomationCurve::getOrCreateCurveState (plugin, "volume", nullptr), curve.state); // found, not duplicated
    auto pan = AutomationCurve::getOrCreateCurveState (plugin, "pan", nullptr);
    EXPECT_NE (pan, curve.state);

    juce::String error;
    auto loaded = createEditFromXml (engine, edit->toXmlString(), error);
    auto loadedPlugin = getAudioTracks (*loaded)[0]->getPluginStates()[0];
    EXPECT_EQ ((int) loadedPlugin["privateSetting"], 3);
    EXPECT_EQ (loadedPlugin[IDs::id].toString(), plugin[IDs::id].toString());

    AutomationCurve loadedCurve (AutomationCurve::getOrCreateCurveState (loadedPlugin, "volume", nullptr));
    ASSERT_EQ (loadedCurve.getNumPoints(), 1);
    // Compares whole points, so the bend has to survive the XML along with the time and value.
    EXPECT_EQ (loadedCurve.getPoint (0), curve.getPoint (0));
}

} // namespace
} // namespace daw::test
